/*
 * Relays a program's PostgreSQL connections over a Unix socket so that a test can cut one right
 * after a COMMIT. The constructor listens in its own folder under the server's socket name, and
 * connectionString points clients at that folder. acceptConnections runs on one thread and starts
 * a relay thread for each client. Once cutNextCommit has armed a cut, a session that sent an
 * INSERT and then a COMMIT passes the commit on and waits for the server's answer. It then closes
 * both ends without passing that answer back, and refuses new connections for awayMs, or for good
 * when awayMs is negative.
 */
#include "commitrelay.h"

#include <QByteArray>
#include <QRegularExpression>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {
// Every poll waits at most this long, so the loops notice m_stopping within about 50 ms.
constexpr int PollMs = 50;
constexpr int AnswerWaitMs = 5000;

qint64 nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The path is cut to fit sun_path, and the zeroed struct keeps it NUL-terminated.
sockaddr_un socketAddress(const QString& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = path.toLocal8Bit();
    std::strncpy(address.sun_path, name.constData(), sizeof(address.sun_path) - 1);
    return address;
}

// MSG_NOSIGNAL makes a closed peer show up as a failed send instead of raising SIGPIPE.
bool sendAll(int fd, const char* data, qsizetype size) {
    while (size > 0) {
        const ssize_t sent = ::send(fd, data, size_t(size), MSG_NOSIGNAL);
        if (sent <= 0) {
            return false;
        }
        data += sent;
        size -= sent;
    }
    return true;
}

// Reads what is there (waiting at most PollMs): false once the other end has closed.
bool readSome(int fd, QByteArray& into) {
    char chunk[16384];
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
        return false;
    }
    into.append(chunk, got);
    return true;
}

qint32 bigEndian32(const QByteArray& bytes, qsizetype at) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData() + at);
    return qint32(quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]);
}

// The statement text of a simple query ('Q') or of a statement being prepared ('P').
QByteArray statementOf(char type, const QByteArray& body) {
    if (type == 'Q') {
        // A simple query's body is the statement text ended by a NUL.
        return QByteArray(body.constData());
    }
    if (type == 'P') {
        // A Parse body is the statement name, a NUL, then the text, so the text starts just past
        // the first NUL.
        const qsizetype nameEnd = body.indexOf('\0');
        return nameEnd < 0 ? QByteArray() : QByteArray(body.constData() + nameEnd + 1);
    }
    return {};
}

// Waits for the server's answer to the last request, up to its ReadyForQuery ('Z').
void awaitAnswer(int server) {
    QByteArray answer;
    const qint64 until = nowMs() + AnswerWaitMs;
    while (nowMs() < until) {
        // Each message is a type byte followed by a length that counts itself but not the type
        // byte. The next message therefore starts 1 + length bytes on: with a length of 5, that is
        // 6 bytes on.
        for (qsizetype at = 0; at + 5 <= answer.size();) {
            if (answer[at] == 'Z') {
                return;
            }
            at += 1 + bigEndian32(answer, at + 1);
        }
        pollfd wait{server, POLLIN, 0};
        // Stops early if the server closes; otherwise it gives up after AnswerWaitMs even without
        // a 'Z'.
        if (::poll(&wait, 1, PollMs) > 0 && !readSome(server, answer)) {
            return;
        }
    }
}
} // namespace

CommitRelay::CommitRelay(const QString& serverConnectionString)
    : m_serverConnectionString(serverConnectionString) {
    // The host is a socket folder; the server's socket is .s.PGSQL.<port> inside it.
    static const QRegularExpression host(QStringLiteral("host=(\\S+)"));
    static const QRegularExpression port(QStringLiteral("port=(\\d+)"));
    const QString portNumber = port.match(serverConnectionString).captured(1);
    m_serverSocket =
        host.match(serverConnectionString).captured(1) + QStringLiteral("/.s.PGSQL.") + portNumber;
    m_listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    // Uses the same port in the relay's own folder, so swapping the host in the connection string
    // is enough to reach the relay.
    const sockaddr_un address =
        socketAddress(m_folder.path() + QStringLiteral("/.s.PGSQL.") + portNumber);
    ::bind(m_listener, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    ::listen(m_listener, 16);
    // The thread starts only after the listener is bound and listening.
    m_acceptor = std::thread([this] { acceptConnections(); });
}

CommitRelay::~CommitRelay() {
    m_stopping = true;
    // The acceptor is joined first, so no session is added to m_sessions while they are joined.
    m_acceptor.join();
    for (std::thread& session : m_sessions) {
        session.join();
    }
    ::close(m_listener);
}

QString CommitRelay::connectionString() const {
    static const QRegularExpression host(QStringLiteral("host=\\S+"));
    QString relayed = m_serverConnectionString;
    return relayed.replace(host, QStringLiteral("host=") + m_folder.path());
}

void CommitRelay::cutNextCommit(int awayMs) {
    // The delay is stored before the cut is armed.
    m_awayMs = awayMs;
    m_cutArmed = true;
}

bool CommitRelay::refusing() const {
    return m_awayForever || nowMs() < m_awayUntilMs;
}

void CommitRelay::acceptConnections() {
    while (!m_stopping) {
        pollfd wait{m_listener, POLLIN, 0};
        if (::poll(&wait, 1, PollMs) <= 0) {
            continue;
        }
        const int client = ::accept(m_listener, nullptr, nullptr);
        if (client < 0) {
            continue;
        }
        // While refusing, a connection is accepted and then closed at once, so the client sees it
        // drop.
        if (refusing()) {
            ::close(client);
            continue;
        }
        // m_sessions grows here while the destructor may later walk it.
        const std::lock_guard<std::mutex> lock(m_sessionsLock);
        m_sessions.emplace_back([this, client] { relay(client); });
    }
}

// Passes bytes both ways; the program's messages are framed, to find its COMMIT.
void CommitRelay::relay(int client) {
    const int server = ::socket(AF_UNIX, SOCK_STREAM, 0);
    const sockaddr_un address = socketAddress(m_serverSocket);
    if (::connect(server, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(server);
        ::close(client);
        return;
    }
    QByteArray pending;      // from the program, not yet a whole message
    // The startup message has no type byte; its length sits at offset 0 and counts all of it.
    bool started = false;    // the startup message (the one without a type byte) has passed
    bool inserted = false;   // the session has sent an INSERT
    bool committing = false; // a COMMIT was sent: cut once it is complete
    bool open = true;
    while (open && !m_stopping) {
        pollfd wait[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
        if (::poll(wait, 2, PollMs) <= 0) {
            continue;
        }
        if (wait[1].revents != 0) {
            QByteArray answer;
            open = readSome(server, answer) && sendAll(client, answer.constData(), answer.size());
        }
        if (!open || wait[0].revents == 0) {
            continue;
        }
        open = readSome(client, pending);
        while (open) {
            const qsizetype header = started ? 5 : 4;
            if (pending.size() < header) {
                break;
            }
            // Example: a 'Q' whose length field is 13 makes the whole message 14 bytes, including
            // the type byte.
            const qsizetype size = started ? 1 + bigEndian32(pending, 1) : bigEndian32(pending, 0);
            if (pending.size() < size) {
                break;
            }
            const char type = started ? pending[0] : '\0';
            const QByteArray statement =
                statementOf(type, pending.mid(header, size - header)).trimmed().toLower();
            // This stays true for the rest of the session, so a COMMIT in a session that never
            // sent an INSERT is not cut.
            inserted = inserted || statement.contains("insert");
            committing = committing || (m_cutArmed && inserted && statement.startsWith("commit"));
            open = sendAll(server, pending.constData(), size);
            pending.remove(0, size);
            started = true;
            // A COMMIT sent through Parse is complete only at the following Sync ('S'); a simple
            // query is complete at once.
            if (committing && (type == 'Q' || type == 'S')) {
                // The server's answer to the COMMIT is read here and dropped, so the commit may
                // have reached the server while the program never hears the result.
                awaitAnswer(server);
                const int awayMs = m_awayMs;
                // A negative delay gives a refusal that lasts until the relay is destroyed; zero
                // cuts only this session.
                m_awayUntilMs = nowMs() + std::max(awayMs, 0);
                m_awayForever = awayMs < 0;
                m_cutArmed = false;
                m_cut = true;
                open = false;
            }
        }
    }
    ::close(server);
    ::close(client);
}
