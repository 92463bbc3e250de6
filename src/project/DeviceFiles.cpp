/*
 * Moves device definitions between template files and the controls of the device editor, and finds
 * those files in a folder. One field-to-control table, ForEachControl, serves both directions:
 * loading walks it with FillControls, saving with ReadControls, so a pair added there is both
 * loaded and saved. The name, the value count and the descriptive texts stay outside the table and
 * are handled by the load and write functions themselves.
 */
#include "project/DeviceFiles.h"

#include "config/Mycomponent.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

namespace zorva {

namespace {

const QString Extension = QStringLiteral(".cmp");

// Every field of the template beside the editor's control that shows it (the device name, the
// comment and the texts of the template dialog aside), handed to `fields` as List, Text, Check or
// Color. `Template` is DeviceTemplate when the controls are read, const DeviceTemplate when filled.
template <typename Template, typename Fields>
void ForEachControl(Template &t, const TFComponent &editor, Fields &fields)
{
    fields.List(t.Group, editor.ComponentGroupSubGroup);
    fields.List(t.Protocol, editor.ComponentProtocol);
    fields.List(t.Slot, editor.ComponentSlot);
    fields.List(t.Address, editor.ComponentAddress);
    fields.Text(t.Port, editor.ComponentPort);
    fields.Text(t.IPAddress, editor.ComponentIP);
    fields.Text(t.Timeout, editor.ComponentTimeout);
    fields.List(t.Repeat, editor.ComponentRepeat);
    fields.List(t.Byte, editor.ByteOrder);
    fields.List(t.Register, editor.RegisterOrder);
    fields.List(t.Size, editor.ComponentSize);
    fields.List(t.FontSize, editor.FontSize);
    fields.List(t.PanelWidth, editor.PanelWidth);
    for (int state = 0; state < DisplayStateCount; ++state) {
        for (int c = 0; c < 4; ++c)
            fields.Color(t.Colors[state][c], editor.StateColors[state][c]);
    }
    // Every editor row is visited, not just those within the value count, so entries in surplus
    // rows are loaded and saved too.
    for (int r = 0; r < EditorRows; ++r) {
        auto &v = t.Values[r];
        const TFComponent::ValueRow &row = editor.Rows[r];
        fields.Text(v.Name, row.Name);
        fields.Text(v.Unit, row.Unit);
        fields.List(v.Dot, row.Dot);
        fields.Color(v.ChartColor, row.ChartColor);
        fields.List(v.ChartSize, row.ChartWidth);
        fields.List(v.ChartType, row.ChartType);
        fields.List(v.ModbusType, row.ModbusType);
        fields.List(v.ModbusFunction, row.ModbusFunction);
        fields.Text(v.ModbusRegister, row.ModbusRegister);
        fields.Text(v.Alarm1LO, row.Al1Lo);
        fields.Text(v.Alarm1Hysteresis, row.Al1Hist);
        fields.Text(v.Alarm1HI, row.Al1Hi);
        fields.Text(v.Alarm2LO, row.Al2Lo);
        fields.Text(v.Alarm2Hysteresis, row.Al2Hist);
        fields.Text(v.Alarm2HI, row.Al2Hi);
        fields.List(v.CorectType, row.CorectType);
        fields.Text(v.CorectCoeff, row.CorectCoeff);
        fields.List(v.ShowEnable, row.ShowEnable);
        fields.Text(v.ShowR, row.ShowR);
        fields.Text(v.ShowC, row.ShowC);
        fields.Check(v.Scale, row.ScaleEn);
        fields.Text(v.InMin, row.InMin);
        fields.Text(v.InMax, row.InMax);
        fields.Text(v.OutMin, row.OutMin);
        fields.Text(v.OutMax, row.OutMax);
        fields.Check(v.LimitEn, row.LimitEn);
        fields.Text(v.LimitLoValue, row.LimitLo);
        fields.Text(v.LimitHiValue, row.LimitHi);
    }
}

// A position the list does not have chooses nothing.
void Choose(QComboBox *list, int position)
{
    // Index -1 deselects in a QComboBox. Position 7 in a list of five entries ends up as -1, which
    // ReadControls turns into NotChosen, so the 7 is not written back.
    list->setCurrentIndex(position >= 0 && position < list->count() ? position : -1);
}

// Text is overloaded by control type, so the table can name a line edit or a combo box alike;
// setEditText affects only an editable combo box.
struct FillControls {
    void List(int position, QComboBox *list) const { Choose(list, position); }
    void Text(const QString &text, QComboBox *list) const { list->setEditText(text); }
    void Text(const QString &text, QLineEdit *edit) const { edit->setText(text); }
    void Check(bool checked, QCheckBox *box) const { box->setChecked(checked); }
    void Color(uint32_t color, ColorButton *button) const { button->SetColor(color); }
};

// Must offer the same member names and argument order as FillControls, or ForEachControl would not
// compile with both; here the first argument is a reference that receives the value.
struct ReadControls {
    // An unselected list stays unselected in the file.
    void List(int &position, const QComboBox *list) const
    {
        position = list->currentIndex() >= 0 ? list->currentIndex() : DeviceTemplate::NotChosen;
    }
    void Text(QString &text, const QComboBox *list) const { text = list->currentText(); }
    void Text(QString &text, const QLineEdit *edit) const { text = edit->text(); }
    void Check(bool &checked, const QCheckBox *box) const { checked = box->isChecked(); }
    void Color(uint32_t &color, const ColorButton *button) const { color = button->Color(); }
};

} // namespace

// Gives names in the form DeviceFilePath takes back: "meter.cmp" is listed as "meter". Names
// shorter than the extension stay whole because chopped must not remove more characters than there
// are.
QStringList ListDeviceFiles(const QString &folder)
{
    QStringList lines;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names)
        lines.append(name.size() < Extension.size() ? name : name.chopped(Extension.size()));
    return lines;
}

// Prefers the exact spelling, then takes the first entry that differs only in case, which matters
// on case-sensitive file systems: "Meter" finds "meter.CMP". With no match it still returns the
// path of the exact spelling, so a result does not prove that the file exists.
QString DeviceFilePath(const QString &folder, const QString &baseName)
{
    const QDir dir(folder);
    const QString wanted = baseName + Extension;
    if (QFileInfo(dir.filePath(wanted)).isFile())
        return dir.filePath(wanted);
    const QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        if (name.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    }
    return dir.filePath(wanted);
}

void LoadComponentTemplate(TFComponent &editor, const QString &path)
{
    const DeviceTemplate deviceTemplate = ReadDeviceTemplate(path);
    editor.ErrorLabel->setVisible(false);
    editor.setWindowTitle(QStringLiteral("Dodaj nowe urządzenie"));
    editor.ComponentName->setText(deviceTemplate.Name);
    // The template counts from 1 and the list from 0, so a count of 3 selects position 2.
    // NotChosen is passed on without the subtraction.
    Choose(editor.ComponentValueCount,
           deviceTemplate.Count == DeviceTemplate::NotChosen ? DeviceTemplate::NotChosen : deviceTemplate.Count - 1);
    FillControls fill;
    ForEachControl(deviceTemplate, editor, fill);
    // Called directly and after the fill: a list set to the position it already holds emits no
    // change signal, and before the fill the controls would still show the previous device.
    editor.ComponentValueCountChange();
    UpdateColorPreview(editor);
    editor.ComponentSlotChange();
    editor.ComponentProtocolChange();
}

// The name is taken from `header`, not from the editor's name field. The result is that of
// WriteDeviceTemplate.
bool WriteComponentTemplate(const TFComponent &editor, const TemplateHeader &header, const QString &path)
{
    DeviceTemplate deviceTemplate;
    deviceTemplate.Name = header.name;
    deviceTemplate.Producer = header.producer;
    deviceTemplate.Website = header.website;
    deviceTemplate.Description = header.description;
    const int values = editor.ComponentValueCount->currentIndex();
    deviceTemplate.Count = values >= 0 ? values + 1 : DeviceTemplate::NotChosen;
    ReadControls read;
    ForEachControl(deviceTemplate, editor, read);
    return WriteDeviceTemplate(deviceTemplate, path);
}

} // namespace zorva
