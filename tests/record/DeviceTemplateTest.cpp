/*
 * Checks how a device template is read from an INI file and written back. ReadWith puts the given
 * lines into a file and reads it at once, so keys that a test leaves out take their defaults. The
 * tests cover numbers against their lists, texts against their field lengths, files that must be
 * refused as a whole, and a full round trip.
 */
#include "TestSupport.h"

#include "platform/IniFile.h"
#include "record/DeviceTemplate.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <sys/stat.h>

using namespace zorva;
using zorva::test::ScopedWorkFolder;
using zorva::test::WriteWholeFile;

namespace {

constexpr int NotChosen = DeviceTemplate::NotChosen;
// The name has no folder and so depends on the current directory; each test that uses it creates a
// ScopedWorkFolder first.
const QString File = QStringLiteral("device.cmp");

DeviceTemplate ReadWith(const QByteArray &lines)
{
    WriteWholeFile(File, lines);
    return ReadDeviceTemplate(File);
}

// Two columns are needed because the lists start differently: Count accepts 1 to 9, so 0 chooses
// nothing, while a list of six items accepts 0 to 5.
struct NumberCase {
    const char *text; // as it stands in the file
    int count;        // what "MAIN"/"Count" gives
    int slot;         // what a list of six items gives ("COMMUNICATION"/"Slot")
};

} // namespace

// Any int may stand in a file; it is compared with its list before anything is computed from it.
TEST(DeviceTemplate, NumbersOutsideTheirListsChooseNothing)
{
    ScopedWorkFolder work;
    // A number outside the list and a text that is no number end differently: "10" gives
    // NotChosen, but "abc" gives the default, 3 for Count and 0 for Slot. Hexadecimal is read as a
    // number, so 0x80000000 is out of range and not a default.
    const NumberCase cases[] = {
        {"1", 1, 1},
        {"5", 5, 5},
        {"6", 6, NotChosen},
        {"9", 9, NotChosen},
        {"0", NotChosen, 0},
        {"10", NotChosen, NotChosen},
        {"-1", NotChosen, NotChosen},
        {"-2147483648", NotChosen, NotChosen},
        {"0x80000000", NotChosen, NotChosen},
        {"2147483647", NotChosen, NotChosen},
        {"0xFFFFFFFF", NotChosen, NotChosen},
        {"abc", 3, 0},           // not a number: the key's default
        {"99999999999", 3, 0},   // beyond an int: not a number
    };
    for (const NumberCase &c : cases) {
        const QByteArray text(c.text);
        // The same text goes into three keys at once, which shows that the general, communication
        // and value sections are checked alike.
        const DeviceTemplate t =
            ReadWith("[MAIN]\nCount=" + text + "\n[COMMUNICATION]\nSlot=" + text + "\n[VALUE9]\nDot=" + text + "\n");
        EXPECT_EQ(t.Count, c.count) << c.text;
        EXPECT_EQ(t.Slot, c.slot) << c.text;
        // Sections count from 1 and the array from 0, so VALUE9 is read into Values[8].
        EXPECT_EQ(t.Values[8].Dot, c.slot) << c.text; // six items as well
    }
}

TEST(DeviceTemplate, EveryListIsCheckedAgainstItsOwnLength)
{
    ScopedWorkFolder work;
    struct Edge {
        const char *section;
        const char *key;
        int items;
        // A pointer to member lets one loop check every field; a new list needs only a row with
        // its key and its length.
        int DeviceTemplate::*field;
    };
    const Edge edges[] = {
        {"MAIN", "Group", 211, &DeviceTemplate::Group},
        {"MAIN", "Size", 3, &DeviceTemplate::Size},
        {"MAIN", "FontSize", 16, &DeviceTemplate::FontSize},
        {"MAIN", "PanelWidth", 55, &DeviceTemplate::PanelWidth},
        {"COMMUNICATION", "Protocol", 3, &DeviceTemplate::Protocol},
        {"COMMUNICATION", "Slot", 6, &DeviceTemplate::Slot},
        {"COMMUNICATION", "Address", 256, &DeviceTemplate::Address},
        {"COMMUNICATION", "Repeat", 10, &DeviceTemplate::Repeat},
        {"COMMUNICATION", "Byte", 2, &DeviceTemplate::Byte},
        {"COMMUNICATION", "Register", 2, &DeviceTemplate::Register},
    };
    for (const Edge &e : edges) {
        const QByteArray head = QByteArray("[") + e.section + "]\n" + e.key + "=";
        // The last valid index is items - 1 and the first invalid one is items: for Slot, 5 is
        // kept and 6 becomes NotChosen. Testing both sides catches a limit that is off by one
        // either way.
        EXPECT_EQ(ReadWith(head + QByteArray::number(e.items - 1) + "\n").*e.field, e.items - 1) << e.key;
        EXPECT_EQ(ReadWith(head + QByteArray::number(e.items) + "\n").*e.field, NotChosen) << e.key;
    }
    struct ValueEdge {
        const char *key;
        int items;
        int DeviceTemplate::Value::*field;
    };
    const ValueEdge valueEdges[] = {
        {"Dot", 6, &DeviceTemplate::Value::Dot},
        {"ChartSize", 9, &DeviceTemplate::Value::ChartSize},
        {"ChartType", 4, &DeviceTemplate::Value::ChartType},
        {"ModbusType", 5, &DeviceTemplate::Value::ModbusType},
        {"ModbusFunction", 2, &DeviceTemplate::Value::ModbusFunction},
        {"CorectType", 5, &DeviceTemplate::Value::CorectType},
        {"ShowEnable", 2, &DeviceTemplate::Value::ShowEnable},
    };
    for (const ValueEdge &e : valueEdges) {
        const QByteArray head = QByteArray("[VALUE4]\n") + e.key + "=";
        // VALUE4 is used so that a mix-up of the section number and the array index would show, as
        // the result is expected in Values[3].
        EXPECT_EQ(ReadWith(head + QByteArray::number(e.items - 1) + "\n").Values[3].*e.field, e.items - 1) << e.key;
        EXPECT_EQ(ReadWith(head + QByteArray::number(e.items) + "\n").Values[3].*e.field, NotChosen) << e.key;
    }
}

TEST(DeviceTemplate, TextsAreCutToWhatTheirFieldsHold)
{
    ScopedWorkFolder work;
    // The word must be longer than the largest limit checked below, 32767, or that cut would not
    // be seen.
    const QByteArray word = QByteArray(40000, 'x');
    const DeviceTemplate t = ReadWith("[MAIN]\nName=" + word + "\nProducer=" + word + "\nWebsite=" + word +
                                      "\nDescription=" + word + "\n[COMMUNICATION]\nIPAddress=" + word +
                                      "\nPort=" + word + "\n[VALUE2]\nName=" + word + "\nUnit=" + word +
                                      "\nInMin=" + word + "\n");
    EXPECT_EQ(t.Name.size(), 30);
    EXPECT_EQ(t.Producer.size(), 30);
    EXPECT_EQ(t.Website.size(), 30);
    EXPECT_EQ(t.Description.size(), 4096);
    EXPECT_EQ(t.IPAddress.size(), 15);
    EXPECT_EQ(t.Port.size(), 32767);
    EXPECT_EQ(t.Values[1].Name.size(), 30);
    EXPECT_EQ(t.Values[1].Unit.size(), 10);
    EXPECT_EQ(t.Values[1].InMin.size(), 32767);

    // A character outside the basic plane at the limit is dropped whole, not cut in half.
    const QString name = QString(29, u'a') + QString::fromUtf8("\xF0\x9F\x98\x80");
    // The four UTF-8 bytes are one character of two UTF-16 units, so the name has 29 + 2 = 31
    // units against a limit of 30. A plain cut would leave half a surrogate pair; the result has
    // 29 units.
    EXPECT_EQ(ReadWith("[MAIN]\nName=" + name.toUtf8() + "\n").Name, QString(29, u'a'));
}

TEST(DeviceTemplate, AFileTooLargeOrNotARegularFileIsNotRead)
{
    ScopedWorkFolder work;
    const QByteArray start = "[MAIN]\nName=Pompa\nCount=2\nDescription=";
    // The one byte taken off is for the closing line feed, which brings the file to exactly
    // DeviceFileSizeLimit.
    const QByteArray filler(DeviceFileSizeLimit - start.size() - 1, 'x');
    EXPECT_EQ(ReadWith(start + filler + "\n").Name, QStringLiteral("Pompa")); // just within the bound

    QElapsedTimer timer;
    timer.start();
    // Two more bytes pass the bound. The name and count at the start are readable, so comparing
    // with an empty template proves that nothing is taken from a refused file.
    const DeviceTemplate large = ReadWith(start + filler + "xx\n");
    EXPECT_EQ(large, DeviceTemplate{});
    const DeviceTemplate huge = ReadWith(start + QByteArray(3 * 1024 * 1024, 'x') + "\n");
    EXPECT_EQ(huge, DeviceTemplate{});

    // A pipe would block the reader for ever.
    ASSERT_EQ(mkfifo("pipe.cmp", 0600), 0);
    // The pipe has no writer, so an ordinary open for reading would wait. The result is the same
    // as for a missing file: a default template.
    EXPECT_EQ(ReadDeviceTemplate(QStringLiteral("pipe.cmp")), DeviceTemplate{});
    EXPECT_EQ(ReadDeviceTemplate(QStringLiteral("missing.cmp")), DeviceTemplate{});
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(DeviceTemplate, WrittenAndReadBackUnchangedNothingChosenIncluded)
{
    ScopedWorkFolder work;
    DeviceTemplate t;
    // Letters outside ASCII show that the encoding used for writing is the one used for reading.
    t.Name = QStringLiteral("Kocioł");
    t.Producer = QStringLiteral("Zakład");
    t.Website = QStringLiteral("kotly.example");
    t.Description = QStringLiteral("Kocioł gazowy");
    t.Count = NotChosen;
    t.Group = 17;
    t.Slot = NotChosen;
    t.Address = 255;
    t.Port = QStringLiteral("502");
    t.IPAddress = QStringLiteral("10.0.0.2");
    // The largest unsigned value does not fit a signed int, so a color handled as one could be
    // lost on the way.
    t.Colors[3][2] = 0xFFFFFFFFu;
    t.Values[0].Name = QStringLiteral("Temperatura");
    t.Values[0].Dot = NotChosen;
    t.Values[0].Scale = true;
    // The decimal comma must survive, since the limits are kept as text and not converted to
    // numbers.
    t.Values[0].Alarm1LO = QStringLiteral("12,500");
    t.Values[8].ModbusType = 4;
    t.Values[8].LimitEn = true;
    t.Values[8].ChartColor = 0x0000FFu;

    ASSERT_TRUE(WriteDeviceTemplate(t, File));

    EXPECT_EQ(ReadDeviceTemplate(File), t);
    const IniFile ini(File);
    // Nothing chosen is stored differently for each list: Count starts at 1 and is written as 0,
    // while Slot starts at 0 and needs -1. Both read back as NotChosen.
    EXPECT_EQ(ini.ReadString(QStringLiteral("MAIN"), QStringLiteral("Count"), {}), QStringLiteral("0"));
    EXPECT_EQ(ini.ReadString(QStringLiteral("COMMUNICATION"), QStringLiteral("Slot"), {}), QStringLiteral("-1"));
    // The order of the keys is compared too, not just their presence.
    EXPECT_EQ(test::IniSectionKeys(File, QStringLiteral("COMMUNICATION")),
              (QStringList{"Protocol", "Slot", "Address", "Port", "IPAddress", "Timeout", "Repeat", "Byte", "Register"}));

    // Writing over the existing file must replace the stored 0.
    t.Count = 4;
    ASSERT_TRUE(WriteDeviceTemplate(t, File));
    EXPECT_EQ(ReadDeviceTemplate(File).Count, 4);
}
