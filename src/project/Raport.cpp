/*
 * Collects the report dialog's input and carries one report from the button press to its result
 * message. SaveOptionsClick checks the input, copies the chosen tables into a job and posts it to
 * the files lane, which hands the number of failed outputs back to Finish on the main thread. An
 * unusable project folder or a refused post goes to Finish directly. From the post until Finish,
 * m_generating and the disabled button keep a second report from starting.
 */
#include "project/Raport.h"

#include "platform/DateTimeValue.h"
#include "platform/Dialogs.h"
#include "platform/FormControls.h"
#include "platform/IoWorker.h"
#include "platform/MainThread.h"
#include "platform/Shell.h"
#include "project/Main.h"
#include "record/Myproject.h"
#include "record/Permission.h"
#include "recording/DatabaseRecording.h"
#include "recording/EventLog.h"
#include "recording/ReportFiles.h"
#include "views/Charts.h"
#include "views/Tables.h"

#include <QCheckBox>
#include <QFile>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zorva {

namespace {

const QString ReportCaption = QStringLiteral("Generowanie raportu");

// The box starts ticked, so a first report has every output selected and opens its folder unless
// the user unticks something.
QCheckBox *CheckedBox(QWidget *parent, const QString &name, const QString &text)
{
    auto *box = NamedControl<QCheckBox>(parent, name);
    box->setText(text);
    box->setChecked(true);
    return box;
}


QLabel *ItalicNote(QWidget *parent, const QString &name, const QString &text)
{
    auto *label = NamedControl<QLabel>(parent, name);
    label->setText(text);
    // Without this QLabel guesses the format and could take text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont font = label->font();
    font.setItalic(true);
    label->setFont(font);
    return label;
}

// Every cell of a grid as it stands, its title row first.
ReportTable ReadGrid(const QTableView *grid)
{
    ReportTable table;
    const int rows = GridRowCount(grid);
    const int columns = GridColumnCount(grid);
    table.reserve(rows);
    for (int row = 0; row < rows; ++row) {
        QStringList cells;
        cells.reserve(columns);
        // GridCell takes the column before the row, the reverse of the loop order.
        for (int column = 0; column < columns; ++column)
            cells.append(GridCell(grid, column, row));
        table.append(cells);
    }
    return table;
}

// The report folder in the desktop's opener; nothing when none is to be opened.
void OpenFolder(const QString &folder)
{
    // An empty path is how SaveOptionsClick says that no folder is to be opened.
    if (!folder.isEmpty())
        Shell::Current().Open(folder);
}

} // namespace

TFReport::TFReport(QWidget *mainWindow)
    : ProgramForm(mainWindow, QStringLiteral("Generuj raport"), QSize(331, 301))
{
    setObjectName(QStringLiteral("FReport"));
    report_name = NamedControl<QLineEdit>(this, QStringLiteral("report_name"));
    report_author = NamedControl<QLineEdit>(this, QStringLiteral("report_author"));
    report_desc = NamedControl<QLineEdit>(this, QStringLiteral("report_desc"));
    report_chart = CheckedBox(this, QStringLiteral("report_chart"), QStringLiteral("Wykres"));
    report_online = CheckedBox(this, QStringLiteral("report_online"), QStringLiteral("Bufor Online"));
    report_data = CheckedBox(this, QStringLiteral("report_data"), QStringLiteral("Tablica danych"));
    ShowFolder = CheckedBox(this, QStringLiteral("ShowFolder"),
                            QStringLiteral("Pokaż folder z danymi po wygenerowaniu raportu"));
    SaveOptions = BoldColouredButton(this, QStringLiteral("SaveOptions"), QStringLiteral("Zapisz"), QColor(0x00, 0x80, 0x00));
    BitBtn1 = BoldColouredButton(this, QStringLiteral("BitBtn1"), QStringLiteral("Anuluj"), QColor(0x80, 0x00, 0x00));
    NoteTitle = ItalicNote(this, QStringLiteral("NoteTitle"), QStringLiteral("UWAGA: "));
    NoteText = ItalicNote(this, QStringLiteral("NoteText"),
                          QStringLiteral("Raporty będą zapisywane w folderze „DataReports”, który znajduje się w "
                                         "folderze projektu"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("Nazwa raportu:"), report_name);
    form->addRow(QStringLiteral("Autor raportu:"), report_author);
    form->addRow(QStringLiteral("Opis, uwagi:"), report_desc);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(BitBtn1);
    buttons->addWidget(SaveOptions);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    for (QCheckBox *box : {report_chart, report_online, report_data, ShowFolder})
        layout->addWidget(box);
    layout->addStretch(1);
    layout->addLayout(buttons);
    layout->addWidget(NoteTitle);
    layout->addWidget(NoteText);

    // Takes away the error mark that SaveOptionsClick sets on a bad name as soon as the text
    // changes.
    connect(report_name, &QLineEdit::textChanged, this, [this] { ClearFieldMark(report_name); });
    connect(SaveOptions, &QPushButton::clicked, this, [this] { SaveOptionsClick(); });
    connect(BitBtn1, &QPushButton::clicked, this, [this] { BitBtn1Click(); });
}

bool TFReport::OpenChecked()
{
    // CheckPermission returns true for a refusal, so true leaves the dialog unshown.
    if (CheckPermission(PermReports))
        return false;
    // Must come before show(): Qt ignores a change of modality while the window is visible.
    setWindowModality(Qt::ApplicationModal);
    show();
    raise();
    return true;
}

void TFReport::BitBtn1Click()
{
    close();
}

void TFReport::SaveOptionsClick()
{
    // The disabled button stops clicks only; this method is public and can also be called
    // directly.
    if (m_generating)
        return;
    // Taken once, so the report header and the database event carry the moment of the press,
    // however long the writing takes.
    const QDateTime time = QDateTime::currentDateTime();
    const QString projectName = WideBufferToString(Project.ProjectName);
    const QString folder = ReportFolderPath(projectName);
    const QString name = report_name->text();
    // A project name that cannot name its folder leaves nowhere to write: every output fails, and
    // no folder is opened.
    const bool folderUsable = IsSafeProjectName(projectName);
    const QString opened = ShowFolder->isChecked() && folderUsable ? folder : QString();

    // With no output ticked the dialog stays open and the name is not checked, but the folder is
    // still opened if that was asked for.
    if (!report_data->isChecked() && !report_online->isChecked() && !report_chart->isChecked()) {
        ShowMessage(QStringLiteral("Nie wybrano żadnej opcji"), ReportCaption, DialogButtons::Ok, DialogIcon::Warning);
        OpenFolder(opened);
        return;
    }
    // The name is the first part of three file names: each must stay one file in the folder.
    if (!IsSafeReportName(name)) {
        MarkField(report_name, ErrorMarkColor);
        ShowMessage(QStringLiteral("Niepoprawna nazwa raportu: nazwa nie może zawierać znaków / \\ * ? ani znaków "
                                   "sterujących."),
                    ReportCaption, DialogButtons::Ok, DialogIcon::Warning);
        return;
    }

    // The job holds its own copies of the texts and tables, because the files lane must not touch
    // widgets.
    ReportCsvJob job;
    job.header = ReportHeader{name, time, report_author->text(), report_desc->text(), projectName, {}, {}};
    job.format = ProjectReportFormat();
    job.basePath = folder + name;
    job.data = report_data->isChecked();
    job.online = report_online->isChecked();
    if (job.data)
        job.dataTable = ReadGrid(FMain->Controls().ProjectTableView);
    if (job.online)
        job.onlineTable = ReadGrid(FMain->Controls().ProjectTable);
    // The chart is saved now, with the tables, so that all three show the same moment.
    int failed = 0;
    if (report_chart->isChecked()) {
        const QString bitmap = job.basePath + ReportChartSuffix;
        // An older chart of this name goes first, so that a failed save does not leave it to pass
        // for the new report's. The result of the removal is not looked at; only the save decides.
        if (folderUsable)
            QFile::remove(bitmap);
        if (!folderUsable || !SaveChartBitmap(*FMain->Controls().Chart, bitmap))
            ++failed;
    }
    // From 0 to 2, counted while the job is still whole, since it is moved into the lambda below.
    // These are the failures to add when the worker never runs: with all three outputs ticked and
    // an unusable folder, the chart gives 1 and the tables 2, so Finish gets 3.
    const int csvOutputs = int(job.data) + int(job.online);
    if (!folderUsable) {
        Finish(failed + csvOutputs, time, name, job.header.author, opened);
        return;
    }

    // Set before the post, because the worker may be done at once. A report with only a chart also
    // goes through the lane and gets its result the same way.
    m_generating = true;
    SaveOptions->setEnabled(false);
    // A separate copy, because the job's header is moved away and the author is still needed for
    // the program event.
    const QString author = job.header.author;
    // The dialog may be destroyed while the files are written. The pointer is then null on the
    // main thread, and the result is dropped with no message and no event.
    const QPointer<TFReport> self(this);
    // The lambda is mutable so that the job can be moved on into the writer instead of being
    // copied with its tables.
    const bool posted = FilesLane().Post([self, job = std::move(job), failed, time, name, author, opened]() mutable {
        const int total = failed + WriteReportCsvOutputs(std::move(job));
        RunOnMainThread([self, total, time, name, author, opened] {
            if (self)
                self->Finish(total, time, name, author, opened);
        });
    });
    // A refused job never calls back, so Finish runs here; otherwise the button would stay
    // disabled.
    if (!posted)
        Finish(failed + csvOutputs, time, name, author, opened);
}

void TFReport::Finish(int failed, const QDateTime &time, const QString &name, const QString &author,
                      const QString &folder)
{
    // Also reached with the flag never set, when the folder was unusable; clearing it again
    // changes nothing.
    m_generating = false;
    SaveOptions->setEnabled(true);
    if (failed > 0) {
        ShowMessage(QStringLiteral("Błąd podczas generowania raportu"), ReportCaption, DialogButtons::Ok,
                    DialogIcon::Error);
    } else {
        LogProgramEvent(QStringLiteral("Wygenerowano raport - ") + name + QStringLiteral(" - ") + author);
        WriteEventToDatabase(ToDateTimeValue(time), -1, -1, ProgramEventKind, ReportGenerated);
        ShowMessage(QStringLiteral("Raport wygenerowany poprawnie"), ReportCaption, DialogButtons::Ok,
                    DialogIcon::Information);
    }
    // Closes after a failure too, unlike the input warnings, which leave the dialog open for a
    // correction. The folder opens in both cases.
    close();
    OpenFolder(folder);
}

} // namespace zorva
