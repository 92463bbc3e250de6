#pragma once

// Password-based key derivation through OpenSSL's libcrypto.

#include <QByteArray>

namespace zorva {

// PBKDF2-HMAC-SHA256 (RFC 8018) of the password bytes with the salt: `keyBytes` bytes of key;
// empty when the library refuses (a count or length below 1).
QByteArray DerivePbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyBytes);

} // namespace zorva
