#pragma once

// A private MariaDB server for the tests: its own data folder in a temporary folder, listening on
// a free port of 127.0.0.1 only and on a socket in that folder, with one user and one database.
// It is stopped by its process id when the object goes.
//
// Making a data folder takes a few seconds, starting a server on one well under a second, so the
// folder is made once per build (in the build folder, under a lock, anew when the server program
// or the user set-up changes) and copied for each server.

#include "PeerProcess.h"

#include <QString>
#include <QTemporaryDir>

namespace zorva::test {

class MariaDbPeer {
public:
    MariaDbPeer() = default;
    ~MariaDbPeer();
    MariaDbPeer(const MariaDbPeer &) = delete;
    MariaDbPeer &operator=(const MariaDbPeer &) = delete;

    // A fresh data folder and a server on it, ready for user() to connect. False with errorText().
    // The options are added to the server's command line, this time and at every StartServer()
    // (Latin1Default(), say); the data folder is the same for every set of options.
    bool Start(const QStringList &serverOptions = {});
    // Stops the server; its data stays for StartServer().
    void StopServer();
    // Starts the server again on the data it had, on the same port while that is free.
    bool StartServer();
    bool IsRunning();
    // Stops the running server's process where it is (SIGSTOP): connections and connects to it
    // get no answer until Resume() (SIGCONT; nothing when it is not paused). StopServer() resumes
    // it first.
    bool Pause();
    bool Resume();

    // A server whose default character set is latin1, as a server set up without one has it.
    static QStringList Latin1Default();

    // Runs statements as the server's root user through the mariadb client over the socket;
    // what they print is dropped, so keep it short.
    bool RunAsRoot(const QString &sql);

    // "127.0.0.1:port", for SqlConnection::Connect.
    QString host() const;
    quint16 port() const { return m_port; }
    // The server's own socket, where user() may connect too.
    QString socketPath() const;
    // The user, over TCP and over socketPath(), has every privilege on database() and on nothing
    // else; password() holds a quote, a backslash and a semicolon, so it must reach the server
    // unchanged.
    static QString user();
    static QString password();
    static QString database();
    QString errorText() const { return m_error; }

private:
    bool Fail(const QString &error);
    bool PrepareDataFolder();
    bool BuildTemplate(const QString &templateFolder, const QByteArray &stamp);
    bool StartServerOn(const QString &dataFolder, const QStringList &options);
    bool Signal(int signal);
    bool WaitUntilReady();
    bool Run(const QString &program, const QStringList &arguments, const QString &logName);

    QTemporaryDir m_folder;
    PeerProcess m_server;
    QString m_dataFolder;
    QStringList m_serverOptions;
    bool m_paused = false;
    quint16 m_port = 0;
    QString m_error;
};

} // namespace zorva::test
