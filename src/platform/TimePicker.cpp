/*
 * A time field that lets a whole time be typed over the selected text, as "0930" or "9:30",
 * instead of part by part. keyPressEvent() collects the characters in m_typed, and while that
 * holds a value the field's own time stays as it was. TakeTyped() ends the entry on the sixth
 * digit, on another key or when the focus leaves: it sets the time, or puts the old one back and
 * marks the field. The mark goes with the next key press or a change to another time.
 */
#include "platform/TimePicker.h"

#include "platform/FormControls.h"

#include <QKeyEvent>
#include <QEvent>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QStringList>

namespace zorva {

namespace {

constexpr int DigitsOfAWholeTime = 6;

int DigitCount(const QString &text)
{
    int digits = 0;
    for (const QChar c : text)
        digits += c.isDigit() ? 1 : 0;
    return digits;
}

// Keys without a text, such as the arrows, fail on the size.
bool IsTimeCharacter(const QString &text)
{
    return text.size() == 1 && ((text[0] >= u'0' && text[0] <= u'9') || text[0] == u':');
}

} // namespace

TimePicker::TimePicker(QWidget *parent)
    : QTimeEdit(parent)
{
    connect(this, &QTimeEdit::timeChanged, this, [this](const QTime &time) {
        // A signal that carries the very time the mark was set at leaves the mark standing.
        if (time != m_markedTime)
            Unmark();
    });
}

std::optional<QTime> TimePicker::ParseTypedTime(const QString &text)
{
    // Parts that were not typed stay 0: "12" is 12:00:00 and "1:2" is 01:02:00.
    int parts[3] = {0, 0, 0};
    if (text.contains(u':')) {
        const QStringList pieces = text.split(u':');
        // Keeps the index below within the three parts.
        if (pieces.size() > 3)
            return std::nullopt;
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            const QString &piece = pieces[i];
            // An empty piece refuses "12:" and ":30"; comparing the counts refuses anything but
            // digits.
            if (piece.isEmpty() || piece.size() > 2 || DigitCount(piece) != piece.size())
                return std::nullopt;
            parts[i] = piece.toInt();
        }
    } else {
        const qsizetype length = text.size();
        // Without colons each part needs two digits, so "930" is refused while "0930" is 09:30:00.
        if ((length != 2 && length != 4 && length != DigitsOfAWholeTime) || DigitCount(text) != length)
            return std::nullopt;
        for (qsizetype i = 0; i < length / 2; ++i)
            parts[i] = text.mid(2 * i, 2).toInt();
    }
    // The range is checked here: "2460" splits into 24 and 60 and is refused.
    if (!QTime::isValid(parts[0], parts[1], parts[2]))
        return std::nullopt;
    return QTime(parts[0], parts[1], parts[2]);
}

bool TimePicker::WholeTextSelected() const
{
    const QLineEdit *edit = lineEdit();
    // An empty field would otherwise count as selected, since both texts are equal.
    return !edit->text().isEmpty() && edit->selectedText() == edit->text();
}

void TimePicker::ShowTyped()
{
    // The text stands in the field as typed; the field takes no time from it until it is taken
    // (the field would take a part-typed "1:2" as 01:02:00 at once).
    const QSignalBlocker quiet(lineEdit());
    lineEdit()->setText(*m_typed);
    lineEdit()->setCursorPosition(static_cast<int>(m_typed->size()));
}

void TimePicker::TakeTyped()
{
    const QString typed = *m_typed;
    // The entry is over before setText() or setTime() below can signal anyone.
    m_typed.reset();
    // Taken or refused, the field shows a time again.
    const std::optional<QTime> time = ParseTypedTime(typed);
    // The field's limits hold for typed times too: with a minimum of 08:00, "0730" is refused.
    if (time && *time >= minimumTime() && *time <= maximumTime()) {
        if (*time == this->time())
            lineEdit()->setText(textFromDateTime(dateTime()));
        else
            setTime(*time);
        return;
    }
    lineEdit()->setText(textFromDateTime(dateTime()));
    MarkField(this, ErrorMarkColor);
    m_marked = true;
    m_markedTime = this->time();
}

void TimePicker::Unmark()
{
    if (!m_marked)
        return;
    m_marked = false;
    ClearFieldMark(this);
}

void TimePicker::keyPressEvent(QKeyEvent *event)
{
    Unmark();
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // An entry starts only over the fully selected text; once begun, further characters are added
    // without a selection. Otherwise the key goes to QTimeEdit.
    if (plain && IsTimeCharacter(event->text()) && (m_typed || WholeTextSelected())) {
        m_typed = m_typed.value_or(QString()) + event->text();
        ShowTyped();
        // "123456" and "12:34:56" are taken at once; "1:2:3" has three digits and waits for
        // another key or the loss of focus.
        if (DigitCount(*m_typed) == DigitsOfAWholeTime)
            TakeTyped();
        event->accept();
        return;
    }
    if (m_typed) {
        if (event->key() == Qt::Key_Backspace) {
            // Deleting the last character leaves an empty entry, not none; taken like that, it is
            // refused and marked.
            m_typed->chop(1);
            ShowTyped();
            event->accept();
            return;
        }
        if (event->key() == Qt::Key_Escape) {
            // Dropped without a mark: the field's time was not touched during the entry.
            m_typed.reset();
            lineEdit()->setText(textFromDateTime(dateTime()));
            event->accept();
            return;
        }
        // Return, Tab, an arrow: the typed time first, then what the key does.
        TakeTyped();
    }
    QTimeEdit::keyPressEvent(event);
}

bool TimePicker::event(QEvent *event)
{
    // Tab moves between the parts of the field before any key handler sees it.
    if (m_typed && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Tab || key == Qt::Key_Backtab)
            TakeTyped();
    }
    return QTimeEdit::event(event);
}

void TimePicker::focusOutEvent(QFocusEvent *event)
{
    // Before the base class, which would otherwise read the part-typed text by its own rules.
    if (m_typed)
        TakeTyped();
    QTimeEdit::focusOutEvent(event);
}

} // namespace zorva
