/*
 * Applies the style, creates the forms and enters the event loop only if Create returns true and
 * ClosedOnSignal false; exceptions from these forms are shown, and the exit code stays 0.
 */
#include "project/MainApplication.h"
#include "project/MainForms.h"
#include "project/MainStyle.h"

#include <exception>

int main(int argc, char **argv)
{
    using namespace zorva;
    ProgramApplication app(argc, argv);
    ApplyProgramStyle(app);
    try {
        ProgramForms forms({QCoreApplication::applicationDirPath(), QStringLiteral("ZORVA.exe")});
        if (forms.Create() && !forms.ClosedOnSignal())
            app.exec();
    } catch (const std::exception &error) {
        // Forms not yet created are never created.
        ShowEscapedError(error.what());
    } catch (...) {
        ShowEscapedError("");
    }
    return 0;
}
