/*
 * Exports the configuration of a project's measured values in two forms: an XML list of sensors
 * and a CSV table with one row per value. Both walk the devices in use and their values in the
 * same order, build the complete text in memory as UTF-8, and then replace the target file whole.
 * Everything is read from the record passed in, so the caller decides which settings are exported.
 * The two forms differ in their unit codes, colours, decimal mark and text for unset thresholds,
 * and the helpers take these as parameters or exist once per form.
 */
#include "recording/SensorsExport.h"

#include "platform/FormatSettings.h"
#include "platform/WholeFile.h"
#include "record/Myproject.h"

#include <QStringList>

#include <array>

namespace zorva {

namespace {

const QString LineEnd = QStringLiteral("\r\n");

bool IsSet(float threshold)
{
    return threshold != NoValue;
}

// The XML's type code and icon of a unit; the whole text compared, case-sensitive.
struct SensorKind {
    // The pointers refer to string literals, which live as long as the program, so a SensorKind
    // can be copied and returned freely.
    const char16_t *unit;
    const char *type;
    const char *icon;
};
// Because whole texts are compared, "%" does not catch "%rh", and the order of the entries does
// not matter. Both spellings of the humidity unit are listed because the comparison is
// case-sensitive.
constexpr std::array<SensorKind, 8> SensorKinds{{
    {u"mm", "1", "gauge_6.png"},
    {u"\u00B0C", "2", "thermometer2.png"},
    {u"%rh", "3", "humidity2B.png"},
    {u"%RH", "3", "humidity2B.png"},
    {u"%", "4", "co2_cloud.png"},
    {u"bar", "5", "gauge_2.png"},
    {u"ppm", "6", "co2_cloud2.png"},
    {u"hPa", "7", "gauge_8.png"},
}};

SensorKind SensorKindOf(const QString &unit)
{
    for (const SensorKind &kind : SensorKinds) {
        if (unit == QStringView(kind.unit))
            return kind;
    }
    // An unknown or empty unit still gets a type and an icon text, so its sensor block keeps all
    // its elements.
    return {u"", "0", "0"};
}

// The CSV's value type of a unit.
struct CsvKind {
    const char16_t *unit;
    const char *type;
};
// Kept apart from SensorKinds since the groupings differ: "%" shares a type with "%rh" here but
// has its own in the XML, and "mm" has no entry here.
constexpr std::array<CsvKind, 10> CsvKinds{{
    {u"%rh", "RH"},
    {u"%", "RH"},
    {u"%RH", "RH"},
    {u"\u00B0C", "T"},
    {u"Pa", "P"},
    {u"bar", "P"},
    {u"mbar", "P"},
    {u"hPa", "ATM"},
    {u"ppm", "CO2"},
    {u"voc", "LZO"},
}};

QString CsvKindOf(const QString &unit)
{
    for (const CsvKind &kind : CsvKinds) {
        if (unit == QStringView(kind.unit))
            return QLatin1String(kind.type);
    }
    // Every unit outside the table, the empty one included, ends here.
    return QStringLiteral("inne");
}

// XML 1.0 holds no control character but tab, line feed and carriage return; the two line breaks
// are written as references so that every element stays on its own line.
QString XmlEscaped(const QString &text)
{
    QString escaped;
    escaped.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'<': escaped += QStringLiteral("&lt;"); break;
        case u'>': escaped += QStringLiteral("&gt;"); break;
        case u'&': escaped += QStringLiteral("&amp;"); break;
        case u'\n': escaped += QStringLiteral("&#10;"); break;
        case u'\r': escaped += QStringLiteral("&#13;"); break;
        default:
            // Other control characters are dropped without a replacement, as even a reference to
            // them would make the XML invalid. Characters outside the basic plane arrive as two
            // surrogates, both above 0x20, and pass through in order.
            if (ch.unicode() >= 0x20 || ch == u'\t')
                escaped += ch;
            break;
        }
    }
    return escaped;
}

// A field holding the separator or a line break is quoted as RFC 4180 quotes, its quotes doubled
// and its line breaks written as CR LF like the file's own. Any other field, one with a quote in
// it included (a comment such as Rura 1/2"), is written as it is, which a reader that splits the
// line at ";" reads back unchanged.
QString CsvField(const QString &text)
{
    if (!text.contains(u';') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString field = text;
    // The order matters: all breaks first become a single LF and only then CR LF. "a", CR LF, "b",
    // CR, "c" ends up with one CR LF at each place; replacing the single characters directly would
    // turn the first pair into two breaks.
    field.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    field.replace(u'\r', u'\n');
    field.replace(QStringLiteral("\n"), LineEnd);
    field.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + field + u'"';
}

// The sensor's title and code by ftp_header.
QString SensorTitle(uint32_t header, const QString &device, const QString &value)
{
    // For the device "Pump" and the value "Temp", 0 gives "Pump # Temp" and 3 gives "Pump_Temp". A
    // setting above 3 gives an empty title, and so an empty code.
    switch (header) {
    case 0: return device + QStringLiteral(" # ") + value;
    case 1: return device;
    case 2: return value;
    case 3: return device + u'_' + value;
    default: return {};
    }
}

// The stored blue-green-red number as it stands, at least six digits.
QString XmlColour(uint32_t bgr)
{
    // The digits are not reordered: 0xFF8000 gives "#FF8000" here and "#0080FF" in CsvColour. A
    // top byte that is not zero makes the text longer than six digits.
    return u'#' + QString::number(bgr, 16).toUpper().rightJustified(6, u'0');
}

// Red, green, blue; the top byte dropped.
QString CsvColour(uint32_t bgr)
{
    // Each part is padded to two digits, so a zero part still takes its place.
    return QStringLiteral("#%1%2%3")
        .arg(bgr & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((bgr >> 16) & 0xFF, 2, 16, QLatin1Char('0'))
        .toUpper();
}

QString Fixed(float value, int decimals, QChar separator)
{
    return FormatFixed(value, decimals, separator);
}

// A threshold with one decimal, or the text of one not set.
QString Threshold(float value, QChar separator, const QString &unset)
{
    return IsSet(value) ? Fixed(value, 1, separator) : unset;
}

// A hysteresis counts only while one of its level's thresholds is set.
QString Hysteresis(float low, float hysteresis, float high, QChar separator, const QString &unset)
{
    // With no low threshold, a high one of 80 and a hysteresis of 2.5, the hysteresis is written;
    // with both thresholds unset, the stored number is ignored and the unset text appears.
    return IsSet(low) || IsSet(high) ? Fixed(hysteresis, 1, separator) : unset;
}

QString Flag(bool on)
{
    return on ? QStringLiteral("1") : QStringLiteral("0");
}

// A number that fits no known protocol becomes the word "error" instead of stopping the export, so
// the row keeps its columns. FunctionText and DataTypeText treat unknown numbers the same way.
QString ProtocolText(uint32_t protocol)
{
    if (protocol == ToField(ModbusProtocol::Rtu))
        return QStringLiteral("RTU");
    if (protocol == ToField(ModbusProtocol::Tcp))
        return QStringLiteral("TCP");
    return QStringLiteral("error");
}

QString FunctionText(uint32_t function)
{
    if (function == ToField(ReadFunction::HoldingRegisters))
        return QStringLiteral("3");
    if (function == ToField(ReadFunction::InputRegisters))
        return QStringLiteral("4");
    return QStringLiteral("error");
}

QString DataTypeText(uint32_t type)
{
    // The stored type is the index into this list, so the order of the names must not change. The
    // type is unsigned, and the check against the size is enough to keep the access inside the
    // array.
    static const std::array<const char *, 5> names{"WORD", "INT", "DWORD", "DINT", "REAL"};
    return type < names.size() ? QLatin1String(names[type]) : QStringLiteral("error");
}

// The group's and the subgroup's names; empty when the device has none.
QString GroupName(const ProjectRecord &record, const ComponentRecord &device)
{
    // Groups are numbered from 1 and 0 means none: group 3 reads Groups[2]. Without the zero check
    // the subtraction would wrap around and read far outside the array.
    if (device.Group == 0 || device.Group > MaxGroups)
        return {};
    return WideBufferToString(record.Groups[device.Group - 1].Name);
}

QString SubGroupName(const ProjectRecord &record, const ComponentRecord &device)
{
    // A subgroup belongs to its group, so both numbers must be in range before either index is
    // formed.
    if (device.Group == 0 || device.Group > MaxGroups || device.SubGroup == 0 || device.SubGroup > MaxSubGroups)
        return {};
    return WideBufferToString(record.Groups[device.Group - 1].SubGroupName[device.SubGroup - 1]);
}

QString SensorBlock(const ProjectRecord &record, const ComponentRecord &device, uint32_t v)
{
    // The XML follows the decimal mark of ftp_dot; the CSV below does not.
    const QChar separator = record.ftp_dot == 0 ? QLatin1Char(',') : QLatin1Char('.');
    const QString unit = WideBufferToString(device.Unit[v]);
    const SensorKind kind = SensorKindOf(unit);
    // Escaped once, here, because the same text goes into two elements. The other elements hold
    // digits, signs and fixed texts, which need no escaping.
    const QString title = XmlEscaped(
        SensorTitle(record.ftp_header, WideBufferToString(device.Name), WideBufferToString(device.ValueName[v])));
    // These flags tell an unset threshold from a real one of 0.0: the first is written as "0" with
    // its display flag "0", the second as a number with the flag "1".
    const bool low = IsSet(device.Alarm1LO[v]);
    const bool high = IsSet(device.Alarm1HI[v]);
    // The elements are written in this order. The size must match the entries: with a larger size
    // the remaining names would be null and produce elements without a name.
    const std::array<std::pair<const char *, QString>, 14> elements{{
        {"alarm_min", Threshold(device.Alarm1LO[v], separator, QStringLiteral("0"))},
        {"alarm_max", Threshold(device.Alarm1HI[v], separator, QStringLiteral("0"))},
        {"alarm_hist", Hysteresis(device.Alarm1LO[v], device.Alarm1Hysteresis[v], device.Alarm1HI[v], separator,
                                  QStringLiteral("0"))},
        {"alarm_delay", QStringLiteral("1")},
        {"disp_alarm_min", Flag(low)},
        {"disp_alarm_max", Flag(high)},
        {"alarm_include_notice", Flag(low || high)},
        {"type", QLatin1String(kind.type)},
        {"title", title},
        {"code", title},
        {"color", XmlColour(device.ChartColor[v])},
        {"icon", QLatin1String(kind.icon)},
        {"units_precission", QString::number(device.Dot[v])},
        {"units_multiplier", QStringLiteral("1")},
    }};
    QString block = QStringLiteral("        <sensor>") + LineEnd;
    for (const auto &[name, text] : elements) {
        const QString element = QLatin1String(name);
        block += QStringLiteral("            <") + element + u'>' + text + QStringLiteral("</") + element + u'>' + LineEnd;
    }
    // The second line end leaves an empty line between the sensors.
    block += QStringLiteral("        </sensor>") + LineEnd + LineEnd;
    return block;
}

QString CsvRow(const ProjectRecord &record, const ComponentRecord &device, uint32_t v)
{
    // The table uses a point whatever ftp_dot says, so its numbers read the same for every
    // project.
    const QChar point = QLatin1Char('.');
    const QString name = WideBufferToString(device.Name);
    const QString valueName = WideBufferToString(device.ValueName[v]);
    const QString unit = WideBufferToString(device.Unit[v]);
    const QString unset = QStringLiteral("-");
    // The limits depend on their own switch, not on NoValue as the thresholds do; while it is off,
    // the stored limit values are not shown.
    const bool limits = device.LimitEn[v] != 0;
    // The 26 fields must stay in the order of the header in DevConfigCsvText. A field added or
    // moved here needs the same change there, or every later column shifts.
    const QStringList fields{
        QStringLiteral("1"),
        name,
        valueName,
        name + u' ' + valueName,
        GroupName(record, device),
        SubGroupName(record, device),
        WideBufferToString(device.IPAddress),
        QString::number(device.Port),
        ProtocolText(device.Protocol),
        QString::number(device.Address),
        FunctionText(device.ModbusFunction[v]),
        QString::number(device.ModbusRegister[v]),
        DataTypeText(device.ModbusType[v]),
        QString::number(device.Dot[v]),
        Threshold(device.Alarm1LO[v], point, unset),
        Hysteresis(device.Alarm1LO[v], device.Alarm1Hysteresis[v], device.Alarm1HI[v], point, unset),
        Threshold(device.Alarm1HI[v], point, unset),
        Threshold(device.Alarm2LO[v], point, unset),
        Hysteresis(device.Alarm2LO[v], device.Alarm2Hysteresis[v], device.Alarm2HI[v], point, unset),
        Threshold(device.Alarm2HI[v], point, unset),
        limits ? Fixed(device.LimitLoValue[v], 2, point) : unset,
        limits ? Fixed(device.LimitHiValue[v], 2, point) : unset,
        CsvKindOf(unit),
        unit,
        CsvColour(device.ChartColor[v]),
        WideBufferToString(device.Comment),
    };
    QStringList quoted;
    quoted.reserve(fields.size());
    for (const QString &field : fields)
        quoted.append(CsvField(field));
    // The separator stands between the fields and not after the last one, unlike in the recording
    // files. Quoting each field first keeps a comment with ";" inside its single column.
    return quoted.join(u';') + LineEnd;
}

} // namespace

QString SensorsXmlPath(const QString &projectName)
{
    return ProjectFolderPath(projectName) + QStringLiteral("/sensors_export.xml");
}

QString DevConfigCsvPath(const QString &projectName)
{
    return ProjectFolderPath(projectName) + QStringLiteral("/dev_config.csv");
}

// A project without devices still gives the complete frame with an empty list of sensors.
QByteArray SensorsXmlText(const ProjectRecord &record)
{
    QString text = QStringLiteral("<xml>") + LineEnd + QStringLiteral("    <sensors>") + LineEnd;
    for (uint32_t d = 0; d < DevicesInUse(record); ++d) {
        const ComponentRecord &device = record.Components[d];
        for (uint32_t v = 0; v < ValuesOf(device); ++v)
            text += SensorBlock(record, device, v);
    }
    text += QStringLiteral("    </sensors>") + LineEnd + QStringLiteral("</xml>") + LineEnd;
    return text.toUtf8();
}

// The titles are written even when no device is in use, so the table is never quite empty.
QByteArray DevConfigCsvText(const ProjectRecord &record)
{
    QString text = QStringLiteral(
                       "dev_enable;dev_group;dev_name;dev_name_ext;dev_project;dev_stage;dev_ip;dev_port;"
                       "dev_protocol;dev_slave_id;dev_function;dev_address;dev_datatype;dev_decimal;"
                       "dev_alarm_low;dev_alarm_his;dev_alarm_high;dev_alarm_lowlow;dev_alarm_hishis;"
                       "dev_alarm_highhigh;dev_min_val;dev_max_val;dev_val_type;dev_val_unit;dev_val_color;"
                       "dev_description") +
                   LineEnd;
    for (uint32_t d = 0; d < DevicesInUse(record); ++d) {
        const ComponentRecord &device = record.Components[d];
        for (uint32_t v = 0; v < ValuesOf(device); ++v)
            text += CsvRow(record, device, v);
    }
    return text.toUtf8();
}

// The text is finished before the file is touched; false means that the file could not be
// replaced.
bool WriteSensorsXml(const ProjectRecord &record, const QString &path)
{
    return ReplaceWholeFile(path, SensorsXmlText(record));
}

bool WriteDevConfigCsv(const ProjectRecord &record, const QString &path)
{
    return ReplaceWholeFile(path, DevConfigCsvText(record));
}

} // namespace zorva
