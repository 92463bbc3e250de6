#include "recording/GatewayExport.h"

#include "platform/IniFile.h"
#include "record/Myproject.h"

#include <algorithm>
#include <array>
#include <memory>

namespace zorva {

const char *const GatewayNamePatterns[GatewayNamePatternCount] = {
    "UUUUUUUU", "UUUUUU#W", "UUUUU#WW", "UUUU#WWW", "UUU#WWWW", "UU#WWWWW", "U#WWWWWW", "WWWWWWWW",
};

namespace {

// Per pattern: how many characters of the device name, whether "#", how many of the value name.
struct NameShare {
    int device;
    bool hash;
    int value;
};
constexpr std::array<NameShare, GatewayNamePatternCount> NameShares{{
    {8, false, 0},
    {6, true, 1},
    {5, true, 2},
    {4, true, 3},
    {3, true, 4},
    {2, true, 5},
    {1, true, 6},
    {0, false, 8},
}};

// Registers per value in the gateway: each value is a REAL.
constexpr uint32_t GatewayRegistersPerValue = 2;

// Whether the section is the list's entry "Device" + k of a k from `first` on.
bool IsEntryFrom(const QString &section, uint32_t first)
{
    const QLatin1String prefix("Device");
    if (!section.startsWith(prefix, Qt::CaseInsensitive) || section.size() == prefix.size())
        return false;
    const QStringView digits = QStringView(section).mid(prefix.size());
    if (!std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return false;
    bool fits = false;
    const qulonglong k = digits.toULongLong(&fits);
    return !fits || k >= first;
}

} // namespace

QString GatewayShortName(const QString &deviceName, const QString &valueName, uint32_t pattern)
{
    const NameShare share = NameShares[pattern < NameShares.size() ? pattern : 0];
    // The spaces go after the shares were taken, so a space in a share shortens the name.
    QString name = deviceName.left(share.device);
    if (share.hash)
        name += u'#';
    name += valueName.left(share.value);
    name.remove(u' ');
    return name;
}

QString GatewayListPath(const QString &projectName)
{
    return ProjectFolderPath(projectName) + u'/' + projectName + QStringLiteral(".dev");
}

QString GatewayProjectPath(const QString &projectName)
{
    return ProjectFolderPath(projectName) + QStringLiteral("/tz207_main.proj");
}

void ConvertForGateway(ProjectRecord &record, const GatewaySettings &settings)
{
    uint32_t k = 0;
    for (uint32_t d = 0; d < DevicesInUse(record); ++d) {
        ComponentRecord &device = record.Components[d];
        device.Protocol = ToField(ModbusProtocol::Rtu);
        device.Slot = settings.slot;
        device.Address = settings.address;
        for (uint32_t v = 0; v < ValuesOf(device); ++v, ++k) {
            device.ModbusFunction[v] = ToField(ReadFunction::InputRegisters);
            device.ModbusRegister[v] = GatewayRegistersPerValue * k;
            device.ModbusType[v] = ToField(ModbusDataType::Real);
        }
    }
}

bool WriteGatewayList(const ProjectRecord &record, const GatewaySettings &settings, const QString &path)
{
    IniFile list(path, IniFile::Encoding::Windows1250);
    // The fields are unsigned: a number above the int range stays the number stored.
    const auto writeNumber = [&list](const QString &section, const QString &key, uint32_t value) {
        list.WriteString(section, key, QString::number(value));
    };
    uint32_t k = 0;
    for (uint32_t d = 0; d < DevicesInUse(record); ++d) {
        const ComponentRecord &device = record.Components[d];
        const QString deviceName = WideBufferToString(device.Name);
        for (uint32_t v = 0; v < ValuesOf(device); ++v, ++k) {
            const QString section = QStringLiteral("Device") + QString::number(k);
            writeNumber(section, QStringLiteral("MADR"), device.Address);
            writeNumber(section, QStringLiteral("MFUN"), device.ModbusFunction[v] + 3);
            writeNumber(section, QStringLiteral("MREG"), device.ModbusRegister[v]);
            writeNumber(section, QStringLiteral("MTYP"), device.ModbusType[v]);
            list.WriteString(section, QStringLiteral("NAM"),
                             GatewayShortName(deviceName, WideBufferToString(device.ValueName[v]), settings.namePattern));
            writeNumber(section, QStringLiteral("DOT"), device.Dot[v]);
            writeNumber(section, QStringLiteral("TYP"), 0);
        }
    }
    writeNumber(QStringLiteral("Main"), QStringLiteral("DeviceCnt"), k);
    // The entries of an earlier export of more values would read as values the project lacks.
    for (const QString &section : list.ReadSections()) {
        if (IsEntryFrom(section, k))
            list.EraseSection(section);
    }
    return list.UpdateFile();
}

bool WriteGatewayProject(const ProjectRecord &record, const GatewaySettings &settings, const QString &path)
{
    // A record is nearly a megabyte: the working copy lives on the heap.
    auto copy = std::make_unique<ProjectRecord>(record);
    ConvertForGateway(*copy, settings);
    return WriteProjectRecordFile(*copy, path);
}

} // namespace zorva
