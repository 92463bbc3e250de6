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
#include <QValidator>
#include <QVBoxLayout>

namespace zorva {

namespace {

constexpr int FileNameTypedLength = 20;

QLineEdit *LimitedEdit(QWidget *parent, const QString &name, int maxLength)
{
    auto *edit = NamedControl<QLineEdit>(parent, name);
    edit->setMaxLength(maxLength);
    return edit;
}

// Typing cannot make the text longer than the limit, while a longer text the program put in (the
// proposed file name) stays whole and can be shortened. A length limit of the edit itself would
// cut the proposal.
class TypedLengthLimit : public QValidator {
public:
    TypedLengthLimit(QLineEdit *edit, int limit)
        : QValidator(edit)
        , m_edit(edit)
        , m_limit(limit)
    {
    }

    State validate(QString &input, int &) const override
    {
        // A text set by the program is not modified by the user; a refused edit is undone whole.
        if (m_edit->isModified() && input.size() > m_limit && input.size() > m_accepted)
            return Invalid;
        m_accepted = input.size();
        return Acceptable;
    }

private:
    QLineEdit *m_edit;
    qsizetype m_limit;
    mutable qsizetype m_accepted = 0; // the length of the text the edit holds
};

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
    name = LimitedEdit(this, QStringLiteral("name"), TemplateNameLength);
    namef = NamedControl<QLineEdit>(this, QStringLiteral("namef"));
    namef->setValidator(new TypedLengthLimit(namef, FileNameTypedLength));
    produc = LimitedEdit(this, QStringLiteral("produc"), TemplateNameLength);
    web = LimitedEdit(this, QStringLiteral("web"), TemplateNameLength);
    desc = NamedControl<Memo>(this, QStringLiteral("desc"));
    // No more than a definition file gives back when it is read.
    desc->SetMaxLength(TemplateDescriptionLength);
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
