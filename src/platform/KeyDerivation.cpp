/*
 * Turns a password and a salt into key bytes with a single OpenSSL call.
 */
#include "KeyDerivation.h"

#include <openssl/evp.h>

namespace zorva {

QByteArray DerivePbkdf2Sha256(const QByteArray &password, const QByteArray &salt, int iterations, int keyBytes)
{
    if (iterations < 1 || keyBytes < 1)
        return {};
    // Uninitialised memory, so it is returned only when the library reports 1, after filling it.
    QByteArray key(keyBytes, Qt::Uninitialized);
    const int done = PKCS5_PBKDF2_HMAC(password.constData(), int(password.size()),
                                       reinterpret_cast<const unsigned char *>(salt.constData()), int(salt.size()),
                                       iterations, EVP_sha256(), keyBytes, reinterpret_cast<unsigned char *>(key.data()));
    return done == 1 ? key : QByteArray();
}

} // namespace zorva
