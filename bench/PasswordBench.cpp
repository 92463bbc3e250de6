// The cost of the password digests: one derive of the form written (a login, a password set), one
// of the earlier form, the check of a login no user has, and opening a project whose 100 users hold
// plain passwords: how long the main thread is held at most while they become digests, and how long
// until all of them are. Plain timing main; run from a Release build.

#include "BenchSupport.h"

#include "project/Open.h"
#include "record/Myproject.h"
#include "record/Users.h"

#include <QCoreApplication>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>

using namespace zorva;
using namespace zorva::bench;

namespace {

// A digest of "Stare hasło 25k" in the earlier form (25,000 iterations), as earlier files hold it.
UserRecord EarlierFormUser()
{
    UserRecord user{};
    const char16_t field[] = u"\u000189uk6AQ6orM7oR6AdK0";
    std::memcpy(user.Password, field, sizeof field);
    return user;
}

} // namespace

int main(int argc, char **argv)
{
    BenchProgram program(argc, argv);
    if (!program.Start())
        return 1;

    constexpr int Runs = 10;
    UserRecord user{};
    Report("store a password (one derive, 600,000 iterations)",
           Time(Runs, [&user] { StoreUserPassword(user, QStringLiteral("Tajne hasło")); }), 500);
    Report("check a password of the form written", Time(Runs, [&user] { CheckUserPassword(user, QStringLiteral("Tajne hasło")); }), 500);
    const UserRecord earlier = EarlierFormUser();
    if (!CheckUserPassword(earlier, QStringLiteral("Stare hasło 25k"))) {
        std::fprintf(stderr, "the earlier form does not check\n");
        return 1;
    }
    Report("check a password of the earlier form (25,000)",
           Time(Runs, [&earlier] { CheckUserPassword(earlier, QStringLiteral("Stare hasło 25k")); }), 500);
    NewProject();
    Project.UserCount = 1;
    Project.Users[0] = user;
    Report("login check, known login", Time(Runs, [] { CheckLoginPassword(0, QStringLiteral("Tajne hasło")); }), 500);
    Report("login check, no user has the login", Time(Runs, [] { CheckLoginPassword(-1, QStringLiteral("Tajne hasło")); }), 500);

    // A project of 100 users with plain passwords, opened through the open dialog.
    NewProject();
    CopyStringToWideBuffer(Project.ProjectName, QStringLiteral("Bench"));
    Project.UserCount = MaxUsers;
    for (uint32_t i = 0; i < MaxUsers; ++i) {
        CopyStringToWideBuffer(Project.Users[i].Login, QStringLiteral("u%1").arg(i));
        CopyStringToWideBuffer(Project.Users[i].Password, QStringLiteral("hasło %1").arg(i));
    }
    // Written as it stands: with users and nobody logged in, the save command would be refused.
    QDir().mkpath(QStringLiteral("Projects/Bench"));
    if (!SaveProjectFile(QStringLiteral("Projects/Bench/main.proj"))) {
        std::fprintf(stderr, "the project was not written\n");
        return 1;
    }
    NewProject();

    // The longest time between two ticks of a 10 ms heartbeat is the longest the window is held.
    Clock::time_point last = Clock::now();
    double longest = 0;
    QTimer heartbeat;
    heartbeat.setInterval(10);
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        longest = std::max(longest, Milliseconds(now - last));
        last = now;
    });
    heartbeat.start();
    QCoreApplication::processEvents();
    const Clock::time_point opened = Clock::now();
    last = opened;
    FOpen->SelectedProjectFile = QStringLiteral("Projects/Bench/main.proj");
    FOpen->OpenButtonClick();
    const double openCommand = Milliseconds(Clock::now() - opened);
    while (FOpen->PasswordConversion.Pending() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    const double converted = Milliseconds(Clock::now() - opened);
    QCoreApplication::processEvents();
    heartbeat.stop();
    longest = std::max(longest, Milliseconds(Clock::now() - last));

    uint32_t digests = 0;
    for (uint32_t i = 0; i < MaxUsers; ++i)
        digests += IsCurrentDigestPassword(Project.Users[i]) ? 1 : 0;
    if (digests != MaxUsers) {
        std::fprintf(stderr, "only %u of %u passwords became digests\n", digests, MaxUsers);
        return 1;
    }
    Report("open a project of 100 plain passwords: the open command", {openCommand}, 500);
    Report("  longest main-thread stall until all are digests", {longest}, 500);
    Report("  until all 100 are digests", {converted}, 60000);
    return 0;
}
