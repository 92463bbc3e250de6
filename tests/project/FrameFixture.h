#pragma once

// Starts the real program frame in a temporary current folder, with its own program folder (for
// "config.ini") and its own single-instance name, and scripted message boxes.

#include "TestSupport.h"

#include <gtest/gtest.h>

#include "platform/Dialogs.h"
#include "project/MainForms.h"
#include "record/Myproject.h"

#include <QString>
#include <QTemporaryDir>
#include <QTimer>

#include <functional>
#include <memory>

class QDialog;
class QTableView;

namespace zorva::test {

// Answers the first modal dialog that the program shows (the open dialog at start) by calling
// `inspect` and closing it.
class ModalDialogWatcher {
public:
    explicit ModalDialogWatcher(std::function<void(QDialog &)> inspect = {});
    bool Seen() const { return m_seen; }

private:
    QTimer m_timer;
    std::function<void(QDialog &)> m_inspect;
    bool m_seen = false;
};

class FrameTest : public ::testing::Test {
protected:
    FrameTest();
    ~FrameTest() override;

    // Creates the fifteen forms as the program does. A modal dialog shown at start (the project
    // list) is handed to `inspectStartDialog` and closed.
    bool StartProgram(const std::function<void(QDialog &)> &inspectStartDialog = {});
    bool StartDialogShown() const { return m_startDialogShown; }
    void StopProgram() { m_forms.reset(); }

    QString ConfigPath() const { return m_programFolder.filePath(QStringLiteral("config.ini")); }
    QString ProgramFolder() const { return m_programFolder.path(); }
    QString InstanceName() const { return m_instanceName; }

    ScopedWorkFolder m_work;
    ScriptedDialogs m_dialogs;

private:
    QTemporaryDir m_programFolder;
    QString m_instanceName;
    std::unique_ptr<ProgramForms> m_forms;
    bool m_startDialogShown = false;
};

// Writes "Projects/<folder>/main.proj" in the current folder: a new project named `name`, changed
// by `edit`, with its header stamps (saved 05-03-2024 14:07:09) and checksum set as a save sets them.
// Resets the live project record.
void WriteProject(const QString &folder, const QString &name, const std::function<void(ProjectRecord &)> &edit = {});

// The boiler "Kocioł" of the peer tests: Modbus unit 7 on a loopback TCP port, two values ("Temp"
// and "Ciąg"), alone on the Ethernet slot, polled and recorded every second.
ComponentRecord &PollBoilerEverySecond(ProjectRecord &record, uint16_t port);

// Alarm mail of the record to the SMTP server on the loopback port, logging in with the user and
// password.
void MailToLoopback(ProjectRecord &record, quint16 port, const QString &user, const QString &password);

// The project record in the file "Projects/<folder>/main.proj" (expected whole).
std::unique_ptr<ProjectRecord> ReadSavedProject(const QString &folder);

// Whether any cell of a grid of the main window contains the text.
bool GridHolds(const QTableView *grid, const QString &text);

} // namespace zorva::test
