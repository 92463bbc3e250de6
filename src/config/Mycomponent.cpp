#include "config/Mycomponent.h"

#include "config/EditHelpers.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/FormatSettings.h"
#include "record/Groups.h"
#include "record/Myproject.h"
#include "views/Charts.h"
#include "views/ComponentPanels.h"
#include "views/DeviceRows.h"
#include "views/MinMaxReset.h"
#include "views/ProjectTree.h"
#include "views/ShowBoxes.h"
#include "views/Tables.h"
#include "views/ViewWidgets.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <tuple>

namespace zorva {

const QStringList PredefinedValueNames = {
    QStringLiteral("T"),           QStringLiteral("Temp"),         QStringLiteral("Temperatura"),
    QStringLiteral("Różnica temperatur"), QStringLiteral("dT"),    QStringLiteral("H"),
    QStringLiteral("Humi"),        QStringLiteral("Wilgotność"),   QStringLiteral("Różnica wilgotności"),
    QStringLiteral("dH"),          QStringLiteral("dRH"),          QStringLiteral("Ciśnienie"),
    QStringLiteral("P"),           QStringLiteral("Różnica ciśnień"), QStringLiteral("dP"),
    QStringLiteral("Napięcie"),    QStringLiteral("Prąd"),
};
const QStringList PredefinedUnits = {
    QStringLiteral("°C"), QStringLiteral("°F"), QStringLiteral("°K"),  QStringLiteral("%rh"), QStringLiteral("%RH"),
    QStringLiteral("bar"), QStringLiteral("mbar"), QStringLiteral("Pa"), QStringLiteral("hPa"), QStringLiteral("kPa"),
    QStringLiteral("MPa"), QStringLiteral("V"),  QStringLiteral("mA"),
};

namespace {

// The label colour of a failed accept and of the error count (red 157).
constexpr uint32_t WarningTextColor = 0x00009D;

// The rows of the per-value tabs: the first at 26 pixels, 27 apart, 21 high.
constexpr int FirstRowTop = 26;
constexpr int RowPitch = 27;
constexpr int RowHeight = 21;
constexpr int RowLabelLeft = 8;
constexpr int RowLabelWidth = 60;

const QStringList StateColorNames[4] = {
    {"ComponentColorNormal", "ComponentFontColorNormal", "ComponentValueColorNormal", "ComponentShowColorNormal"},
    {"ComponentColorAlarm1", "ComponentFontColorAlarm1", "ComponentValueColorAlarm1", "ComponentShowColorAlarm1"},
    {"ComponentColorAlarm2", "ComponentFontColorAlarm2", "ComponentValueColorAlarm2", "ComponentShowColorAlarm2"},
    {"ComponentColorAlarmCom", "ComponentFontColorAlarmCom", "ComponentValueColorAlarmCom",
     "ComponentShowColorAlarmCom"},
};
const QStringList PreviewValueTexts = {QStringLiteral("-123,4 j"), QStringLiteral("-123,4 j [!1]"),
                                       QStringLiteral("-123,4 j [!2]"), QStringLiteral("-123,4 j [!c]")};

QStringList Numbered(int first, int last, int step, const QString &suffix)
{
    QStringList items;
    for (int n = first; n <= last; n += step)
        items.append(QString::number(n) + suffix);
    return items;
}

QStringList ValueCountItems()
{
    QStringList items{QStringLiteral("1 wartość")};
    items += Numbered(2, 9, 1, QStringLiteral(" wartości"));
    return items;
}

QComboBox *List(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->addItems(items);
    list->setCurrentIndex(0);
    return list;
}

QComboBox *EditableList(QWidget *parent, const QString &name, int maxLength)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->setEditable(true);
    list->setInsertPolicy(QComboBox::NoInsert);
    list->lineEdit()->setMaxLength(maxLength);
    return list;
}

QLineEdit *Edit(QWidget *parent, const QString &name, const QString &text = QString())
{
    auto *edit = NamedControl<QLineEdit>(parent, name);
    edit->setText(text);
    return edit;
}

QLabel *Caption(QWidget *parent, const QString &text, const QString &name = QString())
{
    auto *label = new QLabel(text, parent);
    if (!name.isEmpty())
        label->setObjectName(name);
    return label;
}

// Places a per-row control in row r (0..8) of a tab at the given column.
void PlaceInRow(QWidget *control, int row, int left, int width)
{
    control->setGeometry(left, FirstRowTop + RowPitch * row, width, RowHeight);
}

// The column headers of a per-row tab, above the first row.
void PlaceHeaders(QWidget *page, const QList<std::pair<int, QString>> &columns)
{
    for (const auto &[left, text] : columns)
        Caption(page, text)->setGeometry(left, 4, 140, 18);
}

QLabel *RowLabel(QWidget *page, const QString &name, int row)
{
    QLabel *label = Caption(page, QStringLiteral("Wartość %1").arg(row + 1), name);
    PlaceInRow(label, row, RowLabelLeft, RowLabelWidth);
    return label;
}

void SetLabelColor(QWidget *label, uint32_t bgr)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, BgrColor(bgr));
    label->setPalette(palette);
}

void SetPanelColor(QWidget *panel, uint32_t bgr)
{
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, BgrColor(bgr));
    panel->setPalette(palette);
}

// A position the list does not have chooses nothing.
void Choose(QComboBox *list, uint32_t position)
{
    list->setCurrentIndex(position < static_cast<uint32_t>(list->count()) ? static_cast<int>(position) : -1);
}

QString TextOf(const QWidget *control)
{
    if (auto *list = qobject_cast<const QComboBox *>(control))
        return list->currentText();
    return static_cast<const QLineEdit *>(control)->text();
}

void SetTextOf(QWidget *control, const QString &text)
{
    if (auto *list = qobject_cast<QComboBox *>(control))
        list->setEditText(text);
    else
        static_cast<QLineEdit *>(control)->setText(text);
}

// --- The field map: every field of the record beside the control that shows it. ---

enum class Shown {
    Count,     // list position = Count - 1
    Group,     // list position = combined group index of Group and SubGroup
    Index,     // list position = the field
    Address,   // list position = the field; position 0 ("~wybierz~") is no address
    Text,      // the text, up to the field's length
    Unsigned,  // decimal text, read within min..max
    Signed,    // decimal text of the field as a signed number, read within min..max
    Color,     // a colour button's colour
    Check,     // ticked = 1
    Float,     // a number with `decimals` decimals where those give the same float back
    Threshold, // as Float, "-" for NoValue
};

enum class Phase { A, B };

// When the accept reads the field; otherwise it stays zero.
enum class When {
    Always,
    EthernetSlot, // the Ethernet slot is chosen
    Scaled,       // the row's scaling is ticked
    Corrected,    // the row has a correction
};

struct FieldRef {
    uint32_t *u = nullptr;
    float *f = nullptr;
    char16_t *text = nullptr;
    unsigned length = 0;     // of the text, without its terminating zero
    uint32_t *u2 = nullptr;  // the subgroup beside the group
};

template <std::size_t N>
FieldRef TextRef(char16_t (&text)[N])
{
    return {nullptr, nullptr, text, N - 1, nullptr};
}
FieldRef UnsignedRef(uint32_t &u)
{
    return {&u, nullptr, nullptr, 0, nullptr};
}
FieldRef FloatRef(float &f)
{
    return {nullptr, &f, nullptr, 0, nullptr};
}

struct Field {
    Shown shown;
    Phase phase;
    When when = When::Always;
    uint32_t min = 0;
    uint32_t max = 0;
    int decimals = 0;
    bool required = false; // Text: empty is an error
    int level = 0;         // Threshold: 1 or 2 for the hysteresis of that alarm level, 0 for a bound
    std::function<QWidget *(TFComponent &, int row)> control;
    std::function<FieldRef(ComponentRecord &, int row)> field;
};

using Row = TFComponent::ValueRow;

template <typename Control>
std::function<QWidget *(TFComponent &, int)> Top(Control *TFComponent::*member)
{
    return [member](TFComponent &e, int) -> QWidget * { return e.*member; };
}

template <typename Control>
std::function<QWidget *(TFComponent &, int)> InRow(Control *Row::*member)
{
    return [member](TFComponent &e, int r) -> QWidget * { return e.Rows[r].*member; };
}

std::function<FieldRef(ComponentRecord &, int)> Value(uint32_t (ComponentRecord::*member)[MaxValues])
{
    return [member](ComponentRecord &d, int r) { return UnsignedRef((d.*member)[r]); };
}

std::function<FieldRef(ComponentRecord &, int)> Value(float (ComponentRecord::*member)[MaxValues])
{
    return [member](ComponentRecord &d, int r) { return FloatRef((d.*member)[r]); };
}

std::function<FieldRef(ComponentRecord &, int)> Device(uint32_t ComponentRecord::*member)
{
    return [member](ComponentRecord &d, int) { return UnsignedRef(d.*member); };
}

// The fields of the device, in the order the accept reads them.
const std::vector<Field> &DeviceFields()
{
    static const std::vector<Field> fields = [] {
        std::vector<Field> f;
        f.push_back({Shown::Count, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentValueCount),
                     Device(&ComponentRecord::Count)});
        f.push_back({Shown::Group, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentGroupSubGroup),
                     [](ComponentRecord &d, int) {
                         FieldRef ref = UnsignedRef(d.Group);
                         ref.u2 = &d.SubGroup;
                         return ref;
                     }});
        f.push_back({Shown::Text, Phase::A, When::Always, 0, 0, 0, true, 0, Top(&TFComponent::ComponentName),
                     [](ComponentRecord &d, int) { return TextRef(d.Name); }});
        f.push_back({Shown::Text, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentComent),
                     [](ComponentRecord &d, int) { return TextRef(d.Comment); }});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentProtocol),
                     Device(&ComponentRecord::Protocol)});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentSlot),
                     Device(&ComponentRecord::Slot)});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ByteOrder),
                     Device(&ComponentRecord::Byte)});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::RegisterOrder),
                     Device(&ComponentRecord::Register)});
        f.push_back({Shown::Address, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentAddress),
                     Device(&ComponentRecord::Address)});
        f.push_back({Shown::Text, Phase::A, When::EthernetSlot, 0, 0, 0, false, 0, Top(&TFComponent::ComponentIP),
                     [](ComponentRecord &d, int) { return TextRef(d.IPAddress); }});
        // The connection takes a port of 16 bits.
        f.push_back({Shown::Unsigned, Phase::A, When::EthernetSlot, 1, 65535, 0, false, 0,
                     Top(&TFComponent::ComponentPort), Device(&ComponentRecord::Port)});
        f.push_back({Shown::Unsigned, Phase::A, When::Always, 10, 1000, 0, false, 0,
                     Top(&TFComponent::ComponentTimeout), Device(&ComponentRecord::Timeout)});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentRepeat),
                     Device(&ComponentRecord::Repeat)});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentSize),
                     Device(&ComponentRecord::Size)});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::FontSize),
                     Device(&ComponentRecord::FontSize)});
        f.push_back({Shown::Index, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::PanelWidth),
                     Device(&ComponentRecord::PanelWidth)});
        uint32_t(ComponentRecord::*const colors[4])[DisplayStateCount] = {
            &ComponentRecord::Panel, &ComponentRecord::Description, &ComponentRecord::ValueSmall,
            &ComponentRecord::ValueBig};
        for (int state = 0; state < DisplayStateCount; ++state) {
            for (int c = 0; c < 4; ++c) {
                f.push_back({Shown::Color, Phase::A, When::Always, 0, 0, 0, false, 0,
                             [state, c](TFComponent &e, int) -> QWidget * { return e.StateColors[state][c]; },
                             [member = colors[c], state](ComponentRecord &d, int) {
                                 return UnsignedRef((d.*member)[state]);
                             }});
            }
        }
        return f;
    }();
    return fields;
}

// The fields of one value row, in the order the accept reads them.
const std::vector<Field> &ValueFields()
{
    static const std::vector<Field> fields = [] {
        using C = ComponentRecord;
        std::vector<Field> f;
        const auto index = [&f](QComboBox *Row::*control, uint32_t (C::*member)[MaxValues], Phase phase) {
            f.push_back({Shown::Index, phase, When::Always, 0, 0, 0, false, 0, InRow(control), Value(member)});
        };
        const auto number = [&f](Shown shown, QLineEdit *Row::*control, float (C::*member)[MaxValues], int decimals,
                                 When when, int level) {
            f.push_back({shown, shown == Shown::Threshold ? Phase::A : Phase::B, when, 0, 0, decimals, false, level,
                         InRow(control), Value(member)});
        };
        // Phase A
        f.push_back({Shown::Text, Phase::A, When::Always, 0, 0, 0, true, 0, InRow(&Row::Name),
                     [](C &d, int r) { return TextRef(d.ValueName[r]); }});
        f.push_back({Shown::Text, Phase::A, When::Always, 0, 0, 0, true, 0, InRow(&Row::Unit),
                     [](C &d, int r) { return TextRef(d.Unit[r]); }});
        index(&Row::Dot, &C::Dot, Phase::A);
        f.push_back({Shown::Color, Phase::A, When::Always, 0, 0, 0, false, 0, InRow(&Row::ChartColor),
                     Value(&C::ChartColor)});
        index(&Row::ChartWidth, &C::ChartSize, Phase::A);
        index(&Row::ChartType, &C::ChartType, Phase::A);
        number(Shown::Threshold, &Row::Al1Lo, &C::Alarm1LO, 3, When::Always, 0);
        number(Shown::Threshold, &Row::Al1Hist, &C::Alarm1Hysteresis, 3, When::Always, 1);
        number(Shown::Threshold, &Row::Al1Hi, &C::Alarm1HI, 3, When::Always, 0);
        number(Shown::Threshold, &Row::Al2Lo, &C::Alarm2LO, 3, When::Always, 0);
        number(Shown::Threshold, &Row::Al2Hist, &C::Alarm2Hysteresis, 3, When::Always, 2);
        number(Shown::Threshold, &Row::Al2Hi, &C::Alarm2HI, 3, When::Always, 0);
        index(&Row::ShowEnable, &C::ShowEnable, Phase::A);
        f.push_back({Shown::Signed, Phase::A, When::Always, 0, 100, 0, false, 0, InRow(&Row::ShowC),
                     [](C &d, int r) { return UnsignedRef(d.Show[r].ShowC); }});
        f.push_back({Shown::Signed, Phase::A, When::Always, 0, 100, 0, false, 0, InRow(&Row::ShowR),
                     [](C &d, int r) { return UnsignedRef(d.Show[r].ShowR); }});
        // Phase B
        f.push_back({Shown::Check, Phase::B, When::Always, 0, 0, 0, false, 0, InRow(&Row::ScaleEn), Value(&C::Scale)});
        number(Shown::Float, &Row::InMin, &C::InMin, 3, When::Scaled, 0);
        number(Shown::Float, &Row::InMax, &C::InMax, 3, When::Scaled, 0);
        number(Shown::Float, &Row::OutMin, &C::OutMin, 3, When::Scaled, 0);
        number(Shown::Float, &Row::OutMax, &C::OutMax, 3, When::Scaled, 0);
        f.push_back({Shown::Check, Phase::B, When::Always, 0, 0, 0, false, 0, InRow(&Row::LimitEn), Value(&C::LimitEn)});
        number(Shown::Float, &Row::LimitLo, &C::LimitLoValue, 1, When::Always, 0);
        number(Shown::Float, &Row::LimitHi, &C::LimitHiValue, 1, When::Always, 0);
        index(&Row::CorectType, &C::CorectType, Phase::B);
        number(Shown::Float, &Row::CorectCoeff, &C::CorectCoeff, 4, When::Corrected, 0);
        index(&Row::ModbusType, &C::ModbusType, Phase::B);
        index(&Row::ModbusFunction, &C::ModbusFunction, Phase::B);
        f.push_back({Shown::Unsigned, Phase::B, When::Always, 0, 9999, 0, false, 0, InRow(&Row::ModbusRegister),
                     Value(&C::ModbusRegister)});
        return f;
    }();
    return fields;
}

const QString NotSet = QStringLiteral("-");

// Puts one field of the record into its control and gives the control its normal colour.
void ShowField(const Field &field, QWidget *control, const FieldRef &ref)
{
    switch (field.shown) {
    case Shown::Count:
        Choose(static_cast<QComboBox *>(control), *ref.u - 1);
        break;
    case Shown::Group:
        Choose(static_cast<QComboBox *>(control), PairToGroupIndex(*ref.u, *ref.u2));
        break;
    case Shown::Index:
    case Shown::Address:
        Choose(static_cast<QComboBox *>(control), *ref.u);
        break;
    case Shown::Text:
        SetTextOf(control, WideBufferToString(ref.text, ref.length + 1));
        break;
    case Shown::Unsigned:
        SetTextOf(control, QString::number(*ref.u));
        break;
    case Shown::Signed:
        SetTextOf(control, QString::number(static_cast<int32_t>(*ref.u)));
        break;
    case Shown::Color:
        static_cast<ColorButton *>(control)->SetColor(*ref.u);
        break;
    case Shown::Check:
        static_cast<QCheckBox *>(control)->setChecked(*ref.u != 0);
        break;
    case Shown::Float:
        SetTextOf(control, FloatFieldText(*ref.f, field.decimals));
        break;
    case Shown::Threshold:
        SetTextOf(control, ThresholdFieldText(*ref.f));
        break;
    }
    ClearFieldMark(control);
}

bool Applies(When when, TFComponent &editor, int row)
{
    switch (when) {
    case When::Always:
        return true;
    case When::EthernetSlot:
        return editor.ComponentSlot->currentIndex() >= EthSlot;
    case When::Scaled:
        return editor.Rows[row].ScaleEn->isChecked();
    case When::Corrected:
        return editor.Rows[row].CorectType->currentIndex() > 0;
    }
    return true;
}

// Reads one field of the controls into the working record; a wrong entry marks its control and
// counts one error.
void ReadField(const Field &field, TFComponent &editor, int row, const FieldRef &ref, int32_t &errors)
{
    QWidget *control = field.control(editor, row);
    const auto position = [&] { return static_cast<QComboBox *>(control)->currentIndex(); };
    // A list with nothing chosen has no value to store.
    const auto chosen = [&]() -> bool {
        if (position() >= 0)
            return true;
        MarkField(control, ErrorMarkColor);
        ++errors;
        return false;
    };
    switch (field.shown) {
    case Shown::Count:
        if (chosen())
            *ref.u = static_cast<uint32_t>(position()) + 1;
        break;
    case Shown::Group:
        if (chosen())
            GroupIndexToPair(*ref.u, *ref.u2, static_cast<uint32_t>(position()));
        break;
    case Shown::Index:
        if (chosen())
            *ref.u = static_cast<uint32_t>(position());
        break;
    case Shown::Address:
        if (position() > 0) {
            *ref.u = static_cast<uint32_t>(position());
        } else {
            SetLabelColor(editor.Label9, WarningTextColor);
            ++errors;
        }
        break;
    case Shown::Text: {
        const QString text = TextOf(control);
        if (field.required && text.isEmpty()) {
            MarkField(control, ErrorMarkColor);
            ++errors;
        } else {
            CopyStringToWideBuffer(ref.text, text, ref.length);
        }
        break;
    }
    case Shown::Unsigned:
    case Shown::Signed:
        *ref.u = GetEditInt(static_cast<QLineEdit *>(control), field.min, field.max, &errors);
        break;
    case Shown::Color:
        *ref.u = static_cast<ColorButton *>(control)->Color();
        break;
    case Shown::Check:
        *ref.u = static_cast<QCheckBox *>(control)->isChecked() ? 1 : 0;
        break;
    case Shown::Float:
        *ref.f = GetEditFloat(static_cast<QLineEdit *>(control), &errors);
        break;
    case Shown::Threshold: {
        auto *edit = static_cast<QLineEdit *>(control);
        if (field.level != 0) {
            const Row &r = editor.Rows[row];
            *ref.f = field.level == 1 ? GetEditHysteresis(edit, r.Al1Lo, r.Al1Hi, &errors)
                                      : GetEditHysteresis(edit, r.Al2Lo, r.Al2Hi, &errors);
        } else {
            *ref.f = GetEditThreshold(edit, &errors);
        }
        break;
    }
    }
}

// Reads every field of a phase that applies; value rows 0 .. count - 1.
void ReadPhase(Phase phase, TFComponent &editor, ComponentRecord &working, int32_t &errors)
{
    for (const Field &field : DeviceFields()) {
        if (field.phase == phase && Applies(field.when, editor, 0))
            ReadField(field, editor, 0, field.field(working, 0), errors);
    }
    const int count = std::max(0, editor.ComponentValueCount->currentIndex() + 1);
    for (int r = 0; r < count; ++r) {
        if (phase == Phase::A) {
            const Row &row = editor.Rows[r];
            for (QLineEdit *edit : {row.Al1Lo, row.Al1Hist, row.Al1Hi, row.Al2Lo, row.Al2Hist, row.Al2Hi})
                edit->setText(StripNonPrintable(edit->text()));
        }
        const int32_t before = errors;
        for (const Field &field : ValueFields()) {
            if (field.phase == phase && Applies(field.when, editor, r))
                ReadField(field, editor, r, field.field(working, r), errors);
        }
        if (phase != Phase::B || errors != before)
            continue;
        // The value pipeline divides by these: a scaling over an empty input range and a division
        // by zero have no result.
        const Row &row = editor.Rows[r];
        if (working.Scale[r] && working.InMin[r] == working.InMax[r]) {
            MarkField(row.InMin, ErrorMarkColor);
            MarkField(row.InMax, ErrorMarkColor);
            ++errors;
        }
        if (working.CorectType[r] == static_cast<uint32_t>(CorrectionType::Divide) && working.CorectCoeff[r] == 0.0f) {
            MarkField(row.CorectCoeff, ErrorMarkColor);
            ++errors;
        }
    }
}

void ShowErrorCount(TFComponent &editor, int32_t errors)
{
    editor.ErrorLabel->setText(QStringLiteral("Błędy: ") + QString::number(errors));
    editor.ErrorLabel->setVisible(true);
}

} // namespace

QString FloatFieldText(float value, int decimals)
{
    const auto readsBack = [value](const QString &text) {
        bool ok = false;
        const double read = ParseFloat(text, &ok);
        return ok && std::fabs(read) <= std::numeric_limits<float>::max() &&
               std::bit_cast<uint32_t>(static_cast<float>(read)) == std::bit_cast<uint32_t>(value);
    };
    if (std::isfinite(value)) {
        const QString fixed = FormatFixed(value, decimals);
        if (readsBack(fixed))
            return fixed;
    }
    char digits[64];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    QString text = QString::fromLatin1(digits, end - digits);
    text.replace(QLatin1Char('.'), FormatSettings::DecimalSeparator);
    return text;
}

QString ThresholdFieldText(float value)
{
    return value == NoValue ? NotSet : FloatFieldText(value, 3);
}

float GetEditThreshold(QLineEdit *edit, int32_t *errors)
{
    return edit->text() == NotSet ? NoValue : GetEditFloat(edit, errors);
}

float GetEditHysteresis(QLineEdit *hysteresis, const QLineEdit *lo, const QLineEdit *hi, int32_t *errors)
{
    if (lo->text() == NotSet && hi->text() == NotSet)
        return NoValue;
    return GetEditFloat(hysteresis, errors);
}

ColorButton::ColorButton(QWidget *parent)
    : QPushButton(parent)
{
    setFixedSize(40, 21);
    SetColor(0);
    connect(this, &QPushButton::clicked, this, [this] { Pick(); });
}

void ColorButton::SetColor(uint32_t bgr)
{
    m_color = bgr & 0xFFFFFF;
    setStyleSheet(QStringLiteral("background-color: %1;").arg(BgrColor(m_color).name()));
}

void ColorButton::Pick()
{
    const QColor chosen = QColorDialog::getColor(BgrColor(m_color), this);
    if (!chosen.isValid())
        return;
    SetColor(static_cast<uint32_t>(chosen.red()) | static_cast<uint32_t>(chosen.green()) << 8 |
             static_cast<uint32_t>(chosen.blue()) << 16);
    Q_EMIT Picked();
}

TFComponent::TFComponent(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Edytuj urządzenie..."), QSize(540, 679))
{
    setObjectName(QStringLiteral("FComponent"));
    BuildTopControls();
    PageControl1 = NamedControl<QTabWidget>(this, QStringLiteral("PageControl1"));
    TabSheet1 = BuildGeneralPage();
    TabSheet1->setObjectName(QStringLiteral("TabSheet1"));
    PageControl1->addTab(TabSheet1, QStringLiteral("Ogólne"));
    PageControl1->addTab(BuildCommunicationPage(), QStringLiteral("Komunikacja"));
    PageControl1->addTab(BuildAlarmPage(), QStringLiteral("Alarmy"));
    PageControl1->addTab(BuildVisualPage(), QStringLiteral("Wizualizacja"));
    PageControl1->addTab(BuildIndicatorPage(), QStringLiteral("Wskaźniki"));
    PageControl1->addTab(BuildScalingPage(), QStringLiteral("Skalowanie"));
    PageControl1->addTab(BuildCorrectionPage(), QStringLiteral("Korekcja"));
    PageControl1->addTab(BuildLimitPage(), QStringLiteral("Wartości graniczne"));

    ErrorLabel = BoldLabel(this, QStringLiteral("ErrorLabel"), QString());
    SetLabelColor(ErrorLabel, WarningTextColor);
    ErrorLabel->setVisible(false);
    BitBtn1 = DialogButton(this, QStringLiteral("BitBtn1"), QStringLiteral("Zapisz jako szablon"));
    CancelButton = DialogButton(this, QStringLiteral("CancelButton"), QStringLiteral("Anuluj"));
    CancelButton->setStyleSheet(QStringLiteral("color: #800000;"));
    OkButton = DialogButton(this, QStringLiteral("OkButton"), QStringLiteral("Zapisz"));
    OkButton->setStyleSheet(QStringLiteral("color: #008000;"));
    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    Zastosujdowsztstkich1 = PopupMenu->addAction(QStringLiteral("Zastosuj do wszystkich"));
    Zastosujdowsztstkich1->setObjectName(QStringLiteral("Zastosujdowsztstkich1"));

    auto *top = new QGridLayout;
    top->addWidget(Caption(this, QStringLiteral("Nazwa / Komentrz")), 0, 0);
    top->addWidget(ComponentName, 0, 1);
    top->addWidget(ComponentComent, 0, 2, 1, 2);
    const QList<std::tuple<QWidget *, QWidget *, QWidget *, QWidget *>> pairs = {
        {Caption(this, QStringLiteral("Liczba wartości")), ComponentValueCount,
         Caption(this, QStringLiteral("Grupa/podgrupa")), ComponentGroupSubGroup},
        {Caption(this, QStringLiteral("Protokół")), ComponentProtocol, label_tb, ByteOrder},
        {Caption(this, QStringLiteral("Slot transmisji")), ComponentSlot, label_tr, RegisterOrder},
        {ComponentIPLabel, ComponentIP, ComponentPortLabel, ComponentPort},
        {Label9, ComponentAddress, Caption(this, QStringLiteral("Timeout [ms] x 10")), ComponentTimeout},
        {Caption(this, QStringLiteral("Liczba powtórzeń")), ComponentRepeat, nullptr, nullptr},
    };
    for (int i = 0; i < pairs.size(); ++i) {
        const auto &[l1, c1, l2, c2] = pairs[i];
        top->addWidget(l1, i + 1, 0);
        top->addWidget(c1, i + 1, 1);
        if (l2) {
            top->addWidget(l2, i + 1, 2);
            top->addWidget(c2, i + 1, 3);
        }
    }
    top->setColumnStretch(1, 1);
    top->setColumnStretch(3, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(ErrorLabel);
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OkButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(PageControl1, 1);
    layout->addLayout(buttons);

    ConnectHandlers();

    // The form's creation: the fields' capacities, one row shown, the suggestion lists.
    ComponentName->setMaxLength(30);
    ComponentComent->setMaxLength(256);
    ComponentIP->setMaxLength(15);
    ComponentValueCountChange();
    for (Row &row : Rows) {
        row.Name->clear();
        row.Name->addItems(PredefinedValueNames);
        row.Name->setCurrentIndex(0);
        row.Unit->clear();
        row.Unit->addItems(PredefinedUnits);
        row.Unit->setCurrentIndex(0);
    }
    ComponentSlotChange();
    ComponentProtocolChange();
}

void TFComponent::BuildTopControls()
{
    ComponentName = Edit(this, QStringLiteral("ComponentName"));
    ComponentComent = Edit(this, QStringLiteral("ComponentComent"));
    ComponentValueCount = List(this, QStringLiteral("ComponentValueCount"), ValueCountItems());
    ComponentGroupSubGroup = NamedControl<QComboBox>(this, QStringLiteral("ComponentGroupSubGroup"));
    ComponentProtocol = List(this, QStringLiteral("ComponentProtocol"),
                             {QStringLiteral("Modbus RTU"), QStringLiteral("Modbus ASCII"), QStringLiteral("Modbus TCP")});
    const QStringList orders = {QStringLiteral("Standadowa"), QStringLiteral("Odwrócona")};
    ByteOrder = List(this, QStringLiteral("tb"), orders);
    RegisterOrder = List(this, QStringLiteral("tr"), orders);
    label_tb = Caption(this, QStringLiteral("Dane (kolejność bajtów)"), QStringLiteral("label_tb"));
    label_tr = Caption(this, QStringLiteral("Dane (kolejność rejestrów)"), QStringLiteral("label_tr"));
    QStringList slots = Numbered(1, 5, 1, QString());
    for (QString &slot : slots)
        slot.prepend(QStringLiteral("COM Slot "));
    slots.append(QStringLiteral("ETH Slot"));
    ComponentSlot = List(this, QStringLiteral("ComponentSlot"), slots);
    ComponentIP = Edit(this, QStringLiteral("ComponentIP"));
    ComponentIPLabel = Caption(this, QStringLiteral("Adres IP urządzenia"), QStringLiteral("ComponentIPLabel"));
    ComponentPort = Edit(this, QStringLiteral("ComponentPort"));
    ComponentPort->setMaxLength(5);
    ComponentPort->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    ComponentPortLabel = Caption(this, QStringLiteral("Port"), QStringLiteral("ComponentPortLabel"));
    ComponentAddress = List(this, QStringLiteral("ComponentAddress"),
                            QStringList{QStringLiteral("~wybierz~")} + Numbered(1, 255, 1, QString()));
    Label9 = Caption(this, QStringLiteral("Adres urządzenia"), QStringLiteral("Label9"));
    ComponentTimeout = Edit(this, QStringLiteral("ComponentTimeout"));
    ComponentTimeout->setMaxLength(4);
    ComponentRepeat = List(this, QStringLiteral("ComponentRepeat"), Numbered(0, 9, 1, QString()));
}

QWidget *TFComponent::BuildGeneralPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{70, QStringLiteral("Nazwa")}, {195, QStringLiteral("Jednostka")},
                        {270, QStringLiteral("Kropka dziesiętna")}, {380, QStringLiteral("Wykres")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.NameLabel = RowLabel(page, QStringLiteral("ComponentNameLabel") + n, r);
        row.Name = EditableList(page, QStringLiteral("ComponentName") + n, 30);
        PlaceInRow(row.Name, r, 70, 120);
        row.Unit = EditableList(page, QStringLiteral("ComponentUnit") + n, 10);
        PlaceInRow(row.Unit, r, 195, 70);
        row.Dot = List(page, QStringLiteral("ComponentDot") + n, Numbered(0, 5, 1, QString()));
        PlaceInRow(row.Dot, r, 270, 45);
        row.ChartColor = NamedControl<ColorButton>(page, QStringLiteral("ButtonColor") + n);
        PlaceInRow(row.ChartColor, r, 320, 40);
        row.ChartWidth = List(page, QStringLiteral("ChartWidth") + n, Numbered(1, 9, 1, QStringLiteral(" px")));
        PlaceInRow(row.ChartWidth, r, 365, 60);
        row.ChartType = List(page, QStringLiteral("ChartType") + n,
                             {QStringLiteral("____"), QStringLiteral("......"), QStringLiteral("_ _ _"),
                              QStringLiteral("_ . _")});
        PlaceInRow(row.ChartType, r, 430, 65);
    }
    return page;
}

QWidget *TFComponent::BuildCommunicationPage()
{
    auto *page = new QWidget;
    ModbusGroup = NamedControl<QFrame>(page, QStringLiteral("ModbusGroup"));
    ModbusGroup->setGeometry(0, 0, 520, FirstRowTop + RowPitch * EditorRows + 10);
    PlaceHeaders(ModbusGroup, {{70, QStringLiteral("Typ zmiennej")}, {185, QStringLiteral("Funkcja")},
                               {360, QStringLiteral("Adres rejestru")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.ModbusLabel = RowLabel(ModbusGroup, QStringLiteral("modbus_val_label") + n, r);
        row.ModbusType = List(ModbusGroup, QStringLiteral("modbus_val_type") + n,
                              {QStringLiteral("WORD (+)"), QStringLiteral("INT (+/-)"), QStringLiteral("DWORD (+)"),
                               QStringLiteral("DINT (+/-)"), QStringLiteral("REAL (+/-)")});
        PlaceInRow(row.ModbusType, r, 70, 110);
        row.ModbusFunction = List(ModbusGroup, QStringLiteral("modbus_val_func") + n,
                                  {QStringLiteral("Holding Register (0x03)"), QStringLiteral("Input Register (0x04)")});
        PlaceInRow(row.ModbusFunction, r, 185, 170);
        row.ModbusRegister = Edit(ModbusGroup, QStringLiteral("modbus_val_reg") + n, QStringLiteral("0"));
        PlaceInRow(row.ModbusRegister, r, 360, 70);
    }
    return page;
}

QWidget *TFComponent::BuildAlarmPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{70, QStringLiteral("Próg dolny")}, {140, QStringLiteral("Histereza")},
                        {210, QStringLiteral("Próg górny")}, {285, QStringLiteral("Próg dolny")},
                        {355, QStringLiteral("Histereza")}, {425, QStringLiteral("Próg górny")}});
    const int columns[6] = {70, 140, 210, 285, 355, 425};
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.AlarmLabel = RowLabel(page, QStringLiteral("al_label") + n, r);
        QLineEdit **edits[6] = {&row.Al1Lo, &row.Al1Hist, &row.Al1Hi, &row.Al2Lo, &row.Al2Hist, &row.Al2Hi};
        const char *prefixes[6] = {"al1_lo", "al1_hist", "al1_hi", "al2_lo", "al2_hist", "al2_hi"};
        for (int c = 0; c < 6; ++c) {
            *edits[c] = Edit(page, QLatin1String(prefixes[c]) + n, QStringLiteral("0"));
            PlaceInRow(*edits[c], r, columns[c], 65);
        }
    }
    a1 = Caption(page, QStringLiteral("Alarm I"), QStringLiteral("a1"));
    a2 = Caption(page, QStringLiteral("Alarm II"), QStringLiteral("a2"));
    for (QLabel *caption : {a1, a2}) {
        caption->setAlignment(Qt::AlignCenter);
        caption->setFrameShape(QFrame::Panel);
    }
    a1->setGeometry(70, FirstRowTop + RowHeight + 7, 205, 18);
    a2->setGeometry(285, FirstRowTop + RowHeight + 7, 205, 18);
    return page;
}

QWidget *TFComponent::BuildVisualPage()
{
    auto *page = new QWidget;
    ComponentSize = List(page, QStringLiteral("ComponentSize"),
                         {QStringLiteral("Mały (wartości, jednostki)"),
                          QStringLiteral("Średni (nazwa urządzenia, krótka nazwa wartości, wartość, jednostka)"),
                          QStringLiteral("Duży (nazwa urządzenia, nazwa wartości, wartośći, jednostka)")});
    FontSize = List(page, QStringLiteral("FontSize"), Numbered(8, 38, 2, QStringLiteral(" pt")));
    PanelWidth = List(page, QStringLiteral("PanelWidth"), Numbered(60, 600, 10, QStringLiteral(" px")));

    auto *colors = new QGridLayout;
    const QStringList states = {"[Normalny]", "[Alarm I]", "[Alarm II]", "[Alarm komunikacja]"};
    const QStringList places = {"[Mapa]", "[Mapa]", "[Mapa]", "[Wskaźniki]"};
    const QStringList elements = {"Panel", "Opisy", "Wartości", "Wartości"};
    for (int state = 0; state < 4; ++state)
        colors->addWidget(Caption(page, states[state]), 0, state + 2);
    for (int c = 0; c < 4; ++c) {
        colors->addWidget(Caption(page, places[c]), c + 1, 0);
        colors->addWidget(Caption(page, elements[c]), c + 1, 1);
        for (int state = 0; state < 4; ++state) {
            StateColors[state][c] = NamedControl<ColorButton>(page, StateColorNames[state][c]);
            colors->addWidget(StateColors[state][c], c + 1, state + 2);
        }
    }

    auto *preview = new QGridLayout;
    preview->addWidget(Caption(page, QStringLiteral("Podgląd")), 0, 0);
    preview->addWidget(Caption(page, QStringLiteral("[Panel na mapie]")), 1, 0);
    preview->addWidget(Caption(page, QStringLiteral("[Wskaźniki]")), 3, 0);
    for (int state = 0; state < 4; ++state) {
        const QString n = QString::number(state + 1);
        StatePreview &p = Preview[state];
        p.Panel = NamedControl<QFrame>(page, QStringLiteral("Panel") + n);
        p.Panel->setAutoFillBackground(true);
        SetPanelColor(p.Panel, 0xC0C0C0);
        p.Nazwa = Caption(p.Panel, QStringLiteral("Nazwa"), QStringLiteral("Nazwa") + n);
        p.Opis = Caption(p.Panel, QStringLiteral("Opis: "), QStringLiteral("Opis") + n);
        p.Wartosc = Caption(p.Panel, PreviewValueTexts[state], QStringLiteral("Wartosc") + n);
        auto *inside = new QVBoxLayout(p.Panel);
        inside->addWidget(p.Nazwa);
        inside->addWidget(p.Opis);
        inside->addWidget(p.Wartosc);
        p.Wskaznik = Caption(page, PreviewValueTexts[state], QStringLiteral("Wskaznik") + n);
        preview->addWidget(p.Panel, 2, state);
        preview->addWidget(p.Wskaznik, 4, state);
    }

    auto *layout = new QVBoxLayout(page);
    auto *form = new QGridLayout;
    form->addWidget(Caption(page, QStringLiteral("Typ wyświetlania")), 0, 0);
    form->addWidget(ComponentSize, 0, 1, 1, 2);
    form->addWidget(Caption(page, QStringLiteral("Czcionka | Szerokość panelu")), 1, 0);
    form->addWidget(FontSize, 1, 1);
    form->addWidget(PanelWidth, 1, 2);
    layout->addLayout(form);
    layout->addLayout(colors);
    layout->addLayout(preview);
    layout->addStretch(1);
    return page;
}

QWidget *TFComponent::BuildIndicatorPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{70, QStringLiteral("Pokaż Wskaźnik")}, {160, QStringLiteral("Nr wiersza")},
                        {240, QStringLiteral("Nr kolumny")}});
    auto *digits = new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), page);
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.ShowLabel = RowLabel(page, QStringLiteral("als_label") + n, r);
        row.ShowEnable = List(page, QStringLiteral("show_enable") + n, {QStringLiteral("NIE"), QStringLiteral("TAK")});
        PlaceInRow(row.ShowEnable, r, 70, 80);
        row.ShowR = Edit(page, QStringLiteral("show_r") + n, QStringLiteral("0"));
        PlaceInRow(row.ShowR, r, 160, 70);
        row.ShowC = Edit(page, QStringLiteral("show_c") + n, QStringLiteral("0"));
        PlaceInRow(row.ShowC, r, 240, 70);
        for (QLineEdit *edit : {row.ShowR, row.ShowC}) {
            edit->setMaxLength(3);
            edit->setValidator(digits);
        }
    }
    QLabel *note = Caption(page, QStringLiteral("UWAGA:  Wartość 0 w polu \"Nr wiersza\" oraz \"Nr kolumny\" "
                                                "powoduje ustawienia wskaźnika w miejscu domyślnym."));
    note->setWordWrap(true);
    note->setGeometry(RowLabelLeft, FirstRowTop + RowPitch * EditorRows + 10, 500, 36);
    return page;
}

QWidget *TFComponent::BuildScalingPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{95, QStringLiteral("Wejście MIN")}, {180, QStringLiteral("Wejście MAX")},
                        {265, QStringLiteral("Wyjście MIN")}, {350, QStringLiteral("Wyjście MAX")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.ScaleLabel = RowLabel(page, QStringLiteral("scale_l") + n, r);
        row.ScaleEn = NamedControl<QCheckBox>(page, QStringLiteral("scale_en") + n);
        PlaceInRow(row.ScaleEn, r, 70, 20);
        QLineEdit **edits[4] = {&row.InMin, &row.InMax, &row.OutMin, &row.OutMax};
        const char *prefixes[4] = {"in_min", "in_max", "out_min", "out_max"};
        for (int c = 0; c < 4; ++c) {
            *edits[c] = Edit(page, QLatin1String(prefixes[c]) + n, QStringLiteral("0"));
            PlaceInRow(*edits[c], r, 95 + 85 * c, 80);
        }
    }
    return page;
}

QWidget *TFComponent::BuildCorrectionPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{70, QStringLiteral("Operacja")}, {305, QStringLiteral("Współczynnik korekcyjny")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.CorectLabel = RowLabel(page, QStringLiteral("CorectLabel") + n, r);
        row.CorectType = List(page, QStringLiteral("CorectType") + n,
                              {QStringLiteral("brak korekcji"), QStringLiteral("Wartość + współczynnik korekcyjny"),
                               QStringLiteral("Wartość - współczynnik korekcyjny"),
                               QStringLiteral("Wartość * współczynnik korekcyjny"),
                               QStringLiteral("Wartość / współczynnik korekcyjny")});
        PlaceInRow(row.CorectType, r, 70, 230);
        row.CorectCoeff = Edit(page, QStringLiteral("CorectCoeff") + n, QStringLiteral("0"));
        row.CorectCoeff->setEnabled(false);
        PlaceInRow(row.CorectCoeff, r, 305, 90);
    }
    return page;
}

QWidget *TFComponent::BuildLimitPage()
{
    auto *page = new QWidget;
    PlaceHeaders(page, {{95, QStringLiteral("Wartość MIN")}, {190, QStringLiteral("Wartość MAX")}});
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        const QString n = QString::number(r + 1);
        row.LimitLabel = RowLabel(page, QStringLiteral("trh_label_") + n, r);
        row.LimitEn = NamedControl<QCheckBox>(page, QStringLiteral("trh_en_") + n);
        PlaceInRow(row.LimitEn, r, 70, 20);
        row.LimitLo = Edit(page, QStringLiteral("trh_lo_") + n, QStringLiteral("0"));
        PlaceInRow(row.LimitLo, r, 95, 90);
        row.LimitHi = Edit(page, QStringLiteral("trh_hi_") + n, QStringLiteral("0"));
        PlaceInRow(row.LimitHi, r, 190, 90);

        row.all = {row.Name,       row.NameLabel,   row.Unit,      row.Dot,       row.ModbusLabel, row.ModbusType,
                   row.ModbusFunction, row.ModbusRegister, row.AlarmLabel, row.Al1Lo, row.Al1Hist,  row.Al1Hi,
                   row.Al2Lo,      row.Al2Hist,     row.Al2Hi,     row.ScaleLabel, row.ScaleEn,    row.InMin,
                   row.InMax,      row.OutMin,      row.OutMax,    row.CorectLabel, row.CorectType, row.CorectCoeff,
                   row.ShowLabel,  row.ShowEnable,  row.ShowR,     row.ShowC,     row.ChartColor,  row.ChartType,
                   row.ChartWidth, row.LimitLabel,  row.LimitEn,   row.LimitLo,   row.LimitHi};
    }
    return page;
}

void TFComponent::ConnectHandlers()
{
    // Only the user's choice runs a handler, as on the original forms; the program's own
    // selections run them where it needs them.
    connect(ComponentValueCount, &QComboBox::activated, this, [this] { ComponentValueCountChange(); });
    connect(ComponentSlot, &QComboBox::activated, this, [this] { ComponentSlotChange(); });
    connect(ComponentProtocol, &QComboBox::activated, this, [this] { ComponentProtocolChange(); });
    connect(ComponentAddress, &QComboBox::activated, this, [this] { ComponentAddressChange(); });
    ComponentAddress->installEventFilter(this);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
    connect(Zastosujdowsztstkich1, &QAction::triggered, this, [this] { Zastosujdowsztstkich1Click(); });
    for (const auto &state : StateColors) {
        for (ColorButton *button : state)
            connect(button, &ColorButton::Picked, this, [this] { UpdateColorPreview(*this); });
    }

    QList<QLineEdit *> edits = {ComponentName, ComponentComent, ComponentIP, ComponentPort, ComponentTimeout};
    for (int r = 0; r < EditorRows; ++r) {
        Row &row = Rows[r];
        edits += {row.ModbusRegister, row.Al1Lo, row.Al1Hist, row.Al1Hi, row.Al2Lo, row.Al2Hist, row.Al2Hi,
                  row.InMin, row.InMax, row.OutMin, row.OutMax, row.CorectCoeff, row.LimitLo, row.LimitHi};
        connect(row.CorectType, &QComboBox::activated, this, [this, r] { CorectTypeChange(r); });
        connect(row.ScaleEn, &QCheckBox::clicked, this, [this, r] { ScaleEnClick(r); });
        for (QComboBox *list : {row.Name, row.Unit, row.ChartWidth, row.ChartType}) {
            connect(list, &QComboBox::activated, this, [this, list] { ComponentName1Change(list); });
            connect(list, &QComboBox::editTextChanged, this, [this, list] { ComponentName1Change(list); });
            list->installEventFilter(this);
            if (list->lineEdit())
                list->lineEdit()->installEventFilter(this);
        }
        row.ChartColor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(row.ChartColor, &QWidget::customContextMenuRequested, this, [this, r](const QPoint &at) {
            m_popupSource = Rows[r].ChartColor;
            PopupMenu->popup(Rows[r].ChartColor->mapToGlobal(at));
        });
    }
    for (QLineEdit *edit : edits) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { ComponentNameChange(edit); });
        edit->installEventFilter(this);
    }
}

bool TFComponent::eventFilter(QObject *watched, QEvent *event)
{
    const bool press = event->type() == QEvent::MouseButtonPress;
    if (press || event->type() == QEvent::FocusIn) {
        auto *widget = qobject_cast<QWidget *>(watched);
        // The line edit of an editable list stands for its list.
        if (widget && widget->parentWidget() && qobject_cast<QComboBox *>(widget->parentWidget()))
            widget = widget->parentWidget();
        if (widget == ComponentAddress) {
            if (press)
                ComponentAddressChange();
        } else if (auto *list = qobject_cast<QComboBox *>(widget)) {
            ComponentName1Change(list);
        } else if (press && qobject_cast<QLineEdit *>(widget)) {
            ComponentNameChange(widget);
        }
    }
    return ProgramForm::eventFilter(watched, event);
}

void TFComponent::showEvent(QShowEvent *event)
{
    ProgramForm::showEvent(event);
    if (event->spontaneous())
        return;
    // Centred on the main window, but within the screen: the title bar never above its top edge.
    const QScreen *where = parentWidget() ? parentWidget()->window()->screen() : screen();
    if (!where)
        return;
    const QRect available = where->availableGeometry();
    const QRect frame = frameGeometry();
    // Before the window manager has framed the window its title bar is not counted yet.
    const int titleBar = frame.top() < geometry().top() ? 0 : style()->pixelMetric(QStyle::PM_TitleBarHeight);
    int x = std::min(frame.left(), available.right() + 1 - frame.width());
    int y = std::min(frame.top(), available.bottom() + 1 - frame.height() - titleBar);
    x = std::max(x, available.left());
    y = std::max(y, available.top() + titleBar);
    move(x, y);
}

void TFComponent::ComponentValueCountChange()
{
    const int count = ComponentValueCount->currentIndex() + 1;
    for (int r = 0; r < EditorRows; ++r) {
        for (QWidget *control : Rows[r].all)
            control->setVisible(r < count);
    }
    // With no count chosen the captions stay under the first row.
    const QLineEdit *last = Rows[std::max(count, 1) - 1].Al1Lo;
    a1->move(a1->x(), last->y() + last->height() + 7);
    a2->move(a2->x(), a1->y());
    for (int r = 0; r < EditorRows; ++r)
        ScaleEnClick(r);
}

void TFComponent::ComponentSlotChange()
{
    const bool ethernet = ComponentSlot->currentIndex() >= EthSlot;
    for (QWidget *control :
         std::initializer_list<QWidget *>{ComponentIP, ComponentIPLabel, ComponentPort, ComponentPortLabel})
        control->setVisible(ethernet);
}

void TFComponent::ComponentProtocolChange()
{
    const int protocol = ComponentProtocol->currentIndex();
    const bool modbus = protocol >= 0 && protocol <= 2;
    for (QWidget *control : std::initializer_list<QWidget *>{ModbusGroup, label_tr, label_tb, RegisterOrder, ByteOrder})
        control->setVisible(modbus);
}

void TFComponent::ComponentNameChange(QWidget *sender)
{
    ClearFieldMark(sender);
}

void TFComponent::ComponentName1Change(QWidget *sender)
{
    ClearFieldMark(sender);
}

void TFComponent::ComponentAddressChange()
{
    Label9->setPalette(QPalette());
}

void TFComponent::CorectTypeChange(int row)
{
    Rows[row].CorectCoeff->setEnabled(Rows[row].CorectType->currentIndex() != 0);
}

void TFComponent::ScaleEnClick(int row)
{
    const Row &r = Rows[row];
    for (QLineEdit *edit : {r.InMin, r.InMax, r.OutMin, r.OutMax}) {
        edit->setEnabled(r.ScaleEn->isChecked());
        ClearFieldMark(edit);
    }
}

void TFComponent::Zastosujdowsztstkich1Click()
{
    if (!m_popupSource)
        return;
    const uint32_t color = m_popupSource->Color();
    for (Row &row : Rows)
        row.ChartColor->SetColor(color);
}

void TFComponent::BitBtn1Click()
{
    Q_EMIT TemplateRequested(ComponentName->text());
}

void TFComponent::CancelButtonClick()
{
    reject();
}

void TFComponent::OkButtonClick()
{
    StoreDevice();
}

bool TFComponent::StoreDevice()
{
    // The editor of a new device stays open while other commands may fill the device table.
    if (NewComponent && Project.DeviceCount >= MaxDevices) {
        ShowMessage(QStringLiteral("Projekt zawiera już %1 urządzeń. Nie można dodać kolejnego urządzenia.")
                        .arg(MaxDevices),
                    QStringLiteral("Dodaj urządzenie"), DialogButtons::Ok, DialogIcon::Warning);
        return false;
    }
    if (!NewComponent && EditedComponent >= DevicesInUse(Project)) {
        ShowMessage(QStringLiteral("Edytowanego urządzenia nie ma już w projekcie."),
                    QStringLiteral("Edytuj urządzenie"), DialogButtons::Ok, DialogIcon::Warning);
        return false;
    }

    ComponentRecord working;
    std::memset(&working, 0, sizeof working);
    int32_t errors = 0;
    ReadPhase(Phase::A, *this, working, errors);
    const QPoint click = MapClickPlace ? MapClickPlace() : QPoint();
    working.Left = click.x();
    working.Top = click.y();
    if (errors != 0) {
        ShowErrorCount(*this, errors);
        return false;
    }
    ReadPhase(Phase::B, *this, working, errors);
    if (errors != 0) {
        ShowErrorCount(*this, errors);
        return false;
    }

    uint32_t device = EditedComponent;
    if (NewComponent) {
        AddDeviceToGroupCounters(Project, working);
        device = Project.DeviceCount;
        Project.Components[device] = working;
        ClearDeviceRuntimeRows(device, device + 1);
        CreateComponentPanel(working, device, true);
        ++Project.DeviceCount;
    } else {
        ComponentRecord &stored = Project.Components[device];
        RemoveDeviceFromGroupCounters(Project, stored);
        AddDeviceToGroupCounters(Project, working);
        working.Top = stored.Top;
        working.Left = stored.Left;
        stored = working;
        CreateComponentPanel(working, device, false);
    }
    BuildProjectTree();
    accept();
    LayoutShowBoxes();
    if (Widgets() && Widgets()->Chart)
        SetupCharts(*Widgets()->Chart, Project);
    SetupProjectTables();
    SetupAlarmTable();
    ResetAllMinMax();
    if (SaveProject)
        SaveProject();
    return true;
}

void SetNewComponentDefaults(TFComponent &editor)
{
    editor.ErrorLabel->setVisible(false);
    editor.setWindowTitle(QStringLiteral("Dodaj nowe, niezdefiniowane urządzenie"));
    for (QComboBox *list : {editor.ComponentValueCount, editor.ComponentSize, editor.FontSize, editor.PanelWidth,
                            editor.ComponentGroupSubGroup})
        list->setCurrentIndex(0);
    editor.ComponentName->setText(QStringLiteral("Nowe urządzenie ") + QString::number(DevicesInUse(Project) + 1));
    editor.ComponentValueCountChange();
    for (QComboBox *list : {editor.ComponentProtocol, editor.ComponentSlot, editor.ComponentAddress,
                            editor.ComponentRepeat, editor.ByteOrder, editor.RegisterOrder})
        list->setCurrentIndex(0);
    editor.ComponentPort->setText(QStringLiteral("1000"));
    editor.ComponentIP->setText(QStringLiteral("192.168.1.100"));
    editor.ComponentTimeout->setText(QStringLiteral("100"));
    // A new device starts from fixed contents, not from what the editor's last use left.
    editor.ComponentComent->clear();
    for (int r = 0; r < EditorRows; ++r) {
        TFComponent::ValueRow &row = editor.Rows[r];
        row.Name->setEditText(QStringLiteral("Nazwa ") + QString::number(r + 1));
        row.Unit->setEditText(QStringLiteral("x"));
        for (QComboBox *list : {row.Dot, row.ModbusType, row.ModbusFunction, row.ChartWidth, row.ChartType,
                                row.CorectType})
            list->setCurrentIndex(0);
        row.ModbusRegister->setText(QStringLiteral("1"));
        for (QLineEdit *edit : {row.Al1Lo, row.Al1Hist, row.Al1Hi, row.Al2Lo, row.Al2Hist, row.Al2Hi})
            edit->setText(NotSet);
        row.ScaleEn->setChecked(false);
        for (QLineEdit *edit : {row.InMin, row.InMax, row.OutMin, row.OutMax, row.CorectCoeff, row.LimitLo,
                                row.LimitHi, row.ShowR, row.ShowC})
            edit->setText(QStringLiteral("0"));
        row.LimitEn->setChecked(false);
        row.ChartColor->SetColor(0x000000);
        row.ShowEnable->setCurrentIndex(1);
    }
    const uint32_t colors[4][4] = {
        // Panel, Description, ValueSmall, ValueBig per display state
        {0x000000, 0xFFFFFF, 0xFFFFFF, 0x000000},
        {0x000000, 0xC1D6FF, 0xC1D6FF, 0x4080FF},
        {0x000000, 0xB7B7FF, 0xB7B7FF, 0x0000FF},
        {0x000000, 0xFFDFBF, 0xFFDFBF, 0xFF8000},
    };
    for (int state = 0; state < 4; ++state) {
        for (int c = 0; c < 4; ++c)
            editor.StateColors[state][c]->SetColor(colors[state][c]);
    }
    UpdateColorPreview(editor);
    editor.ComponentSlotChange();
    editor.ComponentProtocolChange();
}

void LoadComponentToForm(TFComponent &editor, uint32_t device)
{
    if (device >= DevicesInUse(Project))
        return;
    editor.ErrorLabel->setVisible(false);
    editor.setWindowTitle(QStringLiteral("Edytuj urządzenie..."));
    ComponentRecord &d = Project.Components[device];
    for (const Field &field : DeviceFields())
        ShowField(field, field.control(editor, 0), field.field(d, 0));
    editor.ComponentValueCountChange();
    for (int r = 0; r < EditorRows; ++r) {
        for (const Field &field : ValueFields())
            ShowField(field, field.control(editor, r), field.field(d, r));
    }
    UpdateColorPreview(editor);
    editor.ComponentSlotChange();
    editor.ComponentProtocolChange();
}

void UpdateColorPreview(TFComponent &editor)
{
    for (int state = 0; state < 4; ++state) {
        const auto &colors = editor.StateColors[state];
        const TFComponent::StatePreview &p = editor.Preview[state];
        SetPanelColor(p.Panel, colors[0]->Color());
        SetLabelColor(p.Nazwa, colors[1]->Color());
        SetLabelColor(p.Opis, colors[1]->Color());
        SetLabelColor(p.Wartosc, colors[2]->Color());
        SetLabelColor(p.Wskaznik, colors[3]->Color());
    }
}

void ResetEditorState(TFComponent &editor)
{
    for (int r = 0; r < EditorRows; ++r) {
        editor.CorectTypeChange(r);
        editor.ScaleEnClick(r);
    }
    editor.ComponentValueCountChange();
    for (QWidget *field : std::initializer_list<QWidget *>{editor.ComponentName, editor.ComponentPort,
                                                           editor.ComponentIP, editor.ComponentTimeout})
        ClearFieldMark(field);
    // Every field the accept can mark, the lists and the indicator and limit edits included.
    for (const TFComponent::ValueRow &row : editor.Rows) {
        for (QWidget *field : row.all)
            ClearFieldMark(field);
    }
    for (QComboBox *list : editor.findChildren<QComboBox *>())
        ClearFieldMark(list);
}

} // namespace zorva
