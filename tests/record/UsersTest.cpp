/*
 * Checks how user passwords are kept in the fixed password field of a user record and how they are
 * matched. A field holds either plain text or a digest that begins with a marker unit, and a login
 * with the right password replaces an older form with the current digest. The tests work on the
 * global Project, which the fixture resets before and after each of them. The tests of
 * PlainPasswordConversion have to run the event loop after Start, because the digests derived on
 * other threads reach the records only on the main thread.
 */
#include "record/Users.h"
#include "record/Myproject.h"
#include "record/PasswordConversion.h"
#include "KeyDerivations.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>

using namespace zorva;
using zorva::test::Derives;

namespace {

// The whole record is cleared first, so nothing of an earlier user stays behind the new texts. The
// password goes in as plain text; a test that needs a digest overwrites the field afterwards.
// UserCount is not changed here, so the caller has to set it before the user counts as one in use.
void SetUser(ProjectRecord &record, uint32_t index, const QString &login, const QString &plainPassword)
{
    UserRecord &user = record.Users[index];
    std::memset(&user, 0, sizeof(user));
    CopyStringToWideBuffer(user.Login, login);
    CopyStringToWideBuffer(user.Password, plainPassword);
    CopyStringToWideBuffer(user.FirstName, QStringLiteral("Jan"));
    CopyStringToWideBuffer(user.LastName, QStringLiteral("Kowalski"));
}

// Takes the field by its full length and not up to the first zero, so the terminator can be
// checked too. The QString holds its own copy, so it can be kept as the state before a change and
// compared later.
QString Field(const UserRecord &user)
{
    return QString(reinterpret_cast<const QChar *>(user.Password), std::size(user.Password));
}

// "Stare hasło 25k" as the program stored it before the work factor was raised: marker U+0001,
// PBKDF2-HMAC-SHA256 with 25,000 iterations (made by that program, not by these tests).
constexpr char16_t EarlierFormField[] = u"\u000189uk6AQ6orM7oR6AdK0";
const QString EarlierFormPassword = QStringLiteral("Stare hasło 25k");

// The array reference accepts only 21 units: the marker, 19 characters and the terminator. A
// literal of another length does not compile, so the copy cannot read past its end.
void SetField(UserRecord &user, const char16_t (&field)[21])
{
    std::memcpy(user.Password, field, sizeof user.Password);
}

// The functions under test read and write the global Project. Resetting it on both sides gives
// each test a new project and leaves none of its users to the next.
class UsersTest : public ::testing::Test {
protected:
    UsersTest() { NewProject(); }
    ~UsersTest() override { NewProject(); }
};

// Runs the event loop until the conversion has put in every digest it made.
bool WaitUntilConverted(const PlainPasswordConversion &conversion)
{
    // Two minutes, after which a conversion that does not finish fails the test instead of hanging
    // it.
    QDeadlineTimer deadline(120000);
    while (conversion.Pending() > 0) {
        if (deadline.hasExpired())
            return false;
        // The digests are put in by events handled on this thread, so sleeping alone would not
        // bring Pending to zero. The limit of 50 ms lets the loop come back to check the deadline.
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    }
    return true;
}

// Counts the key derivations the given work makes. The counters belong to the calling thread, so
// the work has to run here, directly after the reset.
Derives DerivesOf(const std::function<void()> &work)
{
    test::ResetDerivesOnThisThread();
    work();
    return test::DerivesOnThisThread();
}

} // namespace

TEST_F(UsersTest, FindUserByLoginComparesExactlyAmongTheUsersInUse)
{
    SetUser(Project, 0, QStringLiteral("operator"), QString());
    SetUser(Project, 1, QStringLiteral("Łukasz"), QString());
    SetUser(Project, 2, QStringLiteral("operator"), QString()); // a shared login after an edit
    SetUser(Project, 3, QStringLiteral("ukryty"), QString());   // beyond UserCount
    Project.UserCount = 3;

    EXPECT_EQ(FindUserByLogin(QStringLiteral("operator")), 0); // the lower index of two
    EXPECT_EQ(FindUserByLogin(QStringLiteral("Łukasz")), 1);
    // Neither case nor a trailing space is evened out before the comparison.
    EXPECT_EQ(FindUserByLogin(QStringLiteral("OPERATOR")), -1);
    EXPECT_EQ(FindUserByLogin(QStringLiteral("operator ")), -1);
    EXPECT_EQ(FindUserByLogin(QStringLiteral("ukryty")), -1);
    EXPECT_EQ(FindUserByLogin(QString()), -1);

    // A count beyond the table, as a hostile file may hold, reads only the table.
    Project.UserCount = 1000;
    EXPECT_EQ(FindUserByLogin(QStringLiteral("nikt")), -1);
}

TEST_F(UsersTest, StoredDigestFitsTheFieldAndChecksOnlyTheSamePassword)
{
    UserRecord user{};
    StoreUserPassword(user, QStringLiteral("Tajne hasło 1"));

    ASSERT_TRUE(IsDigestPassword(user));
    const QString field = Field(user);
    // The marker U+0002 stands for the current work factor. After it come 19 printable characters
    // without spaces and then the terminator, which together make the 21 units of the field.
    EXPECT_EQ(field[0], QChar(u'\u0002'));
    EXPECT_TRUE(IsCurrentDigestPassword(user));
    for (int i = 1; i < 20; ++i)
        EXPECT_TRUE(field[i].isPrint() && !field[i].isSpace()) << i;
    EXPECT_EQ(field[20], QChar(u'\0'));
    EXPECT_FALSE(field.contains(QStringLiteral("Tajne")));

    // The wrong passwords differ by a trailing space, by the case of one letter and by l in place
    // of ł, so the text has to be derived exactly as typed.
    EXPECT_TRUE(CheckUserPassword(user, QStringLiteral("Tajne hasło 1")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("Tajne hasło 1 ")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("tajne hasło 1")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("Tajne haslo 1")));
    EXPECT_FALSE(CheckUserPassword(user, QString()));
}

TEST_F(UsersTest, EmptyPasswordHasADigestToo)
{
    UserRecord user{};
    // An empty password is derived like any other and does not leave the field empty. The digest
    // then matches the empty text, but not a single space.
    StoreUserPassword(user, QString());
    EXPECT_TRUE(IsDigestPassword(user));
    EXPECT_TRUE(CheckUserPassword(user, QString()));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral(" ")));
}

TEST_F(UsersTest, TwoUsersWithTheSamePasswordGetDifferentDigests)
{
    UserRecord first{};
    UserRecord second{};
    StoreUserPassword(first, QStringLiteral("wspólne"));
    StoreUserPassword(second, QStringLiteral("wspólne"));

    // Each call takes a new salt, so equal passwords cannot be recognised by equal fields. The
    // salt is kept in the field beside the key, which is why both digests can still be checked.
    EXPECT_NE(Field(first), Field(second));
    EXPECT_TRUE(CheckUserPassword(first, QStringLiteral("wspólne")));
    EXPECT_TRUE(CheckUserPassword(second, QStringLiteral("wspólne")));
}

TEST_F(UsersTest, PlainPasswordFromAnOldFileMatchesExactlyThatText)
{
    // Without a marker the field is compared as text, so one space more, one letter less or
    // another case already fails.
    UserRecord user{};
    CopyStringToWideBuffer(user.Password, QStringLiteral("abc"));
    ASSERT_FALSE(IsDigestPassword(user));

    EXPECT_TRUE(CheckUserPassword(user, QStringLiteral("abc")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("abc ")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("ab")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("ABC")));

    // A password of the whole 20 characters.
    CopyStringToWideBuffer(user.Password, QStringLiteral("12345678901234567890"));
    EXPECT_TRUE(CheckUserPassword(user, QStringLiteral("12345678901234567890")));
    // The field has room for 20 characters. A comparison that stopped at the end of the stored
    // text would accept this longer password, so the lengths have to agree too.
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("123456789012345678901")));
}

TEST_F(UsersTest, DamagedDigestFieldMatchesNothing)
{
    // Each variant breaks one thing: a space among the characters, a last unit that is not zero, a
    // text that ends after one character, and a changed character in the key. The marker stays in
    // place, so all four still count as digests and must not fall back to the comparison as plain
    // text.
    UserRecord user{};
    StoreUserPassword(user, QStringLiteral("x"));
    UserRecord badChar = user;
    badChar.Password[5] = u' ';
    UserRecord badEnd = user;
    badEnd.Password[20] = u'A';
    UserRecord shortField{};
    shortField.Password[0] = u'\u0001';
    shortField.Password[1] = u'A';
    UserRecord flippedKey = user;
    // Inside the key, where every bit of a character counts (the last one carries padding bits).
    flippedKey.Password[12] = flippedKey.Password[12] == u'A' ? u'z' : u'A';

    for (const UserRecord *damaged : {&badChar, &badEnd, &shortField, &flippedKey}) {
        EXPECT_TRUE(IsDigestPassword(*damaged));
        EXPECT_FALSE(CheckUserPassword(*damaged, QStringLiteral("x")));
        EXPECT_FALSE(CheckUserPassword(*damaged, QString()));
        // The field's own text is no password either.
        EXPECT_FALSE(CheckUserPassword(*damaged, WideBufferToString(damaged->Password)));
    }
}

TEST_F(UsersTest, DigestOfTheEarlierWorkFactorStillChecks)
{
    UserRecord user{};
    SetField(user, EarlierFormField);
    EXPECT_TRUE(IsDigestPassword(user));
    // Being a digest but not a current one is what sets this form apart: it can be checked as it
    // stands, yet a login has to renew it.
    EXPECT_FALSE(IsCurrentDigestPassword(user));
    EXPECT_TRUE(CheckUserPassword(user, EarlierFormPassword));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("Stare hasło 25K")));
    // The same salt and key under the current marker is another digest: the marker sets the count.
    UserRecord relabelled = user;
    relabelled.Password[0] = u'\u0002';
    EXPECT_FALSE(CheckUserPassword(relabelled, EarlierFormPassword));
}

TEST_F(UsersTest, ALoginOfAnOlderFormStoresTheCurrentDigestOfThePassword)
{
    // The three users cover the forms a login can meet: a digest with the earlier marker, plain
    // text and a current digest. The copy of user 2 serves to show later that its field was not
    // written again.
    SetUser(Project, 0, QStringLiteral("stary"), QString());
    SetField(Project.Users[0], EarlierFormField);
    SetUser(Project, 1, QStringLiteral("zwykły"), QStringLiteral("zwykłe hasło"));
    StoreUserPassword(Project.Users[2], QStringLiteral("nowe"));
    Project.UserCount = 3;
    const UserRecord current = Project.Users[2];

    // A wrong password changes nothing.
    EXPECT_FALSE(CheckLoginPassword(0, QStringLiteral("Stare hasło")));
    EXPECT_FALSE(CheckLoginPassword(1, QStringLiteral("zwykłe")));
    EXPECT_EQ(std::memcmp(Project.Users[0].Password, EarlierFormField, sizeof EarlierFormField), 0);
    EXPECT_EQ(WideBufferToString(Project.Users[1].Password), QStringLiteral("zwykłe hasło"));

    // A match has a side effect: the field in Project is replaced by a current digest of the same
    // password. The login is the moment for it, because the password is at hand then and cannot be
    // worked out from the earlier digest.
    ASSERT_TRUE(CheckLoginPassword(0, EarlierFormPassword));
    ASSERT_TRUE(CheckLoginPassword(1, QStringLiteral("zwykłe hasło")));
    for (const uint32_t i : {0u, 1u})
        EXPECT_TRUE(IsCurrentDigestPassword(Project.Users[i])) << i;
    EXPECT_TRUE(CheckUserPassword(Project.Users[0], EarlierFormPassword));
    EXPECT_TRUE(CheckUserPassword(Project.Users[1], QStringLiteral("zwykłe hasło")));
    // They log in as before, and a current digest is kept as it is.
    EXPECT_TRUE(CheckLoginPassword(0, EarlierFormPassword));
    EXPECT_TRUE(CheckLoginPassword(2, QStringLiteral("nowe")));
    // A new digest would have a new salt, so equal bytes prove that the field was left alone.
    EXPECT_EQ(std::memcmp(Project.Users[2].Password, current.Password, sizeof current.Password), 0);

    // No user: nothing matches, also not beyond the users in use.
    EXPECT_FALSE(CheckLoginPassword(-1, QString()));
    EXPECT_FALSE(CheckLoginPassword(3, QString()));
    EXPECT_FALSE(CheckLoginPassword(1000, QString()));
}

TEST_F(UsersTest, ALoginNoUserHasCostsAsMuchAsAKnownOne)
{
    StoreUserPassword(Project.Users[0], QStringLiteral("hasło"));
    Project.UserCount = 1;
    // The measure is a wrong password for a user with a current digest, which takes one
    // derivation. It has to be taken before the loop, as the last case overwrites this user's
    // field with plain text.
    const Derives known = DerivesOf([] { CheckLoginPassword(0, QStringLiteral("inne")); });
    ASSERT_EQ(known.calls, 1);

    struct Case {
        const char *name;
        int32_t index;
        const char16_t *plainPassword; // stored in the known user's field first, when given
    };
    const Case cases[] = {
        {"no user", -1, nullptr},
        {"beyond the users in use", 1, nullptr},
        {"a plain password", 0, u"jawne"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.plainPassword)
            CopyStringToWideBuffer(Project.Users[0].Password, QString::fromUtf16(c.plainPassword));
        const Derives derives = DerivesOf([&c] { EXPECT_FALSE(CheckLoginPassword(c.index, QStringLiteral("inne"))); });
        // An attempt that skipped the derivation would answer sooner, and its time would tell
        // whether the login exists or how its password is stored. At least as many calls and
        // iterations are therefore required in each case.
        EXPECT_GE(derives.calls, known.calls);
        EXPECT_GE(derives.iterations, known.iterations);
    }
}

// The conversion derives on its own threads and puts the digests in on the main thread.
class PasswordConversionThreaded : public UsersTest {};

TEST_F(PasswordConversionThreaded, ReadingAnOldFileConvertsItsPlainPasswordsAndTheNextSaveWritesDigests)
{
    const test::ScopedWorkFolder work;
    const QString path = QStringLiteral("users_old.proj");
    // The five records cover what the conversion can find: a plain password, an empty one, a
    // current digest, an earlier digest, and a plain password at index 4, which is outside a
    // UserCount of 4.
    SetUser(Project, 0, QStringLiteral("anna"), QStringLiteral("pierwsze"));
    SetUser(Project, 1, QStringLiteral("piotr"), QStringLiteral(""));
    StoreUserPassword(Project.Users[2], QStringLiteral("już skrót"));
    CopyStringToWideBuffer(Project.Users[2].Login, QStringLiteral("ewa"));
    SetUser(Project, 3, QStringLiteral("stary"), QString());
    SetField(Project.Users[3], EarlierFormField);
    SetUser(Project, 4, QStringLiteral("spoza"), QStringLiteral("nieużywane"));
    Project.UserCount = 4;
    const QString digestBefore = Field(Project.Users[2]);
    ASSERT_TRUE(SaveProjectFile(path));

    auto read = std::make_unique<ProjectRecord>();
    ASSERT_EQ(ReadProjectFile(path, *read), static_cast<long long>(sizeof(ProjectRecord)));
    SanitizeProjectRecord(*read);
    // The conversion works on the global Project, so the sanitized record has to be copied there
    // before Start.
    Project = *read;
    PlainPasswordConversion conversion;
    conversion.Start();
    // Users 0 and 1 are waiting, as an empty password counts as a plain one. The two digests are
    // left out, since a new digest needs the password itself.
    EXPECT_EQ(conversion.Pending(), 2u);
    ASSERT_TRUE(WaitUntilConverted(conversion));

    EXPECT_TRUE(IsCurrentDigestPassword(Project.Users[0]));
    EXPECT_TRUE(CheckUserPassword(Project.Users[0], QStringLiteral("pierwsze")));
    EXPECT_TRUE(IsCurrentDigestPassword(Project.Users[1]));
    EXPECT_TRUE(CheckUserPassword(Project.Users[1], QString()));
    EXPECT_EQ(Field(Project.Users[2]), digestBefore);
    // The earlier digest stays until its user logs in and so supplies the password.
    EXPECT_EQ(std::memcmp(Project.Users[3].Password, EarlierFormField, sizeof EarlierFormField), 0);
    // Records beyond the users in use are no users and stay as they are.
    EXPECT_EQ(WideBufferToString(Project.Users[4].Password), QStringLiteral("nieużywane"));

    ASSERT_TRUE(SaveProjectFile(path));
    ASSERT_EQ(ReadProjectFile(path, *read), static_cast<long long>(sizeof(ProjectRecord)));
    EXPECT_TRUE(IsDigestPassword(read->Users[0]));
    EXPECT_TRUE(CheckUserPassword(read->Users[0], QStringLiteral("pierwsze")));
    // The file holds the text as UTF-16 with the low byte first. The 15 bytes are the eight
    // letters of the password with the seven zero bytes between them.
    EXPECT_FALSE(test::ReadWholeFile(path).contains(QByteArray("p\0i\0e\0r\0w\0s\0z\0e", 15)));
    // Project was converted above, so a second start on the same object finds nothing to do.
    conversion.Start();
    EXPECT_EQ(conversion.Pending(), 0u);
}

TEST_F(PasswordConversionThreaded, AUserChangedMeanwhileKeepsWhatTheProgramPutThere)
{
    SetUser(Project, 0, QStringLiteral("anna"), QStringLiteral("stare"));
    SetUser(Project, 1, QStringLiteral("piotr"), QStringLiteral("drugie"));
    SetUser(Project, 2, QStringLiteral("ewa"), QStringLiteral("trzecie"));
    Project.UserCount = 3;
    PlainPasswordConversion conversion;
    conversion.Start();
    // The digests wait for the main thread, which changes the users first.
    StoreUserPassword(Project.Users[0], QStringLiteral("nowe"));
    CopyStringToWideBuffer(Project.Users[1].Password, QStringLiteral("inne"));
    Project.UserCount = 2; // user 2 removed
    // The waiting digests belong to the old passwords. Putting them in without looking at the
    // users again would overwrite the new digest of user 0 and the new text of user 1, and would
    // change user 2, who is no longer in use.
    ASSERT_TRUE(WaitUntilConverted(conversion));

    EXPECT_TRUE(CheckUserPassword(Project.Users[0], QStringLiteral("nowe")));
    EXPECT_FALSE(CheckUserPassword(Project.Users[0], QStringLiteral("stare")));
    EXPECT_EQ(WideBufferToString(Project.Users[1].Password), QStringLiteral("inne"));
    EXPECT_EQ(WideBufferToString(Project.Users[2].Password), QStringLiteral("trzecie"));
}

TEST_F(PasswordConversionThreaded, ACancelledConversionPutsNothingIn)
{
    for (uint32_t i = 0; i < 8; ++i)
        SetUser(Project, i, QStringLiteral("u%1").arg(i), QStringLiteral("hasło %1").arg(i));
    Project.UserCount = 8;
    PlainPasswordConversion conversion;
    conversion.Start();
    conversion.Cancel();
    EXPECT_EQ(conversion.Pending(), 0u);
    // Handles whatever the threads may have queued for this thread before the cancel; none of it
    // may write a digest any more.
    QCoreApplication::processEvents();
    for (uint32_t i = 0; i < 8; ++i)
        EXPECT_EQ(WideBufferToString(Project.Users[i].Password), QStringLiteral("hasło %1").arg(i)) << i;
}

TEST_F(UsersTest, UnterminatedPlainFieldOfAFileIsCutToItsTwentyCharacters)
{
    auto record = std::make_unique<ProjectRecord>();
    std::memset(record.get(), 0, sizeof(ProjectRecord));
    record->UserCount = 1;
    // All 21 units are filled and no terminator is left, so the sanitizer has to give up the last
    // unit to end the text.
    for (char16_t &unit : record->Users[0].Password)
        unit = u'k';
    SanitizeProjectRecord(*record);
    EXPECT_EQ(WideBufferToString(record->Users[0].Password), QString(20, QLatin1Char('k')));

    Project = *record;
    // From here on the cut text is the password: its 20 characters log in and are stored as a
    // digest, which a text of 21 then does not match.
    ASSERT_TRUE(CheckLoginPassword(0, QString(20, QLatin1Char('k'))));
    EXPECT_TRUE(IsCurrentDigestPassword(Project.Users[0]));
    EXPECT_TRUE(CheckUserPassword(Project.Users[0], QString(20, QLatin1Char('k'))));
    EXPECT_FALSE(CheckUserPassword(Project.Users[0], QString(21, QLatin1Char('k'))));
}
