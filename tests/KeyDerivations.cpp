#include "KeyDerivations.h"

#include <dlfcn.h>
#include <openssl/evp.h>

namespace zorva::test {

namespace {

thread_local Derives t_derives;

} // namespace

Derives DerivesOnThisThread()
{
    return t_derives;
}

void ResetDerivesOnThisThread()
{
    t_derives = {};
}

} // namespace zorva::test

// A test program that links this defines the library's entry itself: every derivation of the
// program passes here on its way to the library's own.
extern "C" int PKCS5_PBKDF2_HMAC(const char *pass, int passlen, const unsigned char *salt, int saltlen, int iter,
                                 const EVP_MD *digest, int keylen, unsigned char *out)
{
    using Derive = int (*)(const char *, int, const unsigned char *, int, int, const EVP_MD *, int, unsigned char *);
    static const auto library = reinterpret_cast<Derive>(dlsym(RTLD_NEXT, "PKCS5_PBKDF2_HMAC"));
    ++zorva::test::t_derives.calls;
    zorva::test::t_derives.iterations += iter;
    return library(pass, passlen, salt, saltlen, iter, digest, keylen, out);
}
