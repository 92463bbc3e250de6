/*
 * Runs the project's exports, each as a function that writes its files from a copy of the project
 * and returns the path that failed, or an empty string. RunExport carries them all: it checks the
 * project name, takes the copy, posts the writing to the files lane and comes back to the main
 * thread for the messages. The gateway dialog turns its three lists into settings and takes the
 * same route, its button disabled until the done callback arrives.
 */
#include "project/Eksport.h"

#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "platform/Shell.h"
#include "record/Myproject.h"
#include "recording/SensorsExport.h"

#include <QComboBox>
#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace zorva {

namespace {

// Writes the files of one export from the snapshot; the path of the first file that could not be
// written, empty when all were.
using ExportWriter = std::function<QString(const ProjectRecord &snapshot, const QString &projectName)>;

void ShowExportFailure(const QString &path)
{
    ShowMessage(QStringLiteral("Nie można zapisać pliku: ") + QDir::toNativeSeparators(path), QStringLiteral("Eksport"),
                DialogButtons::Ok, DialogIcon::Error);
}

// The project is copied here, on the main thread, so the worker reads a record nobody changes.
void RunExport(ExportWriter write, QString successText, std::function<void(bool)> done)
{
    // Read once and carried along, so the message and the opened folder still belong to the
    // exported project if another one is loaded meanwhile.
    const QString name = WideBufferToString(Project.ProjectName);
    // The XML and CSV exports pass no callback, and calling an empty std::function would throw.
    const auto finish = [done](bool written) {
        if (done)
            done(written);
    };
    // The name builds the folder: it must stay one folder under "Projects".
    if (!IsSafeProjectName(name)) {
        ShowExportFailure(ProjectFolderPath(name));
        // Nothing has been queued here, so the callback runs before RunExport returns.
        finish(false);
        return;
    }
    // Shared, so copies of the task refer to one record instead of duplicating the whole project.
    std::shared_ptr<const ProjectRecord> snapshot = std::make_shared<ProjectRecord>(Project);
    // This body runs on the files lane: it may use only what it captured, not the live Project or
    // any widget.
    auto task = [snapshot, name, write = std::move(write), successText = std::move(successText), finish] {
        const QString failed = write(*snapshot, name);
        RunOnMainThread([failed, name, successText, finish] {
            if (!failed.isEmpty()) {
                ShowExportFailure(failed);
                finish(false);
                return;
            }
            // The callback comes last, so a dialog that closes on success stays until the message
            // and the folder request have returned.
            ShowMessage(successText);
            Shell::Current().Open(ProjectFolderPath(name));
            finish(true);
        });
    };
    // A refused task never runs, so the failure is reported here. The task took its own copy of
    // finish, which leaves this one usable after the move.
    if (!FilesLane().Post(std::move(task))) {
        ShowExportFailure(ProjectFolderPath(name));
        finish(false);
    }
}

// The one file of an export, written by `write`.
ExportWriter OneFile(bool (*write)(const ProjectRecord &, const QString &), QString (*path)(const QString &))
{
    // Turns the writer's bool into the ExportWriter result: true becomes an empty string, false
    // the path of the file.
    return [write, path](const ProjectRecord &snapshot, const QString &name) {
        const QString file = path(name);
        return write(snapshot, file) ? QString() : file;
    };
}

QComboBox *DropDownList(QWidget *parent, const QString &name, const QStringList &items)
{
    auto *list = NamedControl<QComboBox>(parent, name);
    list->addItems(items);
    list->setCurrentIndex(0);
    return list;
}

} // namespace

void ExportSensorsXml()
{
    RunExport(OneFile(WriteSensorsXml, SensorsXmlPath), QStringLiteral("Plik XML został wygenerowany poprawnie!"), {});
}

void ExportDevConfigCsv()
{
    RunExport(OneFile(WriteDevConfigCsv, DevConfigCsvPath), QStringLiteral("Plik CSV został wygenerowany poprawnie!"),
              {});
}

// The settings are captured by value because the writer runs later on the files lane, when the
// caller's object may be gone.
void ExportDevFile(const GatewaySettings &settings, std::function<void(bool)> done)
{
    // The converted project is written only after the device list, which it must match.
    auto write = [settings](const ProjectRecord &snapshot, const QString &name) {
        const QString list = GatewayListPath(name);
        if (!WriteGatewayList(snapshot, settings, list))
            return list;
        // Reached only with the list written; if this second file fails, its path is reported and
        // the list is not removed here.
        const QString project = GatewayProjectPath(name);
        return WriteGatewayProject(snapshot, settings, project) ? QString() : project;
    };
    RunExport(std::move(write), QStringLiteral("Plik DEV został wygenerowany poprawnie!"), std::move(done));
}

TFEksport::TFEksport(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Eksportuj do pliku *.dev"), QSize(320, 170))
{
    setObjectName(QStringLiteral("FEksport"));
    QStringList slotItems, addresses, patterns;
    // Selection works from list positions, not texts, so the order of the items in all three lists
    // fixes the exported values.
    for (int slot = 1; slot <= SerialSlotCount; ++slot)
        slotItems.append(QStringLiteral("COM Slot %1").arg(slot));
    for (int address = 1; address <= 64; ++address)
        addresses.append(QString::number(address));
    for (const char *pattern : GatewayNamePatterns)
        patterns.append(QLatin1String(pattern));
    EksportSlot = DropDownList(this, QStringLiteral("EksportSlot"), slotItems);
    EksportAddress = DropDownList(this, QStringLiteral("EksportAddress"), addresses);
    EksportName = DropDownList(this, QStringLiteral("EksportName"), patterns);
    OkButton = BoldColouredButton(this, QStringLiteral("OkButton"), QStringLiteral("Zapisz"), QColor(0x00, 0x80, 0x00));

    auto *fields = new QFormLayout;
    fields->addRow(QStringLiteral("Slot transmisji"), EksportSlot);
    fields->addRow(QStringLiteral("Adres urządzenia"), EksportAddress);
    fields->addRow(QStringLiteral("Nazwa urządzenia"), EksportName);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(OkButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(fields);
    layout->addStretch(1);
    layout->addLayout(buttons);

    connect(OkButton, &QPushButton::clicked, this, [this] { OkButtonClick(); });
}

// Slot and name pattern count from 0, the address from 1: choosing "COM Slot 2" gives slot 1,
// while address "5" at position 4 gives 5. A list with nothing chosen reports -1, which is raised
// to 0 and so means its first item.
GatewaySettings TFEksport::Selection() const
{
    GatewaySettings settings;
    settings.slot = static_cast<uint32_t>(std::max(EksportSlot->currentIndex(), 0));
    settings.address = static_cast<uint32_t>(std::max(EksportAddress->currentIndex(), 0)) + 1;
    settings.namePattern = static_cast<uint32_t>(std::max(EksportName->currentIndex(), 0));
    return settings;
}

void TFEksport::OkButtonClick()
{
    // One export at a time: the button waits for the one running.
    OkButton->setEnabled(false);
    QPointer<TFEksport> self(this);
    // The callback can run before this call returns, when the project name or the task is refused,
    // so the button has to be disabled beforehand or it would stay disabled.
    ExportDevFile(Selection(), [self](bool written) {
        if (!self)
            return;
        // Enabled after a success too, since closing a widget may only hide it and the dialog can
        // be shown again.
        self->OkButton->setEnabled(true);
        if (written)
            self->close();
    });
}

} // namespace zorva
