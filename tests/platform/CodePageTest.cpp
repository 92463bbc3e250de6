/*
 * Checks the conversion between Unicode text and three single-byte code pages in both directions.
 * A table of Polish letters fixes the exact bytes, and round trips then cover running text and the
 * byte values one by one. Further cases settle what becomes of characters without a byte, of empty
 * input and of embedded zero bytes. The last test converts from four threads at once.
 */
#include "platform/CodePage.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace zorva {
namespace {

struct PolishLetter {
    char16_t letter;
    unsigned char windows1250;
    unsigned char iso8859_2;
    unsigned char cp852;
};

// ą ś ź and their capitals are where the two Windows code pages part; the DOS one differs throughout.
const PolishLetter PolishLetters[] = {
    {u'ą', 0xB9, 0xB1, 0xA5}, {u'ć', 0xE6, 0xE6, 0x86}, {u'ę', 0xEA, 0xEA, 0xA9}, {u'ł', 0xB3, 0xB3, 0x88},
    {u'ń', 0xF1, 0xF1, 0xE4}, {u'ó', 0xF3, 0xF3, 0xA2}, {u'ś', 0x9C, 0xB6, 0x98}, {u'ź', 0x9F, 0xBC, 0xAB},
    {u'ż', 0xBF, 0xBF, 0xBE}, {u'Ą', 0xA5, 0xA1, 0xA4}, {u'Ć', 0xC6, 0xC6, 0x8F}, {u'Ę', 0xCA, 0xCA, 0xA8},
    {u'Ł', 0xA3, 0xA3, 0x9D}, {u'Ń', 0xD1, 0xD1, 0xE3}, {u'Ó', 0xD3, 0xD3, 0xE0}, {u'Ś', 0x8C, 0xA6, 0x97},
    {u'Ź', 0x8F, 0xAC, 0x8D}, {u'Ż', 0xAF, 0xAF, 0xBD},
};

QByteArray Byte(unsigned char value)
{
    return QByteArray(1, char(value));
}

TEST(CodePage, PolishLettersHaveTheirBytesInEveryCodePage)
{
    for (const PolishLetter &entry : PolishLetters) {
        const QString letter(QChar(entry.letter));
        SCOPED_TRACE(letter.toStdString());
        EXPECT_EQ(ToCodePage(letter, CodePageId::Windows1250), Byte(entry.windows1250));
        EXPECT_EQ(ToCodePage(letter, CodePageId::Iso8859_2), Byte(entry.iso8859_2));
        EXPECT_EQ(FromCodePage(Byte(entry.windows1250), CodePageId::Windows1250), letter);
        EXPECT_EQ(FromCodePage(Byte(entry.iso8859_2), CodePageId::Iso8859_2), letter);
        EXPECT_EQ(ToCodePage(letter, CodePageId::Cp852), Byte(entry.cp852));
        EXPECT_EQ(FromCodePage(Byte(entry.cp852), CodePageId::Cp852), letter);
    }
}

TEST(CodePage, TextRoundTrips)
{
    const QString text = QStringLiteral("Zażółć gęślą jaźń; ZAŻÓŁĆ GĘŚLĄ JAŹŃ 0123 \"x\"\r\n");
    for (CodePageId codePage : {CodePageId::Windows1250, CodePageId::Iso8859_2, CodePageId::Cp852}) {
        const QByteArray bytes = ToCodePage(text, codePage);
        // Holds because each character of the text is a single UTF-16 unit and takes one byte in
        // these code pages.
        EXPECT_EQ(bytes.size(), text.size());
        EXPECT_EQ(FromCodePage(bytes, codePage), text);
    }
}

TEST(CodePage, EveryDefinedByteRoundTrips)
{
    for (CodePageId codePage : {CodePageId::Windows1250, CodePageId::Iso8859_2, CodePageId::Cp852}) {
        for (int value = 0; value < 256; ++value) {
            const QByteArray byte = Byte(static_cast<unsigned char>(value));
            const QString text = FromCodePage(byte, codePage);
            ASSERT_EQ(text.size(), 1) << value;
            // An undefined byte decodes to "?" and would come back as 0x3F, so it cannot
            // round-trip. The real question mark, 0x3F, is passed over with them.
            if (text != u"?") {
                EXPECT_EQ(ToCodePage(text, codePage), byte) << value;
            }
        }
    }
}

TEST(CodePage, WhatTheCodePageCannotHoldBecomesAQuestionMark)
{
    // The euro sign is in Windows-1250 only; a character outside the BMP is one "?", not two.
    EXPECT_EQ(ToCodePage(QStringLiteral("1 €"), CodePageId::Windows1250), QByteArray("1 \x80"));
    EXPECT_EQ(ToCodePage(QStringLiteral("1 €"), CodePageId::Iso8859_2), QByteArray("1 ?"));
    EXPECT_EQ(ToCodePage(QStringLiteral("a中b😀c"), CodePageId::Windows1250), QByteArray("a?b?c"));
    // A high surrogate without its partner must not swallow the "y" after it, and a low one at the
    // very end must not be dropped: four units in, four bytes out.
    const QChar loneSurrogates[] = {QChar(u'x'), QChar(char16_t(0xD800)), QChar(u'y'), QChar(char16_t(0xDC00))};
    EXPECT_EQ(ToCodePage(QString(loneSurrogates, 4), CodePageId::Iso8859_2), QByteArray("x?y?"));
    // Bytes Windows-1250 leaves undefined.
    EXPECT_EQ(FromCodePage(QByteArray("a\x81\x98z"), CodePageId::Windows1250), QStringLiteral("a??z"));
}

TEST(CodePage, EmptyAndNulBytes)
{
    EXPECT_TRUE(ToCodePage(QString(), CodePageId::Windows1250).isEmpty());
    EXPECT_TRUE(FromCodePage(QByteArray(), CodePageId::Iso8859_2).isEmpty());
    // The length is given because the constructor would otherwise stop at the zero byte and keep
    // only "a".
    const QByteArray withNul("a\0b", 3);
    EXPECT_EQ(ToCodePage(FromCodePage(withNul, CodePageId::Windows1250), CodePageId::Windows1250), withNul);
}

TEST(CodePage, ThreadsConvertAtTheSameTime)
{
    const QString text = QStringLiteral("Pomiar ciśnienia źródła ąęłńóśźż").repeated(50);
    const QByteArray expected = ToCodePage(text, CodePageId::Windows1250);
    // One counter for each thread: separate elements of a vector of int can be written without a
    // lock, and they are read only after the joins.
    std::vector<int> failures(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // t is copied because the loop goes on changing it; the rest may be captured by reference,
        // as the threads are joined before those variables end.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (ToCodePage(text, CodePageId::Windows1250) != expected
                    || FromCodePage(expected, CodePageId::Windows1250) != text)
                    ++failures[t];
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    EXPECT_EQ(failures, std::vector<int>(4, 0));
}

} // namespace
} // namespace zorva
