#include "SerialPort.h"

#include "IniFile.h"

#include <QEventLoop>
#include <QSerialPort>
#include <QSocketNotifier>

#include <condition_variable>
#include <thread>

#include <utility>

#include <fcntl.h>
#include <sys/eventfd.h>
#include <termios.h>
#include <unistd.h>

namespace zorva {

namespace {

QSerialPort::Parity ToQt(SerialParity parity)
{
    switch (parity) {
    case SerialParity::Odd:
        return QSerialPort::OddParity;
    case SerialParity::Even:
        return QSerialPort::EvenParity;
    case SerialParity::Mark:
        return QSerialPort::MarkParity;
    case SerialParity::Space:
        return QSerialPort::SpaceParity;
    case SerialParity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::StopBits ToQt(SerialStopBits stopBits)
{
    switch (stopBits) {
    case SerialStopBits::OneAndHalf:
        return QSerialPort::OneAndHalfStop;
    case SerialStopBits::Two:
        return QSerialPort::TwoStop;
    case SerialStopBits::One:
        break;
    }
    return QSerialPort::OneStop;
}

// Settings the line cannot take fail the open like a missing device; Qt would otherwise open
// with something else.
QString UnsupportedSetting(const SerialSettings &settings)
{
    if (settings.device.isEmpty())
        return QStringLiteral("no serial device given");
    if (settings.baudRate <= 0)
        return QStringLiteral("baud rate %1 cannot be set").arg(settings.baudRate);
    if (settings.dataBits < 5 || settings.dataBits > 8)
        return QStringLiteral("%1 data bits cannot be set").arg(settings.dataBits);
    if (settings.stopBits == SerialStopBits::OneAndHalf)
        return QStringLiteral("1.5 stop bits cannot be set on this system");
    return {};
}

void Wake(int fd)
{
    const uint64_t one = 1;
    // A write fails only when the counter is close to 2^64, that is with wake-ups pending anyway.
    [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
}

} // namespace

// The port's thread: a std::thread, so that its start and join are plain pthread calls that
// ThreadSanitizer follows; Qt adopts it, and its QEventLoop gives it an event dispatcher.
class SerialPort::PortThread {
public:
    PortThread(const SerialSettings &settings, ReceiveHandler onReceive, Link &link, int wakeFd)
        : m_settings(settings)
        , m_onReceive(std::move(onReceive))
        , m_link(link)
        , m_wakeFd(wakeFd)
    {
    }

    ~PortThread() { Join(); }

    // Starts the thread and waits until it has opened the device or failed to; after a failure
    // the thread has ended.
    bool Start(QString *error)
    {
        m_thread = std::thread(&PortThread::Run, this);
        std::unique_lock lock(m_openMutex);
        m_openChanged.wait(lock, [this] { return m_opening != Opening::Pending; });
        *error = m_openError;
        if (m_opening == Opening::Open)
            return true;
        lock.unlock();
        Join();
        return false;
    }

    void Join()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

    bool IsCurrent() const { return std::this_thread::get_id() == m_thread.get_id(); }

private:
    enum class Opening { Pending, Open, Failed };

    void Run()
    {
        QEventLoop loop;
        QSerialPort port;
        port.setPortName(m_settings.device);
        port.setBaudRate(m_settings.baudRate);
        port.setDataBits(static_cast<QSerialPort::DataBits>(m_settings.dataBits));
        port.setStopBits(ToQt(m_settings.stopBits));
        port.setParity(ToQt(m_settings.parity));
        port.setFlowControl(QSerialPort::NoFlowControl);
        port.setReadBufferSize(kBufferSize);
        if (!port.open(QIODevice::ReadWrite)) {
            ReportOpen(Opening::Failed, port.errorString());
            return;
        }
        // Writers use the descriptor on their own threads; a write must never wait for the line.
        const int lineFd = static_cast<int>(port.handle());
        const int flags = ::fcntl(lineFd, F_GETFL);
        if (flags < 0 || ::fcntl(lineFd, F_SETFL, flags | O_NONBLOCK) != 0) {
            ReportOpen(Opening::Failed, QStringLiteral("cannot make the line's writes non-blocking: %1")
                                            .arg(qt_error_string(errno)));
            return;
        }
        {
            std::lock_guard lock(m_link.mutex);
            m_link.lineFd = lineFd;
        }

        QSocketNotifier wake(m_wakeFd, QSocketNotifier::Read);
        QObject::connect(&wake, &QSocketNotifier::activated, [this, &loop] { OnWake(loop); });
        QObject::connect(&port, &QSerialPort::readyRead, [this, &port] {
            const QByteArray bytes = port.readAll();
            if (!bytes.isEmpty())
                m_onReceive(bytes.constData(), bytes.size());
        });
        // A device that went away (an adapter pulled, the far end of a pty gone) fails every read
        // while it stays readable, which would spin this thread; closing it stops that until Close().
        QObject::connect(&port, &QSerialPort::errorOccurred, [this, &port](QSerialPort::SerialPortError error) {
            if (error == QSerialPort::ReadError || error == QSerialPort::ResourceError) {
                // Taken from the writers before it closes: no write reaches a descriptor number
                // that another open may have been given meanwhile.
                {
                    std::lock_guard lock(m_link.mutex);
                    m_link.lost = true;
                    m_link.lineFd = -1;
                }
                port.close();
            }
        });

        ReportOpen(Opening::Open, {});
        loop.exec();
        port.close();
    }

    void ReportOpen(Opening result, const QString &error)
    {
        std::lock_guard lock(m_openMutex);
        m_opening = result;
        m_openError = error;
        m_openChanged.notify_all();
    }

    void OnWake(QEventLoop &loop)
    {
        uint64_t count = 0;
        [[maybe_unused]] const ssize_t read = ::read(m_wakeFd, &count, sizeof count);
        std::lock_guard lock(m_link.mutex);
        if (m_link.stopping)
            loop.quit();
    }

    const SerialSettings m_settings;
    const ReceiveHandler m_onReceive;
    Link &m_link;
    const int m_wakeFd;
    std::thread m_thread;

    std::mutex m_openMutex;
    std::condition_variable m_openChanged;
    Opening m_opening = Opening::Pending;
    QString m_openError;
};

SerialPort::SerialPort() = default;

SerialPort::~SerialPort()
{
    Close();
}

bool SerialPort::Open(const SerialSettings &settings, ReceiveHandler onReceive)
{
    Close();
    m_error = UnsupportedSetting(settings);
    if (!m_error.isEmpty())
        return false;

    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (wakeFd < 0) {
        m_error = QStringLiteral("cannot make the port thread's wake-up: %1").arg(qt_error_string(errno));
        return false;
    }
    {
        std::lock_guard lock(m_link.mutex);
        m_link.lineFd = -1;
        m_link.stopping = false;
        m_link.lost = false;
        m_link.wakeFd = wakeFd;
    }

    m_settings = settings;
    auto thread = std::make_unique<PortThread>(settings, std::move(onReceive), m_link, wakeFd);
    if (!thread->Start(&m_error)) {
        std::lock_guard lock(m_link.mutex);
        ::close(wakeFd);
        m_link.wakeFd = -1;
        return false;
    }
    m_thread = std::move(thread);
    return true;
}

bool SerialPort::Close()
{
    if (!m_thread)
        return true;
    Q_ASSERT(!m_thread->IsCurrent());
    {
        std::lock_guard lock(m_link.mutex);
        m_link.lineFd = -1;
        m_link.stopping = true;
        Wake(m_link.wakeFd);
    }
    m_thread->Join();
    m_thread.reset();
    std::lock_guard lock(m_link.mutex);
    ::close(m_link.wakeFd);
    m_link.wakeFd = -1;
    // A device that had gone away could not be closed in order.
    const bool lost = std::exchange(m_link.lost, false);
    if (lost)
        m_error = QStringLiteral("the device %1 went away while open").arg(m_settings.device);
    return !lost;
}

bool SerialPort::IsOpen() const
{
    if (!m_thread)
        return false;
    std::lock_guard lock(m_link.mutex);
    return !m_link.lost;
}

bool SerialPort::Write(const QByteArray &bytes)
{
    // Held over the write: the port's thread cannot close the descriptor under it.
    std::lock_guard lock(m_link.mutex);
    if (m_link.lineFd < 0)
        return false;
    ssize_t written = 0;
    do
        written = ::write(m_link.lineFd, bytes.constData(), static_cast<size_t>(bytes.size()));
    while (written < 0 && errno == EINTR);
    if (written == bytes.size())
        return true;
    // The line's output buffer is full (a stalled line, a far end that does not read): what waits
    // there would leave late and a cut frame never whole, and a request that goes out late can draw
    // a reply that is taken for a later one. The waiting output is dropped with this frame.
    if (written >= 0 || errno == EAGAIN)
        ::tcflush(m_link.lineFd, TCOFLUSH);
    return false;
}

QString SerialDevicePath(int number, const QString &configuredPath)
{
    const QString path = configuredPath.trimmed();
    if (!path.isEmpty())
        return path;
    if (number < 1)
        return {};
    return QStringLiteral("/dev/ttyS%1").arg(number - 1);
}

QString SerialDevicePath(int number, const IniFile &config)
{
    return SerialDevicePath(number, config.ReadString(QStringLiteral("Ports"),
                                                      QStringLiteral("COM%1").arg(number), QString()));
}

} // namespace zorva
