#include "TcpClient.h"

#include <QDeadlineTimer>
#include <QNetworkProxy>
#include <QTcpSocket>

namespace zorva {

TcpClient::TcpClient() = default;

TcpClient::~TcpClient()
{
    Disconnect();
}

bool TcpClient::Fail(const QString &error)
{
    m_error = error;
    return false;
}

bool TcpClient::Connect(const QString &host, quint16 port, int timeoutMs)
{
    QHostAddress address;
    // A padded address would not read as one.
    if (!address.setAddress(host.trimmed())) {
        Disconnect();
        return Fail(QStringLiteral("not a numeric address: %1").arg(host));
    }
    return Connect(address, port, timeoutMs);
}

bool TcpClient::Connect(const QHostAddress &address, quint16 port, int timeoutMs)
{
    Disconnect();
    if (address.isNull())
        return Fail(QStringLiteral("no address"));
    // Made on the calling thread, so the socket belongs to the thread that uses it.
    m_socket = std::make_unique<QTcpSocket>();
    // A Modbus device is reached directly, never through a proxy the desktop may name.
    m_socket->setProxy(QNetworkProxy::NoProxy);
    m_socket->connectToHost(address, port);
    if (m_socket->waitForConnected(timeoutMs))
        return true;
    const QString error = m_socket->errorString();
    Disconnect();
    return Fail(error);
}

bool TcpClient::Write(const QByteArray &bytes, int timeoutMs)
{
    if (!IsConnected())
        return Fail(QStringLiteral("not connected"));
    if (m_socket->write(bytes) != bytes.size())
        return Fail(m_socket->errorString());
    const QDeadlineTimer deadline(timeoutMs);
    while (m_socket->bytesToWrite() > 0) {
        if (!m_socket->waitForBytesWritten(int(deadline.remainingTime())))
            return Fail(m_socket->errorString());
    }
    return true;
}

bool TcpClient::Read(QByteArray *bytes, qsizetype maxBytes, int waitMs)
{
    bytes->clear();
    if (!m_socket)
        return Fail(QStringLiteral("not connected"));
    if (m_socket->bytesAvailable() == 0 && IsConnected())
        m_socket->waitForReadyRead(waitMs);
    // What arrived before the peer closed can still be read.
    if (m_socket->bytesAvailable() == 0 && !IsConnected())
        return Fail(m_socket->error() == QAbstractSocket::UnknownSocketError ? QStringLiteral("not connected")
                                                                             : m_socket->errorString());
    *bytes = m_socket->read(maxBytes);
    return true;
}

void TcpClient::ClearInput()
{
    if (!m_socket)
        return;
    if (IsConnected())
        m_socket->waitForReadyRead(0);
    m_socket->readAll();
}

void TcpClient::Disconnect()
{
    if (!m_socket)
        return;
    m_socket->abort();
    m_socket.reset();
}

bool TcpClient::IsConnected() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

} // namespace zorva
