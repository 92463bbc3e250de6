// The whole program in a child process, polling a pymodbus slave and recording, ended from outside
// as logout and shutdown end it: SIGTERM (or SIGHUP) closes it as its close does, without the
// question, and a signal while the project list is shown at start ends it as well.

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

// The program started in a child process in the current folder, as its main() starts it.
class ChildProgram {
public:
    // askToClose: the child asks to close the window at once, and its question waits for an answer.
    explicit ChildProgram(bool askToClose = false)
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        if (askToClose)
            environment.insert(QStringLiteral("ZORVA_CHILD_ASK_TO_CLOSE"), QStringLiteral("1"));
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

private:
    QTemporaryDir m_program;
    QProcess m_process;
    QString m_output;
};

class ClosedBySignalThreaded : public ::testing::TestWithParam<int> {
protected:
    ScopedWorkFolder m_work;
};

TEST_P(ClosedBySignalThreaded, ClosesAsTheCloseDoesWithoutTheQuestion)
{
    const int signal = GetParam();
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
    child.Signal(signal);
    ASSERT_TRUE(child.EndedCleanly()) << child.Output().toStdString();

    EXPECT_EQ(child.Printed(QStringLiteral("closed")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(child.Printed(QStringLiteral("dialog")), QStringList()); // no question, no message
    const QStringList events = LinesOf(QStringLiteral("Projects/Hala/DataEvents"), QStringLiteral("event.csv"));
    EXPECT_EQ(events.filter(QStringLiteral("ETH Slot: Rozłączono poprawnie")).size(), 1) << events.join('\n').toStdString();
    const auto saved = ReadSavedProject(QStringLiteral("Hala"));
    EXPECT_EQ(saved->SavedYear, static_cast<uint32_t>(QDate::currentDate().year()));
    EXPECT_TRUE(ProjectChecksumValid(*saved));
    // Every step the program recorded before it closed is in the online file.
    const QStringList recorded = child.Printed(QStringLiteral("row"));
    ASSERT_GE(recorded.size(), 2);
    const QStringList online = LinesOf(QStringLiteral("Projects/Hala/DataOnline"), QStringLiteral("online_data.csv"));
    for (const QString &row : recorded)
        EXPECT_EQ(online.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(row + ';'))).size(), 1)
            << row.toStdString() << "\n" << online.join('\n').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Signals, ClosedBySignalThreaded, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return std::string(info.param == SIGTERM ? "Term" : "Hup");
                         });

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
    ChildProgram child(true);
    ASSERT_TRUE(child.WaitForOutput(QStringLiteral("question=Czy na pewno"))) << child.Output().toStdString();

    child.Signal(SIGTERM);

    ASSERT_TRUE(child.EndedCleanly()) << child.Output().toStdString();
    EXPECT_EQ(child.Printed(QStringLiteral("closed")), QStringList{QStringLiteral("1")});
    EXPECT_EQ(ReadSavedProject(QStringLiteral("Hala"))->SavedYear, static_cast<uint32_t>(QDate::currentDate().year()));
}

// The close question of a user who has gone: it waits until every event loop is ended, then says No.
class UnansweredQuestion : public Dialogs {
public:
    UnansweredQuestion() { Dialogs::Install(this); }
    ~UnansweredQuestion() override { Dialogs::Install(nullptr); }
    DialogResult Show(const DialogCall &call) override
    {
        std::cout << "question=" << call.text.toStdString() << std::endl;
        QEventLoop wait;
        wait.exec();
        return DialogResult::No;
    }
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

    std::optional<UnansweredQuestion> question;
    if (qEnvironmentVariableIsSet("ZORVA_CHILD_ASK_TO_CLOSE")) {
        question.emplace();
        QTimer::singleShot(0, [] { FMain->close(); });
    }

    ProgramForms forms({qEnvironmentVariable("ZORVA_CHILD_PROGRAM"), qEnvironmentVariable("ZORVA_CHILD_INSTANCE")});
    if (forms.Create() && !forms.ClosedOnSignal())
        QApplication::exec();
    question.reset();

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
