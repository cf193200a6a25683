#pragma once

#include <QString>
#include <QTemporaryDir>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

// A relay between the program and the test server, on a socket folder of its own, that can
// lose the answer to a COMMIT: it passes the COMMIT of the next session that inserted on to
// the server, waits for the server's answer (the transaction is then committed), and ends
// that session's connection instead of passing the answer back. From the cut on, it refuses
// every new connection for a while, as a server that has not come back yet.
class CommitRelay {
public:
    explicit CommitRelay(const QString& serverConnectionString);
    ~CommitRelay();
    CommitRelay(const CommitRelay&) = delete;
    CommitRelay& operator=(const CommitRelay&) = delete;

    QString connectionString() const; // the server's string, through the relay

    // awayMs: how long new connections are refused after the cut; -1 until setAway(false).
    void cutNextCommit(int awayMs);
    bool commitCut() const { return m_cut; }
    void setAway(bool away) { m_awayForever = away; }

private:
    void acceptConnections();
    void relay(int client);
    bool refusing() const;

    QString m_serverConnectionString;
    QString m_serverSocket;
    QTemporaryDir m_folder;
    int m_listener = -1;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_cutArmed{false};
    std::atomic<bool> m_cut{false};
    std::atomic<bool> m_awayForever{false};
    std::atomic<qint64> m_awayUntilMs{0};
    std::atomic<int> m_awayMs{0};
    std::thread m_acceptor;
    std::mutex m_sessionsLock;
    std::vector<std::thread> m_sessions;
};
