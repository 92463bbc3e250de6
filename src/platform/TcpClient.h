#pragma once

// A TCP client with blocking calls, for a worker thread that has no event loop (the transmission
// timer's): a plain non-blocking socket of the system with the waits made by poll(), so that a
// connection per request costs a socket and nothing more. Every call returns true on success and
// false with ErrorText() otherwise. One thread uses the client at a time.

#include <QByteArray>
#include <QHostAddress>
#include <QString>

namespace zorva {

class TcpClient {
public:
    TcpClient() = default;
    ~TcpClient();
    TcpClient(const TcpClient &) = delete;
    TcpClient &operator=(const TcpClient &) = delete;

    // Drops any connection left and connects anew, with Nagle's delay off (a request leaves in
    // one segment at once). Fails when the peer refuses or does not answer within timeoutMs.
    // host is a numeric IP address (blanks around it are ignored); a name or an empty text fails
    // at once: names are looked up elsewhere (HostLookup), as a lookup's time has no bound.
    bool Connect(const QString &host, quint16 port, int timeoutMs);
    bool Connect(const QHostAddress &address, quint16 port, int timeoutMs);
    // Writes all bytes, waiting at most timeoutMs for them to leave.
    bool Write(const QByteArray &bytes, int timeoutMs = 1000);
    // Takes up to maxBytes of what has arrived, waiting at most waitMs when nothing has yet; an
    // empty result is not an error. Fails when not connected and nothing is left to read.
    bool Read(QByteArray *bytes, qsizetype maxBytes, int waitMs);
    // Closes the connection at once; a client that is not connected stays as it is.
    void Disconnect();
    bool IsConnected() const { return m_socket >= 0 && !m_peerClosed; }

    QString ErrorText() const { return m_error; }

private:
    bool Fail(const QString &error);
    bool FailWithErrno(int error);

    int m_socket = -1;
    bool m_peerClosed = false; // the peer has ended its side; what it sent before can still be read
    QString m_error;
};

} // namespace zorva
