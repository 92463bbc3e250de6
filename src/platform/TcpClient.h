#pragma once

// A TCP client with blocking calls, for a worker thread that has no event loop (the transmission
// timer's). Every call returns true on success and false with ErrorText() otherwise. The socket
// belongs to the thread that last called Connect(); the other calls are made on that thread, or
// on any thread once that one has stopped using the client.

#include <QByteArray>
#include <QHostAddress>
#include <QString>

#include <memory>

class QTcpSocket;

namespace zorva {

class TcpClient {
public:
    TcpClient();
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    // Drops any connection left and connects anew. Fails when the peer refuses or does not
    // answer within timeoutMs. host is a numeric IP address (blanks around it are ignored); a
    // name or an empty text fails at once: names are looked up elsewhere (HostLookup), as a
    // lookup's time has no bound.
    bool Connect(const QString &host, quint16 port, int timeoutMs);
    bool Connect(const QHostAddress &address, quint16 port, int timeoutMs);
    // Writes all bytes, waiting at most timeoutMs for them to leave.
    bool Write(const QByteArray &bytes, int timeoutMs = 1000);
    // Takes up to maxBytes of what has arrived, waiting at most waitMs when nothing has yet; an
    // empty result is not an error. Fails when not connected and nothing is left to read.
    bool Read(QByteArray *bytes, qsizetype maxBytes, int waitMs);
    // Drops what has arrived and not been read.
    void ClearInput();
    // Closes the connection at once; a client that is not connected stays as it is.
    void Disconnect();
    bool IsConnected() const;

    QString ErrorText() const { return m_error; }

private:
    bool Fail(const QString &error);

    std::unique_ptr<QTcpSocket> m_socket;
    QString m_error;
};

} // namespace zorva
