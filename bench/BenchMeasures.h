#pragma once

// Readings of the process and the machine that every benchmark reports beside its figures.

#include <string>

namespace zorva::bench {

// The machine's load (1, 5 and 15 minutes), reported beside each figure.
std::string LoadAverage();
long ResidentKilobytes();
// The processor time of every thread of the process so far.
double CpuMilliseconds();

// The processor time so far of the main thread, of the threads of one name, and of all the others.
struct ThreadShares {
    double main = 0;
    double named = 0;
    double others = 0;
};
ThreadShares ThreadMilliseconds(const char *name);

} // namespace zorva::bench
