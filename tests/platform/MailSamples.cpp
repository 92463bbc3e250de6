/*
 * Supplies the mail tests with a fixed message, a builder that reports refusals to the running
 * test, and setters for the header texts, so that one loop can try the same text in each.
 */
#include "MailSamples.h"

#include <gtest/gtest.h>

#include <QTimeZone>

namespace zorva::test {

MailMessage PolishSample()
{
    MailMessage message;
    message.from = {QStringLiteral("ZORVA :: Stacja Łódź"), QStringLiteral("alarm@zorva.example")};
    message.to = {{QString(), QStringLiteral("a@x.pl")}, {QStringLiteral("Łukasz Żółwiński"), QStringLiteral("b@y.pl")}};
    message.subject = QStringLiteral("ZORVA :: Przekroczenie wartości");
    message.body = QStringLiteral("Data: 2026-03-04\nZdarzenia:\n+ ") + kPolishLetters + u' ' + kPolishLetters.toUpper() + u'\n';
    // The offset is given as 3600 seconds, so the Date header reads +0100 whatever zone the
    // machine is in.
    message.date = QDateTime(QDate(2026, 3, 4), QTime(14, 5, 9), QTimeZone(3600));
    message.messageId = QStringLiteral("1.2@zorva.example");
    return message;
}

QByteArray Built(const MailMessage &message)
{
    QByteArray bytes;
    QString error;
    // EXPECT_TRUE does not stop the test; the caller goes on with whatever bytes holds.
    EXPECT_TRUE(BuildMailMessage(message, &bytes, &error)) << error.toStdString();
    return bytes;
}

QList<HeaderTextField> HeaderTextFields()
{
    // The last setter writes to the second recipient, so the message needs at least two.
    return {
        {"subject", [](MailMessage &m, const QString &text) { m.subject = text; }},
        {"sender's name", [](MailMessage &m, const QString &text) { m.from.name = text; }},
        {"recipient's name", [](MailMessage &m, const QString &text) { m.to[1].name = text; }},
    };
}

} // namespace zorva::test
