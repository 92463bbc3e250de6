/*
 * Runs CheckPermission over a table of users, logins and permission masks, and checks both the
 * answer and the warning shown. The function returns true when the operation is refused. It works
 * on the globals Project, CurrentUser and StartStopBypass, so the fixture resets them around each
 * case.
 */
#include "record/Permission.h"
#include "platform/Dialogs.h"
#include "record/Myproject.h"

#include <gtest/gtest.h>

using namespace zorva;

namespace {

struct PermissionCase {
    const char *what;
    uint32_t users;        // UserCount
    int32_t currentUser;
    uint32_t permissions;  // of user 0
    bool bypass;
    // This is a bit number, whereas permissions above is a mask: number n is granted by 1u << n.
    uint32_t bit;
    bool refused;
};

// Names the case in test listings instead of dumping its bytes.
void PrintTo(const PermissionCase &c, std::ostream *os)
{
    *os << c.what;
}


class CheckPermissionCases : public ::testing::TestWithParam<PermissionCase> {
protected:
    CheckPermissionCases() { NewProject(); }
    ~CheckPermissionCases() override
    {
        // The login and the bypass are globals that would otherwise carry over into later tests in
        // the same process.
        CurrentUser = -1;
        StartStopBypass = false;
    }
};

} // namespace

TEST_P(CheckPermissionCases, AllowsOrRefusesWithTheMessage)
{
    const PermissionCase &c = GetParam();
    Project.UserCount = c.users;
    Project.Users[0].Permissions = c.permissions;
    CurrentUser = c.currentUser;
    StartStopBypass = c.bypass;
    // This has to exist before the check, so that the warning is recorded and can be examined.
    ScriptedDialogs dialogs;

    EXPECT_EQ(CheckPermission(c.bit), c.refused);

    if (!c.refused) {
        EXPECT_TRUE(dialogs.Calls().empty());
        return;
    }
    ASSERT_EQ(dialogs.Calls().size(), 1u);
    const DialogCall &call = dialogs.Calls()[0];
    EXPECT_EQ(call.text, QStringLiteral("Nie posiadasz uprawnień do wykonania tej operacji."));
    EXPECT_EQ(call.caption, QStringLiteral("Brak uprawnień"));
    EXPECT_EQ(call.buttons, DialogButtons::Ok);
    EXPECT_EQ(call.icon, DialogIcon::Warning);
    EXPECT_EQ(call.owner, nullptr);
}

// Two cases guard the bounds: login 1 is past the end when one user is in use, and bit 40 lies
// outside a 32-bit mask, so both are refused although all permission bits are set.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckPermissionCases,
    ::testing::Values(PermissionCase{"NoUsersGuardNothing", 0, -1, 0, false, PermClose, false},
                      PermissionCase{"NobodyLoggedIn", 1, -1, ~0u, false, PermProject, true},
                      PermissionCase{"UserWithTheBit", 1, 0, 1u << PermClose, false, PermClose, false},
                      PermissionCase{"UserWithoutTheBit", 1, 0, ~(1u << PermClose), false, PermClose, true},
                      PermissionCase{"BypassPassesTransmission", 1, -1, 0, true, PermTransmission, false},
                      PermissionCase{"BypassPassesNothingElse", 1, -1, 0, true, PermProject, true},
                      PermissionCase{"LoginBeyondTheUsersInUse", 1, 1, ~0u, false, PermProject, true},
                      PermissionCase{"BitBeyondTheMask", 1, 0, ~0u, false, 40, true}),
    [](const auto &info) { return std::string(info.param.what); });
