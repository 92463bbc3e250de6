/*
 * Collects the settings for copying a device into a grid and copies nothing itself. Prepare has to
 * run before each showing, since it sets the bounds and clears the previous outcome. Afterwards
 * the answer stands in CopyConfirmed and the entries stay in the public controls.
 */
#include "project/Copycomponent.h"

#include "record/CopyPlacement.h"
#include "platform/FormControls.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QVBoxLayout>

namespace zorva {

namespace {

// A spinner whose number is changed only by its arrows.
QSpinBox *Spinner(QWidget *parent, const QString &name, const QString &editName, QLineEdit *&edit)
{
    auto *spinner = NamedControl<QSpinBox>(parent, name);
    spinner->setMinimum(1);
    // QSpinBox creates this line edit itself and owns it, so the x and y members stay valid only
    // as long as their spinners.
    edit = spinner->findChild<QLineEdit *>();
    edit->setObjectName(editName);
    edit->setReadOnly(true);
    return spinner;
}

} // namespace

TFCopyComponent::TFCopyComponent(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Kopiuj urządzenie"), QSize(267, 266))
{
    setObjectName(QStringLiteral("FCopyComponent"));
    UpDownX = Spinner(this, QStringLiteral("UpDownX"), QStringLiteral("x"), x);
    UpDownY = Spinner(this, QStringLiteral("UpDownY"), QStringLiteral("y"), y);
    Inc_add = NamedControl<QCheckBox>(this, QStringLiteral("Inc_add"));
    Inc_add->setText(QStringLiteral("Inkrementuj adres urządzenia"));
    name = NamedControl<QLineEdit>(this, QStringLiteral("name"));
    auto *note = new QLabel(QStringLiteral("UWAGA: znak ? oznacza kolejny numer"), this);
    QFont italic = note->font();
    italic.setItalic(true);
    note->setFont(italic);
    count_start = NamedControl<QLineEdit>(this, QStringLiteral("count_start"));
    // Lets only digits be typed, but also accepts an empty field and any number of digits, so the
    // text need not convert to an int.
    count_start->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), count_start));
    count_start->setText(QStringLiteral("0"));
    CancelButton = DialogButton(this, QStringLiteral("CancelButton"), QStringLiteral("Anuluj"));
    OkButton = DialogButton(this, QStringLiteral("OkButton"), QStringLiteral("Zapisz"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Liczba urządzeń X"), UpDownX);
    form->addRow(QStringLiteral("Liczba urządzeń Y"), UpDownY);
    form->addRow(Inc_add);
    form->addRow(new QLabel(QStringLiteral("Nazwa urządzenia"), this));
    form->addRow(name);
    form->addRow(note);
    form->addRow(QStringLiteral("Poczatek numeracji"), count_start);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(CancelButton);
    buttons->addWidget(OkButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form, 1);
    layout->addLayout(buttons);

    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

void TFCopyComponent::Prepare(const QString &sourceName, const CopyGrid &limits)
{
    name->setText(sourceName);
    // The maximum comes before the value because a spin box clamps what it holds: with a limit of
    // 4 columns, a leftover 6 drops to 4 here and then to 1 below.
    UpDownX->setMaximum(limits.columns);
    UpDownY->setMaximum(limits.rows);
    UpDownX->setValue(1);
    UpDownY->setValue(1);
    // Cleared up front so that a window closed without either button counts as not confirmed.
    CopyConfirmed = 0;
}

void TFCopyComponent::CancelButtonClick()
{
    CopyConfirmed = 0;
    close();
}

void TFCopyComponent::OkButtonClick()
{
    CopyConfirmed = 1;
    close();
}

} // namespace zorva
