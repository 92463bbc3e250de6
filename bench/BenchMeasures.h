#pragma once

// Readings of the process and the machine that every benchmark reports beside its figures.

#include <string>

namespace zorva::bench {

// The machine's load (1, 5 and 15 minutes), reported beside each figure.
std::string LoadAverage();
long ResidentKilobytes();
// The processor time of every thread of the process so far.
double CpuMilliseconds();

// The processor time so far of the main thread and of the living threads of one name. The rest of
// a window's time is the process's less these two: a thread that ends within the window takes
// its time out of any sum over the living threads.
struct ThreadShares {
    double main = 0;
    double named = 0;
    // The times the main thread went to sleep (its voluntary switches): each is one wake-up after.
    long long mainSleeps = 0;
};
ThreadShares ThreadMilliseconds(const char *name);

} // namespace zorva::bench
