/*
 * Moves values between form fields and records, and looks after the marks on the fields. Both
 * number readers report failures through CountError, while whole numbers and picker seconds share
 * ClampTwoStep for their bounds. OnFieldTouched sends text changes and mouse presses to one
 * handler, which ClearMarkOnTouch uses to remove marks. Text set by the program reaches that
 * handler as well, so a mark has to be set after the text is written.
 */
#include "config/EditHelpers.h"

#include "platform/FormatSettings.h"
#include "platform/TimePicker.h"

#include <QDateTimeEdit>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zorva {

namespace {

constexpr uint32_t LastSecondOfDay = 86399;

void CountError(QLineEdit *edit, int32_t *errors)
{
    MarkField(edit, ErrorMarkColor);
    // The counter is optional: with a null pointer the field is still marked, but nothing is
    // counted.
    if (errors)
        ++*errors;
}

// Raised to min, then lowered to max: with min above max the result is max.
int64_t ClampTwoStep(int64_t value, uint32_t min, uint32_t max)
{
    // The 64-bit type holds negative numbers and the full unsigned range alike, so -5 compares
    // correctly with a min of 10 and becomes 10.
    if (value < static_cast<int64_t>(min))
        value = min;
    if (value > static_cast<int64_t>(max))
        value = max;
    return value;
}

// Decides by Unicode category, so it takes a whole code point; a surrogate reaching it is one
// without its partner.
bool Dropped(char32_t code)
{
    switch (QChar::category(code)) {
    case QChar::Other_Control:
    case QChar::Other_Format:
    case QChar::Other_Surrogate:
    case QChar::Separator_Space:
    case QChar::Separator_Line:
    case QChar::Separator_Paragraph:
        return true;
    default:
        return false;
    }
}

// Sends the clicks of one field to its touch handler; owned by the field.
class ClickWatcher : public QObject {
public:
    ClickWatcher(QLineEdit *field, std::function<void(QLineEdit *)> touched)
        : QObject(field), m_field(field), m_touched(std::move(touched))
    {
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_field && event->type() == QEvent::MouseButtonPress)
            m_touched(m_field);
        // False lets the press travel on to the edit, which still places its cursor and takes the
        // focus.
        return false;
    }

private:
    QLineEdit *m_field;
    std::function<void(QLineEdit *)> m_touched;
};

} // namespace

uint32_t GetEditInt(QLineEdit *edit, uint32_t min, uint32_t max, int32_t *errors)
{
    bool ok = false;
    const int32_t number = edit->text().trimmed().toInt(&ok, 10);
    if (!ok) {
        CountError(edit, errors);
        return 0;
    }
    const auto value = static_cast<uint32_t>(ClampTwoStep(number, min, max));
    // Compared in 64 bits, so a negative number always differs from the unsigned result: -1 with
    // min 0 is rewritten as 0 and marked.
    if (static_cast<int64_t>(value) != number) {
        // The text first: a change handler that clears the mark runs before the mark is set.
        edit->setText(QString::number(value));
        MarkField(edit, ClampMarkColor);
    }
    return value;
}

float GetEditFloat(QLineEdit *edit, int32_t *errors)
{
    const QString text = edit->text();
    // Stays false when the text holds a point, because ParseFloat is then not called: "1.5" ends
    // as an error and "1,5" is parsed.
    bool ok = false;
    // The decimal separator is the Polish comma; a point is not one.
    const double value = text.contains(QLatin1Char('.')) ? 0.0 : ParseFloat(text, &ok);
    if (!ok || std::fabs(value) > static_cast<double>(std::numeric_limits<float>::max())) {
        CountError(edit, errors);
        return 0.0f;
    }
    return static_cast<float>(value);
}

QString StripNonPrintable(const QString &text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t code = text[i].unicode();
        qsizetype units = 1;
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            code = QChar::surrogateToUcs4(text[i], text[i + 1]);
            units = 2;
        }
        if (!Dropped(code))
            result.append(text.mid(i, units));
        // The loop itself adds one, so this adds just the second unit of a surrogate pair.
        i += units - 1;
    }
    return result;
}

QString ErrorCountText(int32_t errors)
{
    return QStringLiteral("Błędy: ") + QString::number(errors);
}

void ShowErrorCount(QLabel *label, int32_t errors)
{
    label->setText(ErrorCountText(errors));
}

QDateTimeEdit *MakeSecondsPicker(QWidget *parent, const QString &name)
{
    auto *picker = new TimePicker(parent);
    picker->setObjectName(name);
    picker->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    return picker;
}

uint32_t GetPickerSeconds(const QDateTimeEdit *picker)
{
    const QTime time = picker->time();
    // 01:02:03 gives 3600 + 120 + 3 = 3723.
    return static_cast<uint32_t>(time.hour() * 3600 + time.minute() * 60 + time.second());
}

void SetPickerSeconds(QDateTimeEdit *picker, uint32_t seconds)
{
    // QTime has no hour 24: without this bound, 86400 seconds would make an invalid time.
    seconds = std::min(seconds, LastSecondOfDay);
    picker->setTime(QTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds % 3600 / 60),
                          static_cast<int>(seconds % 60)));
}

void ClampPickerSeconds(QObject *sender, uint32_t min, uint32_t max)
{
    auto *picker = qobject_cast<QDateTimeEdit *>(sender);
    if (!picker)
        return;
    // When the write triggers the change handler again, the second run finds a time that clamping
    // leaves as it is, so the calls come to an end.
    SetPickerSeconds(picker, static_cast<uint32_t>(ClampTwoStep(GetPickerSeconds(picker), min, max)));
}

void OnFieldTouched(QLineEdit *field, std::function<void(QLineEdit *)> touched)
{
    // The lambda takes its own copy of the handler, and this must come before the move in the next
    // statement, which would leave it an empty function. With the field as context, the connection
    // ends when the field is destroyed.
    QObject::connect(field, &QLineEdit::textChanged, field, [field, touched] { touched(field); });
    field->installEventFilter(new ClickWatcher(field, std::move(touched)));
}

void ClearMarkOnTouch(QLineEdit *field)
{
    OnFieldTouched(field, [](QLineEdit *edit) { ClearFieldMark(edit); });
}

void UseNarrowTabs(QTabWidget *pages)
{
    // Only the padding: the tabs keep the style's own look.
    pages->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 3px 4px; }"));
}

} // namespace zorva
