#pragma once

// The sample message the mail tests share: Polish text in every part that can hold it, with a
// fixed moment and id so that its bytes can be compared.

#include "platform/MailMessage.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zorva::test {

inline const QString kPolishLetters = QStringLiteral("ąćęłńóśźż");

MailMessage PolishSample();
// The message's bytes; a failure to build fails the test.
QByteArray Built(const MailMessage &message);

// The fields whose text goes into the headers: the subject, the sender's and a recipient's name.
struct HeaderTextField {
    const char *name;
    void (*set)(MailMessage &message, const QString &text);
};
QList<HeaderTextField> HeaderTextFields();

} // namespace zorva::test
