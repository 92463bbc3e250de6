#include "project/MainApplication.h"

#include "platform/DateTimeValue.h"
#include "platform/Dialogs.h"

#include <exception>

namespace zorva {

ProgramApplication::ProgramApplication(int &argc, char **argv)
    : QApplication(argc, argv)
{
    KeepLocalTimeZoneLoaded();
    // No display name: Qt would append it to every caption, and each caption is the form's own.
    setApplicationName(QStringLiteral("ZORVA"));
    InstallPolishStandardTexts();
}

bool ProgramApplication::notify(QObject *receiver, QEvent *event)
{
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception &error) {
        ShowEscapedError(error.what());
    } catch (...) {
        ShowEscapedError("");
    }
    return false;
}

void ShowEscapedError(const char *what)
{
    ShowMessage(QString::fromUtf8(what), QString(), DialogButtons::Ok, DialogIcon::Error);
}

} // namespace zorva
