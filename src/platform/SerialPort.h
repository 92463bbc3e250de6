#pragma once

// A serial port served by a thread of its own with its own event loop: received bytes are handed
// to a callback on that thread as they arrive. Writes go to the line's descriptor on the writer's
// own thread, without waiting: a frame leaves at the moment it is written, whatever the port's
// thread is doing.

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace zorva {

class IniFile;

enum class SerialParity { None, Odd, Even, Mark, Space };
enum class SerialStopBits { One, OneAndHalf, Two };

// The line is always opened without flow control.
struct SerialSettings {
    QString device;
    qint32 baudRate = 9600;
    int dataBits = 8; // 5..8; the line cannot take 4
    SerialStopBits stopBits = SerialStopBits::One; // one and a half cannot be set on Linux
    SerialParity parity = SerialParity::None;
};

class SerialPort {
public:
    // Runs on the port's thread, once per chunk of bytes read from the line.
    using ReceiveHandler = std::function<void(const char *bytes, qsizetype count)>;

    static constexpr qsizetype kBufferSize = 8192;

    SerialPort();
    ~SerialPort();
    SerialPort(const SerialPort &) = delete;
    SerialPort &operator=(const SerialPort &) = delete;

    // Opens the device with the settings, all applied before the device is opened. False, with
    // ErrorText(), when the device cannot be opened or a setting cannot be taken by the line; a
    // port that is open already is closed first.
    bool Open(const SerialSettings &settings, ReceiveHandler onReceive);
    // Stops the port's thread and closes the device; once it returns no callback runs. Must not
    // be called from the receive callback (it waits for that thread). False, with ErrorText(),
    // when the device had gone away and could not be closed in order.
    bool Close();
    // Open, and the device has not gone away since. A device that went away while open (an
    // adapter pulled out) is closed by the port's thread: from then on the port is not open, its
    // writes are refused, and an Open() makes it anew.
    bool IsOpen() const;
    // Hands the bytes to the line's output buffer at once, without waiting; callable from any
    // thread. False when the port is not open, when the line refused them (the device went away),
    // and when its output buffer cannot take them all (a stalled line): then neither they nor the
    // output still waiting there go out.
    bool Write(const QByteArray &bytes);
    // The settings of the last Open().
    const SerialSettings &Settings() const { return m_settings; }

    QString ErrorText() const { return m_error; }

private:
    class PortThread;

    // What the owner, the writers and the port's thread share.
    struct Link {
        std::mutex mutex;
        int lineFd = -1; // the line's descriptor while writes are taken
        int wakeFd = -1; // eventfd that wakes the port's thread for the stop
        bool stopping = false;
        bool lost = false; // the device went away while open
    };

    mutable Link m_link;
    SerialSettings m_settings;
    std::unique_ptr<PortThread> m_thread;
    QString m_error;
};

// The device of serial port "COM<number>" (number 1 and up): the configured path when one is
// given, else /dev/ttyS<number - 1>.
QString SerialDevicePath(int number, const QString &configuredPath);
// The same with the path taken from key "COM<number>" of section "Ports" of config.
QString SerialDevicePath(int number, const IniFile &config);

} // namespace zorva
