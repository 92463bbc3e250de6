#include "project/Template.h"

#include "config/Mycomponent.h"
#include "platform/Dialogs.h"
#include "platform/Shell.h"
#include "project/DeviceFiles.h"
#include "project/MainForms.h"
#include "platform/FormControls.h"
#include "platform/Memo.h"
#include "record/Myproject.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace zorva {

namespace {

QLineEdit *LimitedEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *edit = NamedControl<QLineEdit>(parent, name);
    edit->setMaxLength(maxLength);
    return edit;
}

// The description is one INI value: each line break becomes one blank.
QString OneLine(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

} // namespace

TFTemplate::TFTemplate(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Zapisz szablon urządzenia"), QSize(400, 330))
{
    setObjectName(QStringLiteral("FTemplate"));
    name = LimitedEdit(this, QStringLiteral("name"), 30);
    namef = LimitedEdit(this, QStringLiteral("namef"), 20);
    produc = LimitedEdit(this, QStringLiteral("produc"), 30);
    web = LimitedEdit(this, QStringLiteral("web"), 30);
    desc = NamedControl<Memo>(this, QStringLiteral("desc"));
    open = NamedControl<QCheckBox>(this, QStringLiteral("open"));
    open->setText(QStringLiteral("Otwórz po zakończeniu folder z szablonami urządzeń"));
    CancelButton = DialogButton(this, QStringLiteral("CancelButton"), QStringLiteral("Anuluj"));
    OkButton = DialogButton(this, QStringLiteral("OkButton"), QStringLiteral("Zapisz"));

    auto *fileName = new QHBoxLayout;
    fileName->addWidget(namef, 1);
    fileName->addWidget(new QLabel(QStringLiteral(".cmp"), this));
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nazwa urządzenia:"), name);
    form->addRow(QStringLiteral("Nazwa pliku:"), fileName);
    form->addRow(QStringLiteral("Producent:"), produc);
    form->addRow(QStringLiteral("Strona internetowa:"), web);
    form->addRow(QStringLiteral("Opis:"), desc);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(OkButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addWidget(open);
    layout->addLayout(buttons);

    for (QLineEdit *edit : {name, namef}) {
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { nameChange(edit); });
        edit->installEventFilter(this);
    }
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

bool TFTemplate::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress && (watched == name || watched == namef))
        nameChange(static_cast<QLineEdit *>(watched));
    return ProgramForm::eventFilter(watched, event);
}

void TFTemplate::nameChange(QLineEdit *sender)
{
    ClearFieldMark(sender);
}

void TFTemplate::CancelButtonClick()
{
    close();
}

void TFTemplate::OkButtonClick()
{
    if (name->text().isEmpty()) {
        MarkField(name, ErrorMarkColor);
        return;
    }
    if (namef->text().isEmpty()) {
        MarkField(namef, ErrorMarkColor);
        return;
    }
    // The typed name names a file: it must stay one file inside the folder, as a project name
    // must stay one folder.
    if (!IsSafeProjectName(namef->text())) {
        MarkField(namef, ErrorMarkColor);
        ShowMessage(QStringLiteral("Nie można zapisać szablonu: nazwa pliku nie może zawierać znaków / i \\, "
                                   "znaków sterujących ani być nazwą . lub .."),
                    windowTitle(), DialogButtons::Ok, DialogIcon::Warning, this);
        return;
    }
    const QString path = DeviceFilePath(DevicesFolder, namef->text());
    const TemplateHeader header{name->text(), produc->text(), web->text(), OneLine(desc->toPlainText())};
    if (!WriteComponentTemplate(*FComponent, header, path)) {
        ShowMessage(QStringLiteral("Unable to write to ") + path, QString(), DialogButtons::Ok, DialogIcon::Error,
                    this);
        return;
    }
    if (open->isChecked())
        Shell::Current().Open(DevicesFolder);
    close();
}

} // namespace zorva
