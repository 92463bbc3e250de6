#pragma once

// The polling side of the benchmarks: a project of devices on one slot, the running transmission
// driven from the main thread's event loop, and the cycle times it reports on the terminal.

#include "comm/RunningTransmission.h"
#include "comm/Transmision.h"
#include "peers/ModbusPeer.h"

#include <QRegularExpression>
#include <QString>

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>
#include <vector>

namespace zorva::polling {

using Clock = std::chrono::steady_clock;

inline constexpr double TickMs = 10.0;
inline constexpr int FrameGapTicks = 2; // tim_com and tim_eth "10 ms"

// The least a cycle can take on the 10 ms tick grid, computed from the grid and never from a
// measured run. Serial: the frame leaves in a tick, the reply's last byte comes before the next
// tick, and the frame is complete `gap` ticks later, in the tick that sends the next request.
double SerialCycleFloorMs(uint32_t requests, int gapTicks);
// Ethernet: the tick that sends pauses 20 ms and connects, so it runs past two more deadlines and
// the next tick is the third; the reply is read `gap` - 1 ticks after that, in the tick that sends
// the next request.
double EthernetRequestFloorMs(int gapTicks);
// The first request of a cycle is sent by the second step, before its slot's countdowns in the
// same tick, which so counts its reply wait once already.
double EthernetCycleFloorMs(uint32_t requests, int gapTicks);

double Milliseconds(Clock::duration duration);
double Median(std::vector<double> samples);
// The main thread's event loop, as the program runs it.
void RunEventLoop(int ms);

// Keeps the cycle times the sequence reports at the end of each cycle.
class CycleTimes : public TerminalSink {
public:
    void AddTerminalLine(uint32_t, const QString &line) override
    {
        static const QRegularExpression sequence(QStringLiteral("^Czas transmisji \\(sekwencja\\): (\\d+)ms$"));
        const QRegularExpressionMatch match = sequence.match(line);
        const std::lock_guard lock(m_mutex);
        if (match.hasMatch())
            m_cycles.push_back(match.captured(1).toDouble());
        // A frame read too early or garbled is a fault as much as a timeout.
        else if (line == QLatin1String("Timeout") || line == QStringLiteral("Błąd CRC"))
            ++m_faults;
    }
    std::vector<double> Cycles()
    {
        const std::lock_guard lock(m_mutex);
        return m_cycles;
    }
    int Faults()
    {
        const std::lock_guard lock(m_mutex);
        return m_faults;
    }

private:
    std::mutex m_mutex;
    std::vector<double> m_cycles;
    int m_faults = 0;
};

// A cleared project polled every `poolingTime` seconds, recording and exports far apart.
void ResetProject(uint32_t poolingTime);
// Devices of one WORD value at register 0, units 1 and up.
void AddDevices(uint32_t count, uint32_t protocol, uint32_t slot, quint16 port);
test::RegisterMap Units(uint32_t count);

struct Run {
    std::vector<double> cycles;
    int faults;
    double cpuShare; // of one core
};

// Transmission on the slots given for `ms` milliseconds of the main thread's event loop.
Run Transmit(std::initializer_list<uint32_t> slots, const QString &serialDevice, int ms, TransmissionHooks hooks = {});
// The median cycle against the floor: "ok" when no request failed and the ratio lies from 1 up to
// the limit; a ratio below 1 means that the floor is wrong, and says so.
void ReportRatio(const char *what, const Run &run, double floorMs, double limit);

} // namespace zorva::polling
