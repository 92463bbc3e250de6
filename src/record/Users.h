#pragma once

// The users of a project: the lookup by login and the stored form of a password.
//
// A password field (20 UTF-16 units and a terminating zero) holds one of these forms:
//  - digest: a marker unit, then 8 characters of a random 6-byte salt and 11 characters of an
//    8-byte PBKDF2-HMAC-SHA256 key of the salt and the password's UTF-8 bytes, both in the
//    URL-safe base64 alphabet without padding (19 printable characters), then the zero. The
//    field has no room for a work factor, so the marker names it: U+0002 is 600,000 iterations
//    (the form written), U+0001 is 25,000 (the form of earlier files, still read);
//  - plain: the password itself, from a project file written before digests were stored; any
//    field that does not begin with a marker.

#include <QString>

#include <cstdint>

namespace zorva {

struct UserRecord;

// The first of the live project's users in use whose login equals the text exactly (UTF-16 units,
// case-sensitive, untrimmed); -1 when there is none.
int32_t FindUserByLogin(const QString &login);

// Whether the field holds a digest, of either work factor.
bool IsDigestPassword(const UserRecord &user);
// Whether the field holds a digest of the form written now.
bool IsCurrentDigestPassword(const UserRecord &user);
// Stores the digest form of the password, with a fresh random salt, into the user's field.
void StoreUserPassword(UserRecord &user, const QString &password);
// Whether the typed text is the user's password, in any stored form. The digest and the plain
// text are compared in constant time; a damaged digest field matches nothing.
bool CheckUserPassword(const UserRecord &user, const QString &typed);
// The password check of a login against user `index` of the live project (-1, or any index not
// in use: no user). Every attempt derives one key of the current work factor, whether the login
// names a user or not and whatever form the field holds, so the time of an attempt does not tell
// which logins exist. A match of an older form (plain, or the earlier digest) replaces the field
// by the current digest of the typed password, which the next save writes.
bool CheckLoginPassword(int32_t index, const QString &typed);
// Whether a user in use other than `except` has exactly this login (compared as FindUserByLogin
// does). An edited user's own login does not count against it.
bool LoginTakenByOther(const QString &login, uint32_t except);
// Whether the user holds the permission to manage users and no other user in use does.
bool IsLastUserManager(uint32_t index);
// Removes user `index` of the live project: the following records move one place down, the freed
// last record is zeroed, UserCount drops by one, and CurrentUser follows its user (lowered by one
// when it was after `index`). True when the logged-in user was the one removed or no user is
// left: nobody is logged in then (CurrentUser is -1). An index not in use changes nothing.
bool RemoveUser(uint32_t index);

} // namespace zorva
