#pragma once

// Readings of the process and the machine that every benchmark reports beside its figures.

#include <string>

namespace zorva::bench {

// The machine's load (1, 5 and 15 minutes), reported beside each figure.
std::string LoadAverage();
long ResidentKilobytes();
// The processor time of every thread of the process so far.
double CpuMilliseconds();

} // namespace zorva::bench
