// The online, alarm and program-event CSV files written into real folders: period prefixes and
// the files of each period, headers, separators and decimal marks, Windows-1250 bytes, quoting,
// the chart bitmap at a change of period, and the error bit and event of a writer that fails.

#include "ReadOnlyFolder.h"
#include "RecordingFixture.h"

#include "platform/CodePage.h"
#include "platform/IoWorker.h"

#include <QFileInfo>

#include <sys/fsuid.h>
#include <unistd.h>

#include <limits>
#include <ostream>
#include <vector>

namespace zorva::test {
namespace {

// Turns the bytes of a written file back into text, so that the expectations below can be ordinary
// literals with Polish letters. A wrong encoding that this decoding happened to mirror would go
// unnoticed here, which is why the byte-for-byte test further down compares raw bytes instead.
QString Decoded(const QByteArray &bytes)
{
    return FromCodePage(bytes, CodePageId::Windows1250);
}

// ---- Prefixes ----------------------------------------------------------------------------------

struct PrefixCase {
    const char *name;
    QDateTime time;
    bool online; // the online scheme (with the hour split) or that of the alarm and event files
    // The same number names a different period in each scheme. Online, 1 to 4 are hour, day, week
    // and month; for the alarm and event files, which have no hour split, 1 to 3 are day, week and
    // month. In both schemes 0 is one undivided file.
    uint32_t cut;
    // Empty when cut is beyond the range of its scheme: 5 and above online, 4 and above for the
    // other files, as far as the cases with 7 and 4 show it.
    const char *prefix;
};

// GoogleTest finds this overload through the argument's namespace and prints the case name in a
// failure, where it would otherwise dump the bytes of the struct.
void PrintTo(const PrefixCase &c, std::ostream *os)
{
    *os << c.name;
}

class Prefixes : public ::testing::TestWithParam<PrefixCase> {};

// Runs once per PrefixCase. QString treats a null and an empty string as equal, so an out-of-range
// cut passes with either.
TEST_P(Prefixes, NameThePeriod)
{
    const PrefixCase &c = GetParam();
    const QString prefix = c.online ? OnlinePeriodPrefix(c.time, c.cut) : FilePeriodPrefix(c.time, c.cut);
    EXPECT_EQ(prefix, QString::fromLatin1(c.prefix));
}

// Lies in ISO week 2, a one-digit week, which brings out the difference in padding: the day prefix
// writes the week as 2, the hour and week prefixes as 02.
const QDateTime Tuesday = QDateTime(QDate(2024, 1, 9), QTime(14, 37, 9));

// The prefix fields are date, week and hour with minutes, then a letter for the kind of period;
// parts that don't apply are zeros. For 14:37:09 the hourly prefix is cut down to 1400, and the
// monthly one keeps 202401 with day 00 and week 00. The lambda's result becomes part of the test
// name, so case names must be unique and made of letters and digits only.
INSTANTIATE_TEST_SUITE_P(
    RecordFiles, Prefixes,
    ::testing::Values(
        PrefixCase{"OnlineNone", Tuesday, true, 0, "00000000_00_0000_X_"},
        PrefixCase{"OnlineHour", Tuesday, true, 1, "20240109_02_1400_G_"},
        PrefixCase{"OnlineDay", Tuesday, true, 2, "20240109_2_0000_D_"},
        PrefixCase{"OnlineWeek", Tuesday, true, 3, "20240000_02_0000_T_"},
        PrefixCase{"OnlineMonth", Tuesday, true, 4, "20240100_00_0000_M_"},
        PrefixCase{"OnlineOutOfRange", Tuesday, true, 7, ""},
        PrefixCase{"FileNone", Tuesday, false, 0, "00000000_00_0000_X_"},
        PrefixCase{"FileDay", Tuesday, false, 1, "20240109_2_0000_D_"},
        PrefixCase{"FileWeek", Tuesday, false, 2, "20240000_02_0000_T_"},
        PrefixCase{"FileMonth", Tuesday, false, 3, "20240100_00_0000_M_"},
        PrefixCase{"FileOutOfRange", Tuesday, false, 4, ""},
        PrefixCase{"DayWithTwoDigitWeek", QDateTime(QDate(2024, 3, 14), QTime(0, 0)), false, 1, "20240314_11_0000_D_"},
        // 1 January 2021 is a Friday of week 53 of 2020: the dated prefixes keep the calendar
        // date, the weekly one names the week's own year.
        PrefixCase{"HourInWeek53", QDateTime(QDate(2021, 1, 1), QTime(0, 5)), true, 1, "20210101_53_0000_G_"},
        PrefixCase{"WeekBelongsToTheYearBefore", QDateTime(QDate(2021, 1, 1), QTime(0, 5)), true, 3,
                   "20200000_53_0000_T_"},
        // Monday 30 December 2024 begins week 1 of 2025.
        PrefixCase{"WeekBelongsToTheYearAfter", QDateTime(QDate(2024, 12, 30), QTime(8, 0)), false, 2,
                   "20250000_01_0000_T_"},
        PrefixCase{"LastSundayOfWeek52", QDateTime(QDate(2024, 12, 29), QTime(23, 59)), false, 2,
                   "20240000_52_0000_T_"},
        PrefixCase{"HourBeforeMidnight", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59)), true, 1,
                   "20241231_01_2300_G_"}),
    [](const ::testing::TestParamInfo<PrefixCase> &info) { return info.param.name; });

// ---- Online file -------------------------------------------------------------------------------

class OnlineFile : public RecordingFixture {
protected:
    // Sets up one device with four values that cover the ways a field can look, plus two callbacks
    // that write into a common list, so that a test can check which came first.
    void SetUp() override
    {
        RecordingFixture::SetUp();
        ComponentRecord boiler = MakeDevice({4}, 1);
        CopyStringToWideBuffer(boiler.Name, QStringLiteral("Kocioł"));
        const char *names[] = {"T", "P", "N", "Q"};
        // Decimals per value. They shape a missing value too: with three decimals it is written as
        // ---,--- and with none as a bare --- without a decimal mark.
        const uint32_t decimals[] = {1, 3, 0, 2};
        for (uint32_t v = 0; v < 4; ++v) {
            CopyStringToWideBuffer(boiler.ValueName[v], QString::fromLatin1(names[v]));
            boiler.Dot[v] = decimals[v];
        }
        Project.Components[0] = boiler;
        Project.DeviceCount = 1;
        // With the decimals above and a decimal comma the row reads 21,5 then ---,--- then ---
        // then -3,00: the first is rounded from 21.456 to one place, the last is padded to two.
        CurrentValues[0][0].store(21.456f);
        CurrentValues[0][1].store(NoValue);
        CurrentValues[0][2].store(NoValue);
        CurrentValues[0][3].store(-3.0f);
        // Called for each recorded step, also when the online file is switched off, so it counts
        // steps and not lines in a file.
        SetOnlineRowSink([this](DateTimeValue) { order.append(QStringLiteral("row")); });
        // Stands in for the chart: it only notes the path it is given and saves no picture, so no
        // .bmp shows up in the folder listings.
        SetChartBitmapHook([this](const QString &path) {
            order.append(QStringLiteral("bitmap"));
            bitmaps.append(path);
        });
    }
    // The sink's lambda holds this fixture's pointer, so it is taken out before the fixture is
    // torn down.
    void TearDown() override
    {
        SetOnlineRowSink({});
        RecordingFixture::TearDown();
    }
    // Records one step at the given time and settles before returning, so that the caller can read
    // the files and the callback lists straight away.
    void Record(const QDateTime &time)
    {
        RecordOnline(ToDateTimeValue(time));
        Settle();
    }

    // Callbacks in the order they came, "row" and "bitmap" mixed; bitmaps holds only the paths.
    QStringList order;
    QStringList bitmaps;
};

struct SeparatorCase {
    // Raw setting values. For sep, 0 is a semicolon, 1 a comma and 2 a point, and 7 behaves as 0;
    // for dot, 0 is a comma and 1 a point.
    uint32_t sep, dot;
    const char *header; // after "Data;Czas;"
    // Written for 9 January 2024; the test puts in the date of the case before comparing.
    const char *row;
};

// The first two column titles keep their semicolons under each separator, while the device columns
// and the rows follow the setting. Quoting depends on the finished text of a field: with a point
// as separator the date itself needs quotes, and with a comma the placeholder ---,--- does as well
// as a number.
TEST_F(OnlineFile, HeaderAndRowUnderEverySeparatorAndDecimalMark)
{
    const SeparatorCase cases[] = {
        {0, 0, "Kocioł # T;Kocioł # P;Kocioł # N;Kocioł # Q;", "09.01.2024;14:37:09;21,5;---,---;---;-3,00;"},
        {0, 1, "Kocioł # T;Kocioł # P;Kocioł # N;Kocioł # Q;", "09.01.2024;14:37:09;21.5;---.---;---;-3.00;"},
        // A value holding the separator is quoted, so that the row still splits into its fields.
        {1, 0, "Kocioł # T,Kocioł # P,Kocioł # N,Kocioł # Q,",
         "09.01.2024,14:37:09,\"21,5\",\"---,---\",---,\"-3,00\","},
        {1, 1, "Kocioł # T,Kocioł # P,Kocioł # N,Kocioł # Q,", "09.01.2024,14:37:09,21.5,---.---,---,-3.00,"},
        {2, 0, "Kocioł # T.Kocioł # P.Kocioł # N.Kocioł # Q.", "\"09.01.2024\".14:37:09.21,5.---,---.---.-3,00."},
        {2, 1, "Kocioł # T.Kocioł # P.Kocioł # N.Kocioł # Q.",
         "\"09.01.2024\".14:37:09.\"21.5\".\"---.---\".---.\"-3.00\"."},
        {7, 0, "Kocioł # T;Kocioł # P;Kocioł # N;Kocioł # Q;", "09.01.2024;14:37:09;21,5;---,---;---;-3,00;"},
    };
    // Gives each case its own date: the first falls on 9 January, the seventh on 15 January. With
    // the daily split they land in seven files, each with a header written under its own settings.
    int day = 1;
    for (const SeparatorCase &c : cases) {
        Project.file_sep = c.sep;
        Project.file_dot = c.dot;
        // A file of its own for each setting: the daily split and a day each.
        Project.FileOnlineCut = 2;
        const QDateTime time(QDate(2024, 1, 9).addDays(day - 1), QTime(14, 37, 9));
        Record(time);
        const QString file = OnlinePeriodPrefix(time, 2) + QStringLiteral("online_data.csv");
        const QStringList lines = Decoded(Read(QStringLiteral("DataOnline/") + file)).split(u'\n');
        // Header, row and the empty piece after the last line feed. It is an ASSERT because the
        // lines are indexed right after it.
        ASSERT_EQ(lines.size(), 3) << c.sep << c.dot;
        EXPECT_EQ(lines[0], QStringLiteral("Data;Czas;") + QString::fromUtf8(c.header)) << c.sep << c.dot;
        QString row = QString::fromUtf8(c.row);
        // Also works where the date stands in quotes, since only the text between them is
        // replaced.
        row.replace(QStringLiteral("09.01.2024"), time.date().toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(lines[1], row) << c.sep << c.dot;
        EXPECT_EQ(lines[2], QString()); // a line feed after the row, no carriage return
        ++day;
    }
}

struct PeriodCase {
    const char *name;
    uint32_t cut;
    // Two steps on either side of a boundary, at most ten seconds apart.
    QDateTime first, second;
    // The complete content expected in DataOnline. A single name means that both steps went into
    // the same file.
    QStringList files;
};

TEST_F(OnlineFile, ANewFileBeginsWithEachPeriod)
{
    // The weekly cases step from a Sunday to a Monday, and the one at the new year changes the
    // year in the name as well, from week 52 of 2024 to week 1 of 2025. With a cut of 9 the prefix
    // is empty, so the file is plainly online_data.csv and is still written.
    const PeriodCase cases[] = {
        {"hour", 1, At(2024, 1, 9, 13, 59, 50), At(2024, 1, 9, 14, 0, 0),
         {"20240109_02_1300_G_online_data.csv", "20240109_02_1400_G_online_data.csv"}},
        {"midnight", 2, At(2024, 1, 9, 23, 59, 59), At(2024, 1, 10, 0, 0, 0),
         {"20240109_2_0000_D_online_data.csv", "20240110_2_0000_D_online_data.csv"}},
        {"week", 3, At(2024, 1, 14, 23, 59, 59), At(2024, 1, 15, 0, 0, 0),
         {"20240000_02_0000_T_online_data.csv", "20240000_03_0000_T_online_data.csv"}},
        {"week at the new year", 3, At(2024, 12, 29, 23, 59, 59), At(2024, 12, 30, 0, 0, 0),
         {"20240000_52_0000_T_online_data.csv", "20250000_01_0000_T_online_data.csv"}},
        {"month", 4, At(2024, 1, 31, 23, 59, 59), At(2024, 2, 1, 0, 0, 0),
         {"20240100_00_0000_M_online_data.csv", "20240200_00_0000_M_online_data.csv"}},
        {"none", 0, At(2024, 1, 31, 23, 59, 59), At(2024, 2, 1, 0, 0, 0), {"00000000_00_0000_X_online_data.csv"}},
        {"out of range", 9, At(2024, 1, 31, 23, 59, 59), At(2024, 2, 1, 0, 0, 0), {"online_data.csv"}},
    };
    for (const PeriodCase &c : cases) {
        // The listing is compared as a whole, so files left by the case before would make this one
        // fail.
        QDir(ProjectPath(QStringLiteral("DataOnline"))).removeRecursively();
        QDir().mkpath(ProjectPath(QStringLiteral("DataOnline")));
        Project.FileOnlineCut = c.cut;
        Record(c.first);
        Record(c.second);
        ASSERT_EQ(FilesIn(QStringLiteral("DataOnline")), c.files) << c.name;
        // Each file has its own header; one file of both steps holds both rows under one header.
        int rows = 0;
        for (const QString &file : c.files) {
            const QStringList lines = Decoded(Read(QStringLiteral("DataOnline/") + file)).split(u'\n');
            EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Data;Czas;Kocioł # T;"))) << c.name;
            EXPECT_EQ(lines.filter(QStringLiteral("Data;Czas;")).size(), 1) << c.name;
            // Takes off the header and the empty piece after the last line feed. Two files of one
            // row give 1 + 1; one file with both rows splits into four pieces and gives 2.
            rows += static_cast<int>(lines.size()) - 2;
        }
        EXPECT_EQ(rows, 2) << c.name;
    }
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

TEST_F(OnlineFile, AnExistingFileIsAppendedToWithoutASecondHeader)
{
    // The content is deliberately not a header: what matters is that the file already holds
    // something, not what its first line says.
    WriteWholeFile(ProjectPath(QStringLiteral("DataOnline/00000000_00_0000_X_online_data.csv")), "earlier\n");
    Record(At(2024, 1, 9));
    const QStringList lines = Decoded(Read(QStringLiteral("DataOnline/00000000_00_0000_X_online_data.csv"))).split(u'\n');
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0], QStringLiteral("earlier"));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("09.01.2024;12:00:00;21,5;")));
}

TEST_F(OnlineFile, OnlyTheSettingOneWritesTheFile)
{
    // 0 and 2 both leave the file unwritten, so the setting is compared with 1 and not merely
    // tested for being non-zero. The row sink still gets both steps, as the check after the loop
    // shows.
    for (uint32_t trig : {0u, 2u}) {
        Project.FileOnlineTrig = trig;
        Record(At(2024, 1, 9));
        EXPECT_TRUE(FilesIn(QStringLiteral("DataOnline")).isEmpty()) << trig;
    }
    EXPECT_EQ(order, (QStringList{"row", "row"}));
}

TEST_F(OnlineFile, TheChartIsSavedUnderThePeriodThatEndedAfterTheNewRow)
{
    Project.FileOnlineCut = 1;
    Project.FileOnlineBitmapTrig = 1;
    Record(At(2024, 1, 9, 13, 59, 50)); // the first step only remembers its period
    EXPECT_TRUE(bitmaps.isEmpty());
    Record(At(2024, 1, 9, 13, 59, 55));
    EXPECT_TRUE(bitmaps.isEmpty());
    // The prefix changes from ..._1300_G_ to ..._1400_G_ here, so the chart is asked for under the
    // old name, which covers the hour just ended. The row of 14:00:00 is passed on first.
    Record(At(2024, 1, 9, 14, 0, 0));
    EXPECT_EQ(bitmaps, QStringList{ProjectPath(QStringLiteral("DataOnline/20240109_02_1300_G_online_data.bmp"))});
    EXPECT_EQ(order, (QStringList{"row", "row", "row", "bitmap"}));
    // The remembered prefix has moved on to the new hour, ready to be compared with the next step.
    EXPECT_EQ(LastOnlinePrefix, QStringLiteral("20240109_02_1400_G_"));
}

TEST_F(OnlineFile, TheChartIsSavedAlsoWhileTheFileIsOffButNeverWithoutASplit)
{
    Project.FileOnlineTrig = 0;
    // Any value but 1 would do less to show that the bitmap setting, unlike the file setting, is
    // not limited to 1: here 5 switches it on.
    Project.FileOnlineBitmapTrig = 5;
    Project.FileOnlineCut = 4;
    Record(At(2024, 1, 31, 23, 59, 59));
    Record(At(2024, 2, 1, 0, 0, 0));
    EXPECT_EQ(bitmaps, QStringList{ProjectPath(QStringLiteral("DataOnline/20240100_00_0000_M_online_data.bmp"))});
    EXPECT_TRUE(FilesIn(QStringLiteral("DataOnline")).isEmpty());

    bitmaps.clear();
    // The first step below still counts as a change, since the remembered prefix is that of the
    // month and the new one is the undivided name. After that the prefix stays the same, even
    // across a year, and no further chart is saved.
    Project.FileOnlineCut = 0;
    Record(At(2024, 2, 1, 0, 0, 0));
    Record(At(2024, 3, 1, 0, 0, 0));
    Record(At(2025, 3, 1, 0, 0, 0));
    EXPECT_EQ(bitmaps.size(), 1); // the change from the monthly to the undivided name, then none
}

TEST_F(OnlineFile, AMissingTimeGivesADash)
{
    // A NaN time becomes a dash in both the date and the time field, so the row keeps its number
    // of fields and the values stay in their columns. The row is built directly, without a file.
    const QString row = BuildOnlineCsvRow(std::numeric_limits<double>::quiet_NaN());
    EXPECT_TRUE(row.startsWith(QStringLiteral("-;-;21,5;"))) << row.toStdString();
}

// ---- Windows-1250 and quoting ------------------------------------------------------------------

TEST_F(RecordingFixture, PolishNamesAreWrittenInWindows1250ByteForByte)
{
    ComponentRecord device = MakeDevice({1}, 1);
    CopyStringToWideBuffer(device.Name, QStringLiteral("Łódź"));
    CopyStringToWideBuffer(device.ValueName[0], QStringLiteral("Ciśnienie żółć"));
    // No decimals, so 7.0 is written as 7 without a decimal mark.
    device.Dot[0] = 0;
    Project.Components[0] = device;
    Project.DeviceCount = 1;
    CurrentValues[0][0].store(7.0f);
    RecordOnline(ToDateTimeValue(At(2024, 1, 9)));
    // The alarm line takes its time from the fixture's clock, 14:37:09, while the online row
    // carries the time of its step, 12:00:00. The last argument picks the threshold in the text: 1
    // gives the upper one, 0 the lower.
    LogEvent(0, 0, EventAlarm1, 1);
    Settle();

    const QByteArray online = Read(QStringLiteral("DataOnline/00000000_00_0000_X_online_data.csv"));
    // The literals are split after some escapes because a hex escape swallows each hex digit that
    // follows: \xF3 directly before d would be read as \xF3d. Keep the breaks when editing these
    // bytes.
    const QByteArray header = QByteArray("Data;Czas;\xA3\xF3" "d\x9F # Ci\x9Cnienie \xBF\xF3\xB3\xE6;\n");
    EXPECT_EQ(online, header + "09.01.2024;12:00:00;7;\n");

    const QByteArray alarms = Read(QStringLiteral("DataAlarms/00000000_00_0000_X_alarm.csv"));
    EXPECT_EQ(alarms, QByteArray("Data;Godzina;Urz\xB9" "dzenie;Warto\x9C\xE6;Zdarzenie;\n"
                                 "09.01.2024;14:37:09;\xA3\xF3" "d\x9F;Ci\x9Cnienie \xBF\xF3\xB3\xE6;"
                                 "Alarm 1: przekroczenie warto\x9C" "ci: pr\xF3g g\xF3rny;\n"));
}

// The names hold quotes, the separator, a line feed and the markers %1 and %2. If a line were
// filled in by successive QString::arg calls, a marker inside a name would be replaced by a later
// argument; the markers must come out unchanged.
TEST_F(RecordingFixture, NamesAndTextsAreFieldsNeverInterpreted)
{
    ComponentRecord device = MakeDevice({1}, 1);
    CopyStringToWideBuffer(device.Name, QStringLiteral("Pompa \"A\"; %1"));
    CopyStringToWideBuffer(device.ValueName[0], QStringLiteral("przepływ\nm3 %2"));
    Project.Components[0] = device;
    Project.DeviceCount = 1;
    RecordOnline(ToDateTimeValue(At(2024, 1, 9)));
    LogEvent(0, 0, EventAlarm2, 0);
    LogProgramEvent(QStringLiteral("Użytkownik \"%1\" zalogowany; %2"));
    Settle();

    const QString online = Decoded(Read(QStringLiteral("DataOnline/00000000_00_0000_X_online_data.csv")));
    // Device and value name form one header field, so the quotes go around the whole of it. The
    // line feed inside it also means that this file can't be split into lines as in the tests
    // above, hence the comparison of the beginning only.
    EXPECT_TRUE(online.startsWith(QStringLiteral("Data;Czas;\"Pompa \"\"A\"\"; %1 # przepływ\nm3 %2\";\n")))
        << online.toStdString();
    const QString alarms = Decoded(Read(QStringLiteral("DataAlarms/00000000_00_0000_X_alarm.csv")));
    EXPECT_TRUE(alarms.endsWith(QStringLiteral(";\"Pompa \"\"A\"\"; %1\";\"przepływ\nm3 %2\";"
                                               "Alarm 2: przekroczenie wartości: próg dolny;\n")))
        << alarms.toStdString();
    const QString programEvents = Decoded(Read(QStringLiteral("DataEvents/00000000_00_0000_X_event.csv")));
    EXPECT_EQ(programEvents, QStringLiteral("Data;Godzina;Zdarzenie;\n09.01.2024;14:37:09;"
                                            "\"Użytkownik \"\"%1\"\" zalogowany; %2\";\n"));
    // Quoting belongs to the file alone: the logged event keeps the name as it was entered.
    EXPECT_EQ(events.back().DeviceName, QStringLiteral("Pompa \"A\"; %1"));
}

// A field is quoted if it holds the separator in use, a quote or a line break, and quotes inside
// it are doubled. So 1,5 is left alone under a semicolon and quoted under a comma. An empty field
// stays empty, without a pair of quotes.
TEST(CsvField, QuotesOnlyWhatWouldBreakTheRow)
{
    EXPECT_EQ(CsvField(QStringLiteral("a b"), QStringLiteral(";")), QStringLiteral("a b"));
    EXPECT_EQ(CsvField(QStringLiteral("1,5"), QStringLiteral(";")), QStringLiteral("1,5"));
    EXPECT_EQ(CsvField(QStringLiteral("1,5"), QStringLiteral(",")), QStringLiteral("\"1,5\""));
    EXPECT_EQ(CsvField(QStringLiteral("a\"b"), QStringLiteral(";")), QStringLiteral("\"a\"\"b\""));
    EXPECT_EQ(CsvField(QStringLiteral("a\rb"), QStringLiteral(";")), QStringLiteral("\"a\rb\""));
    EXPECT_EQ(CsvField(QString(), QStringLiteral(";")), QString());
}

// ---- Alarm and program-event files -------------------------------------------------------------

TEST_F(RecordingFixture, AlarmAndEventFilesFollowTheirPeriodsByTheClock)
{
    // Daily for alarms and weekly for events. From Sunday 29 to Monday 30 December 2024 both
    // change at once, and the weekly name moves on to 2025 while the daily one stays in 2024.
    Project.FileAlarmsCut = 1;
    Project.FileEventsCut = 2;
    // These calls take no time of their own: the period and the time in the line both follow this
    // clock.
    now = At(2024, 12, 29, 23, 59, 59);
    LogEvent(-1, 0, EventDbOpenError, 0);
    LogProgramEvent(QStringLiteral("Projekt - uruchomiony"));
    now = At(2024, 12, 30, 0, 0, 1);
    // A device index of -1 stands for the program itself: the device column reads Program and the
    // value column a dash. The last argument counts from zero here, so 1 comes out as COM Slot 2.
    LogEvent(-1, 0, EventComPortError, 1);
    LogProgramEvent(QStringLiteral("Wylogowano"));
    Settle();

    EXPECT_EQ(FilesIn(QStringLiteral("DataAlarms")),
              (QStringList{"20241229_52_0000_D_alarm.csv", "20241230_1_0000_D_alarm.csv"}));
    EXPECT_EQ(FilesIn(QStringLiteral("DataEvents")),
              (QStringList{"20240000_52_0000_T_event.csv", "20250000_01_0000_T_event.csv"}));
    EXPECT_EQ(Decoded(Read(QStringLiteral("DataAlarms/20241230_1_0000_D_alarm.csv"))),
              QStringLiteral("Data;Godzina;Urządzenie;Wartość;Zdarzenie;\n"
                             "30.12.2024;00:00:01;Program;-;"
                             "Połączenie z urządzeniami: nie można otworzyć potru: COM Slot 2;\n"));
    EXPECT_EQ(Decoded(Read(QStringLiteral("DataEvents/20240000_52_0000_T_event.csv"))),
              QStringLiteral("Data;Godzina;Zdarzenie;\n29.12.2024;23:59:59;Projekt - uruchomiony;\n"));
}

TEST_F(RecordingFixture, ProgramEventLineUsesTheChosenSeparatorAfterEveryField)
{
    // As in the online file, the fixed header keeps its semicolons while the lines below it use
    // the comma. The separator also follows the last field of a line.
    Project.file_sep = 1;
    LogProgramEvent(QStringLiteral("Wysłano e-mail - zakończono powodzeniem"));
    LogEvent(-1, 0, EventCommError, 0);
    Settle();
    EXPECT_EQ(Decoded(Read(QStringLiteral("DataEvents/00000000_00_0000_X_event.csv"))),
              QStringLiteral("Data;Godzina;Zdarzenie;\n09.01.2024,14:37:09,Wysłano e-mail - zakończono powodzeniem,\n"));
    EXPECT_EQ(Decoded(Read(QStringLiteral("DataAlarms/00000000_00_0000_X_alarm.csv"))),
              QStringLiteral("Data;Godzina;Urządzenie;Wartość;Zdarzenie;\n"
                             "09.01.2024,14:37:09,Program,-,Komunikacja: błąd połączenia,\n"));
}

TEST_F(RecordingFixture, FilesThatAreOffAreNeitherWrittenNorReported)
{
    // 0 and 2 both mean off. With the whole project folder removed, a write that was tried all the
    // same would fail, set an error bit and add an event.
    Project.FileAlarmsTrig = 0;
    Project.FileEventsTrig = 2;
    QDir(ProjectPath(QString())).removeRecursively();
    LogEvent(-1, 0, EventAlarmFileError, 0);
    LogEvent(-1, 0, EventCommError, 0);
    Settle();
    // The events are still logged in memory. Logging an alarm-file error by hand adds an entry
    // like any other and doesn't set the error bit; only a failed write does that.
    EXPECT_EQ(Types(), (std::vector<uint32_t>{EventAlarmFileError, EventCommError}));
    EXPECT_EQ(ProgramErrorFlags.load(), 0u);
}

// ---- Failures ----------------------------------------------------------------------------------

// Ways the alarm file cannot be written; each sets the bit and logs every failed write.
class AlarmFileFailure : public RecordingFixture {
protected:
    // Brings about one kind of failure, chosen by its text. It expects the folder as the fixture
    // or Mend left it, and each call is to be followed by Mend before the next.
    void Break(const char *how)
    {
        const QString folder = ProjectPath(QStringLiteral("DataAlarms"));
        const QString file = folder + QStringLiteral("/00000000_00_0000_X_alarm.csv");
        const QString kind = QString::fromLatin1(how);
        // A file from an earlier good write would be in the way of the folder or link made under
        // the same name below.
        QFile::remove(file);
        if (kind == "missing folder") {
            QDir(folder).removeRecursively();
        } else if (kind == "folder is a file") {
            QDir(folder).removeRecursively();
            WriteWholeFile(folder, "x");
        } else if (kind == "file is a folder") {
            QDir().mkpath(file);
        } else if (kind == "read-only folder") {
            // The worker's file accesses are checked as an ordinary user's, also under root; the
            // event file's folder stays writable for that user.
            m_readOnly = std::make_unique<ReadOnlyFolder>(QDir::currentPath(), folder);
            QFile::setPermissions(ProjectPath(QStringLiteral("DataEvents")), QFileDevice::ReadOwner |
                                      QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                      QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                      QFileDevice::WriteOther | QFileDevice::ExeOther);
            // Root passes over folder permissions, so the read-only folder alone would not stop
            // the write. On Linux setfsuid changes only the calling thread, so it has to be posted
            // to the lane that does the writing; called here it would leave the worker as root.
            if (::geteuid() == 0)
                FilesLane().Post([] { ::setfsuid(65534); });
        } else if (kind == "disk full") {
            // Opens, and fails when the line goes out.
            ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), file));
        }
    }
    // Undoes whichever failure Break made and leaves an empty, writable folder, so the next good
    // write starts a new file with a header.
    void Mend()
    {
        // Asked before the pointer is reset, since a set pointer is the sign that the worker's
        // user was changed. The wait makes sure that the worker is root again before anything else
        // is written.
        if (m_readOnly && ::geteuid() == 0) {
            FilesLane().Post([] { ::setfsuid(0); });
            FilesLane().WaitIdle(std::chrono::seconds(10));
        }
        m_readOnly.reset();
        const QString folder = ProjectPath(QStringLiteral("DataAlarms"));
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Removes a plain file standing in the folder's place; on a real folder it fails without
        // effect and the next line does the work. A link to /dev/full is removed as a link, its
        // target untouched.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
    }

    // Set only between Break with "read-only folder" and the Mend after it; null for the other
    // kinds.
    std::unique_ptr<ReadOnlyFolder> m_readOnly;
};

TEST_F(AlarmFileFailure, SetsTheBitLogsEveryFailedWriteAndTheNextGoodWriteClearsIt)
{
    for (const char *how : {"missing folder", "folder is a file", "file is a folder", "read-only folder", "disk full"}) {
        events.clear();
        ClearAlarmStates();
        // A fresh folder, so that the event file compared below holds the lines of this round
        // only. It also drops the permissions that the read-only case gave it.
        QDir(ProjectPath(QStringLiteral("DataEvents"))).removeRecursively();
        QDir().mkpath(ProjectPath(QStringLiteral("DataEvents")));
        Break(how);
        int redraws = 0;
        // The callback refers to a local of this round, so it is taken out again at the end of the
        // loop body.
        SetAlarmRedraws({{}, [&redraws] { ++redraws; }});
        // Settling after each event makes three separate failures. The bit is already set at the
        // second and third, and they are logged all the same.
        for (uint32_t type : {EventCommError, EventDbWriteError, EventCommError}) {
            LogEvent(-1, 0, type, 0);
            Settle();
        }
        // Each failed write is logged; the failure goes to the program-event file, never to the
        // alarm file.
        EXPECT_EQ(Types(), (std::vector<uint32_t>{EventCommError, EventAlarmFileError, EventDbWriteError,
                                                  EventAlarmFileError, EventCommError, EventAlarmFileError}))
            << how;
        EXPECT_EQ(ProgramErrorFlags.load(), uint32_t{ErrAlarmFile}) << how;
        EXPECT_GE(redraws, 1) << how;
        const QString failure = QStringLiteral("09.01.2024;14:37:09;Zapis do pliku: błąd zapisu tablicy alarmów;\n");
        EXPECT_EQ(Decoded(Read(QStringLiteral("DataEvents/00000000_00_0000_X_event.csv"))),
                  QStringLiteral("Data;Godzina;Zdarzenie;\n") + failure + failure + failure)
            << how;

        Mend();
        LogEvent(-1, 0, EventCommError, 0);
        Settle();
        EXPECT_EQ(ProgramErrorFlags.load(), 0u) << how;
        // Two line feeds: the header and the one new line. The three lines lost before are not
        // written later.
        EXPECT_EQ(Decoded(Read(QStringLiteral("DataAlarms/00000000_00_0000_X_alarm.csv"))).count(u'\n'), 2) << how;
        // Broken again after a good write: reported again.
        Break(how);
        LogEvent(-1, 0, EventCommError, 0);
        Settle();
        EXPECT_EQ(Types().back(), uint32_t{EventAlarmFileError}) << how;
        Mend();
        SetAlarmRedraws({});
    }
}

// Each file's failure goes into the other file, which fails too: every failed write is logged,
// and the chain ends once each file has reported its failure of that chain.
TEST_F(RecordingFixture, AlarmAndEventFilesFailingTogetherLogEachFileOncePerChain)
{
    // The alarm file fails and its error goes to the event file, which fails in turn. That second
    // error would go back to the alarm file, but the alarm file has already reported in this
    // chain, so it stops after three entries instead of going round forever.
    QDir(ProjectPath(QStringLiteral("DataAlarms"))).removeRecursively();
    QDir(ProjectPath(QStringLiteral("DataEvents"))).removeRecursively();
    LogEvent(-1, 0, EventCommError, 0);
    Settle();
    EXPECT_EQ(Types(), (std::vector<uint32_t>{EventCommError, EventAlarmFileError, EventEventFileError}));
    events.clear();
    LogEvent(-1, 0, EventCommError, 0);
    // A program event gets no entry of its own in the list, so its chain shows only the two
    // failures, the event file first because that is where the text was headed.
    LogProgramEvent(QStringLiteral("Zalogowano"));
    Settle();
    // The event's chain, then the program event's, which begins with the program-event file.
    EXPECT_EQ(Types(), (std::vector<uint32_t>{EventCommError, EventAlarmFileError, EventEventFileError,
                                              EventEventFileError, EventAlarmFileError}));
    EXPECT_EQ(ProgramErrorFlags.load(), uint32_t{ErrAlarmFile | ErrEventFile});
}

TEST_F(RecordingFixture, OnlineFileFailingAfterAGoodOpenIsReportedIntoTheAlarmFile)
{
    // /dev/full can be opened but refuses each write as if the disk were full, so the failure
    // comes only when the row goes out. The alarm file is left intact and takes the report.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"),
                            ProjectPath(QStringLiteral("DataOnline/00000000_00_0000_X_online_data.csv"))));
    Project.DeviceCount = 1;
    Project.Components[0] = MakeDevice({1}, 1);
    // The steps follow one another without settling in between, and each lost row still gets its
    // own entry.
    for (int step = 0; step < 3; ++step)
        RecordOnline(ToDateTimeValue(At(2024, 1, 9, 12, 0, step)));
    Settle();
    // One entry per lost row.
    EXPECT_EQ(Types(), (std::vector<uint32_t>{EventOnlineFileError, EventOnlineFileError, EventOnlineFileError}));
    EXPECT_EQ(ProgramErrorFlags.load(), uint32_t{ErrOnlineFile});
    EXPECT_TRUE(Decoded(Read(QStringLiteral("DataAlarms/00000000_00_0000_X_alarm.csv")))
                    .endsWith(QStringLiteral(";Program;-;Zapis do pliku: błąd zapisu z bufora ONLINE;\n")));
}

TEST_F(RecordingFixture, AProjectNameThatIsNoFolderNameWritesNothingAnywhere)
{
    // Used as part of a path, this name would lead out of the projects' folder, so it must be
    // refused as a whole and not trimmed to its last part.
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("../poza"));
    LogEvent(-1, 0, EventCommError, 0);
    RecordOnline(ToDateTimeValue(At(2024, 1, 9)));
    Settle();
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("poza")));
    // The mask leaves the event file's bit out of the comparison: the alarm file's failure is
    // itself reported to the event file, which belongs to the same project name.
    EXPECT_EQ(ProgramErrorFlags.load() & (ErrOnlineFile | ErrAlarmFile), uint32_t{ErrOnlineFile | ErrAlarmFile});
}

} // namespace
} // namespace zorva::test
