/*
 * Checks how raw register bytes become numbers under the four combinations of byte order and word
 * order. The typed decoders return whatever the bits say, and DecodeReading sits above them, picks
 * the decoder from the device record and turns unusable readings into NoValue. Expected results
 * come first from tables written by hand and then from an external encoder. That last test needs a
 * Python interpreter with pymodbus on the machine.
 */
#include "comm/ValueDecoders.h"
#include "comm/ValuePipeline.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace zorva {
namespace {

// One row per order combination. Byte order 0 takes the first byte of a register as the high one,
// and word order 0 takes the first register as the low word.
struct OrderCase {
    uint32_t byteOrder;
    uint32_t wordOrder;
    uint16_t word;    // of 11 22
    int16_t integer;  // of FF FE
    uint32_t dword;   // of 11 22 33 44
    int32_t dint;     // of FF FE FD FC
    uint32_t real;    // bits of 41 20 00 00
};

TEST(ValueDecoders, AssembleBytesByByteAndWordOrder)
{
    // The extra leading byte makes the reads start at offset 1, which shows that the offset counts
    // bytes and need not be even.
    const uint8_t ascending[] = {0x00, 0x11, 0x22, 0x33, 0x44};
    // With the high byte first FF FE is -2, and swapped it is 0xFEFF, or -257, so both orders also
    // exercise the sign.
    const uint8_t negative[] = {0xFF, 0xFE, 0xFD, 0xFC};
    const uint8_t real[] = {0x41, 0x20, 0x00, 0x00};
    // For 11 22 33 44 the orders 0, 0 make the words 1122 and 3344 and put the second on top,
    // giving 0x33441122. Orders 1, 1 swap the bytes inside each word but keep the first word on
    // top, giving 0x22114433.
    const OrderCase cases[] = {
        {0, 0, 0x1122, -2, 0x33441122, static_cast<int32_t>(0xFDFCFFFE), 0x00004120},
        {0, 1, 0x1122, -2, 0x11223344, static_cast<int32_t>(0xFFFEFDFC), 0x41200000},
        {1, 0, 0x2211, static_cast<int16_t>(0xFEFF), 0x44332211, static_cast<int32_t>(0xFCFDFEFF), 0x00002041},
        {1, 1, 0x2211, static_cast<int16_t>(0xFEFF), 0x22114433, static_cast<int32_t>(0xFEFFFCFD), 0x20410000},
    };
    for (const OrderCase &c : cases) {
        SCOPED_TRACE(testing::Message() << "byte order " << c.byteOrder << ", word order " << c.wordOrder);
        EXPECT_EQ(GetWordValue(ascending, 1, c.byteOrder), c.word);
        EXPECT_EQ(GetIntValue(negative, 0, c.byteOrder), c.integer);
        EXPECT_EQ(GetDWordValue(ascending, 1, c.byteOrder, c.wordOrder), c.dword);
        EXPECT_EQ(GetDIntValue(negative, 0, c.byteOrder, c.wordOrder), c.dint);
        // Compared as bits, because the swapped images of 10.0 are tiny or odd floats for which
        // the exact pattern is what matters.
        EXPECT_EQ(std::bit_cast<uint32_t>(GetRealValue(real, 0, c.byteOrder, c.wordOrder)), c.real);
    }
}

TEST(ValueDecoders, KnownRegisterImages)
{
    // The registers hold 10 and 20. Low word first gives 20 * 65536 + 10 = 1310730, and high word
    // first gives 10 * 65536 + 20 = 655380.
    const uint8_t words[] = {0x00, 0x0A, 0x00, 0x14};
    EXPECT_EQ(GetDWordValue(words, 0, 0, 0), 1310730u);
    EXPECT_EQ(GetDWordValue(words, 0, 0, 1), 655380u);
    const uint8_t highFirst[] = {0x41, 0x20, 0x00, 0x00};
    const uint8_t lowFirst[] = {0x00, 0x00, 0x41, 0x20};
    EXPECT_EQ(GetRealValue(highFirst, 0, 0, 1), 10.0f);
    EXPECT_EQ(GetRealValue(lowFirst, 0, 0, 0), 10.0f);
}

// The decoders themselves have no notion of a missing reading: they return 65535, -1 or a NaN.
// Only DecodeReading maps the pattern to NoValue, which must compare equal to itself and so cannot
// be a NaN.
TEST(ValueDecoders, AllOnesIsAMissingReadingForEveryType)
{
    const uint8_t ones[] = {0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(GetWordValue(ones, 0, 0), 65535);
    EXPECT_EQ(GetIntValue(ones, 0, 1), -1);
    EXPECT_EQ(GetDWordValue(ones, 0, 1, 0), 0xFFFFFFFFu);
    EXPECT_EQ(GetDIntValue(ones, 0, 0, 1), -1);
    EXPECT_TRUE(std::isnan(GetRealValue(ones, 0, 0, 0)));

    ComponentRecord device{};
    for (uint32_t type = 0; type <= 4; ++type) {
        device.ModbusType[0] = type;
        // Bit 0 of the counter is the byte order and bit 1 the word order, so 0 to 3 covers all
        // four combinations.
        for (uint32_t order = 0; order < 4; ++order) {
            device.Byte = order & 1;
            device.Register = order >> 1;
            EXPECT_EQ(DecodeReading(device, 0, ones), NoValue) << "type " << type << ", orders " << order;
        }
    }
}

TEST(ValueDecoders, NonFiniteRealsAreMissingReadings)
{
    ComponentRecord device{};
    device.ModbusType[0] = 4;
    device.Register = 1;
    // With the high word first these are plus infinity, minus infinity and two NaN patterns, one
    // quiet and one signalling.
    const std::vector<std::vector<uint8_t>> missing = {
        {0x7F, 0x80, 0x00, 0x00}, {0xFF, 0x80, 0x00, 0x00}, {0x7F, 0xC0, 0x00, 0x00}, {0x7F, 0x80, 0x00, 0x01}};
    for (const auto &bytes : missing)
        EXPECT_EQ(DecodeReading(device, 0, bytes.data()), NoValue) << testing::PrintToString(bytes);
    // The largest finite float lies one bit pattern below infinity and must still pass as a
    // reading.
    const uint8_t largest[] = {0x7F, 0x7F, 0xFF, 0xFF};
    EXPECT_EQ(DecodeReading(device, 0, largest), std::numeric_limits<float>::max());
}

// One number of the cross-check, as text for the encoder and as the decoder reads it back.
struct CrossCase {
    const char *kind;
    QString value;
};

// A double holds every 32-bit integer and every float exactly, so one return type serves all kinds
// without rounding.
double DecodedAs(const char *kind, const uint8_t *bytes, uint32_t byteOrder, uint32_t wordOrder)
{
    // Wrapped so that the comparisons look at the text and not at the pointers.
    const QByteArray name(kind);
    if (name == "word")
        return GetWordValue(bytes, 0, byteOrder);
    if (name == "int")
        return GetIntValue(bytes, 0, byteOrder);
    if (name == "dword")
        return GetDWordValue(bytes, 0, byteOrder, wordOrder);
    if (name == "dint")
        return GetDIntValue(bytes, 0, byteOrder, wordOrder);
    return GetRealValue(bytes, 0, byteOrder, wordOrder);
}

// The float widens to double without loss, and 17 significant digits are enough to read that
// double back unchanged.
QString RealText(float value)
{
    return QString::number(static_cast<double>(value), 'g', 17);
}

// The register images come from pymodbus' payload builder, started with Debian's own interpreter,
// which holds the package. Byte order 0 is a big-endian register and word order 0 puts the low
// word first.
TEST(ValueDecoders, ReadTheNumbersThatPymodbusEncodes)
{
    // Many values show a wrong order at once: 258 is 0x0102 and would read as 513 with its bytes
    // swapped, and 65536 would read as 1 with its words swapped.
    std::vector<CrossCase> cases;
    for (const char *word : {"0", "1", "10", "258", "4660", "32768", "65534"})
        cases.push_back({"word", word});
    for (const char *integer : {"-32768", "-257", "-2", "0", "1234", "32767"})
        cases.push_back({"int", integer});
    for (const char *dword : {"0", "1", "65536", "305419896", "1310730", "2147483648", "4294967294"})
        cases.push_back({"dword", dword});
    for (const char *dint : {"-2147483648", "-65536", "-2", "0", "123456789", "2147483647"})
        cases.push_back({"dint", dint});
    for (float real : {10.0f, -1.5f, 3.14159274f, 1.0e-3f, 123456.7f, -0.0f, 3.0e38f, 1.0e-40f})
        cases.push_back({"real", RealText(real)});

    // Both arrays are indexed by the stored order value. Note that 0 means big for bytes but
    // little for words.
    const char *byteOrders[] = {"big", "little"};
    const char *wordOrders[] = {"little", "big"};
    QByteArray input;
    // The encoder answers by position, so this nesting has to match the decoding loops below. A
    // line looks like "dword big little 65536".
    for (uint32_t order = 0; order < 4; ++order)
        for (const CrossCase &c : cases)
            input += QStringLiteral("%1 %2 %3 %4\n")
                         .arg(c.kind, byteOrders[order & 1], wordOrders[order >> 1], c.value)
                         .toUtf8();

    QProcess encoder;
    encoder.start("/usr/bin/python3", {ZORVA_SOURCE_DIR "/tests/comm/register_images.py"});
    ASSERT_TRUE(encoder.waitForStarted()) << "Debian's python3 with python3-pymodbus is needed";
    encoder.write(input);
    // Marks the end of the input once the pending data is written. Without it a script that reads
    // to the end would wait until the timeout.
    encoder.closeWriteChannel();
    ASSERT_TRUE(encoder.waitForFinished(60000));
    ASSERT_EQ(encoder.exitCode(), 0) << encoder.readAllStandardError().toStdString();
    // Trimmed first, since the final newline would otherwise add an empty entry to the list.
    const QList<QByteArray> images = encoder.readAllStandardOutput().trimmed().split('\n');
    // Must hold before the loops, which index images without a check of their own.
    ASSERT_EQ(images.size(), static_cast<qsizetype>(4 * cases.size()));

    qsizetype line = 0;
    for (uint32_t order = 0; order < 4; ++order) {
        for (const CrossCase &c : cases) {
            const QByteArray bytes = QByteArray::fromHex(images[line++]);
            SCOPED_TRACE(testing::Message() << c.kind << " " << c.value.toStdString() << ", byte order "
                                            << (order & 1) << ", word order " << (order >> 1) << ": "
                                            << bytes.toHex(' ').toStdString());
            const auto *raw = reinterpret_cast<const uint8_t *>(bytes.constData());
            const double decoded = DecodedAs(c.kind, raw, order & 1, order >> 1);
            // Reals are compared as bits, because == treats -0.0 and 0.0 as equal and would hide a
            // lost sign.
            if (QByteArray(c.kind) == "real") {
                ASSERT_EQ(bytes.size(), 4);
                EXPECT_EQ(std::bit_cast<uint32_t>(static_cast<float>(decoded)),
                          std::bit_cast<uint32_t>(c.value.toFloat()));
            } else {
                EXPECT_EQ(decoded, c.value.toDouble());
            }
        }
    }
}

} // namespace
} // namespace zorva
