/*
 * Implements the fixture that runs the real program forms inside a test, together with helpers
 * that write, read and shape project files. A test usually writes a project with WriteProject,
 * shaping the record in the edit callback, and then calls StartProgram, which creates the forms
 * while a watcher deals with a modal start dialog. The helpers work on the record passed to them,
 * but WriteProject also resets the global Project. Paths under "Projects" are relative, so they
 * depend on the current folder.
 */
#include "FrameFixture.h"

#include "DeviceBuilder.h"

#include "platform/DateTimeValue.h"
#include "platform/ProgramFonts.h"
#include "views/Tables.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QUuid>

#include <cstring>

namespace zorva::test {

// A modal dialog blocks its caller in a nested event loop, so the watcher polls from a timer,
// which that loop still serves. It handles one dialog and then stays idle.
ModalDialogWatcher::ModalDialogWatcher(std::function<void(QDialog &)> inspect)
    : m_inspect(std::move(inspect))
{
    m_timer.setInterval(5);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        m_seen = true;
        // Stopped before the callback, because an inspect function that processes events would
        // otherwise let the timer enter this handler again.
        m_timer.stop();
        if (m_inspect)
            m_inspect(*dialog);
        dialog->reject();
    });
    m_timer.start();
}

// The random UUID keeps the single-instance name from colliding with another test process or a
// running program.
FrameTest::FrameTest()
    : m_instanceName(QStringLiteral("zorva-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces))
{
    // Closing the main window must not end the test program.
    QApplication::setQuitOnLastWindowClosed(false);
    EXPECT_TRUE(m_programFolder.isValid());
}

FrameTest::~FrameTest()
{
    // Does nothing after StopProgram. Members of a derived fixture are already gone here, so one
    // whose cleanup needs the forms gone calls StopProgram in its own destructor.
    m_forms.reset();
}

bool FrameTest::StartProgram(const std::function<void(QDialog &)> &inspectStartDialog)
{
    // The program's own fonts and time zone, as its start loads them.
    LoadProgramFonts();
    KeepLocalTimeZoneLoaded();
    // Must exist before Create, which would otherwise wait in a start dialog that nobody closes.
    const ModalDialogWatcher watcher(inspectStartDialog);
    // The new forms are built before the assignment releases any old ones, so call StopProgram
    // before starting again.
    m_forms = std::make_unique<ProgramForms>(StartSettings{m_programFolder.path(), m_instanceName});
    const bool created = m_forms->Create();
    QCoreApplication::processEvents();
    m_startDialogShown = watcher.Seen();
    return created;
}

void WriteProject(const QString &folder, const QString &name, const std::function<void(ProjectRecord &)> &edit)
{
    NewProject();
    auto record = std::make_unique<ProjectRecord>(Project);
    CopyStringToWideBuffer(record->ProjectName, name);
    record->Version = ProgramVersionNumber(ZORVA_VERSION_MAJOR, ZORVA_VERSION_MINOR);
    record->SavedDay = 5;
    record->SavedMonth = 3;
    record->SavedYear = 2024;
    record->SavedHour = 14;
    record->SavedMinute = 7;
    record->SavedSecond = 9;
    record->RecordSize = ProjectRecordSize;
    if (edit)
        edit(*record);
    // Computed last so that it covers the changes made by edit, which may also override the stamps
    // set above.
    record->ProjectChecksum = ComputeProjectChecksum(*record);
    QDir().mkpath(QStringLiteral("Projects/") + folder);
    WriteWholeFile(QStringLiteral("Projects/") + folder + QStringLiteral("/main.proj"),
                   QByteArray(reinterpret_cast<const char *>(record.get()), sizeof(ProjectRecord)));
}

bool GridHolds(const QTableView *grid, const QString &text)
{
    // Matches substrings, so "Temp" is also found inside a longer cell text; a grid without rows
    // gives false.
    for (int row = 0; row < GridRowCount(grid); ++row)
        for (int column = 0; column < GridColumnCount(grid); ++column)
            if (GridCell(grid, column, row).contains(text))
                return true;
    return false;
}

void MailToLoopback(ProjectRecord &record, quint16 port, const QString &user, const QString &password)
{
    CopyStringToWideBuffer(record.edit_rec, QStringLiteral("dyspozytor@zorva.example"));
    CopyStringToWideBuffer(record.edit_email, QStringLiteral("alarm@zorva.example"));
    CopyStringToWideBuffer(record.edit_smtp, QStringLiteral("127.0.0.1"));
    CopyStringToWideBuffer(record.edit_user, user);
    CopyStringToWideBuffer(record.edit_pass, password);
    record.combo_auth = 1;
    record.edit_port = port;
}

std::unique_ptr<ProjectRecord> ReadSavedProject(const QString &folder)
{
    auto record = std::make_unique<ProjectRecord>();
    const QByteArray bytes = ReadWholeFile(ProjectFilePath(folder));
    EXPECT_EQ(bytes.size(), static_cast<qsizetype>(sizeof(ProjectRecord)));
    // The size check above does not stop the test, so the copy is bounded by the shorter length;
    // after a short file the rest of the record keeps its initial values.
    std::memcpy(record.get(), bytes.constData(), std::min<size_t>(bytes.size(), sizeof(ProjectRecord)));
    return record;
}

ComponentRecord &PollBoilerEverySecond(ProjectRecord &record, uint16_t port)
{
    record.PoolingTime = 1;
    record.BufforTime = 1;
    record.tim_eth = 9;
    record.ethslot1_active = 1;
    // Switches off the first slot so that the Ethernet device is polled alone.
    record.Slots[0].active = 0;
    // The reference points into the record, so it must not outlive it. The two triples create
    // values 0 and 1, named below.
    ComponentRecord &device = AppendTcpDevice(record, 7, port, {{0, 0, 0}, {1, 0, 1}});
    CopyStringToWideBuffer(device.Name, QStringLiteral("Kocioł"));
    CopyStringToWideBuffer(device.ValueName[0], QStringLiteral("Temp"));
    CopyStringToWideBuffer(device.ValueName[1], QStringLiteral("Ciąg"));
    return device;
}

} // namespace zorva::test
