/*
 * Builds mails from one Polish sample and compares the bytes with expectations written out by
 * hand. A test changes a field or two of a fresh PolishSample, sends it through Built, and cuts
 * the result at its first empty line or undoes the header folds, so that it can look at fields and
 * body apart. Address checks and list parsing are called directly, and so is BuildMailMessage
 * where it has to refuse, because Built counts a refusal as a test failure.
 */
#include "platform/MailMessage.h"

#include "MailSamples.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

using test::Built;
using test::kPolishLetters;
using test::PolishSample;

// The + 2 keeps the CRLF of the last field, so a check for "7bit\r\n" also works on the field just
// before the empty line. The mail must hold an empty line.
QByteArray HeaderSection(const QByteArray &mail)
{
    return mail.left(mail.indexOf("\r\n\r\n") + 2);
}

QByteArray BodySection(const QByteArray &mail)
{
    // Skips both CRLFs, the last field's and the empty line's; a mail with an empty body gives an
    // empty array.
    return mail.mid(mail.indexOf("\r\n\r\n") + 4);
}

// The header fields with their folds undone.
QList<QByteArray> UnfoldedHeaders(const QByteArray &mail)
{
    QList<QByteArray> fields;
    for (const QByteArray &line : HeaderSection(mail).split('\n')) {
        // The section ends in a line feed, so split leaves an empty last piece that is no field.
        if (line.isEmpty())
            continue;
        const QByteArray text = line.endsWith('\r') ? line.chopped(1) : line;
        // Just the line break is taken out and the blank after it stays: "Subject: a\r\n b" comes
        // back as "Subject: a b". This is what lets a folded subject be compared with the text it
        // was made from.
        if ((text.startsWith(' ') || text.startsWith('\t')) && !fields.isEmpty())
            fields.last() += text;
        else
            fields.append(text);
    }
    return fields;
}

TEST(MailMessage, PolishMessageIsBuiltByteForByte)
{
    // The same text takes two forms. In a header's encoded word a blank becomes "_" and a colon
    // "=3A", while the body keeps both as they are. The letters are single ISO-8859-2 bytes: "ą"
    // is B1 and gives "=B1". The first recipient has no name, so its address stands without angle
    // brackets.
    const QByteArray expected =
        "Date: Wed, 04 Mar 2026 14:05:09 +0100\r\n"
        "From: =?ISO-8859-2?Q?ZORVA_=3A=3A_Stacja_=A3=F3d=BC?= <alarm@zorva.example>\r\n"
        "To: a@x.pl, =?ISO-8859-2?Q?=A3ukasz_=AF=F3=B3wi=F1ski?= <b@y.pl>\r\n"
        "Subject: =?ISO-8859-2?Q?ZORVA_=3A=3A_Przekroczenie_warto=B6ci?=\r\n"
        "Message-ID: <1.2@zorva.example>\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=ISO-8859-2\r\n"
        "Content-Transfer-Encoding: quoted-printable\r\n"
        "\r\n"
        "Data: 2026-03-04\r\n"
        "Zdarzenia:\r\n"
        "+ =B1=E6=EA=B3=F1=F3=B6=BC=BF =A1=C6=CA=A3=D1=D3=A6=AC=AF\r\n";
    EXPECT_EQ(Built(PolishSample()), expected);
}

TEST(MailMessage, AsciiBodyGoesAs7bitWithItsLineEndsMadeCrlf)
{
    MailMessage message = PolishSample();
    // Holds CRLF, a lone CR and a lone LF, and an LF pair that must stay an empty line. The last
    // line has no end of its own and must be given one.
    message.body = QStringLiteral("jeden\r\ndwa\rtrzy\n\ncztery\tpiec?");
    const QByteArray mail = Built(message);
    EXPECT_TRUE(HeaderSection(mail).contains("Content-Transfer-Encoding: 7bit\r\n"));
    EXPECT_EQ(BodySection(mail), "jeden\r\ndwa\r\ntrzy\r\n\r\ncztery\tpiec?\r\n");

    // With no text there is no line to end, so nothing may follow the empty line after the
    // headers.
    message.body.clear();
    EXPECT_TRUE(Built(message).endsWith("Content-Transfer-Encoding: 7bit\r\n\r\n"));
}

TEST(MailMessage, QuotedPrintableKeepsLinesShortAndEncodesWhatMustBe)
{
    MailMessage message = PolishSample();
    // A long line with "=", Polish letters and a blank at its end.
    message.body = QStringLiteral("x=1 ").repeated(30) + kPolishLetters.repeated(10) + QStringLiteral(" \nkoniec");
    const QByteArray body = BodySection(Built(message));
    for (const QByteArray &line : body.split('\n')) {
        EXPECT_LE(line.size(), 77) << line.toStdString(); // 76 and the CR
        EXPECT_FALSE(line.endsWith(" \r")) << line.toStdString();
    }
    EXPECT_FALSE(body.contains("x=1")); // "=" itself is encoded
    // A soft line break may fall inside some of the thirty repeats, so one whole "x=3D1" is
    // enough.
    EXPECT_TRUE(body.contains("x=3D1"));
    EXPECT_TRUE(body.contains("=20\r\nkoniec\r\n")); // the blank at the line's end
    // Where char is signed, a byte such as 0xB1 is negative and would pass the comparison; the
    // cast to uchar prevents that.
    for (char byte : body)
        EXPECT_LT(uchar(byte), 0x80);

    // A mail line may hold 998 characters before its CRLF, so 999 is the first length that cannot
    // go out as it is.
    message.body = QStringLiteral("a").repeated(999); // ASCII, but too long for 7bit
    EXPECT_TRUE(HeaderSection(Built(message)).contains("quoted-printable"));
}

TEST(MailMessage, LongHeaderTextIsFoldedIntoShortLines)
{
    // Polish text, and ASCII text that needs quotes (a quoted string cannot be folded).
    const QString names[] = {QStringLiteral("Stacja pomp ścieków ") + kPolishLetters.repeated(6),
                             QStringLiteral("ZORVA :: \"Stacja\", ").repeated(6)};
    for (const QString &name : names) {
        SCOPED_TRACE(name.toStdString());
        MailMessage message = PolishSample();
        message.from.name = name;
        message.subject = QStringLiteral("Alarm ") + kPolishLetters.repeated(12);
        // With the sample's two this makes ten recipients and over 300 characters, so the To field
        // has to be folded between addresses as well.
        for (int i = 0; i < 8; ++i)
            message.to.append({QStringLiteral("Odbiorca %1").arg(i), QStringLiteral("odbiorca%1@zorva.example").arg(i)});
        const QByteArray headers = HeaderSection(Built(message));
        for (const QByteArray &line : headers.split('\n'))
            EXPECT_LE(line.size(), 77) << line.toStdString();
        // Each encoded word is whole on its line.
        for (const QByteArray &line : headers.split('\n')) {
            // A blank inside an encoded word is written as "_", so splitting at blanks cannot cut
            // a word. A token that starts with "=?" but lacks its "?=" was therefore broken by a
            // fold.
            for (const QByteArray &token : line.trimmed().split(' ')) {
                if (token.startsWith("=?")) {
                    EXPECT_TRUE(token.endsWith("?=") || token.endsWith("?=,")) << line.toStdString();
                }
            }
        }
    }

    // ASCII text is folded at its blanks, and unfolding gives it back as it was.
    MailMessage message = PolishSample();
    // 137 characters, too long for one line. The double blank shows whether folding drops or
    // merges blanks.
    message.subject = QStringLiteral("Alarm na stacji pomp,  wartosc poza zakresem; ").repeated(3).trimmed();
    const QByteArray folded = Built(message);
    // Without this check an unfolded subject would pass the next one too.
    EXPECT_GE(HeaderSection(folded).count("\r\n "), 1);
    EXPECT_TRUE(UnfoldedHeaders(folded).contains("Subject: " + message.subject.toLatin1()));
}

TEST(MailMessage, DisplayNamesAndSubjectsPickTheirForm)
{
    struct Case {
        const char *name;
        QString displayName;
        QString subject;
        QByteArray from;
        QByteArray subjectLine;
    };
    // A colon forces quotes in a display name but not in a subject, which is free text. Inside the
    // quotes a quote mark and a backslash each get a backslash in front. Text shaped like an
    // encoded word is encoded itself, or a mail reader would decode it and show something else.
    const Case cases[] = {
        {"plain words", QStringLiteral("Jan Kowalski"), QStringLiteral("Alarm testowy"),
         "From: Jan Kowalski <alarm@zorva.example>", "Subject: Alarm testowy"},
        {"specials are quoted", QStringLiteral("ZORVA :: \"Stacja\" \\ 1"), QStringLiteral("ZORVA :: Alarm"),
         "From: \"ZORVA :: \\\"Stacja\\\" \\\\ 1\" <alarm@zorva.example>", "Subject: ZORVA :: Alarm"},
        {"text that looks encoded is encoded", QStringLiteral("=?x?Q?y?="), QStringLiteral("=?x?Q?y?="),
         "From: =?ISO-8859-2?Q?=3D=3Fx=3FQ=3Fy=3F=3D?= <alarm@zorva.example>",
         "Subject: =?ISO-8859-2?Q?=3D=3Fx=3FQ=3Fy=3F=3D?="},
        {"no display name", QString(), QString(), "From: alarm@zorva.example", "Subject: "},
        {"a blank name is none", QStringLiteral("  \r\n "), QStringLiteral(" "), "From: alarm@zorva.example",
         "Subject: "},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message = PolishSample();
        message.from.name = c.displayName;
        message.subject = c.subject;
        const QList<QByteArray> headers = UnfoldedHeaders(Built(message));
        // The list's contains compares whole fields, so extra text before or after the expected
        // form fails.
        EXPECT_TRUE(headers.contains(c.from)) << headers.join('|').toStdString();
        EXPECT_TRUE(headers.contains(c.subjectLine)) << headers.join('|').toStdString();
    }
}

TEST(MailMessage, NoLineBreakFromTheCallersTextReachesTheHeaders)
{
    const QString injected = QStringLiteral("Alarm\r\nBcc: intruz@evil.example\r\n\r\nTreść");
    const QString polishInjected = QStringLiteral("Ałarm\nBcc: intruz@evil.example\rX-Evil: 1");
    for (const test::HeaderTextField &field : test::HeaderTextFields()) {
        // U+2028 and U+0085 are line breaks in Unicode although they are neither CR nor LF.
        for (const QString &text : {injected, polishInjected, QStringLiteral("Alarm\u2028Bcc: x@y.pl\u0085Z")}) {
            SCOPED_TRACE(std::string(field.name) + ": " + text.toStdString());
            MailMessage message = PolishSample();
            field.set(message, text);
            const QByteArray mail = Built(message);
            const QList<QByteArray> headers = UnfoldedHeaders(mail);
            // The sample has eight fields, from Date to Content-Transfer-Encoding; a text that
            // broke out of its field would make a ninth.
            ASSERT_EQ(headers.size(), 8) << headers.join('|').toStdString();
            for (const QByteArray &header : headers) {
                EXPECT_FALSE(header.startsWith("Bcc")) << header.toStdString();
                EXPECT_FALSE(header.startsWith("X-Evil")) << header.toStdString();
            }
            // Every CR is part of a CRLF, and the only empty line ends the headers.
            EXPECT_EQ(mail.count('\r'), mail.count("\r\n"));
            EXPECT_EQ(mail.count('\n'), mail.count("\r\n"));
            // If an empty line from the text got through, the body would begin early and take in
            // the remaining headers.
            EXPECT_EQ(BodySection(mail), BodySection(Built(PolishSample())));
        }
    }
}

TEST(MailMessage, AddressesAreCheckedBeforeAnyHeaderIsWritten)
{
    const char *valid[] = {"a@b.pl", "jan.kowalski+alarm@mail.zorva.example", "x_y-z@a-b.c", "1.2@3.4"};
    for (const char *address : valid)
        EXPECT_TRUE(IsValidMailAddress(QString::fromUtf8(address))) << address;
    const char *invalid[] = {
        "", "a", "@b.pl", "a@", "a@@b.pl", "a@b.pl\r\nRCPT TO:<intruz@evil.example>", "a@b.pl>", "<a@b.pl",
        "a b@c.pl", "a@b .pl", "a@b..pl", "a@-b.pl", "a@b-.pl", "a@b_c.pl", ".a@b.pl", "a.@b.pl", "a..b@c.pl",
        "ą@b.pl", "a@łódź.pl", "a@b.pl\n", "a\"b@c.pl", "a,b@c.pl", "a;b@c.pl", "a:b@c.pl", "a(b)@c.pl",
        "a@[127.0.0.1]", "a\\b@c.pl",
    };
    for (const char *address : invalid)
        EXPECT_FALSE(IsValidMailAddress(QString::fromUtf8(address))) << address;
    // 3 + 125 * 2 + 1 = 254 characters pass; one more letter before the "@" makes 255 and fails.
    // The labels stay one letter long, so the total length alone decides.
    EXPECT_TRUE(IsValidMailAddress(QStringLiteral("ab@") + QStringLiteral("b.").repeated(125) + u'p')); // 254
    EXPECT_FALSE(IsValidMailAddress(QStringLiteral("abc@") + QStringLiteral("b.").repeated(125) + u'p'));
    // The whole address has just 69 characters; it fails for its label of 64, one above the 63 a
    // domain label may have.
    EXPECT_FALSE(IsValidMailAddress(QStringLiteral("a@") + QString(64, u'b') + QStringLiteral(".pl")));

    struct Case {
        const char *name;
        void (*spoil)(MailMessage &);
    };
    // The recipient case spoils the second entry, so checking the first one alone would not be
    // enough.
    const Case cases[] = {
        {"sender", [](MailMessage &m) { m.from.address = QStringLiteral("alarm@zorva.example\r\nBcc: x@y.pl"); }},
        {"empty sender", [](MailMessage &m) { m.from.address.clear(); }},
        {"recipient", [](MailMessage &m) { m.to[1].address = QStringLiteral("b@y.pl>, <intruz@evil.example"); }},
        {"no recipient", [](MailMessage &m) { m.to.clear(); }},
        {"message id", [](MailMessage &m) { m.messageId = QStringLiteral("1.2@zorva.example>\r\nBcc: x@y.pl"); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MailMessage message = PolishSample();
        c.spoil(message);
        // A marker that must survive: a refused message leaves the caller's bytes as they were,
        // with no half-built mail in them.
        QByteArray bytes = "untouched";
        QString error;
        EXPECT_FALSE(BuildMailMessage(message, &bytes, &error));
        EXPECT_FALSE(error.isEmpty());
        EXPECT_EQ(bytes, "untouched");
    }
}

TEST(MailMessage, AddressListsAreReadAsUsersTypeThem)
{
    struct Case {
        const char *text;
        bool ok;
        QList<MailAddress> addresses;
    };
    const Case cases[] = {
        {"", true, {}},
        {"a@x.pl", true, {{"", "a@x.pl"}}},
        {" a@x.pl, b@y.pl; c@z.pl ", true, {{"", "a@x.pl"}, {"", "b@y.pl"}, {"", "c@z.pl"}}},
        {",, a@x.pl ;; ,", true, {{"", "a@x.pl"}}},
        {"Jan Kowalski <b@y.pl>, <c@z.pl>", true, {{"Jan Kowalski", "b@y.pl"}, {"", "c@z.pl"}}},
        {"\"Kowalski, Jan; \\\"JK\\\"\" <b@y.pl>;a@x.pl", true, {{"Kowalski, Jan; \"JK\"", "b@y.pl"}, {"", "a@x.pl"}}},
        {"Łukasz Żółw <l@z.pl>", true, {{"Łukasz Żółw", "l@z.pl"}}},
        {"a@x.pl, nie adres", false, {}},
        {"Jan <b@y.pl", false, {}},
        {"Jan <b@y.pl> x", false, {}},
        {"a@x.pl\r\nRCPT TO:<intruz@evil.example>", false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The old entry shows both outcomes: success replaces it rather than appending to it, and
        // failure leaves it in place.
        QList<MailAddress> addresses{{QStringLiteral("was"), QStringLiteral("here@x.pl")}};
        ASSERT_EQ(ParseMailAddressList(QString::fromUtf8(c.text), &addresses), c.ok);
        if (!c.ok) {
            ASSERT_EQ(addresses.size(), 1);
            EXPECT_EQ(addresses[0].address, QStringLiteral("here@x.pl"));
            continue;
        }
        ASSERT_EQ(addresses.size(), c.addresses.size());
        for (qsizetype i = 0; i < addresses.size(); ++i) {
            // A null and an empty QString compare equal, so either will do for a missing name.
            EXPECT_EQ(addresses[i].name, c.addresses[i].name);
            EXPECT_EQ(addresses[i].address, c.addresses[i].address);
        }
    }
}

TEST(MailMessage, DateAndMessageIdAreMadeWhenNotGiven)
{
    MailMessage message = PolishSample();
    message.date = QDateTime();
    message.messageId.clear();
    // The header holds whole seconds: a mail built at 14:05:09.700 says 14:05:09, which is before
    // the real start. The second taken off allows for that.
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    const QList<QByteArray> first = UnfoldedHeaders(Built(message));
    // The same message is built again because each build must make an id of its own.
    const QList<QByteArray> second = UnfoldedHeaders(Built(message));
    const QDateTime after = QDateTime::currentDateTime().addSecs(1);

    ASSERT_TRUE(first[0].startsWith("Date: "));
    const QDateTime date = QDateTime::fromString(QString::fromLatin1(first[0].mid(6)), Qt::RFC2822Date);
    ASSERT_TRUE(date.isValid()) << first[0].toStdString();
    EXPECT_GE(date, before);
    EXPECT_LE(date, after);

    // Fields are picked by position, Date first and Message-ID fifth, so a new order of headers
    // breaks this test. The id ends in the domain of the sample's sender.
    ASSERT_TRUE(first[4].startsWith("Message-ID: <"));
    EXPECT_TRUE(first[4].endsWith("@zorva.example>")) << first[4].toStdString();
    EXPECT_NE(first[4], second[4]);
    // 13 is the length of "Message-ID: <", and chopped(1) takes off the ">".
    EXPECT_TRUE(IsValidMailAddress(QString::fromLatin1(first[4].mid(13).chopped(1))));
}

TEST(MailMessage, CharactersOutsideTheCodePageBecomeQuestionMarks)
{
    MailMessage message = PolishSample();
    message.subject = QStringLiteral("Koszt 5 €");
    message.body = QStringLiteral("Koszt 5 €\n");
    const QByteArray mail = Built(message);
    // ISO-8859-2 has no euro sign. The subject is still sent as an encoded word, with the
    // substitute written "=3F", while the body shows a plain "?".
    EXPECT_TRUE(UnfoldedHeaders(mail).contains("Subject: =?ISO-8859-2?Q?Koszt_5_=3F?="));
    EXPECT_EQ(BodySection(mail), "Koszt 5 ?\r\n");

    // Windows-1250 has the euro sign at 0x80, so the same text now keeps it, as "=80" in both
    // places.
    message.codePage = CodePageId::Windows1250;
    const QByteArray windows = Built(message);
    EXPECT_TRUE(UnfoldedHeaders(windows).contains("Subject: =?windows-1250?Q?Koszt_5_=80?="));
    EXPECT_TRUE(UnfoldedHeaders(windows).contains("Content-Type: text/plain; charset=windows-1250"));
    EXPECT_EQ(BodySection(windows), "Koszt 5 =80\r\n");
}

} // namespace
} // namespace zorva
