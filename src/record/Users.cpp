#include "record/Users.h"

#include "platform/KeyDerivation.h"
#include "record/Myproject.h"
#include "record/Permission.h"

#include <QByteArray>
#include <QRandomGenerator>

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

namespace zorva {

namespace {

// The marker of a digest names its work factor. The current count follows today's guidance for
// PBKDF2-HMAC-SHA256; a login costs one derive of it, 0.15 to 0.25 s (bench/password_bench).
struct DigestForm {
    char16_t marker;
    int iterations;
};
constexpr DigestForm CurrentForm{u'\u0002', 600000};
constexpr DigestForm EarlierForm{u'\u0001', 25000};

constexpr int SaltBytes = 6;
constexpr int KeyBytes = 8;
constexpr int SaltChars = 8; // base64 of 6 bytes
constexpr int KeyChars = 11; // base64 of 8 bytes, unpadded

constexpr auto PasswordUnits = std::extent_v<decltype(UserRecord::Password)>;
static_assert(1 + SaltChars + KeyChars == PasswordUnits - 1, "the digest fills the field up to its zero");

constexpr auto Base64Options = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;

QByteArray DeriveKey(const QString &password, const QByteArray &salt, int iterations)
{
    return DerivePbkdf2Sha256(password.toUtf8(), salt, iterations, KeyBytes);
}

// The printable characters of the field from `first`, `count` of them, as Latin-1 bytes; empty
// when any of them is not in the base64 alphabet.
QByteArray FieldChars(const UserRecord &user, int first, int count)
{
    QByteArray chars;
    for (int i = first; i < first + count; ++i) {
        const char16_t unit = user.Password[i];
        const bool alphabet = (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
                              (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_';
        if (!alphabet)
            return {};
        chars.append(static_cast<char>(unit));
    }
    return chars;
}

QByteArray Decode(const QByteArray &chars, int bytes)
{
    auto decoded = QByteArray::fromBase64Encoding(chars, Base64Options | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != bytes)
        return {};
    return decoded.decoded;
}

bool SameBytes(const QByteArray &a, const QByteArray &b)
{
    if (a.size() != b.size())
        return false;
    unsigned char difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= static_cast<unsigned char>(a[i] ^ b[i]);
    return difference == 0;
}

bool CheckDigest(const UserRecord &user, const QString &typed, int iterations)
{
    if (user.Password[PasswordUnits - 1] != u'\0')
        return false;
    const QByteArray salt = Decode(FieldChars(user, 1, SaltChars), SaltBytes);
    const QByteArray key = Decode(FieldChars(user, 1 + SaltChars, KeyChars), KeyBytes);
    if (salt.isEmpty() || key.isEmpty())
        return false;
    return SameBytes(DeriveKey(typed, salt, iterations), key);
}

// Exact comparison of the typed text with a plain field, in time independent of where they differ.
bool CheckPlain(const UserRecord &user, const QString &typed)
{
    const QString stored = WideBufferToString(user.Password);
    char16_t difference = typed.size() == stored.size() ? 0 : 1;
    const qsizetype units = std::max(typed.size(), stored.size());
    for (qsizetype i = 0; i < units; ++i) {
        const char16_t a = i < typed.size() ? static_cast<char16_t>(typed[i].unicode()) : u'\0';
        const char16_t b = i < stored.size() ? static_cast<char16_t>(stored[i].unicode()) : u'\0';
        difference |= static_cast<char16_t>(a ^ b);
    }
    return difference == 0;
}

QByteArray RandomSalt()
{
    std::array<quint32, 2> words;
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    return QByteArray(reinterpret_cast<const char *>(words.data()), SaltBytes);
}

} // namespace

int32_t FindUserByLogin(const QString &login)
{
    const uint32_t users = std::min<uint32_t>(Project.UserCount, MaxUsers);
    for (uint32_t i = 0; i < users; ++i) {
        if (WideBufferToString(Project.Users[i].Login) == login)
            return static_cast<int32_t>(i);
    }
    return -1;
}

bool LoginTakenByOther(const QString &login, uint32_t except)
{
    const uint32_t users = std::min<uint32_t>(Project.UserCount, MaxUsers);
    for (uint32_t i = 0; i < users; ++i) {
        if (i != except && WideBufferToString(Project.Users[i].Login) == login)
            return true;
    }
    return false;
}

bool IsLastUserManager(uint32_t index)
{
    const uint32_t users = std::min<uint32_t>(Project.UserCount, MaxUsers);
    const auto manages = [](const UserRecord &user) { return ((user.Permissions >> PermUsers) & 1u) != 0; };
    if (index >= users || !manages(Project.Users[index]))
        return false;
    for (uint32_t i = 0; i < users; ++i) {
        if (i != index && manages(Project.Users[i]))
            return false;
    }
    return true;
}

bool RemoveUser(uint32_t index)
{
    const uint32_t users = std::min<uint32_t>(Project.UserCount, MaxUsers);
    if (index >= users)
        return false;
    std::memmove(&Project.Users[index], &Project.Users[index + 1], (users - 1 - index) * sizeof(UserRecord));
    // No digest stays behind in the record freed at the end.
    std::memset(&Project.Users[users - 1], 0, sizeof(UserRecord));
    Project.UserCount = users - 1;
    const auto removed = static_cast<int32_t>(index);
    if (CurrentUser == removed || Project.UserCount == 0) {
        CurrentUser = -1;
        return true;
    }
    if (CurrentUser > removed)
        --CurrentUser;
    return false;
}

bool IsDigestPassword(const UserRecord &user)
{
    return user.Password[0] == CurrentForm.marker || user.Password[0] == EarlierForm.marker;
}

bool IsCurrentDigestPassword(const UserRecord &user)
{
    return user.Password[0] == CurrentForm.marker;
}

void StoreUserPassword(UserRecord &user, const QString &password)
{
    const QByteArray salt = RandomSalt();
    const QByteArray key = DeriveKey(password, salt, CurrentForm.iterations);
    // Never a field that some password would match by accident.
    if (key.size() != KeyBytes)
        throw std::runtime_error("password key derivation failed");
    const QByteArray text = salt.toBase64(Base64Options) + key.toBase64(Base64Options);
    user.Password[0] = CurrentForm.marker;
    for (int i = 0; i < SaltChars + KeyChars; ++i)
        user.Password[1 + i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
    user.Password[PasswordUnits - 1] = u'\0';
}

bool CheckUserPassword(const UserRecord &user, const QString &typed)
{
    if (user.Password[0] == CurrentForm.marker)
        return CheckDigest(user, typed, CurrentForm.iterations);
    if (user.Password[0] == EarlierForm.marker)
        return CheckDigest(user, typed, EarlierForm.iterations);
    return CheckPlain(user, typed);
}

bool CheckLoginPassword(int32_t index, const QString &typed)
{
    const uint32_t users = std::min<uint32_t>(Project.UserCount, MaxUsers);
    UserRecord *user = index >= 0 && static_cast<uint32_t>(index) < users ? &Project.Users[index] : nullptr;
    if (user && IsCurrentDigestPassword(*user))
        return CheckDigest(*user, typed, CurrentForm.iterations);
    // No user, or an older form: the current digest of the typed text is made all the same. For
    // an unknown login it stands in for the check; for an older form it replaces the field.
    UserRecord current{};
    StoreUserPassword(current, typed);
    if (!user || !CheckUserPassword(*user, typed))
        return false;
    std::memcpy(user->Password, current.Password, sizeof user->Password);
    return true;
}

} // namespace zorva
