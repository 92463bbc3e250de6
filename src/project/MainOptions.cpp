/*
 * Reloads the options form and runs it as a modal dialog, each time starting on the same tab.
 */
#include "project/Main.h"

#include "config/Options.h"
#include "project/MainForms.h"
#include "record/Permission.h"

#include <QPlainTextEdit>
#include <QTabWidget>

namespace zorva {

void TFMain::OptionstButtonClick()
{
    // True means refusal, so nothing is loaded or shown.
    if (CheckPermission(PermOptions))
        return;
    LoadOptionsForm();
    FOptions->PageControl2->setCurrentWidget(FOptions->TabSheet1);
    FOptions->DBMemo->clear();
    // Saving happens inside the dialog.
    FOptions->exec();
}

} // namespace zorva
