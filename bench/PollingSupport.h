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

// The least a request can take on the 10 ms tick grid. Serial: the reply's last byte comes
// `replyMs` after the frame left at a tick, and the frame is taken `gap` ticks after the tick before
// that byte, so a reply shorter than a tick costs no time of its own.
double SerialRequestFloorMs(double replyMs, int gapTicks);
// Ethernet: the tick that sends pauses before the connect and connects, so the ticks it overran
// are skipped; the reply is read `gap` ticks after the tick that sent it.
double EthernetRequestFloorMs(double connectMs, int gapTicks);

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
        else if (line == QLatin1String("Timeout") || line == QLatin1String("Błąd CRC"))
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
// The median loopback TCP connect to the port.
double ConnectMs(quint16 port);

struct Run {
    std::vector<double> cycles;
    int faults;
    double cpuShare; // of one core
};

// Transmission on the slots given for `ms` milliseconds of the main thread's event loop.
Run Transmit(std::initializer_list<uint32_t> slots, const QString &serialDevice, int ms, TransmissionHooks hooks = {});
void ReportRatio(const char *what, const Run &run, double floorMs, double limit);

} // namespace zorva::polling
