// The device editor's field map: every field of the device record beside the control that shows
// it, walked by the load into the controls and by "Zapisz" back into a record.

#include "config/Mycomponent.h"

#include "config/EditHelpers.h"
#include "config/MycomponentParts.h"
#include "platform/FormControls.h"
#include "platform/FormatSettings.h"
#include "record/Groups.h"
#include "record/Myproject.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

namespace zorva {

namespace {

// A position the list does not have chooses nothing.
void Choose(QComboBox *list, uint32_t position)
{
    // The comparison is unsigned, so a huge value, such as the result of 0 - 1, fails it and
    // chooses nothing. The cast to int happens only for positions already known to be in the list.
    list->setCurrentIndex(position < static_cast<uint32_t>(list->count()) ? static_cast<int>(position) : -1);
}

// Name and unit in a value row are editable lists while the device name is a plain edit; this lets
// one Text case serve both. The final cast is unchecked, so a control passed here must be one of
// the two.
QString TextOf(const QWidget *control)
{
    if (auto *list = qobject_cast<const QComboBox *>(control))
        return list->currentText();
    return static_cast<const QLineEdit *>(control)->text();
}

// The counterpart of TextOf. Setting the edit text leaves the list's current position alone, so a
// name the list does not contain can still be shown.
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

// When the accept reads the field; otherwise it stays zero.
enum class When {
    Always,
    EthernetSlot, // the Ethernet slot is chosen
    Scaled,       // the row's scaling is ticked
    Corrected,    // the row has a correction
};

// Points into the record it was built from, and lives no longer than that record. Only the pointer
// matching the field's kind is set; ShowField and ReadField dereference it by Shown without a null
// check, so a map entry must pair its Shown value with the right builder.
struct FieldRef {
    uint32_t *u = nullptr;
    float *f = nullptr;
    char16_t *text = nullptr;
    unsigned length = 0;     // of the text, without its terminating zero
    uint32_t *u2 = nullptr;  // the subgroup beside the group
};

// The array size is deduced, so the length follows the record's declaration: a char16_t[32] gives
// 31, leaving one place for the terminating zero.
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

// One entry of the map. The two functions turn an editor or a record, plus a row, into the control
// and the storage, so the load and the accept share the same pairing. Device entries ignore the
// row. min and max matter only for Unsigned and Signed, decimals only for Float.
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

// Captures a pointer to member and not the widget itself, because the map is static and may
// outlive an editor. The widget is looked up in whichever editor is passed at the call.
template <typename Control>
std::function<QWidget *(TFComponent &, int)> Top(Control *TFComponent::*member)
{
    return [member](TFComponent &e, int) -> QWidget * { return e.*member; };
}

// The same for a control inside a value row; the caller must keep the row within the editor's
// Rows.
template <typename Control>
std::function<QWidget *(TFComponent &, int)> InRow(Control *Row::*member)
{
    return [member](TFComponent &e, int r) -> QWidget * { return e.Rows[r].*member; };
}

// The two overloads are told apart by the array's element type, so an integer column fills u and a
// float column fills f without the map having to say which.
std::function<FieldRef(ComponentRecord &, int)> Value(uint32_t (ComponentRecord::*member)[MaxValues])
{
    return [member](ComponentRecord &d, int r) { return UnsignedRef((d.*member)[r]); };
}

std::function<FieldRef(ComponentRecord &, int)> Value(float (ComponentRecord::*member)[MaxValues])
{
    return [member](ComponentRecord &d, int r) { return FloatRef((d.*member)[r]); };
}

// For a single field of the device; the row argument exists only so the signature matches that of
// the value fields.
std::function<FieldRef(ComponentRecord &, int)> Device(uint32_t ComponentRecord::*member)
{
    return [member](ComponentRecord &d, int) { return UnsignedRef(d.*member); };
}

// The fields of the device, in the order the accept reads them.
const std::vector<Field> &DeviceFields()
{
    // Built once on the first call and then shared by every editor. The entries hold no editor or
    // record, which is what makes the sharing possible.
    static const std::vector<Field> fields = [] {
        std::vector<Field> f;
        // The entries are initialised by position: after the When value come min, max, decimals,
        // required and level. A new member in the middle of Field would shift all of them.
        f.push_back({Shown::Count, Phase::A, When::Always, 0, 0, 0, false, 0, Top(&TFComponent::ComponentValueCount),
                     Device(&ComponentRecord::Count)});
        // One list position stands for two record fields, so this entry sets u2 as well; the Group
        // cases dereference both pointers.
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
        // This order must match the second index of StateColors: 0 panel, 1 description, 2 small
        // value, 3 big value. UpdateColorPreview and the colour table in SetNewComponentDefaults
        // rely on the same order.
        uint32_t(ComponentRecord::*const colors[4])[DisplayStateCount] = {
            &ComponentRecord::Panel, &ComponentRecord::Description, &ComponentRecord::ValueSmall,
            &ComponentRecord::ValueBig};
        for (int state = 0; state < DisplayStateCount; ++state) {
            for (int c = 0; c < 4; ++c) {
                // Both lambdas copy the state and the column, since they are called long after
                // these loops have ended.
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
        // Shorthand for a list stored by its position. The phase is a parameter because lists
        // occur in both phases.
        const auto index = [&f](QComboBox *Row::*control, uint32_t (C::*member)[MaxValues], Phase phase) {
            f.push_back({Shown::Index, phase, When::Always, 0, 0, 0, false, 0, InRow(control), Value(member)});
        };
        const auto number = [&f](Shown shown, QLineEdit *Row::*control, float (C::*member)[MaxValues], int decimals,
                                 When when, int level) {
            // The phase follows from the kind: thresholds such as Al1Lo are read in phase A, plain
            // numbers such as InMin in phase B.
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
        // Level 1 ties this hysteresis to Al1Lo and Al1Hi, and level 2 below to the other pair.
        // ReadField looks at the texts of those edits, not at floats already read, so the order of
        // these entries does not affect the result.
        number(Shown::Threshold, &Row::Al1Hist, &C::Alarm1Hysteresis, 3, When::Always, 1);
        number(Shown::Threshold, &Row::Al1Hi, &C::Alarm1HI, 3, When::Always, 0);
        number(Shown::Threshold, &Row::Al2Lo, &C::Alarm2LO, 3, When::Always, 0);
        number(Shown::Threshold, &Row::Al2Hist, &C::Alarm2Hysteresis, 3, When::Always, 2);
        number(Shown::Threshold, &Row::Al2Hi, &C::Alarm2HI, 3, When::Always, 0);
        index(&Row::ShowEnable, &C::ShowEnable, Phase::A);
        // Stored unsigned but shown signed: a stored 0xFFFFFFFF appears as -1 and not as
        // 4294967295. The accept reads it within 0..100.
        f.push_back({Shown::Signed, Phase::A, When::Always, 0, 100, 0, false, 0, InRow(&Row::ShowC),
                     [](C &d, int r) { return UnsignedRef(d.Show[r].ShowC); }});
        f.push_back({Shown::Signed, Phase::A, When::Always, 0, 100, 0, false, 0, InRow(&Row::ShowR),
                     [](C &d, int r) { return UnsignedRef(d.Show[r].ShowR); }});
        // Phase B
        f.push_back({Shown::Check, Phase::B, When::Always, 0, 0, 0, false, 0, InRow(&Row::ScaleEn), Value(&C::Scale)});
        // Read only while the row's scaling is ticked, so what the disabled edits hold can neither
        // cause an error nor reach the record.
        number(Shown::Float, &Row::InMin, &C::InMin, 3, When::Scaled, 0);
        number(Shown::Float, &Row::InMax, &C::InMax, 3, When::Scaled, 0);
        number(Shown::Float, &Row::OutMin, &C::OutMin, 3, When::Scaled, 0);
        number(Shown::Float, &Row::OutMax, &C::OutMax, 3, When::Scaled, 0);
        f.push_back({Shown::Check, Phase::B, When::Always, 0, 0, 0, false, 0, InRow(&Row::LimitEn), Value(&C::LimitEn)});
        // Unlike the scaling range, the limits are read whether or not LimitEn is ticked, so their
        // values are kept while the limit is off.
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

// Puts one field of the record into its control and gives the control its normal colour.
void ShowField(const Field &field, QWidget *control, const FieldRef &ref)
{
    // The casts below are unchecked: Shown alone decides the widget type, so a map entry with the
    // wrong kind would be undefined behaviour and not an error message.
    switch (field.shown) {
    case Shown::Count:
        // A count of 3 selects position 2. A count of 0 wraps round to the largest unsigned value,
        // which Choose turns into no selection.
        Choose(static_cast<QComboBox *>(control), *ref.u - 1);
        break;
    case Shown::Group:
        // The reverse of GroupIndexToPair in ReadField; the two must agree, or opening and saving
        // a device would move it to another group.
        Choose(static_cast<QComboBox *>(control), PairToGroupIndex(*ref.u, *ref.u2));
        break;
    case Shown::Index:
    case Shown::Address:
        Choose(static_cast<QComboBox *>(control), *ref.u);
        break;
    case Shown::Text:
        // The field's length leaves out the terminating zero, so adding 1 gives the size of the
        // whole array.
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
    // Runs for every kind, so a mark left by an earlier failed save does not stay on a freshly
    // loaded value.
    ClearFieldMark(control);
}

// Judges by the controls as they stand now, not by the working record, so the answer does not
// depend on which fields have already been read. The row is ignored for the Ethernet test.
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
        // Position 0 and an empty selection (-1) both mean no correction, so the coefficient stays
        // zero.
        return editor.Rows[row].CorectType->currentIndex() > 0;
    }
    return true;
}

// Reads one field of the controls into the working record; a wrong entry marks its control and
// counts one error.
void ReadField(const Field &field, TFComponent &editor, int row, const FieldRef &ref, int32_t &errors)
{
    QWidget *control = field.control(editor, row);
    // The cast sits in a lambda so that it runs only in the list cases; in the others the control
    // is not a QComboBox.
    const auto position = [&] { return static_cast<QComboBox *>(control)->currentIndex(); };
    // A list with nothing chosen has no value to store.
    const auto chosen = [&]() -> bool {
        // On failure this marks the list and counts the error itself, so the callers only have to
        // skip the store.
        if (position() >= 0)
            return true;
        MarkField(control, ErrorMarkColor);
        ++errors;
        return false;
    };
    switch (field.shown) {
    case Shown::Count:
        // The reverse of the load: position 0 is stored as 1, so a stored count is at least 1.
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
        // Rejects both the prompt at position 0 and an empty selection. The warning goes on Label9
        // and not on the list, which is why ComponentAddressChange resets that label instead of
        // clearing a field mark.
        if (position() > 0) {
            *ref.u = static_cast<uint32_t>(position());
        } else {
            SetLabelColor(editor.Label9, WarningTextColor);
            ++errors;
        }
        break;
    case Shown::Text: {
        const QString text = TextOf(control);
        // Only required texts, which are the device name and each row's name and unit, may not be
        // empty; an empty comment is stored as it is.
        if (field.required && text.isEmpty()) {
            MarkField(control, ErrorMarkColor);
            ++errors;
        } else {
            CopyStringToWideBuffer(ref.text, text, ref.length);
        }
        break;
    }
    case Shown::Unsigned:
    // Both kinds are read alike, within the entry's min and max; they differ only in how ShowField
    // displays them.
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
        // A hysteresis has a meaning only beside its bounds, so the edits of its own alarm level
        // are passed along with it.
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

} // namespace

// Goes through all the fields of the phase without stopping at the first error, so one attempt
// marks every wrong entry. Errors are added to the caller's count, which is not reset here. Phase
// B expects the same working record that phase A filled, because both write into it.
void ReadPhase(Phase phase, TFComponent &editor, ComponentRecord &working, int32_t &errors)
{
    for (const Field &field : DeviceFields()) {
        if (field.phase == phase && Applies(field.when, editor, 0))
            ReadField(field, editor, 0, field.field(working, 0), errors);
    }
    // With nothing chosen the index is -1, which gives 0 rows; position 2 gives 3. Rows past the
    // count are neither read nor checked, even if their hidden controls hold entries.
    const int count = std::max(0, editor.ComponentValueCount->currentIndex() + 1);
    for (int r = 0; r < count; ++r) {
        // The threshold readers compare the text exactly with NotSet, so an invisible character
        // beside the dash would make it look like a number. All six edits are cleaned before the
        // field loop because a hysteresis also looks at its neighbours.
        if (phase == Phase::A) {
            const Row &row = editor.Rows[r];
            for (QLineEdit *edit : {row.Al1Lo, row.Al1Hist, row.Al1Hi, row.Al2Lo, row.Al2Hist, row.Al2Hi})
                edit->setText(StripNonPrintable(edit->text()));
        }
        // Remembers the count so that the cross-check depends on this row alone: if row 0 left 2
        // errors and row 1 adds none, 2 == 2 and row 1 is still checked. A row with an unreadable
        // entry is skipped, since its fields may not hold what was typed.
        const int32_t before = errors;
        for (const Field &field : ValueFields()) {
            if (field.phase == phase && Applies(field.when, editor, r))
                ReadField(field, editor, r, field.field(working, r), errors);
        }
        if (phase == Phase::B && errors == before)
            CheckValueRow(editor, working, r, errors);
    }
}

// Prefers the fixed form, but never at the cost of the value: opening a device and saving it
// untouched must give the same float. Where the fixed decimals would round it, the shortest exact
// form is used.
QString FloatFieldText(float value, int decimals)
{
    const auto readsBack = [value](const QString &text) {
        bool ok = false;
        const double read = ParseFloat(text, &ok);
        // The range test comes before the cast because converting a double beyond the float range
        // is undefined. Comparing bits and not values also keeps -0 apart from 0.
        return ok && std::fabs(read) <= std::numeric_limits<float>::max() &&
               std::bit_cast<uint32_t>(static_cast<float>(read)) == std::bit_cast<uint32_t>(value);
    };
    if (std::isfinite(value)) {
        // 0.5 with 3 decimals reads back exactly and keeps its fixed form. 0.1234 would become
        // 0.123, which is a different float, so it falls through to the form below.
        const QString fixed = FormatFixed(value, decimals);
        if (readsBack(fixed))
            return fixed;
    }
    char digits[64];
    // Without a precision, to_chars writes the fewest digits that parse back to the same float, so
    // 0.1234 gives exactly those digits. It adds no terminating zero, hence the length taken from
    // the end pointer; 64 characters are ample for a float.
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    QString text = QString::fromLatin1(digits, end - digits);
    // to_chars writes a point whatever the locale, while the form uses the configured separator.
    text.replace(QLatin1Char('.'), FormatSettings::DecimalSeparator);
    return text;
}

QString ThresholdFieldText(float value)
{
    // The comparison is exact, so NoValue must be stored unchanged to be recognised. The 3
    // decimals are fixed here; the entry's own decimals are not used for thresholds.
    return value == NoValue ? NotSet : FloatFieldText(value, 3);
}

float GetEditThreshold(QLineEdit *edit, int32_t *errors)
{
    // Only the exact NotSet text means no threshold; anything else has to be read as a number.
    return edit->text() == NotSet ? NoValue : GetEditFloat(edit, errors);
}

float GetEditHysteresis(QLineEdit *hysteresis, const QLineEdit *lo, const QLineEdit *hi, int32_t *errors)
{
    // With both bounds unset the hysteresis is ignored, even if a number was typed into it. As
    // soon as one bound is set, its text goes to the number reader.
    if (lo->text() == NotSet && hi->text() == NotSet)
        return NoValue;
    return GetEditFloat(hysteresis, errors);
}

void LoadComponentToForm(TFComponent &editor, uint32_t device)
{
    // An index with no device behind it leaves the form as it was.
    if (device >= DevicesInUse(Project))
        return;
    editor.ErrorLabel->setVisible(false);
    editor.setWindowTitle(QStringLiteral("Edytuj urządzenie..."));
    // Not const because FieldRef holds writable pointers; the load itself only reads through them.
    ComponentRecord &d = Project.Components[device];
    for (const Field &field : DeviceFields())
        ShowField(field, field.control(editor, 0), field.field(d, 0));
    // Needs the count list already set by the loop above, since it takes the number of visible
    // rows from that list.
    editor.ComponentValueCountChange();
    // Fills hidden rows too, so raising the count later does not reveal entries from a previously
    // edited device. EditorRows must not exceed MaxValues, as r also indexes the record's arrays.
    for (int r = 0; r < EditorRows; ++r) {
        for (const Field &field : ValueFields())
            ShowField(field, field.control(editor, r), field.field(d, r));
    }
    // Setting controls from code does not run the handlers of a user's choice, so the parts that
    // depend on the loaded colours, slot and protocol are refreshed by hand, after the fields are
    // in place.
    UpdateColorPreview(editor);
    editor.ComponentSlotChange();
    editor.ComponentProtocolChange();
}

} // namespace zorva
