#include "record/Users.h"
#include "record/Myproject.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstring>
#include <memory>

using namespace zorva;

namespace {

void SetUser(ProjectRecord &record, uint32_t index, const QString &login, const QString &plainPassword)
{
    UserRecord &user = record.Users[index];
    std::memset(&user, 0, sizeof(user));
    CopyStringToWideBuffer(user.Login, login);
    CopyStringToWideBuffer(user.Password, plainPassword);
    CopyStringToWideBuffer(user.FirstName, QStringLiteral("Jan"));
    CopyStringToWideBuffer(user.LastName, QStringLiteral("Kowalski"));
}

QString Field(const UserRecord &user)
{
    return QString(reinterpret_cast<const QChar *>(user.Password), std::size(user.Password));
}

class UsersTest : public ::testing::Test {
protected:
    UsersTest() { NewProject(); }
    ~UsersTest() override { NewProject(); }
};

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
    EXPECT_EQ(field[0], QChar(u'\u0001'));
    for (int i = 1; i < 20; ++i)
        EXPECT_TRUE(field[i].isPrint() && !field[i].isSpace()) << i;
    EXPECT_EQ(field[20], QChar(u'\0'));
    EXPECT_FALSE(field.contains(QStringLiteral("Tajne")));

    EXPECT_TRUE(CheckUserPassword(user, QStringLiteral("Tajne hasło 1")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("Tajne hasło 1 ")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("tajne hasło 1")));
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("Tajne haslo 1")));
    EXPECT_FALSE(CheckUserPassword(user, QString()));
}

TEST_F(UsersTest, EmptyPasswordHasADigestToo)
{
    UserRecord user{};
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

    EXPECT_NE(Field(first), Field(second));
    EXPECT_TRUE(CheckUserPassword(first, QStringLiteral("wspólne")));
    EXPECT_TRUE(CheckUserPassword(second, QStringLiteral("wspólne")));
}

TEST_F(UsersTest, PlainPasswordFromAnOldFileMatchesExactlyThatText)
{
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
    EXPECT_FALSE(CheckUserPassword(user, QStringLiteral("123456789012345678901")));
}

TEST_F(UsersTest, DamagedDigestFieldMatchesNothing)
{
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

TEST_F(UsersTest, ReadingAnOldFileConvertsItsPlainPasswordsAndTheNextSaveWritesDigests)
{
    const test::ScopedWorkFolder work;
    const QString path = QStringLiteral("users_old.proj");
    SetUser(Project, 0, QStringLiteral("anna"), QStringLiteral("pierwsze"));
    SetUser(Project, 1, QStringLiteral("piotr"), QStringLiteral(""));
    StoreUserPassword(Project.Users[2], QStringLiteral("już skrót"));
    CopyStringToWideBuffer(Project.Users[2].Login, QStringLiteral("ewa"));
    SetUser(Project, 3, QStringLiteral("spoza"), QStringLiteral("nieużywane"));
    Project.UserCount = 3;
    const QString digestBefore = Field(Project.Users[2]);
    ASSERT_TRUE(SaveProjectFile(path));

    auto read = std::make_unique<ProjectRecord>();
    ASSERT_EQ(ReadProjectFile(path, *read), static_cast<long long>(sizeof(ProjectRecord)));
    SanitizeProjectRecord(*read);
    EXPECT_EQ(ConvertPlainPasswords(*read), 2u);

    EXPECT_TRUE(IsDigestPassword(read->Users[0]));
    EXPECT_TRUE(CheckUserPassword(read->Users[0], QStringLiteral("pierwsze")));
    EXPECT_TRUE(IsDigestPassword(read->Users[1]));
    EXPECT_TRUE(CheckUserPassword(read->Users[1], QString()));
    EXPECT_EQ(Field(read->Users[2]), digestBefore);
    // Records beyond the users in use are no users and stay as they are.
    EXPECT_EQ(WideBufferToString(read->Users[3].Password), QStringLiteral("nieużywane"));

    Project = *read;
    ASSERT_TRUE(SaveProjectFile(path));
    ASSERT_EQ(ReadProjectFile(path, *read), static_cast<long long>(sizeof(ProjectRecord)));
    EXPECT_TRUE(IsDigestPassword(read->Users[0]));
    EXPECT_TRUE(CheckUserPassword(read->Users[0], QStringLiteral("pierwsze")));
    EXPECT_EQ(ConvertPlainPasswords(*read), 0u);
}

TEST_F(UsersTest, UnterminatedPlainFieldOfAFileIsCutToItsTwentyCharacters)
{
    auto record = std::make_unique<ProjectRecord>();
    std::memset(record.get(), 0, sizeof(ProjectRecord));
    record->UserCount = 1;
    for (char16_t &unit : record->Users[0].Password)
        unit = u'k';
    SanitizeProjectRecord(*record);
    EXPECT_EQ(WideBufferToString(record->Users[0].Password), QString(20, QLatin1Char('k')));

    ASSERT_EQ(ConvertPlainPasswords(*record), 1u);
    EXPECT_TRUE(CheckUserPassword(record->Users[0], QString(20, QLatin1Char('k'))));
    EXPECT_FALSE(CheckUserPassword(record->Users[0], QString(21, QLatin1Char('k'))));
}
