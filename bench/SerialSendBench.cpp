// The time from a transmission tick to the first byte of the frame it writes: the timer's thread
// writes an 8-byte request to a serial port every third tick, and a reader at the far end stamps the
// arrival of each frame's first byte. Two lines: a socat pty pair (raw, no echo), as the slaves of
// the tests see it, and a bare pty whose master is read directly, with no relay between. Each quiet
// and beside `stress-ng --cpu 8`, p50 and p99 over the frames. Plain timing main; run from a
// Release build.

#include "BenchMeasures.h"

#include "peers/PtyPair.h"
#include "platform/SerialPort.h"
#include "platform/TransmissionTimer.h"

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

using namespace zorva;
using Clock = TransmissionTimer::Clock;

namespace {

constexpr int kFrames = 500;
constexpr qsizetype kFrameSize = 8;
constexpr int kTicksBetweenFrames = 3;

// The reader runs at the timer's real-time priority where the system grants it, so that what is
// measured is the writer's delay and not the reader's own.
bool RaiseToRealTime()
{
    sched_param param{};
    param.sched_priority = 10;
    return pthread_setschedparam(pthread_self(), SCHED_FIFO, &param) == 0;
}

bool MakeRaw(int fd)
{
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return false;
    cfmakeraw(&settings);
    return tcsetattr(fd, TCSANOW, &settings) == 0;
}

// The far end of the line: the port's device and a descriptor the reader reads the frames from.
struct Line {
    QString device;
    int readFd = -1;
};

struct Figures {
    double p50 = -1;
    double p99 = -1;
    double max = -1;
    int frames = 0;
    bool readerRealTime = false;
    bool timerRealTime = false;
};

double Percentile(const std::vector<double> &sorted, double share)
{
    if (sorted.empty())
        return -1;
    const auto index = static_cast<size_t>(std::ceil(share * static_cast<double>(sorted.size()))) - 1;
    return sorted[std::min(index, sorted.size() - 1)];
}

Figures Measure(const Line &line)
{
    Figures figures;
    SerialPort port;
    SerialSettings settings;
    settings.device = line.device;
    if (!port.Open(settings, [](const char *, qsizetype) {})) {
        std::printf("cannot open %s: %s\n", qPrintable(line.device), qPrintable(port.ErrorText()));
        return figures;
    }

    std::vector<std::atomic<int64_t>> sent(kFrames);
    std::vector<int64_t> arrived(kFrames, 0);
    std::atomic<bool> readerRealTime{false};
    std::thread reader([&] {
        readerRealTime = RaiseToRealTime();
        char buffer[4096];
        qsizetype total = 0;
        while (total < kFrames * kFrameSize) {
            const ssize_t got = ::read(line.readFd, buffer, sizeof buffer);
            const int64_t now = Clock::now().time_since_epoch().count();
            if (got <= 0)
                break;
            // Every frame whose first byte is in this read arrived at its return.
            for (qsizetype frame = (total + kFrameSize - 1) / kFrameSize; frame * kFrameSize < total + got; ++frame)
                arrived[static_cast<size_t>(frame)] = now;
            total += got;
        }
    });

    const QByteArray request = QByteArray::fromHex("010300000001840A");
    std::atomic<int> next{0};
    TransmissionTimer timer;
    timer.Start([&](const TransmissionTimer::Tick &tick) {
        if (tick.due && next.load() < kFrames) {
            const int frame = next.fetch_add(1);
            sent[static_cast<size_t>(frame)] = Clock::now().time_since_epoch().count();
            port.Write(request);
        }
        return TransmissionTimer::Next{kTicksBetweenFrames, kTicksBetweenFrames};
    });
    figures.timerRealTime = timer.IsRealTime();
    while (next.load() < kFrames)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    timer.Stop();
    reader.join();
    port.Close();

    std::vector<double> samples;
    for (int frame = 0; frame < kFrames; ++frame) {
        if (arrived[static_cast<size_t>(frame)] != 0)
            samples.push_back(std::chrono::duration<double, std::milli>(
                                  Clock::duration(arrived[static_cast<size_t>(frame)] - sent[static_cast<size_t>(frame)]))
                                  .count());
    }
    std::sort(samples.begin(), samples.end());
    figures.frames = static_cast<int>(samples.size());
    figures.p50 = Percentile(samples, 0.50);
    figures.p99 = Percentile(samples, 0.99);
    figures.max = samples.empty() ? -1 : samples.back();
    figures.readerRealTime = readerRealTime;
    return figures;
}

void Report(const char *line, const char *load, const Figures &figures)
{
    std::printf("%-22s %-22s p50 %7.3f ms  p99 %7.3f ms  max %7.3f ms  (%d/%d frames; timer %s, reader %s)  [load %s]\n",
                line, load, figures.p50, figures.p99, figures.max, figures.frames, kFrames,
                figures.timerRealTime ? "real-time" : "normal", figures.readerRealTime ? "real-time" : "normal",
                bench::LoadAverage().c_str());
}

// Both lines, one after the other.
void MeasureLines(const char *load)
{
    {
        test::PtyPair pair;
        if (!pair.Start()) {
            std::printf("no pty pair: %s\n", qPrintable(pair.errorText()));
        } else {
            Line line{pair.first(), ::open(pair.second().toLocal8Bit().constData(), O_RDWR | O_NOCTTY)};
            if (line.readFd >= 0 && MakeRaw(line.readFd))
                Report("socat pty pair", load, Measure(line));
            else
                std::printf("cannot read %s\n", qPrintable(pair.second()));
            if (line.readFd >= 0)
                ::close(line.readFd);
        }
    }
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0 || !MakeRaw(master)) {
        std::printf("no bare pty\n");
    } else {
        Report("bare pty", load, Measure(Line{QString::fromLocal8Bit(::ptsname(master)), master}));
    }
    if (master >= 0)
        ::close(master);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    MeasureLines("quiet");

    QProcess load;
    load.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QStringLiteral("8"), QStringLiteral("--quiet")});
    // A load that has ended a second after its start never ran: no loaded figure then.
    if (!load.waitForStarted(5000) || load.waitForFinished(1000)) {
        std::printf("stress-ng did not start: no loaded figure\n");
        return 0;
    }
    MeasureLines("stress-ng --cpu 8");
    load.terminate();
    if (!load.waitForFinished(5000))
        load.kill();
    load.waitForFinished(5000);
    return 0;
}
