#pragma once

// Two pseudo terminals joined by socat, raw and without echo on both ends: what is written to one
// end is read from the other, like two serial ports with a null-modem cable. The ends are links
// in a private temporary folder. socat is stopped by its process id when the object goes.
// A pty ignores the baud rate and drops parity: use parity none on both ends.

#include "PeerProcess.h"

#include <QString>
#include <QTemporaryDir>

namespace zorva::test {

class PtyPair {
public:
    PtyPair() = default;
    ~PtyPair();
    PtyPair(const PtyPair &) = delete;
    PtyPair &operator=(const PtyPair &) = delete;

    // Starts socat and waits until both ends exist and it passes data. False with errorText().
    bool Start();
    void Stop();

    QString first() const { return m_first; }
    QString second() const { return m_second; }
    QString errorText() const { return m_error; }

private:
    QTemporaryDir m_folder;
    PeerProcess m_socat;
    QString m_first;
    QString m_second;
    QString m_error;
};

} // namespace zorva::test
