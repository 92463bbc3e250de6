/*
 * Reads and writes device definition files in INI form through one shared list of keys, so both
 * directions use the same sections, names and limits. ForEachKey pairs each key with its field and
 * hands both to a visitor: KeyReader fills the fields, KeyWriter stores them. A read starts from a
 * default-constructed DeviceTemplate and replaces its fields key by key, so a file that is refused
 * simply yields the defaults. Numbers outside their list become NotChosen, which the writer stores
 * as a number that the reader turns into NotChosen again.
 */
#include "record/DeviceTemplate.h"

#include "platform/IniFile.h"

#include <QFileInfo>

namespace zorva {

namespace {

const QString MainSection = QStringLiteral("MAIN");
const QString CommunicationSection = QStringLiteral("COMMUNICATION");
// Indexed by display state, in step with the first index of DeviceTemplate::Colors. If
// DisplayStateCount grows without a new name here, the added entry is an empty string and its
// colours land under an empty section name.
const QString ColorSections[DisplayStateCount] = {QStringLiteral("COLOR_NORMAL"), QStringLiteral("COLOR_ALARM1"),
                                                  QStringLiteral("COLOR_ALARM2"), QStringLiteral("COLOR_ALARMCOM")};
// The order is that of the second index of DeviceTemplate::Colors; swapping two names would swap
// the colours of existing files.
const char *const ColorKeys[4] = {"Panel", "Description", "ValueSmall", "ValueBig"};

using T = DeviceTemplate;

// Every key of a file once, in the order a file the program writes lists them, handed to `keys`
// with its field: Text (with the length its field holds), Count, Position (with the items of its
// list), Check or Color. `Template` is DeviceTemplate for reading, const DeviceTemplate for writing.
template <typename Template, typename Keys>
void ForEachKey(Template &t, Keys &keys)
{
    const QString &main = MainSection;
    const QString &comm = CommunicationSection;
    keys.Text(main, "Name", t.Name, TemplateNameLength);
    keys.Text(main, "Producer", t.Producer, TemplateNameLength);
    keys.Text(main, "Website", t.Website, TemplateNameLength);
    keys.Text(main, "Description", t.Description, TemplateDescriptionLength);
    // Count has its own method because the file holds the number itself, 1 to 9, and not a
    // position that starts at 0.
    keys.Count(main, "Count", t.Count);
    keys.Position(main, "Group", t.Group, T::GroupItems);
    keys.Position(main, "Size", t.Size, T::SizeItems);
    keys.Position(main, "FontSize", t.FontSize, T::FontSizeItems);
    keys.Position(main, "PanelWidth", t.PanelWidth, T::PanelWidthItems);
    keys.Position(comm, "Protocol", t.Protocol, T::ProtocolItems);
    keys.Position(comm, "Slot", t.Slot, T::SlotItems);
    keys.Position(comm, "Address", t.Address, T::AddressItems);
    keys.Text(comm, "Port", t.Port, TemplateLineLength);
    keys.Text(comm, "IPAddress", t.IPAddress, TemplateIPAddressLength);
    keys.Text(comm, "Timeout", t.Timeout, TemplateLineLength);
    keys.Position(comm, "Repeat", t.Repeat, T::RepeatItems);
    keys.Position(comm, "Byte", t.Byte, T::OrderItems);
    keys.Position(comm, "Register", t.Register, T::OrderItems);
    for (int state = 0; state < DisplayStateCount; ++state) {
        for (int c = 0; c < 4; ++c)
            keys.Color(ColorSections[state], ColorKeys[c], t.Colors[state][c]);
    }
    // Sections are numbered from 1 and the array from 0: VALUE1 fills Values[0] and VALUE9 fills
    // Values[8].
    for (int n = 1; n <= MaxValues; ++n) {
        const QString section = QStringLiteral("VALUE") + QString::number(n);
        // With a const Template this deduces a reference to const, so the same lines serve the
        // writer.
        auto &v = t.Values[n - 1];
        keys.Text(section, "Name", v.Name, TemplateNameLength);
        keys.Text(section, "Unit", v.Unit, TemplateUnitLength);
        keys.Position(section, "Dot", v.Dot, T::DotItems);
        keys.Color(section, "ChartColor", v.ChartColor);
        keys.Position(section, "ChartSize", v.ChartSize, T::ChartSizeItems);
        keys.Position(section, "ChartType", v.ChartType, T::ChartTypeItems);
        keys.Text(section, "ModbusRegister", v.ModbusRegister, TemplateLineLength);
        keys.Position(section, "ModbusType", v.ModbusType, T::ModbusTypeItems);
        keys.Position(section, "ModbusFunction", v.ModbusFunction, T::ModbusFunctionItems);
        keys.Text(section, "Alarm1LO", v.Alarm1LO, TemplateLineLength);
        keys.Text(section, "Alarm1Hysteresis", v.Alarm1Hysteresis, TemplateLineLength);
        keys.Text(section, "Alarm1HI", v.Alarm1HI, TemplateLineLength);
        keys.Text(section, "Alarm2LO", v.Alarm2LO, TemplateLineLength);
        keys.Text(section, "Alarm2Hysteresis", v.Alarm2Hysteresis, TemplateLineLength);
        keys.Text(section, "Alarm2HI", v.Alarm2HI, TemplateLineLength);
        keys.Position(section, "CorectType", v.CorectType, T::CorectTypeItems);
        keys.Text(section, "CorectCoeff", v.CorectCoeff, TemplateLineLength);
        keys.Position(section, "ShowEnable", v.ShowEnable, T::ShowEnableItems);
        keys.Text(section, "ShowR", v.ShowR, TemplateLineLength);
        keys.Text(section, "ShowC", v.ShowC, TemplateLineLength);
        keys.Check(section, "Scale", v.Scale);
        keys.Text(section, "InMin", v.InMin, TemplateLineLength);
        keys.Text(section, "InMax", v.InMax, TemplateLineLength);
        keys.Text(section, "OutMin", v.OutMin, TemplateLineLength);
        keys.Text(section, "OutMax", v.OutMax, TemplateLineLength);
        keys.Check(section, "LimitEn", v.LimitEn);
        keys.Text(section, "LimitLoValue", v.LimitLoValue, TemplateLineLength);
        keys.Text(section, "LimitHiValue", v.LimitHiValue, TemplateLineLength);
    }
}

// The first `length` units of the text, without a character cut in half.
QString Bounded(QString text, int length)
{
    if (text.size() > length) {
        text.truncate(length);
        // Cutting at 30 units can leave the first half of a surrogate pair as unit 30; that half
        // is dropped too, and 29 units remain.
        if (!text.isEmpty() && text.back().isHighSurrogate())
            text.chop(1);
    }
    return text;
}

// Each field holds its default when its key is read.
struct KeyReader {
    const IniFile &ini;

    void Text(const QString &section, const char *key, QString &field, int length) const
    {
        // The field's present value is the fallback, so a missing key keeps the default. The limit
        // is applied afterwards, to fallback and stored text alike.
        field = Bounded(ini.ReadString(section, QLatin1String(key), field), length);
    }
    // Any int may stand in the file: it is compared with the list before anything is computed from it.
    void Count(const QString &section, const char *key, int &field) const
    {
        const int stored = ini.ReadInteger(section, QLatin1String(key), field);
        // 9 is kept, while 10 and 0 give NotChosen. 0 is also what KeyWriter::Count stores for
        // NotChosen, so that state survives a write and a read.
        field = stored >= 1 && stored <= MaxValues ? stored : T::NotChosen;
    }
    void Position(const QString &section, const char *key, int &field, int items) const
    {
        const int stored = ini.ReadInteger(section, QLatin1String(key), field);
        // For a list of 6 items, 5 is kept, while 6 and -1 give NotChosen.
        field = stored >= 0 && stored < items ? stored : T::NotChosen;
    }
    void Check(const QString &section, const char *key, bool &field) const
    {
        // The fallback is a fixed 0, not the field's present value. This matches the false
        // defaults of Scale and LimitEn; a field with a default of true would lose it here.
        field = ini.ReadInteger(section, QLatin1String(key), 0) != 0;
    }
    // Every 32-bit pattern is a colour.
    void Color(const QString &section, const char *key, uint32_t &field) const
    {
        // The INI integer is signed, so a colour with its top bit set stands in the file as a
        // negative number: 0xFF000000 is -16777216. The cast back restores the same 32 bits.
        field = static_cast<uint32_t>(ini.ReadInteger(section, QLatin1String(key), static_cast<int>(field)));
    }
};

// Mirrors the method names and argument order of KeyReader, which is all that ForEachKey relies
// on; a new kind of key needs a method in both.
struct KeyWriter {
    IniFile &ini;

    // The length is ignored and the text goes out whole; a longer one is cut when it is next read.
    void Text(const QString &section, const char *key, const QString &field, int) const
    {
        ini.WriteString(section, QLatin1String(key), field);
    }
    // The number of values is the list position + 1: 0 when nothing is chosen.
    void Count(const QString &section, const char *key, int field) const
    {
        ini.WriteInteger(section, QLatin1String(key), field == T::NotChosen ? 0 : field);
    }
    void Position(const QString &section, const char *key, int field, int) const
    {
        ini.WriteInteger(section, QLatin1String(key), field);
    }
    void Check(const QString &section, const char *key, bool field) const
    {
        ini.WriteInteger(section, QLatin1String(key), field ? 1 : 0);
    }
    void Color(const QString &section, const char *key, uint32_t field) const
    {
        ini.WriteInteger(section, QLatin1String(key), static_cast<int>(field));
    }
};

} // namespace

DeviceTemplate ReadDeviceTemplate(const QString &path)
{
    // Returned unchanged when the file is refused below, so the caller cannot tell that case from
    // a file that holds just the defaults.
    DeviceTemplate deviceTemplate;
    // The INI class reads a file whole, and a pipe or a device might never end.
    const QFileInfo file(path);
    // Must come before the IniFile is built, since building it reads the file. A file of exactly
    // the limit is still accepted.
    if (!file.isFile() || file.size() > DeviceFileSizeLimit)
        return deviceTemplate;
    const IniFile ini(path);
    KeyReader reader{ini};
    ForEachKey(deviceTemplate, reader);
    return deviceTemplate;
}

bool WriteDeviceTemplate(const DeviceTemplate &deviceTemplate, const QString &path)
{
    IniFile ini(path);
    KeyWriter writer{ini};
    // The const template makes ForEachKey pass const fields, so a KeyReader here would not
    // compile.
    ForEachKey(deviceTemplate, writer);
    return ini.UpdateFile();
}

} // namespace zorva
