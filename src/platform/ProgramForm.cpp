/*
 * Sizes the dialog once at construction, then places it over its owner before it appears.
 */
#include "platform/ProgramForm.h"

#include <QShowEvent>

namespace zorva {

ProgramForm::ProgramForm(QWidget *mainWindow, const QString &caption, QSize clientSize)
    : QDialog(mainWindow, Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint)
{
    setWindowTitle(caption);
    resize(clientSize);
}

void ProgramForm::showEvent(QShowEvent *event)
{
    // A spontaneous show comes from the window system, as after minimising, and leaves the form
    // where the user moved it.
    if (!event->spontaneous() && parentWidget()) {
        const QRect owner = parentWidget()->window()->frameGeometry();
        move(owner.center() - rect().center());
    }
    QDialog::showEvent(event);
}

} // namespace zorva
