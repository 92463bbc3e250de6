/*
 * Lets the user pick a device template from a list, previews it and hands the choice over to the
 * device editor. ShowAddComponentDialog refills and resets the one shared form, FAdd, then runs
 * it; picking a line stores its path in ChosenPath, previews the file and reveals SaveButton.
 * SaveButton and BitBtn2 both leave through OpenEditor, which fills FComponent, closes this form
 * and shows the editor. FAdd must exist before the dialog is shown, and FComponent before a line
 * is picked, since the preview takes its protocol names from there.
 */
#include "project/Addcomponent.h"

#include "config/Mycomponent.h"
#include "project/DeviceFiles.h"
#include "platform/FormControls.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTextOption>
#include <QVBoxLayout>

namespace zorva {

namespace {

// Stands in a header label for a value there is none of: nothing picked yet, no count chosen, or a
// protocol number outside the list.
const QString None = QStringLiteral("-");

} // namespace

TFAdd::TFAdd(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Dodaj urządzenie"), QSize(520, 300))
{
    setObjectName(QStringLiteral("FAdd"));
    ComponentList = NamedControl<QListWidget>(this, QStringLiteral("ComponentList"));
    ComponentList->setFixedWidth(170);
    Label1 = BoldLabel(this, QStringLiteral("Label1"), None);
    Label2 = BoldLabel(this, QStringLiteral("Label2"), None);
    Label3 = BoldLabel(this, QStringLiteral("Label3"), None);
    Label4 = BoldLabel(this, QStringLiteral("Label4"), None);
    Label5 = BoldLabel(this, QStringLiteral("Label5"), None);
    Memo1 = NamedControl<QPlainTextEdit>(this, QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // A description of one long word would take the layout ages to break at word boundaries.
    Memo1->setWordWrapMode(QTextOption::WrapAnywhere);
    CancelButton = DialogButton(this, QStringLiteral("CancelButton"), QStringLiteral("Anuluj"));
    BitBtn2 = DialogButton(this, QStringLiteral("BitBtn2"), QStringLiteral("Inne"));
    SaveButton = DialogButton(this, QStringLiteral("SaveButton"), QStringLiteral("Zapisz"));

    auto *fields = new QGridLayout;
    // Paired with the labels by index: captions[3], "Liczba wartości:", stands beside Label4. The
    // loop runs over the labels, so each one added needs a caption here, and the description must
    // then move down from row 5.
    const QStringList captions = {"Nazwa urządzenia:", "Producent:", "Strona internetowa:", "Liczba wartości:",
                                  "Protokół:"};
    const QList<QLabel *> values = {Label1, Label2, Label3, Label4, Label5};
    for (int row = 0; row < values.size(); ++row) {
        fields->addWidget(new QLabel(captions[row], this), row, 0);
        fields->addWidget(values[row], row, 1);
    }
    fields->addWidget(new QLabel(QStringLiteral("Opis:"), this), 5, 0, Qt::AlignTop);
    fields->addWidget(Memo1, 5, 1);
    fields->setColumnStretch(1, 1);
    fields->setRowStretch(5, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(CancelButton);
    buttons->addWidget(BitBtn2);
    buttons->addWidget(SaveButton);
    auto *right = new QVBoxLayout;
    right->addLayout(fields, 1);
    right->addLayout(buttons);
    auto *layout = new QHBoxLayout(this);
    layout->addWidget(ComponentList);
    layout->addLayout(right, 1);

    // Selection changes cover the keyboard; clicks also cover a line that is selected already,
    // which changes no selection. A click on another line may run the handler twice, which just
    // reads the file again.
    connect(ComponentList, &QListWidget::itemSelectionChanged, this, [this] { ComponentListClick(); });
    connect(ComponentList, &QListWidget::itemClicked, this, [this] { ComponentListClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { CancelButtonClick(); });
    connect(BitBtn2, &QPushButton::clicked, this, [this] { BitBtn2Click(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
}

void TFAdd::ClearHeader()
{
    for (QLabel *label : {Label1, Label2, Label3, Label4, Label5})
        label->setText(None);
    Memo1->clear();
}

void TFAdd::ComponentListClick()
{
    // Only a selected line counts: the list's focus alone makes a line current without selecting it.
    const QList<QListWidgetItem *> selected = ComponentList->selectedItems();
    if (selected.isEmpty())
        return;
    // "Devices/" + line + ".cmp", whatever the case of its extension.
    ChosenPath = DeviceFilePath(DevicesFolder, selected.first()->text());
    if (!QFileInfo(ChosenPath).isFile()) {
        ClearHeader();
        return;
    }
    SaveButton->setVisible(true);
    const DeviceTemplate file = ReadDeviceTemplate(ChosenPath);
    Label1->setText(file.Name);
    Label2->setText(file.Producer);
    Label3->setText(file.Website);
    Label4->setText(file.Count == DeviceTemplate::NotChosen ? None : QString::number(file.Count));
    // The template's protocol number is an index into the editor's combo box: with four items 0 to
    // 3 give a name, while -1 or 4 gives the dash.
    QComboBox *protocols = FComponent->ComponentProtocol;
    const bool known = file.Protocol >= 0 && file.Protocol < protocols->count();
    Label5->setText(known ? protocols->itemText(file.Protocol) : None);
    Memo1->setPlainText(file.Description);
}

// Runs the given fill on the shared editor, marked beforehand as holding a new component. The
// modal dialog closes before the editor is shown, so that it does not block the editor's input.
template <typename Fill>
void TFAdd::OpenEditor(Fill fill)
{
    FComponent->NewComponent = 1;
    fill(*FComponent);
    close();
    FComponent->PageControl1->setCurrentWidget(FComponent->TabSheet1);
    ResetEditorState(*FComponent);
    FComponent->show();
}

void TFAdd::SaveButtonClick()
{
    // Hands on the path, not the previewed values. SaveButton stays hidden until a line with an
    // existing file is picked, so ChosenPath is set by then.
    OpenEditor([this](TFComponent &editor) { LoadComponentTemplate(editor, ChosenPath); });
}

void TFAdd::BitBtn2Click()
{
    // Needs no selection, as ChosenPath plays no part here.
    OpenEditor([](TFComponent &editor) { SetNewComponentDefaults(editor); });
}

void TFAdd::CancelButtonClick()
{
    close();
}

void ShowAddComponentDialog()
{
    FAdd->ComponentList->clear();
    FAdd->ComponentList->addItems(ListDeviceFiles(DevicesFolder));
    // ChosenPath keeps its value from the last showing; hiding the button keeps that old path from
    // being used before a new pick.
    FAdd->SaveButton->setVisible(false);
    FAdd->ClearHeader();
    FAdd->exec();
}

} // namespace zorva
