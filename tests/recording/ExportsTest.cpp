#include "DeviceBuilder.h"
#include "ReadOnlyFolder.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include "record/Myproject.h"
#include "platform/IniFile.h"
#include "recording/GatewayExport.h"
#include "recording/SensorsExport.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QXmlStreamReader>

#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace zorva {
namespace {

using test::MakeDevice;
using test::ReadWholeFile;
using test::ScopedWorkFolder;

const QString ProjectName = QStringLiteral("Hala");

// A small project: a grouped RTU device with two values (thresholds, limits, a two-line comment)
// and an ungrouped one whose names hold markup and CSV separators, read over Modbus ASCII with
// coded fields that have no name.
std::unique_ptr<ProjectRecord> SmallProject()
{
    auto record = std::make_unique<ProjectRecord>();
    std::memset(record.get(), 0, sizeof(ProjectRecord));
    CopyStringToWideBuffer(record->ProjectName, ProjectName);
    CopyStringToWideBuffer(record->Groups[1].Name, QStringLiteral("Grupa 2"));
    CopyStringToWideBuffer(record->Groups[1].SubGroupName[2], QStringLiteral("Podgrupa 3"));
    record->ftp_dot = 0;
    record->ftp_header = 0;

    ComponentRecord &first = record->Components[0] = MakeDevice({.count = 2}, 1);
    first.Group = 2;
    first.SubGroup = 3;
    CopyStringToWideBuffer(first.IPAddress, QStringLiteral("192.168.1.10"));
    first.Port = 502;
    first.Protocol = 0;
    first.Address = 7;
    CopyStringToWideBuffer(first.Comment, QStringLiteral("linia 1\nlinia 2"));
    first.ChartColor[0] = 0x0000FF;
    first.ModbusFunction[0] = 1;
    first.ModbusRegister[0] = 100;
    first.ModbusType[0] = 4;
    first.Dot[0] = 0;
    first.Alarm1LO[0] = 12.34f;
    first.Alarm1Hysteresis[0] = 0.5f;
    first.Alarm2HI[0] = 90.0f;
    first.Alarm2Hysteresis[0] = 1.5f;
    first.LimitEn[0] = 1;
    first.LimitLoValue[0] = -10.0f;
    first.LimitHiValue[0] = 250.5f;
    CopyStringToWideBuffer(first.Unit[1], QStringLiteral("%RH"));
    first.ChartColor[1] = 0x123456;
    first.ModbusFunction[1] = 0;
    first.ModbusRegister[1] = 101;
    first.ModbusType[1] = 0;
    first.Dot[1] = 1;
    first.Alarm1Hysteresis[1] = 2.0f; // no threshold of its level is set
    first.LimitLoValue[1] = 1.0f;     // limits off
    first.LimitHiValue[1] = 2.0f;

    ComponentRecord &second = record->Components[1] = MakeDevice({.count = 1}, 2);
    CopyStringToWideBuffer(second.Name, QStringLiteral("Piec <script>&"));
    CopyStringToWideBuffer(second.ValueName[0], QStringLiteral("Temp \"A\"; B"));
    CopyStringToWideBuffer(second.Unit[0], QStringLiteral("°C"));
    second.Protocol = 1;
    second.Address = 3;
    second.ChartColor[0] = 0x1FF0000;
    second.ModbusFunction[0] = 7;
    second.ModbusRegister[0] = 5;
    second.ModbusType[0] = 9;
    second.Dot[0] = 2;
    second.Alarm1LO[0] = -5.0f;
    second.Alarm1HI[0] = 80.25f;
    second.Alarm1Hysteresis[0] = 1.0f;
    record->DeviceCount = 2;
    return record;
}

std::unique_ptr<ProjectRecord> EmptyProject()
{
    auto record = std::make_unique<ProjectRecord>();
    std::memset(record.get(), 0, sizeof(ProjectRecord));
    CopyStringToWideBuffer(record->ProjectName, ProjectName);
    return record;
}

QByteArray Crlf(const char *text)
{
    return QByteArray(text).replace("\n", "\r\n");
}

const char *const SmallProjectXml = R"(<xml>
    <sensors>
        <sensor>
            <alarm_min>12,3</alarm_min>
            <alarm_max>0</alarm_max>
            <alarm_hist>0,5</alarm_hist>
            <alarm_delay>1</alarm_delay>
            <disp_alarm_min>1</disp_alarm_min>
            <disp_alarm_max>0</disp_alarm_max>
            <alarm_include_notice>1</alarm_include_notice>
            <type>5</type>
            <title>Urządzenie 1 # Wartość 1</title>
            <code>Urządzenie 1 # Wartość 1</code>
            <color>#0000FF</color>
            <icon>gauge_2.png</icon>
            <units_precission>0</units_precission>
            <units_multiplier>1</units_multiplier>
        </sensor>

        <sensor>
            <alarm_min>0</alarm_min>
            <alarm_max>0</alarm_max>
            <alarm_hist>0</alarm_hist>
            <alarm_delay>1</alarm_delay>
            <disp_alarm_min>0</disp_alarm_min>
            <disp_alarm_max>0</disp_alarm_max>
            <alarm_include_notice>0</alarm_include_notice>
            <type>3</type>
            <title>Urządzenie 1 # Wartość 2</title>
            <code>Urządzenie 1 # Wartość 2</code>
            <color>#123456</color>
            <icon>humidity2B.png</icon>
            <units_precission>1</units_precission>
            <units_multiplier>1</units_multiplier>
        </sensor>

        <sensor>
            <alarm_min>-5,0</alarm_min>
            <alarm_max>80,3</alarm_max>
            <alarm_hist>1,0</alarm_hist>
            <alarm_delay>1</alarm_delay>
            <disp_alarm_min>1</disp_alarm_min>
            <disp_alarm_max>1</disp_alarm_max>
            <alarm_include_notice>1</alarm_include_notice>
            <type>2</type>
            <title>Piec &lt;script&gt;&amp; # Temp "A"; B</title>
            <code>Piec &lt;script&gt;&amp; # Temp "A"; B</code>
            <color>#1FF0000</color>
            <icon>thermometer2.png</icon>
            <units_precission>2</units_precission>
            <units_multiplier>1</units_multiplier>
        </sensor>

    </sensors>
</xml>
)";

const char *const CsvHeader =
    "dev_enable;dev_group;dev_name;dev_name_ext;dev_project;dev_stage;dev_ip;dev_port;dev_protocol;"
    "dev_slave_id;dev_function;dev_address;dev_datatype;dev_decimal;dev_alarm_low;dev_alarm_his;"
    "dev_alarm_high;dev_alarm_lowlow;dev_alarm_hishis;dev_alarm_highhigh;dev_min_val;dev_max_val;"
    "dev_val_type;dev_val_unit;dev_val_color;dev_description\n";

const char *const SmallProjectCsvRows =
    "1;Urządzenie 1;Wartość 1;Urządzenie 1 Wartość 1;Grupa 2;Podgrupa 3;192.168.1.10;502;RTU;7;4;100;REAL;0;"
    "12.3;0.5;-;-;1.5;90.0;-10.00;250.50;P;bar;#FF0000;\"linia 1\nlinia 2\"\n"
    "1;Urządzenie 1;Wartość 2;Urządzenie 1 Wartość 2;Grupa 2;Podgrupa 3;192.168.1.10;502;RTU;7;3;101;WORD;1;"
    "-;-;-;-;-;-;-;-;RH;%RH;#563412;\"linia 1\nlinia 2\"\n"
    "1;Piec <script>&;\"Temp \"\"A\"\"; B\";\"Piec <script>& Temp \"\"A\"\"; B\";;;;0;error;3;error;5;error;2;"
    "-5.0;1.0;80.3;-;-;-;-;-;T;°C;#0000FF;\n";

// The sensors of an XML text as QXmlStreamReader reads them: element name to text, per sensor.
std::vector<std::map<QString, QString>> ReadSensors(const QByteArray &xml, QString *error)
{
    std::vector<std::map<QString, QString>> sensors;
    QXmlStreamReader reader(xml);
    QString element;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            element = reader.name().toString();
            if (element == QLatin1String("sensor"))
                sensors.emplace_back();
            else if (!sensors.empty() && element != QLatin1String("sensors"))
                sensors.back()[element] = reader.readElementText();
        }
    }
    if (reader.hasError())
        *error = reader.errorString();
    return sensors;
}

class ExportsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(QDir().mkpath(ProjectFolderPath(ProjectName))); }

    ScopedWorkFolder m_work;
};

TEST_F(ExportsTest, SensorsXmlOfASmallProjectKeepsTheLayoutAndEscapesTheNames)
{
    const auto record = SmallProject();
    const QString path = SensorsXmlPath(ProjectName);
    EXPECT_EQ(path, QStringLiteral("Projects/Hala/sensors_export.xml"));
    ASSERT_TRUE(WriteSensorsXml(*record, path));
    const QByteArray bytes = ReadWholeFile(path);
    EXPECT_EQ(bytes, Crlf(SmallProjectXml));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));

    QString error;
    const auto sensors = ReadSensors(bytes, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(sensors.size(), 3u);
    EXPECT_EQ(sensors[2].at(QStringLiteral("title")), QStringLiteral("Piec <script>& # Temp \"A\"; B"));
    EXPECT_EQ(sensors[2].size(), 14u);
}

TEST_F(ExportsTest, XmlTextsReadBackAsStoredWhateverTheyHold)
{
    auto record = SmallProject();
    record->ftp_header = 1;
    record->DeviceCount = 1;
    record->Components[0].Count = 1;
    const QString name = QStringLiteral("a<b>&c\"d'e\r\nf\tg\x01h");
    CopyStringToWideBuffer(record->Components[0].Name, name);
    QString error;
    const auto sensors = ReadSensors(SensorsXmlText(*record), &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    ASSERT_EQ(sensors.size(), 1u);
    // A control character XML cannot hold is left out; line breaks and tabs stay.
    EXPECT_EQ(sensors[0].at(QStringLiteral("title")), QStringLiteral("a<b>&c\"d'e\r\nf\tgh"));
    EXPECT_EQ(sensors[0].at(QStringLiteral("code")), sensors[0].at(QStringLiteral("title")));
}

TEST_F(ExportsTest, TitleFollowsTheHeaderOptionAndTheSeparatorTheDotOption)
{
    struct Case {
        uint32_t header;
        uint32_t dot;
        const char *title;
        const char *alarmMin;
    };
    const Case cases[] = {
        {0, 0, "Urządzenie 1 # Wartość 1", "12,3"}, {1, 1, "Urządzenie 1", "12.3"},
        {2, 2, "Wartość 1", "12.3"},                {3, 0, "Urządzenie 1_Wartość 1", "12,3"},
        {4, 0, "", "12,3"},
    };
    for (const Case &c : cases) {
        auto record = SmallProject();
        record->ftp_header = c.header;
        record->ftp_dot = c.dot;
        QString error;
        const auto sensors = ReadSensors(SensorsXmlText(*record), &error);
        ASSERT_FALSE(sensors.empty());
        EXPECT_EQ(sensors[0].at(QStringLiteral("title")), QString::fromUtf8(c.title)) << c.header;
        EXPECT_EQ(sensors[0].at(QStringLiteral("alarm_min")), QLatin1String(c.alarmMin)) << c.dot;
    }
}

TEST_F(ExportsTest, UnitsChooseTypeIconAndCsvTypeByTheWholeTextInItsCase)
{
    struct Case {
        const char *unit;
        const char *type;
        const char *icon;
        const char *csvType;
    };
    const Case cases[] = {
        {"mm", "1", "gauge_6.png", "inne"},   {"°C", "2", "thermometer2.png", "T"},
        {"%rh", "3", "humidity2B.png", "RH"}, {"%RH", "3", "humidity2B.png", "RH"},
        {"%Rh", "0", "0", "inne"},            {"%", "4", "co2_cloud.png", "RH"},
        {"bar", "5", "gauge_2.png", "P"},     {"ppm", "6", "co2_cloud2.png", "CO2"},
        {"hPa", "7", "gauge_8.png", "ATM"},   {"Pa", "0", "0", "P"},
        {"mbar", "0", "0", "P"},              {"voc", "0", "0", "LZO"},
        {"", "0", "0", "inne"},               {"bar ", "0", "0", "inne"},
    };
    for (const Case &c : cases) {
        auto record = SmallProject();
        record->DeviceCount = 1;
        record->Components[0].Count = 1;
        CopyStringToWideBuffer(record->Components[0].Unit[0], QString::fromUtf8(c.unit));
        QString error;
        const auto sensors = ReadSensors(SensorsXmlText(*record), &error);
        ASSERT_EQ(sensors.size(), 1u);
        EXPECT_EQ(sensors[0].at(QStringLiteral("type")), QLatin1String(c.type)) << c.unit;
        EXPECT_EQ(sensors[0].at(QStringLiteral("icon")), QLatin1String(c.icon)) << c.unit;
        const QList<QByteArray> row = DevConfigCsvText(*record).split('\n').at(1).split(';');
        ASSERT_GE(row.size(), 23);
        EXPECT_EQ(row.at(22), QByteArray(c.csvType)) << c.unit;
    }
}

TEST_F(ExportsTest, DevConfigCsvOfASmallProjectQuotesOnlyWhatNeedsIt)
{
    const auto record = SmallProject();
    const QString path = DevConfigCsvPath(ProjectName);
    EXPECT_EQ(path, QStringLiteral("Projects/Hala/dev_config.csv"));
    ASSERT_TRUE(WriteDevConfigCsv(*record, path));
    EXPECT_EQ(ReadWholeFile(path), Crlf(CsvHeader) + Crlf(SmallProjectCsvRows));
}

// A reader that splits the line at ";" reads a field with a quote in it back as it is written:
// only the separator and a line break make a field quoted.
TEST_F(ExportsTest, DevConfigCsvQuotesOnlyFieldsWithTheSeparatorOrALineBreak)
{
    const std::pair<const char *, const char *> cases[] = {
        {"Rura 1/2\"", "Rura 1/2\""},
        {"\"", "\""},
        {"a \"b\" c", "a \"b\" c"},
        {"a;b", "\"a;b\""},
        {"Rura 1/2\"; DN15", "\"Rura 1/2\"\"; DN15\""},
        {"l1\rl2", "\"l1\r\nl2\""},
        {"l1\r\nl2\"", "\"l1\r\nl2\"\"\""},
    };
    for (const auto &[comment, field] : cases) {
        auto record = SmallProject();
        record->DeviceCount = 1;
        record->Components[0].Count = 1;
        CopyStringToWideBuffer(record->Components[0].Comment, QString::fromUtf8(comment));
        const QByteArray text = DevConfigCsvText(*record);
        EXPECT_TRUE(text.endsWith(QByteArray(";#FF0000;") + field + "\r\n")) << text.constData();
    }
}

TEST_F(ExportsTest, AProjectWithoutDevicesGivesTheFramesOnly)
{
    const auto record = EmptyProject();
    EXPECT_EQ(SensorsXmlText(*record), QByteArray("<xml>\r\n    <sensors>\r\n    </sensors>\r\n</xml>\r\n"));
    EXPECT_EQ(DevConfigCsvText(*record), Crlf(CsvHeader));
}

TEST_F(ExportsTest, AnOldFileIsReplacedWhole)
{
    const auto record = EmptyProject();
    test::WriteWholeFile(SensorsXmlPath(ProjectName), QByteArray(5000, 'x'));
    test::WriteWholeFile(DevConfigCsvPath(ProjectName), QByteArray(5000, 'x'));
    ASSERT_TRUE(WriteSensorsXml(*record, SensorsXmlPath(ProjectName)));
    ASSERT_TRUE(WriteDevConfigCsv(*record, DevConfigCsvPath(ProjectName)));
    EXPECT_EQ(ReadWholeFile(SensorsXmlPath(ProjectName)), SensorsXmlText(*record));
    EXPECT_EQ(ReadWholeFile(DevConfigCsvPath(ProjectName)), DevConfigCsvText(*record));
}

// The gateway list of the small project with pattern "UUUUUU#W", in Windows-1250.
const char *const SmallProjectList = "[Device0]\n"
                                     "MADR=7\nMFUN=4\nMREG=100\nMTYP=4\nNAM=Urz\xB9" "dz#W\nDOT=0\nTYP=0\n"
                                     "[Device1]\n"
                                     "MADR=7\nMFUN=3\nMREG=101\nMTYP=0\nNAM=Urz\xB9" "dz#W\nDOT=1\nTYP=0\n"
                                     "[Device2]\n"
                                     "MADR=3\nMFUN=10\nMREG=5\nMTYP=9\nNAM=Piec<#T\nDOT=2\nTYP=0\n"
                                     "[Main]\n"
                                     "DeviceCnt=3\n";

TEST_F(ExportsTest, GatewayListOfASmallProjectIsWrittenInTheOrderOfItsValues)
{
    const auto record = SmallProject();
    const QString path = GatewayListPath(ProjectName);
    EXPECT_EQ(path, QStringLiteral("Projects/Hala/Hala.dev"));
    ASSERT_TRUE(WriteGatewayList(*record, GatewaySettings{2, 9, 1}, path));
    EXPECT_EQ(ReadWholeFile(path), Crlf(SmallProjectList));
}

// An existing list is updated in place: what the gateway's tool or a user keeps in it stays, and
// only the entries of an earlier export beyond the new count go.
TEST_F(ExportsTest, GatewayListUpdatesAnOldListAndRemovesOnlyTheEntriesBeyondTheCount)
{
    const auto record = SmallProject();
    const QString path = GatewayListPath(ProjectName);
    QByteArray old = "; written by hand\r\n[Gateway]\r\nBaud=9600\r\n";
    for (int k = 0; k < 8; ++k)
        old += (k == 5 ? "[device" : "[Device") + QByteArray::number(k) + "]\r\nMADR=99\r\nEXTRA=1\r\n";
    old += "[Main]\r\nDeviceCnt=8\r\nOther=1\r\n[DeviceNotes]\r\nText=x\r\n[Device99999999999999999999]\r\nA=1\r\n";
    test::WriteWholeFile(path, old);

    ASSERT_TRUE(WriteGatewayList(*record, GatewaySettings{2, 9, 1}, path));
    EXPECT_EQ(ReadWholeFile(path),
              QByteArray("; written by hand\r\n[Gateway]\r\nBaud=9600\r\n"
                         "[Device0]\r\nMADR=7\r\nEXTRA=1\r\nMFUN=4\r\nMREG=100\r\nMTYP=4\r\nNAM=Urz\xB9"
                         "dz#W\r\nDOT=0\r\nTYP=0\r\n"
                         "[Device1]\r\nMADR=7\r\nEXTRA=1\r\nMFUN=3\r\nMREG=101\r\nMTYP=0\r\nNAM=Urz\xB9"
                         "dz#W\r\nDOT=1\r\nTYP=0\r\n"
                         "[Device2]\r\nMADR=3\r\nEXTRA=1\r\nMFUN=10\r\nMREG=5\r\nMTYP=9\r\nNAM=Piec<#T\r\nDOT=2\r\n"
                         "TYP=0\r\n"
                         "[Main]\r\nDeviceCnt=3\r\nOther=1\r\n[DeviceNotes]\r\nText=x\r\n"));

    // A project without values afterwards leaves no entry at all.
    const auto none = EmptyProject();
    ASSERT_TRUE(WriteGatewayList(*none, GatewaySettings{}, path));
    EXPECT_EQ(ReadWholeFile(path), QByteArray("; written by hand\r\n[Gateway]\r\nBaud=9600\r\n"
                                              "[Main]\r\nDeviceCnt=0\r\nOther=1\r\n[DeviceNotes]\r\nText=x\r\n"));
}

TEST_F(ExportsTest, GatewayListOfAProjectWithoutDevicesHoldsTheCountOnly)
{
    const auto record = EmptyProject();
    ASSERT_TRUE(WriteGatewayList(*record, GatewaySettings{}, GatewayListPath(ProjectName)));
    EXPECT_EQ(ReadWholeFile(GatewayListPath(ProjectName)), QByteArray("[Main]\r\nDeviceCnt=0\r\n"));
}

TEST(GatewayShortNameTest, SharesOfTheNamesThenNoSpaces)
{
    struct Case {
        const char *device;
        const char *value;
        uint32_t pattern;
        const char *name;
    };
    const Case cases[] = {
        {"Urzadzenie1", "Temp", 1, "Urzadz#T"},
        {"AB CDEFGH", "Temp", 1, "ABCDE#T"}, // the space is taken out after the share
        {"Device123", "Value", 0, "Device12"},
        {"Device123", "ValueName", 7, "ValueNam"},
        {"D", "Val", 4, "D#Val"},            // shorter names are not padded
        {"ABCDEFGH", "V A L U E", 6, "A#VAL"},
        {"ABCDEFGH", "VALUES", 2, "ABCDE#VA"},
        {"ABCDEFGH", "VALUES", 3, "ABCD#VAL"},
        {"ABCDEFGH", "VALUES", 5, "AB#VALUE"},
        {"", "", 1, "#"},
        {"Device123", "Value", 99, "Device12"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(GatewayShortName(QLatin1String(c.device), QLatin1String(c.value), c.pattern), QLatin1String(c.name))
            << c.device << " / " << c.value << " / " << c.pattern;
}

// Two devices of three and two values: the gateway's registers follow the running number.
std::unique_ptr<ProjectRecord> TwoDevices()
{
    auto record = EmptyProject();
    test::AppendDevice(*record, 2, EthSlot, 17, {{0, 0, 40}, {1, 0, 41}, {2, 1, 42}});
    test::AppendDevice(*record, 1, 3, 18, {{3, 1, 50}, {0, 0, 51}});
    CopyStringToWideBuffer(record->Components[0].IPAddress, QStringLiteral("10.0.0.5"));
    record->Components[0].Port = 502;
    record->Components[0].Byte = 1;
    record->Components[1].Timeout = 250;
    CopyStringToWideBuffer(record->Components[1].Unit[1], QStringLiteral("hPa"));
    return record;
}

TEST_F(ExportsTest, ConvertedProjectOpensWithItsChecksumAndReadsEveryValueFromTheGateway)
{
    const auto record = TwoDevices();
    const auto before = std::make_unique<ProjectRecord>(*record);
    const QString path = GatewayProjectPath(ProjectName);
    EXPECT_EQ(path, QStringLiteral("Projects/Hala/tz207_main.proj"));
    ASSERT_TRUE(WriteGatewayProject(*record, GatewaySettings{3, 12, 0}, path));
    EXPECT_EQ(std::memcmp(record.get(), before.get(), sizeof(ProjectRecord)), 0) << "the source record changed";

    auto read = std::make_unique<ProjectRecord>();
    ASSERT_EQ(ReadProjectFile(path, *read), static_cast<long long>(ProjectRecordSize));
    EXPECT_EQ(QFileInfo(path).size(), static_cast<qint64>(ProjectRecordSize));
    EXPECT_TRUE(ProjectChecksumValid(*read));
    EXPECT_EQ(read->Version, ProgramVersionNumber(ZORVA_VERSION_MAJOR, ZORVA_VERSION_MINOR));
    EXPECT_EQ(read->RecordSize, ProjectRecordSize);
    EXPECT_EQ(read->HeaderReserved, 0u);
    EXPECT_EQ(read->SavedYear, static_cast<uint32_t>(QDate::currentDate().year()));

    const std::vector<std::vector<uint32_t>> registers{{0, 2, 4}, {6, 8}};
    for (uint32_t d = 0; d < 2; ++d) {
        const ComponentRecord &device = read->Components[d];
        EXPECT_EQ(device.Protocol, 0u);
        EXPECT_EQ(device.Slot, 3u);
        EXPECT_EQ(device.Address, 12u);
        for (uint32_t v = 0; v < device.Count; ++v) {
            EXPECT_EQ(device.ModbusRegister[v], registers[d][v]) << d << "/" << v;
            EXPECT_EQ(device.ModbusFunction[v], 1u);
            EXPECT_EQ(device.ModbusType[v], 4u);
        }
    }
    // Everything else comes across unchanged.
    EXPECT_EQ(WideBufferToString(read->Components[0].IPAddress), QStringLiteral("10.0.0.5"));
    EXPECT_EQ(read->Components[0].Port, 502u);
    EXPECT_EQ(read->Components[0].Byte, 1u);
    EXPECT_EQ(read->Components[1].Timeout, 250u);
    EXPECT_EQ(WideBufferToString(read->Components[1].Unit[1]), QStringLiteral("hPa"));
    EXPECT_EQ(WideBufferToString(read->Components[1].Name), QStringLiteral("D1"));

    // The device list of the same export numbers the values as the registers do.
    ASSERT_TRUE(WriteGatewayList(*record, GatewaySettings{3, 12, 0}, GatewayListPath(ProjectName)));
    const IniFile list(GatewayListPath(ProjectName), IniFile::Encoding::Windows1250);
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Main"), QStringLiteral("DeviceCnt"), -1), 5);
    EXPECT_EQ(list.ReadSections().size(), 6);
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Device3"), QStringLiteral("MREG"), -1), 50);
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Device3"), QStringLiteral("MFUN"), -1), 4);
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Device3"), QStringLiteral("MADR"), -1), 18);
    EXPECT_EQ(list.ReadInteger(QStringLiteral("Device4"), QStringLiteral("MFUN"), -1), 3);
}

TEST_F(ExportsTest, ConvertedProjectOfAProjectWithoutDevicesDiffersOnlyInItsHeader)
{
    auto record = EmptyProject();
    record->BufforTime = 30;
    record->Components[0].Protocol = 2; // outside the project: not converted
    const QString path = GatewayProjectPath(ProjectName);
    ASSERT_TRUE(WriteGatewayProject(*record, GatewaySettings{4, 64, 7}, path));
    auto read = std::make_unique<ProjectRecord>();
    ASSERT_EQ(ReadProjectFile(path, *read), static_cast<long long>(ProjectRecordSize));
    const auto header = offsetof(ProjectRecord, ProjectName);
    const auto checksum = offsetof(ProjectRecord, ProjectChecksum);
    const auto *a = reinterpret_cast<const char *>(record.get());
    const auto *b = reinterpret_cast<const char *>(read.get());
    EXPECT_EQ(std::memcmp(a + header, b + header, checksum - header), 0);
    EXPECT_TRUE(ProjectChecksumValid(*read));
}

TEST_F(ExportsTest, WritersFailInAReadOnlyFolderAndLeaveNoFile)
{
    const auto record = SmallProject();
    const QString folder = ProjectFolderPath(ProjectName);
    test::ReadOnlyFolder readOnly(m_work.path(), folder);
    {
        test::UnprivilegedFileAccess unprivileged;
        EXPECT_FALSE(WriteSensorsXml(*record, SensorsXmlPath(ProjectName)));
        EXPECT_FALSE(WriteDevConfigCsv(*record, DevConfigCsvPath(ProjectName)));
        EXPECT_FALSE(WriteGatewayList(*record, GatewaySettings{}, GatewayListPath(ProjectName)));
        EXPECT_FALSE(WriteGatewayProject(*record, GatewaySettings{}, GatewayProjectPath(ProjectName)));
    }
    EXPECT_TRUE(QDir(folder).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

TEST_F(ExportsTest, WritersFailWithoutTheProjectFolder)
{
    const auto record = SmallProject();
    const QString other = QStringLiteral("Brak");
    EXPECT_FALSE(WriteSensorsXml(*record, SensorsXmlPath(other)));
    EXPECT_FALSE(WriteDevConfigCsv(*record, DevConfigCsvPath(other)));
    EXPECT_FALSE(WriteGatewayList(*record, GatewaySettings{}, GatewayListPath(other)));
    EXPECT_FALSE(WriteGatewayProject(*record, GatewaySettings{}, GatewayProjectPath(other)));
    EXPECT_FALSE(QDir(ProjectFolderPath(other)).exists());
}

} // namespace
} // namespace zorva
