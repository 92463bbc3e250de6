/*
 * Pins DerivePbkdf2Sha256 to published results, compared as lowercase hex, and checks that it
 * answers with an empty array when the iteration count or key length is zero.
 */
#include "platform/KeyDerivation.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

// The PBKDF2-HMAC-SHA256 vectors of RFC 7914, section 11.
TEST(KeyDerivation, GivesTheVectorsOfTheStandard)
{
    // SHA-256 yields 32 bytes at a time, so a 64-byte key also covers the second block and the
    // joining of the two.
    EXPECT_EQ(DerivePbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55f883313812e5aeec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    // The high count exercises the repeated rounds, which a count of 1 skips.
    EXPECT_EQ(DerivePbkdf2Sha256("Password", "NaCl", 80000, 64).toHex(),
              QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
    // A shorter key is the start of the longer one.
    EXPECT_EQ(DerivePbkdf2Sha256("passwd", "salt", 1, 8).toHex(), QByteArray("55f883313812e5ae"));
}

TEST(KeyDerivation, RefusesACountOrLengthBelowOne)
{
    EXPECT_TRUE(DerivePbkdf2Sha256("passwd", "salt", 0, 8).isEmpty());
    EXPECT_TRUE(DerivePbkdf2Sha256("passwd", "salt", 1, 0).isEmpty());
}

} // namespace
} // namespace zorva
