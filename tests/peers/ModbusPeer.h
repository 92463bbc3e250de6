#pragma once

// A Modbus slave we did not write (pymodbus, through tests/peers/modbus_slave.py) for the tests:
// RTU or ASCII on its own pty pair, or TCP on a loopback port. It serves holding and input
// registers of the units given, register r at address r; a unit not given gets no reply. It is
// stopped by its process id when the object goes.

#include "PeerProcess.h"
#include "PtyPair.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QTemporaryDir>

namespace zorva::test {

// Each kind is served from register 0 up to its highest register given; registers not given read
// 0, a read past the end or of a kind with no registers gets exception 02.
struct UnitRegisters {
    QMap<quint16, quint16> holding;
    QMap<quint16, quint16> input;
};
using RegisterMap = QMap<quint8, UnitRegisters>; // by unit id

// Replies are counted from 1 over the slave's whole life.
struct ReplyHooks {
    QList<int> corrupt;    // these replies go out with a broken RTU CRC, ASCII LRC or TCP length
    QMap<int, int> delayMs; // reply number -> how many milliseconds late it goes out
    int lateMs = 0;         // how late every other reply goes out
};

class ModbusPeer {
public:
    enum class Framing { Rtu, Ascii, Tcp };

    ModbusPeer() = default;
    ~ModbusPeer();
    ModbusPeer(const ModbusPeer &) = delete;
    ModbusPeer &operator=(const ModbusPeer &) = delete;

    // Starts the slave and waits until it serves. Serial framings make a pty pair: the slave holds
    // one end and devicePath() is the other. TCP serves on 127.0.0.1:tcpPort, 0 for a port the
    // system picks; port() tells which. False with errorText().
    bool Start(Framing framing, const RegisterMap &registers, const ReplyHooks &hooks = {},
               quint16 tcpPort = 0);
    void Stop();

    QString devicePath() const { return m_devicePath; }
    quint16 port() const { return m_port; }
    QString errorText() const { return m_error; }

private:
    bool Fail(const QString &error);

    QTemporaryDir m_folder;
    PtyPair m_pty;
    PeerProcess m_slave;
    QString m_devicePath;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace zorva::test
