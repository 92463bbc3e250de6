// The whole program in a child process, polling a pymodbus slave and recording, ended from outside
// as logout and shutdown end it: SIGTERM (or SIGHUP, or both at once) closes it as its close does,
// without the question and without a box that waits, and a signal while the project list is shown
// at start ends it as well.

#include "FrameFixture.h"

#include "peers/ModbusPeer.h"
#include "platform/CodePage.h"
#include "project/Main.h"
#include "views/Tables.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTableView>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <iostream>
#include <optional>

#include <signal.h>
#include <sys/stat.h>

namespace zorva::test {
namespace {

// The lines of the files in the folder whose names end with `suffix`, decoded from Windows-1250,
// header lines included.
QStringList LinesOf(const QString &folder, const QString &suffix)
{
    QStringList lines;
    const QDir dir(folder);
    for (const QString &name : dir.entryList({QStringLiteral("*") + suffix}, QDir::Files))
        lines += FromCodePage(ReadWholeFile(dir.filePath(name)), CodePageId::Windows1250)
                     .split(QRegularExpression(QStringLiteral("\r?\n")), Qt::SkipEmptyParts);
    return lines;
}

qsizetype OnlineLines()
{
    return LinesOf(QStringLiteral("Projects/Hala/DataOnline"), QStringLiteral("online_data.csv")).size();
}

struct ChildOptions {
    // Every message box waits for an answer that never comes, as with a user who has gone.
    bool userGone = false;
    // The child asks to close the window at once.
    bool askToClose = false;
    // "config.ini" beside the executable is a FIFO: it cannot be written.
    bool configFifo = false;
};

// The program started in a child process in the current folder, as its main() starts it.
class ChildProgram {
public:
    explicit ChildProgram(const ChildOptions &options = {})
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (options.userGone)
            environment.insert(QStringLiteral("ZORVA_CHILD_USER_GONE"), QStringLiteral("1"));
        if (options.askToClose)
            environment.insert(QStringLiteral("ZORVA_CHILD_ASK_TO_CLOSE"), QStringLiteral("1"));
        if (options.configFifo)
            ::mkfifo(QFile::encodeName(ConfigPath()).constData(), 0600);
        environment.insert(QStringLiteral("ZORVA_CHILD_WORK"), QDir::currentPath());
        environment.insert(QStringLiteral("ZORVA_CHILD_PROGRAM"), m_program.path());
        environment.insert(QStringLiteral("ZORVA_CHILD_INSTANCE"),
                           QStringLiteral("zorva-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
        environment.insert(QLatin1String(ChildEntryVariable), QStringLiteral("ClosedBySignalProgram"));
        m_process.setProcessEnvironment(environment);
        m_process.start(QCoreApplication::applicationFilePath(), QStringList());
        m_process.waitForStarted(60000);
    }
    ~ChildProgram()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
    }

    bool WaitForOutput(const QString &text)
    {
        QDeadlineTimer deadline(60000);
        while (!m_output.contains(text) && !deadline.hasExpired() && m_process.state() == QProcess::Running) {
            m_process.waitForReadyRead(100);
            m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        }
        return m_output.contains(text);
    }
    void Signal(int number) { ::kill(static_cast<pid_t>(m_process.processId()), number); }
    // Whether it ended by itself within the limit, with exit code 0.
    bool EndedCleanly()
    {
        const bool finished = m_process.waitForFinished(60000);
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return finished && m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
    }
    // The values the child printed after its message loop, one "key=value" line each.
    QStringList Printed(const QString &key) const
    {
        QStringList values;
        for (const QString &line : m_output.split(QLatin1Char('\n')))
            if (line.startsWith(key + QLatin1Char('=')))
                values.append(line.mid(key.size() + 1));
        return values;
    }
    QString Output() const { return m_output; }
    QString ConfigPath() const { return m_program.filePath(QStringLiteral("config.ini")); }
    // What the program left beside its executable.
    QStringList ProgramFolderEntries() const { return QDir(m_program.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot); }

private:
    QTemporaryDir m_program;
    QProcess m_process;
    QString m_output;
};

struct SignalsCase {
    const char *what;
    int first;
    int second; // 0: none
    int millisecondsApart;
};

class ClosedBySignalThreaded : public ::testing::TestWithParam<SignalsCase> {
protected:
    ScopedWorkFolder m_work;
};

// One signal, or the pair a logout's session stop may send: the second changes nothing.
TEST_P(ClosedBySignalThreaded, ClosesAsTheCloseDoesWithoutTheQuestion)
{
    const SignalsCase &c = GetParam();
    ModbusPeer slave;
    RegisterMap registers;
    registers[7].holding = {{0, 123}, {1, 0xFF38}};
    ASSERT_TRUE(slave.Start(ModbusPeer::Framing::Tcp, registers)) << slave.errorText().toStdString();
    WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [&](ProjectRecord &r) {
        PollBoilerEverySecond(r, slave.port());
        r.AutoConnect = 1;
        r.FileOnlineTrig = 1;
        r.FileEventsTrig = 1;
        r.SavedYear = 1999;
    });
    for (const char *folder : {"DataOnline", "DataEvents"})
        ASSERT_TRUE(QDir().mkpath(QStringLiteral("Projects/Hala/") + QLatin1String(folder)));

    ChildProgram child;
    QDeadlineTimer deadline(60000);
    // The header and two rows.
    while (OnlineLines() < 3 && !deadline.hasExpired())
        QThread::msleep(50);
    ASSERT_GE(OnlineLines(), 3) << child.Output().toStdString();
    child.Signal(c.first);
    if (c.second != 0) {
        // The pair's own spacing, not a wait for anything.
        QThread::msleep(static_cast<unsigned long>(c.millisecondsApart));
        child.Signal(c.second);
    }
    ASSERT_TRUE(child.EndedCleanly()) << child.Output().toStdString();

    EXPECT_EQ(child.Printed(QStringLiteral("closed")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(child.Printed(QStringLiteral("dialog")), QStringList()); // no question, no message
    const QStringList events = LinesOf(QStringLiteral("Projects/Hala/DataEvents"), QStringLiteral("event.csv"));
    EXPECT_EQ(events.filter(QStringLiteral("ETH Slot: Rozłączono poprawnie")).size(), 1) << events.join('\n').toStdString();
    const auto saved = ReadSavedProject(QStringLiteral("Hala"));
    EXPECT_EQ(saved->SavedYear, static_cast<uint32_t>(QDate::currentDate().year()));
    EXPECT_TRUE(ProjectChecksumValid(*saved));
    // Both saves of the close ended: nothing half-written is left beside their files.
    EXPECT_EQ(child.ProgramFolderEntries(), QStringList{QStringLiteral("config.ini")});
    EXPECT_EQ(QDir(QStringLiteral("Projects/Hala")).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("main.proj")});
    // Every step the program recorded before it closed is in the online file.
    const QStringList recorded = child.Printed(QStringLiteral("row"));
    ASSERT_GE(recorded.size(), 2);
    const QStringList online = LinesOf(QStringLiteral("Projects/Hala/DataOnline"), QStringLiteral("online_data.csv"));
    for (const QString &row : recorded)
        EXPECT_EQ(online.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(row + ';'))).size(), 1)
            << row.toStdString() << "\n" << online.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosedBySignalThreaded,
                         ::testing::Values(SignalsCase{"Term", SIGTERM, 0, 0}, SignalsCase{"Hup", SIGHUP, 0, 0},
                                           SignalsCase{"TermAndHupAtOnce", SIGTERM, SIGHUP, 0},
                                           SignalsCase{"TermAndHup20msApart", SIGTERM, SIGHUP, 20}),
                         [](const ::testing::TestParamInfo<SignalsCase> &info) { return std::string(info.param.what); });

// A "config.ini" that cannot be written, with nobody there to answer a box: the close by a signal
// writes the message into the program-event file, saves the project and ends.
TEST(ClosedBySignalWithAnUnwritableConfigThreaded, TheWriteErrorGoesToTheEventFileAndTheCloseGoesOn)
{
    const ScopedWorkFolder work;
    WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [](ProjectRecord &r) {
        r.FileEventsTrig = 1;
        r.SavedYear = 1999;
    });
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("Projects/Hala/DataEvents")));
    ChildProgram child({.userGone = true, .configFifo = true});
    ASSERT_TRUE(child.WaitForOutput(QStringLiteral("running"))) << child.Output().toStdString();

    child.Signal(SIGTERM);

    ASSERT_TRUE(child.EndedCleanly()) << child.Output().toStdString();
    EXPECT_EQ(child.Printed(QStringLiteral("box")), QStringList()) << child.Output().toStdString();
    EXPECT_EQ(ReadSavedProject(QStringLiteral("Hala"))->SavedYear, static_cast<uint32_t>(QDate::currentDate().year()));
    const QStringList events = LinesOf(QStringLiteral("Projects/Hala/DataEvents"), QStringLiteral("event.csv"));
    EXPECT_EQ(events.filter(QStringLiteral("Unable to write to ") + child.ConfigPath()).size(), 1) << events.join('\n').toStdString();
    EXPECT_FALSE(QFileInfo(child.ConfigPath()).isFile());
}

TEST(ClosedBySignalAtStartThreaded, ASignalWhileTheProjectListIsShownEndsTheProgram)
{
    const ScopedWorkFolder work;
    WriteProject(QStringLiteral("A"), QStringLiteral("Hala A"));
    WriteProject(QStringLiteral("B"), QStringLiteral("Hala B"));
    ChildProgram child;
    ASSERT_TRUE(child.WaitForOutput(QStringLiteral("modal=FOpen"))) << child.Output().toStdString();

    child.Signal(SIGTERM);

    ASSERT_TRUE(child.EndedCleanly()) << child.Output().toStdString();
    EXPECT_EQ(child.Printed(QStringLiteral("closed")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(child.Printed(QStringLiteral("dialog")), QStringList());
}

TEST(ClosedBySignalAtTheQuestionThreaded, ASignalWhileTheCloseQuestionIsOpenClosesAllTheSame)
{
    const ScopedWorkFolder work;
    WriteProject(QStringLiteral("Hala"), QStringLiteral("Hala"), [](ProjectRecord &r) { r.SavedYear = 1999; });
    ChildProgram child({.userGone = true, .askToClose = true});
    ASSERT_TRUE(child.WaitForOutput(QStringLiteral("box=Czy na pewno"))) << child.Output().toStdString();

    child.Signal(SIGTERM);

    ASSERT_TRUE(child.EndedCleanly()) << child.Output().toStdString();
    EXPECT_EQ(child.Printed(QStringLiteral("closed")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(ReadSavedProject(QStringLiteral("Hala"))->SavedYear, static_cast<uint32_t>(QDate::currentDate().year()));
}

// A user who has gone: each box waits until every event loop is ended, then says No (or Ok).
class UserGone : public Dialogs {
public:
    UserGone() : m_previous(&Dialogs::Current()) { Dialogs::Install(this); }
    ~UserGone() override { Dialogs::Install(m_previous); }
    DialogResult Show(const DialogCall &call) override
    {
        std::cout << "box=" << call.text.toStdString() << std::endl;
        QEventLoop wait;
        wait.exec();
        return call.buttons == DialogButtons::Ok ? DialogResult::Ok : DialogResult::No;
    }

private:
    Dialogs *m_previous;
};

// The child of the tests above: the program's forms and message loop, as main() runs them;
// afterwards what it recorded and asked.
[[maybe_unused]] const bool closedBySignalRegistered = RegisterChildEntry("ClosedBySignalProgram", [] {
    const QString work = qEnvironmentVariable("ZORVA_CHILD_WORK");
    if (work.isEmpty() || !QDir::setCurrent(work))
        return 2;
    ScriptedDialogs dialogs;
    QApplication::setQuitOnLastWindowClosed(true);
    // Tells the parent when a modal dialog waits for the user.
    QTimer modalWatch;
    QObject::connect(&modalWatch, &QTimer::timeout, [&modalWatch] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            std::cout << "modal=" << modal->objectName().toStdString() << std::endl;
            modalWatch.stop();
        }
    });
    modalWatch.start(10);

    std::optional<UserGone> userGone;
    if (qEnvironmentVariableIsSet("ZORVA_CHILD_USER_GONE"))
        userGone.emplace();
    if (qEnvironmentVariableIsSet("ZORVA_CHILD_ASK_TO_CLOSE"))
        QTimer::singleShot(0, [] { FMain->close(); });

    ProgramForms forms({qEnvironmentVariable("ZORVA_CHILD_PROGRAM"), qEnvironmentVariable("ZORVA_CHILD_INSTANCE")});
    if (forms.Create() && !forms.ClosedOnSignal()) {
        // The signals are handled from here on.
        std::cout << "running" << std::endl;
        QApplication::exec();
    }
    userGone.reset();

    std::cout << "closed=" << forms.ClosedOnSignal() << "\n";
    const QTableView *online = FMain->Controls().ProjectTable;
    // The grid shows the buffer's size in rows; the steps recorded fill them from the top.
    for (int row = 1; row < GridRowCount(online) && !GridCell(online, 0, row).isEmpty(); ++row)
        std::cout << "row=" << (GridCell(online, 0, row) + ';' + GridCell(online, 1, row)).toStdString() << "\n";
    for (const DialogCall &call : dialogs.Calls())
        std::cout << "dialog=" << call.text.toStdString() << "\n";
    std::cout.flush();
    return 0;
});

} // namespace
} // namespace zorva::test
