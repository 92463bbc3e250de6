#pragma once

// The key derivations the program asks the crypto library for, counted by thread as they pass on
// to the library: what a login or a conversion costs, counted where it is spent, the same on a
// loaded machine as on an idle one.

namespace zorva::test {

struct Derives {
    int calls = 0;
    long long iterations = 0;
};

// The calling thread's derivations since its last reset.
Derives DerivesOnThisThread();
void ResetDerivesOnThisThread();

} // namespace zorva::test
