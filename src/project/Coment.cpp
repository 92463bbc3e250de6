/*
 * Edits the comment of one device in a small window that does not block the rest of the program.
 * ShowFor remembers the device index and fills the window from the global project record. Nothing
 * goes back to the record until the OK handler copies the text to that same index and has the main
 * window save the project.
 */
#include "project/Coment.h"

#include "platform/FormControls.h"
#include "project/Main.h"
#include "platform/Memo.h"
#include "record/Myproject.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QVBoxLayout>

namespace zorva {

TFComent::TFComent(TFMain *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Edytuj komentarz..."), QSize(383, 144))
    , m_main(*mainWindow)
{
    setObjectName(QStringLiteral("FComent"));
    Label1 = BoldLabel(this, QStringLiteral("Label1"), QString());
    Memo1 = NamedControl<Memo>(this, QStringLiteral("Memo1"));
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->SetMaxLength(CommentLength);
    CancelButton = DialogButton(this, QStringLiteral("CancelButton"), QStringLiteral("Anuluj"));
    OkButton = DialogButton(this, QStringLiteral("OkButton"), QStringLiteral("Zapisz"));

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OkButton);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(Label1);
    layout->addWidget(Memo1, 1);
    layout->addLayout(buttons);

    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

// `device` must be the index of an existing record, because it is used directly. Called while the
// window is open, it replaces the text on screen, so an unsaved edit of the previous device is
// dropped.
void TFComent::ShowFor(uint32_t device)
{
    CommentDevice = device;
    const ComponentRecord &record = Project.Components[device];
    Label1->setText(WideBufferToString(record.Name));
    Memo1->setPlainText(WideBufferToString(record.Comment));
    show();
    raise();
}

void TFComent::CancelButtonClick()
{
    close();
}

void TFComent::OkButtonClick()
{
    // Closed because the device indices changed: the index may name another device now.
    if (!isVisible())
        return;
    // The dialog waits for nobody: a device deleted meanwhile takes no comment.
    if (CommentDevice < Project.DeviceCount && CommentDevice < MaxDevices)
        CopyStringToWideBuffer(Project.Components[CommentDevice].Comment, Memo1->toPlainText());
    // Only the copy above depends on the index; closing and saving follow even when the device is
    // gone.
    close();
    m_main.SaveProjectButtonClick();
}

} // namespace zorva
