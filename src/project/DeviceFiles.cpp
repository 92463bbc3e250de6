#include "project/DeviceFiles.h"

#include "config/Mycomponent.h"
#include "platform/IniFile.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace zorva {

namespace {

const QString Extension = QStringLiteral(".cmp");
const QString MainSection = QStringLiteral("MAIN");
const QString CommunicationSection = QStringLiteral("COMMUNICATION");
const QStringList ColorSections = {"COLOR_NORMAL", "COLOR_ALARM1", "COLOR_ALARM2", "COLOR_ALARMCOM"};
const QStringList ColorKeys = {"Panel", "Description", "ValueSmall", "ValueBig"};

constexpr int ValueCountDefault = 3;
constexpr int ProtocolCount = 3;

enum class FieldKind {
    Position, // the position of the chosen item of a list
    Count,    // the number of values: list position + 1
    Text,     // the text of an edit or of an editable list, unchanged
    Check,    // 1 checked, 0 not; any other non-zero number reads as checked
    Color,    // a colour button's colour
};

struct Field {
    QString section;
    QString key;
    FieldKind kind;
    QWidget *control;
    QString defaultText; // Text fields
};

template <typename Widget>
Widget *Control(const TFComponent &editor, const QString &name)
{
    auto *control = editor.findChild<Widget *>(name);
    Q_ASSERT(control);
    return control;
}

// The editor's fields after "MAIN"/"Name", in the order the files list them.
QList<Field> EditorFields(const TFComponent &editor)
{
    QList<Field> fields = {
        {MainSection, "Count", FieldKind::Count, editor.ComponentValueCount, {}},
        {MainSection, "Group", FieldKind::Position, editor.ComponentGroupSubGroup, {}},
        {CommunicationSection, "Protocol", FieldKind::Position, editor.ComponentProtocol, {}},
        {CommunicationSection, "Slot", FieldKind::Position, editor.ComponentSlot, {}},
        {CommunicationSection, "Address", FieldKind::Position, editor.ComponentAddress, {}},
        {CommunicationSection, "Port", FieldKind::Text, editor.ComponentPort, "0"},
        {CommunicationSection, "IPAddress", FieldKind::Text, editor.ComponentIP, {}},
        {CommunicationSection, "Timeout", FieldKind::Text, editor.ComponentTimeout, "0"},
        {CommunicationSection, "Repeat", FieldKind::Position, editor.ComponentRepeat, {}},
        {CommunicationSection, "Byte", FieldKind::Position, editor.ByteOrder, {}},
        {CommunicationSection, "Register", FieldKind::Position, editor.RegisterOrder, {}},
        {MainSection, "Size", FieldKind::Position, editor.ComponentSize, {}},
        {MainSection, "FontSize", FieldKind::Position, editor.FontSize, {}},
        {MainSection, "PanelWidth", FieldKind::Position, editor.PanelWidth, {}},
    };
    for (int state = 0; state < 4; ++state) {
        for (int c = 0; c < 4; ++c)
            fields.append({ColorSections[state], ColorKeys[c], FieldKind::Color, editor.StateColors[state][c], {}});
    }
    return fields;
}

struct ValueKey {
    const char *key;
    FieldKind kind;
    const char *prefix; // the control's name before the row number
    const char *defaultText;
};

const ValueKey ValueKeys[] = {
    {"Name", FieldKind::Text, "ComponentName", ""},
    {"Unit", FieldKind::Text, "ComponentUnit", ""},
    {"Dot", FieldKind::Position, "ComponentDot", ""},
    {"ChartColor", FieldKind::Color, "ButtonColor", ""},
    {"ChartSize", FieldKind::Position, "ChartWidth", ""},
    {"ChartType", FieldKind::Position, "ChartType", ""},
    {"ModbusRegister", FieldKind::Text, "modbus_val_reg", "0"},
    {"ModbusType", FieldKind::Position, "modbus_val_type", ""},
    {"ModbusFunction", FieldKind::Position, "modbus_val_func", ""},
    {"Alarm1LO", FieldKind::Text, "al1_lo", "-"},
    {"Alarm1Hysteresis", FieldKind::Text, "al1_hist", "-"},
    {"Alarm1HI", FieldKind::Text, "al1_hi", "-"},
    {"Alarm2LO", FieldKind::Text, "al2_lo", "-"},
    {"Alarm2Hysteresis", FieldKind::Text, "al2_hist", "-"},
    {"Alarm2HI", FieldKind::Text, "al2_hi", "-"},
    {"CorectType", FieldKind::Position, "CorectType", ""},
    {"CorectCoeff", FieldKind::Text, "CorectCoeff", "0"},
    {"ShowEnable", FieldKind::Position, "show_enable", ""},
    {"ShowR", FieldKind::Text, "show_r", "0"},
    {"ShowC", FieldKind::Text, "show_c", "0"},
    {"Scale", FieldKind::Check, "scale_en", ""},
    {"InMin", FieldKind::Text, "in_min", "0"},
    {"InMax", FieldKind::Text, "in_max", "0"},
    {"OutMin", FieldKind::Text, "out_min", "0"},
    {"OutMax", FieldKind::Text, "out_max", "0"},
    {"LimitEn", FieldKind::Check, "trh_en_", ""},
    {"LimitLoValue", FieldKind::Text, "trh_lo_", "0"},
    {"LimitHiValue", FieldKind::Text, "trh_hi_", "0"},
};

QList<Field> ValueFields(const TFComponent &editor, int row)
{
    const QString number = QString::number(row);
    const QString section = QStringLiteral("VALUE") + number;
    QList<Field> fields;
    for (const ValueKey &key : ValueKeys) {
        fields.append({section, QLatin1String(key.key), key.kind,
                       Control<QWidget>(editor, QLatin1String(key.prefix) + number),
                       QString::fromUtf8(key.defaultText)});
    }
    return fields;
}

// A list position from outside: one of the list's own items, the nearest when it lies beyond.
int ClampedPosition(int position, int items)
{
    return items > 0 ? std::clamp(position, 0, items - 1) : -1;
}

void ReadField(const IniFile &ini, const Field &field)
{
    switch (field.kind) {
    case FieldKind::Position:
    case FieldKind::Count: {
        auto *list = qobject_cast<QComboBox *>(field.control);
        const bool count = field.kind == FieldKind::Count;
        const int stored = ini.ReadInteger(field.section, field.key, count ? ValueCountDefault : 0);
        list->setCurrentIndex(ClampedPosition(count ? stored - 1 : stored, list->count()));
        break;
    }
    case FieldKind::Text: {
        const QString text = ini.ReadString(field.section, field.key, field.defaultText);
        if (auto *list = qobject_cast<QComboBox *>(field.control))
            list->setEditText(text);
        else
            qobject_cast<QLineEdit *>(field.control)->setText(text);
        break;
    }
    case FieldKind::Check:
        qobject_cast<QCheckBox *>(field.control)->setChecked(ini.ReadInteger(field.section, field.key, 0) != 0);
        break;
    case FieldKind::Color:
        qobject_cast<ColorButton *>(field.control)->SetColor(static_cast<uint32_t>(ini.ReadInteger(field.section, field.key, 0)));
        break;
    }
}

void WriteField(IniFile &ini, const Field &field)
{
    switch (field.kind) {
    case FieldKind::Position:
    case FieldKind::Count: {
        const int position = std::max(qobject_cast<QComboBox *>(field.control)->currentIndex(), 0);
        ini.WriteInteger(field.section, field.key, field.kind == FieldKind::Count ? position + 1 : position);
        break;
    }
    case FieldKind::Text:
        if (auto *list = qobject_cast<QComboBox *>(field.control))
            ini.WriteString(field.section, field.key, list->currentText());
        else
            ini.WriteString(field.section, field.key, qobject_cast<QLineEdit *>(field.control)->text());
        break;
    case FieldKind::Check:
        ini.WriteInteger(field.section, field.key, qobject_cast<QCheckBox *>(field.control)->isChecked() ? 1 : 0);
        break;
    case FieldKind::Color:
        ini.WriteInteger(field.section, field.key, static_cast<int>(qobject_cast<ColorButton *>(field.control)->Color()));
        break;
    }
}

bool IsDeviceFileName(const QString &fileName)
{
    return fileName.endsWith(Extension, Qt::CaseInsensitive);
}

} // namespace

QList<DeviceFileEntry> ListDeviceFiles(const QString &folder)
{
    QList<DeviceFileEntry> entries;
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted);
    for (const QString &name : names) {
        if (IsDeviceFileName(name))
            entries.append({name.chopped(Extension.size()), name});
    }
    return entries;
}

QString DeviceFilePath(const QString &folder, const QString &baseName)
{
    const QDir dir(folder);
    const QString wanted = baseName + Extension;
    if (QFileInfo(dir.filePath(wanted)).isFile())
        return dir.filePath(wanted);
    for (const DeviceFileEntry &entry : ListDeviceFiles(folder)) {
        if (entry.fileName.compare(wanted, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry.fileName);
    }
    return dir.filePath(wanted);
}

DeviceFileHeader ReadDeviceFileHeader(const QString &path)
{
    const IniFile ini(path);
    DeviceFileHeader header;
    header.name = ini.ReadString(MainSection, QStringLiteral("Name"), QStringLiteral("xxx"));
    header.producer = ini.ReadString(MainSection, QStringLiteral("Producer"), QStringLiteral("xxx"));
    header.website = ini.ReadString(MainSection, QStringLiteral("Website"), QStringLiteral("brak"));
    header.description = ini.ReadString(MainSection, QStringLiteral("Description"), QStringLiteral("-"));
    header.count = ClampedPosition(ini.ReadInteger(MainSection, QStringLiteral("Count"), ValueCountDefault) - 1,
                                   EditorRows) + 1;
    header.protocol = ClampedPosition(ini.ReadInteger(CommunicationSection, QStringLiteral("Protocol"), 0),
                                      ProtocolCount);
    return header;
}

void LoadComponentTemplate(TFComponent &editor, const QString &path)
{
    const IniFile ini(path);
    editor.ErrorLabel->setVisible(false);
    editor.setWindowTitle(QStringLiteral("Dodaj nowe urządzenie"));
    ReadField(ini, {MainSection, "Name", FieldKind::Text, editor.ComponentName, "xxx"});
    for (const Field &field : EditorFields(editor))
        ReadField(ini, field);
    editor.ComponentValueCountChange();
    for (int row = 1; row <= EditorRows; ++row) {
        for (const Field &field : ValueFields(editor, row))
            ReadField(ini, field);
    }
    UpdateColorPreview(editor);
    editor.ComponentSlotChange();
    editor.ComponentProtocolChange();
}

bool WriteComponentTemplate(const TFComponent &editor, const TemplateHeader &header, const QString &path)
{
    IniFile ini(path);
    ini.WriteString(MainSection, QStringLiteral("Name"), header.name);
    ini.WriteString(MainSection, QStringLiteral("Producer"), header.producer);
    ini.WriteString(MainSection, QStringLiteral("Website"), header.website);
    ini.WriteString(MainSection, QStringLiteral("Description"), header.description);
    for (const Field &field : EditorFields(editor))
        WriteField(ini, field);
    for (int row = 1; row <= EditorRows; ++row) {
        for (const Field &field : ValueFields(editor, row))
            WriteField(ini, field);
    }
    return ini.UpdateFile();
}

} // namespace zorva
