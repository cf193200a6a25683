/*
 * Runs the register's statements on a PostgreSQL server through libpq so that results read the
 * same as on the card file. Each statement first passes openForStatement, which reopens a
 * connection that broke while idle. run and runPrepared then send the values as NUL-ended text,
 * and succeeded or fail turn a bad result into an EngineError that says whether a write may have
 * been saved. Selects without values stream their rows through COPY TO STDOUT, and copyIn sends
 * rows through COPY FROM STDIN. m_transactionOpen records a BEGIN sent by execute, so a COMMIT
 * after a lost connection is refused rather than sent on a fresh session. A process-wide set of
 * backend pids lets takeChangeNotices skip notices from this program's own sessions.
 */
#include "db/pgconnection.h"

#include "db/cardfields.h"
#include "db/conninfo.h"
#include "db/engineerror.h"
#include "db/registerscripts.h"
#include "db/registerupgrade.h"
#include "db/serverdialect.h"
#include "db/serverreason.h"
#include "db/serverrights.h"

#include <QHash>
#include <QRegularExpression>
#include <cctype>
#include <cstring>
#include <libpq-fe.h>
#include <set>
#include <string>
#include <sys/socket.h>

namespace {
// The server's type numbers of the integer columns (int8, int2, int4).
bool isIntegerType(Oid type) {
    return type == 20 || type == 21 || type == 23;
}

// Clears the result when the scope ends, including when fail throws.
struct ResultGuard {
    PGresult* result;
    ~ResultGuard() { PQclear(result); }
};

// The server gives unquoted names in lower case; the register's own columns come back as the
// card file names them, so that a result reads the same on either engine.
QString canonicalColumnName(const QString& name) {
    // Built once: lower-case name to the card file's spelling, so the server's "thename" reads as
    // "theName".
    static const QHash<QString, QString> names = [] {
        QHash<QString, QString> map;
        QStringList known{QStringLiteral("ID"),        EntryDateColumn,
                          QStringLiteral("theDel"),    QStringLiteral("DID"),
                          QStringLiteral("LDate"),     QStringLiteral("LType"),
                          QStringLiteral("LMemo"),     QStringLiteral("theName"),
                          QStringLiteral("theSex"),    QStringLiteral("theP"),
                          QStringLiteral("Revision"),  QStringLiteral("CreatedBy"),
                          QStringLiteral("CreatedAt"), QStringLiteral("ChangedBy"),
                          QStringLiteral("ChangedAt")};
        for (const CardField& field : cardFields()) {
            known << field.column;
        }
        for (const QString& column : known) {
            map.insert(column.toLower(), column);
        }
        return map;
    }();
    // Names not in the map pass through unchanged.
    return names.value(name, name);
}

// A value of COPY's text format with its backslash escapes undone, appended to out.
void unescapeCopyText(const char* begin, const char* end, std::string& out) {
    // out is cleared first, so it holds this one value; the callers reuse one scratch buffer for
    // every field.
    out.clear();
    for (const char* p = begin; p < end; ++p) {
        // A backslash at the very end of the field is kept as it is.
        if (*p != '\\' || p + 1 == end) {
            out += *p;
            continue;
        }
        const char c = *++p;
        switch (c) {
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'v':
            out += '\v';
            break;
        // Up to two hex digits follow: "\x41" gives byte 65. With no digit, the letter x itself is
        // kept. d | 0x20 lowers A–F before the subtraction.
        case 'x': {
            int value = 0;
            int digits = 0;
            while (digits < 2 && p + 1 < end && std::isxdigit(static_cast<unsigned char>(p[1]))) {
                const char d = *++p;
                value = value * 16 + (d <= '9' ? d - '0' : (d | 0x20) - 'a' + 10);
                ++digits;
            }
            out += digits ? char(value) : 'x';
            break;
        }
        default:
            // Up to three octal digits: "\101" gives 65 and "\7" gives 7. Any other escaped
            // character stands for itself, so "\\" gives one backslash.
            if (c >= '0' && c <= '7') {
                int value = c - '0';
                for (int digits = 1; digits < 3 && p + 1 < end && p[1] >= '0' && p[1] <= '7';
                     ++digits) {
                    value = value * 8 + (*++p - '0');
                }
                out += char(value);
            } else {
                out += c;
            }
        }
    }
}

// One row of COPY's text format (without its line end) into the result.
bool appendCopyRow(const char* row, const char* end, int columns, ResultSet& result,
                   std::string& scratch) {
    const char* p = row;
    // Every field but the last ends at a tab, and the last runs to end. A row with fewer
    // tab-separated fields than columns gives false.
    for (int c = 0; c < columns; ++c) {
        const char* fieldEnd = end;
        if (c + 1 < columns) {
            fieldEnd = static_cast<const char*>(std::memchr(p, '\t', size_t(end - p)));
            if (!fieldEnd) {
                return false;
            }
        }
        const size_t size = size_t(fieldEnd - p);
        // The two characters \N mark a NULL in COPY's text format.
        if (size == 2 && p[0] == '\\' && p[1] == 'N') {
            result.append("", 0); // NULL reads as empty, as on the card file
        } else if (std::memchr(p, '\\', size)) {
            unescapeCopyText(p, fieldEnd, scratch);
            result.append(scratch.data(), qsizetype(scratch.size()));
        } else {
            result.append(p, qsizetype(size));
        }
        p = fieldEnd + 1;
    }
    return p == end + 1;
}

QString firstLine(const char* text) {
    // libpq's message may run over several lines, and only the first is kept before translation.
    return serverReasonInChinese(QString::fromUtf8(text).trimmed().split(u'\n').first().trimmed());
}

// The start of every message about a connection the server dropped: libpq's reason in brackets.
QString lostConnectionText(const QString& reason) {
    return QStringLiteral("与名片服务器的连接断开了（%1）。").arg(reason);
}

// Used by fail to judge whether a statement lost with its connection may have saved something. Any
// other leading word counts as a read.
bool isWriteStatement(const QString& sql) {
    static const QRegularExpression write(QStringLiteral("^\\s*(insert|update|delete|commit)\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return write.match(sql).hasMatch();
}

bool isCommit(const QString& sql) {
    return sql.trimmed().compare(QStringLiteral("COMMIT"), Qt::CaseInsensitive) == 0;
}

enum class TransactionWord { None, Begin, Commit, Rollback };

// The word must be followed by the end or by a non-alphanumeric character, so "BEGIN;" counts and
// "BEGINNING" does not. START, END and ABORT are the server's other spellings.
TransactionWord transactionWord(const QString& sql) {
    const QString text = sql.trimmed();
    const auto startsWith = [&text](const char* word) {
        const QLatin1String w(word);
        return text.startsWith(w, Qt::CaseInsensitive) &&
               (text.size() == w.size() || !text.at(w.size()).isLetterOrNumber());
    };
    if (startsWith("BEGIN") || startsWith("START")) {
        return TransactionWord::Begin;
    }
    if (startsWith("COMMIT") || startsWith("END")) {
        return TransactionWord::Commit;
    }
    if (startsWith("ROLLBACK") || startsWith("ABORT")) {
        return TransactionWord::Rollback;
    }
    return TransactionWord::None;
}

// The server sessions this program has open, by backend process: their notices are the
// program's own changes, which its store has told already.
std::mutex ownSessionsLock;
// One entry per open session. Removing erases a single entry, so a pid that another open session
// still holds stays counted.
std::multiset<int> ownSessions;

void addOwnSession(int pid) {
    const std::lock_guard<std::mutex> lock(ownSessionsLock);
    ownSessions.insert(pid);
}

void removeOwnSession(int pid) {
    const std::lock_guard<std::mutex> lock(ownSessionsLock);
    const auto found = ownSessions.find(pid);
    if (found != ownSessions.end()) {
        ownSessions.erase(found);
    }
}

QString transactionLostText() {
    return QStringLiteral("与名片服务器的连接在这次操作中断开了，本次的修改没有保存。"
                          "程序会在下一次操作时重新连接。");
}

// "select 1;;" gives "select 1". select() wraps the text in COPY ( … ), where a semicolon would
// break the statement.
QString withoutFinalSemicolon(const QString& sql) {
    QString text = sql.trimmed();
    while (text.endsWith(u';')) {
        text.chop(1);
        text = text.trimmed();
    }
    return text;
}

// Installed in place of libpq's default processor, so server notices are not written to standard
// error.
void ignoreNotice(void*, const char*) {}
} // namespace

QString changedSinceReadMessage() {
    return QStringLiteral("这张名片在您打开之后已被别人修改并保存，本次没有保存，"
                          "以免覆盖别人的修改。请关闭后重新打开这张名片再修改");
}

// Compared with a notification's be_pid in takeChangeNotices.
bool isOwnServerSession(int backendPid) {
    const std::lock_guard<std::mutex> lock(ownSessionsLock);
    return ownSessions.count(backendPid) > 0;
}

// The payload is read as table:operation:key. "dlist:INSERT:42" adds visit change (42, +1),
// "d_b:UPDATE:42" adds card 42, and a DList operation other than INSERT or DELETE adds nothing. A
// missing or non-numeric key, or any other table, marks everything as changed.
void addChangeNotice(const QString& payload, StoreChanges& changes) {
    const QStringList parts = payload.split(u':');
    bool keyed = parts.size() >= 3;
    const qint64 card = keyed ? parts[2].toLongLong(&keyed) : 0;
    if (!keyed) {
        changes.everything = true;
        return;
    }
    const QString table = parts[0].toLower();
    if (table == u"d_b") {
        changes.cards.push_back(card);
    } else if (table == u"dlist") {
        const QString operation = parts[1].toUpper();
        const int delta = operation == u"INSERT" ? 1 : operation == u"DELETE" ? -1 : 0;
        if (delta != 0) {
            changes.visits.push_back({card, delta});
        }
    } else {
        changes.everything = true;
    }
}

// Quotes as conninfoText does: "a b" becomes 'a b' and a bare word stays bare.
QString pgConninfoValue(const QString& value) {
    static const QRegularExpression plain(QStringLiteral("^[^\\s'\\\\]+$"));
    if (plain.match(value).hasMatch()) {
        return value;
    }
    QString escaped = value;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
    return u'\'' + escaped + u'\'';
}

PgConnection::PgConnection(const QString& connectionString) {
    setConnectionString(connectionString);
}

PgConnection::~PgConnection() {
    close();
}

// close also forgets an open transaction. dropConnection alone keeps m_transactionOpen, so the
// next statement reports the lost transaction.
void PgConnection::close() {
    m_transactionOpen = false;
    dropConnection();
}

void PgConnection::dropConnection() {
    if (m_conn) {
        {
            // cancel() reads m_cancel under the same lock, so it is never used after it is freed.
            const std::lock_guard<std::mutex> lock(m_cancelLock);
            PQfreeCancel(m_cancel);
            m_cancel = nullptr;
        }
        removeOwnSession(m_backendPid);
        m_backendPid = 0;
        PQfinish(m_conn);
        m_conn = nullptr;
    }
    // Statements prepared on the old session must be prepared again; runPrepared checks onSession.
    for (Prepared& prepared : m_prepared) {
        prepared.onSession = false; // gone with the session
    }
}

const Dialect& PgConnection::dialect() const {
    return serverDialect();
}

std::unique_ptr<Connection> PgConnection::openAnother() const {
    return std::make_unique<PgConnection>(connectionString());
}

// The first call asks the server to cancel. A later call for the same statement shuts the socket
// instead, so the blocked libpq call fails with a broken connection and fail reports the cancel,
// because m_cancelAsked is set. openForStatement resets both counters before each statement.
void PgConnection::cancel() {
    const std::lock_guard<std::mutex> lock(m_cancelLock);
    if (!m_cancel) {
        return;
    }
    m_cancelAsked = true;
    if (++m_cancelRequests == 1) {
        char error[256];
        PQcancel(m_cancel, error, int(sizeof error));
    } else {
        // The server takes no cancel (its process stopped): the statement's wait for an answer
        // ends with the connection.
        ::shutdown(PQsocket(m_conn), SHUT_RDWR);
    }
}

QString PgConnection::registerName() const {
    return conninfoRegisterName(connectionString());
}

std::optional<QString> PgConnection::droppedReason() {
    // PQconsumeInput reads what has already arrived without waiting for more. A read failure or a
    // bad status drops the connection and returns libpq's reason.
    if (PQconsumeInput(m_conn) && PQstatus(m_conn) != CONNECTION_BAD) {
        return std::nullopt;
    }
    const QString reason = firstLine(PQerrorMessage(m_conn));
    dropConnection();
    return reason;
}

// A connection that broke while nothing was under way (the server restarted meanwhile) is
// opened afresh before a statement: no statement of this program was lost with it. The look
// reads what the socket already holds, without a round trip: a server that ends a connection
// sends its last message and then closes, so the close shows on the second read.
void PgConnection::openForStatement() {
    // The connection was lost inside a transaction. Running on a new session would fall outside
    // it, so the statement is refused.
    if (m_transactionOpen && !m_conn) {
        throw EngineError(transactionLostText());
    }
    {
        const std::lock_guard<std::mutex> lock(m_cancelLock);
        m_cancelAsked = false;
        m_cancelRequests = 0;
    }
    std::optional<QString> dropped;
    // Only an idle connection is checked and reopened quietly. Inside a transaction a break must
    // show as an error.
    if (m_conn && PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
        dropped = droppedReason();
        if (!dropped) {
            dropped = droppedReason();
        }
    }
    if (!dropped) {
        ensureOpen();
        return;
    }
    // After dropConnection m_conn is null, so ensureOpen opens a fresh connection.
    try {
        ensureOpen();
    } catch (const EngineError&) {
        // Nothing of this statement reached the server.
        throw EngineError(lostConnectionText(*dropped) +
                          QStringLiteral("这次操作没有执行，程序会在下一次操作时重新连接。"));
    }
}

void PgConnection::ensureOpen() {
    if (m_conn) {
        return;
    }
    // Defaults first, so that the connection string may set them otherwise; the encoding last,
    // as the program reads and writes UTF-8 whatever the string says. Keepalives notice a
    // server that went away within about half a minute of silence.
    //
    // Over the network, TLS and channel binding unless the string says otherwise
    // (connectKeywords()). A string libpq cannot read is named by its fault alone: libpq's
    // reason may quote a piece of it, a password perhaps.
    const QString fault = conninfoFault(connectionString());
    // The string is checked before libpq sees it, so only the fault message, not libpq's reason,
    // can be shown.
    if (!fault.isEmpty()) {
        throw EngineError(QStringLiteral("无法连接名片服务器（%1）").arg(fault));
    }
    PGconn* conn = nullptr;
    try {
        // Keepalives begin after 15 s idle and give up after 3 probes 5 s apart: 15 + 3 × 5 = 30
        // s. tcp_user_timeout is also 30000 ms, and a connection attempt waits at most 10 s.
        conn = openServerConnection(
            connectionString(), {"connect_timeout", "10", "keepalives", "1", "keepalives_idle",
                                 "15", "keepalives_interval", "5", "keepalives_count", "3",
                                 "tcp_user_timeout", "30000", "application_name", "orvane-cards"});
    } catch (const EngineError& refusal) {
        throw EngineError(
            QStringLiteral("无法连接名片服务器 %1（%2）").arg(registerName(), refusal.message()));
    }
    if (PQstatus(conn) != CONNECTION_OK) {
        const QString reason = firstLine(PQerrorMessage(conn));
        PQfinish(conn);
        throw EngineError(
            QStringLiteral("无法连接名片服务器 %1（%2）").arg(registerName(), reason));
    }
    PQsetNoticeProcessor(conn, ignoreNotice, nullptr);
    // No wait on the server is without end: a lock held by another program, a statement the
    // server cannot finish, a transaction of this program left open.
    const QByteArray settings =
        QStringLiteral("SET standard_conforming_strings = on; SET lock_timeout = %1; "
                       "SET statement_timeout = %2; SET idle_in_transaction_session_timeout = %3")
            .arg(LockTimeoutMs)
            .arg(StatementTimeoutMs)
            .arg(IdleTransactionTimeoutMs)
            .toLatin1();
    // PQexec runs the four SETs in one round trip and returns the last result; a failure stops the
    // rest and is reported.
    PGresult* setup = PQexec(conn, settings.constData());
    const bool setupOk = PQresultStatus(setup) == PGRES_COMMAND_OK;
    PQclear(setup);
    if (!setupOk) {
        const QString reason = firstLine(PQerrorMessage(conn));
        PQfinish(conn);
        throw EngineError(
            QStringLiteral("无法连接名片服务器 %1（%2）").arg(registerName(), reason));
    }
    try {
        requireStandardStrings(PQparameterStatus(conn, "standard_conforming_strings"),
                               registerName());
    } catch (const EngineError&) {
        // m_conn is not yet set, so this connection must be finished here before the error goes
        // on.
        PQfinish(conn);
        throw;
    }
    // From here on select and execute below use this connection, because ensureOpen returns early
    // once m_conn is set.
    m_conn = conn;
    m_backendPid = PQbackendPID(conn);
    addOwnSession(m_backendPid);
    {
        const std::lock_guard<std::mutex> lock(m_cancelLock);
        m_cancel = PQgetCancel(conn);
    }
    // to_regclass gives NULL when the table is missing, and COPY's text format writes booleans as
    // "t" or "f".
    const auto exists = select(QStringLiteral("select to_regclass('d_b') is not null as found"));
    if (exists->text(0, 0) != u"t") {
        createRegister();
    }
    try {
        // Any failure from here on closes the connection, so the next statement opens and checks
        // again.
        requireExpectedRights(*this);
        followRegisterVersion();
    } catch (const EngineError&) {
        close();
        throw;
    }
}

int PgConnection::registerVersion() {
    // A register with no version table is taken as the first version.
    if (select(serverVersionTableQuery())->text(0, 0) != u"t") {
        return FirstRegisterVersion;
    }
    return select(serverVersionQuery())->text(0, 0).toInt();
}

void PgConnection::followRegisterVersion() {
    const int version = registerVersion();
    if (version > CurrentRegisterVersion) {
        // The whole session becomes read-only, and the later version is remembered in
        // m_newerVersion.
        execute(QStringLiteral("SET default_transaction_read_only = on"));
        m_newerVersion = version;
        return;
    }
    if (version == CurrentRegisterVersion) {
        return;
    }
    // USAGE on the owning role is true when the login is the table's owner or a member of the
    // owning role.
    const bool owner = select(QStringLiteral("select pg_has_role(relowner,'USAGE') from pg_class "
                                             "where oid='d_b'::regclass"))
                           ->text(0, 0) == u"t";
    if (!owner) {
        const QString database = select(QStringLiteral("select current_database()"))->text(0, 0);
        throw EngineError(QStringLiteral("服务器上的名片库 %1 是旧版本（第 %2 版）的，需要升级到"
                                         "第 %3 版才能使用，您登录的用户不能升级它。请管理员在"
                                         "服务器上运行：sudo scripts/server-setup.sh %4"
                                         "（已有的名片保持不变）")
                              .arg(registerName())
                              .arg(version)
                              .arg(CurrentRegisterVersion)
                              .arg(database));
    }
    // Two programs of the owner starting at once: the second waits, then finds it done.
    execute(QStringLiteral("BEGIN"));
    try {
        // The advisory lock is released at COMMIT or on rollback. The version is read again under
        // it, so a program that waited starts from what the first one left.
        execute(QStringLiteral("select pg_advisory_xact_lock(7140151)"));
        for (const QString& statement :
             upgradeStatements(RegisterEngine::Server, registerVersion())) {
            execute(statement);
        }
        execute(QStringLiteral("COMMIT"));
    } catch (const EngineError& error) {
        // The connection is closed by the caller: nothing of the upgrade stays.
        throw EngineError(QStringLiteral("无法把服务器上的名片库 %1 升级到第 %2 版（%3）")
                              .arg(registerName())
                              .arg(CurrentRegisterVersion)
                              .arg(error.message()));
    }
}

void PgConnection::createRegister() {
    // Two programs opening the same empty database at once: the second waits for the first
    // and then finds the register made.
    execute(QStringLiteral("BEGIN"));
    try {
        execute(QStringLiteral("select pg_advisory_xact_lock(7140151)"));
        // Checked again under the lock: a program that waited finds the register already made.
        if (select(QStringLiteral("select to_regclass('d_b') is not null"))->text(0, 0) != u"t") {
            const QString upgrades = upgradeStatements(RegisterEngine::Server, FirstRegisterVersion)
                                         .join(QStringLiteral(";\n"));
            // Each script holds many statements, so it goes through PQexec, which accepts several
            // at once, rather than through run's PQexecParams.
            for (const QString& script : {serverSchemaScript(), registerRowsScript(), upgrades}) {
                PGresult* result = PQexec(m_conn, script.toUtf8().constData());
                ResultGuard guard{result};
                if (PQresultStatus(result) != PGRES_COMMAND_OK) {
                    fail(result, script);
                }
            }
        }
        execute(QStringLiteral("COMMIT"));
    } catch (const EngineError& error) {
        // 42501 is insufficient_privilege. m_lastState was set by fail, and the user and database
        // names are read before close frees the connection.
        const bool mayNotCreate = m_lastState == u"42501";
        char* user = m_conn ? PQuser(m_conn) : nullptr;
        const QString userName = user ? QString::fromUtf8(user) : QString();
        char* database = m_conn ? PQdb(m_conn) : nullptr;
        const QString databaseName = database ? QString::fromUtf8(database) : QString();
        close();
        if (!mayNotCreate) {
            throw;
        }
        throw EngineError(
            QStringLiteral("服务器上的数据库 %1 中还没有名片库，用户 %2 没有创建它的权限。"
                           "请管理员在服务器上运行：sudo scripts/server-setup.sh %1 %2")
                .arg(databaseName, userName));
    }
}

// All values are packed into the member m_boundText, and the pointers are taken only after
// packing, since appending may move the buffer. Values "ab" and "c" give "ab\0c\0" with pointers
// at offsets 0 and 3. They stay valid until the next call.
std::vector<const char*> PgConnection::valueTexts(BoundValues values) {
    // The values go as text, each ended by a NUL: a NUL of a value would end it early.
    m_boundText.clear();
    std::vector<size_t> starts;
    starts.reserve(values.size());
    for (const std::string_view value : values) {
        if (value.find('\0') != std::string_view::npos) {
            throw RefusedValue(nulRefusedMessage());
        }
        starts.push_back(m_boundText.size());
        m_boundText.append(value).push_back('\0');
    }
    std::vector<const char*> texts;
    texts.reserve(values.size());
    for (const size_t start : starts) {
        texts.push_back(m_boundText.data() + start);
    }
    return texts;
}

PGresult* PgConnection::run(const QString& sql, BoundValues values, bool resultRows) {
    openForStatement(); // may run statements of its own: the values' texts come after
    const std::vector<const char*> texts = valueTexts(values);
    const QByteArray text = sql.toUtf8();
    // Whether a transaction was under way before sending; fail reads it if the connection breaks.
    m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    return succeeded(PQexecParams(m_conn, text.constData(), int(texts.size()), nullptr,
                                  texts.data(), nullptr, nullptr, 0),
                     sql, resultRows);
}

PGresult* PgConnection::succeeded(PGresult* result, const QString& sql, bool resultRows) {
    const ExecStatusType status = PQresultStatus(result);
    // Rows are accepted only where the caller asked for them.
    if (status == PGRES_COMMAND_OK || (resultRows && status == PGRES_TUPLES_OK)) {
        return result;
    }
    if (status == PGRES_TUPLES_OK) {
        return result; // a command that gave rows: nobody reads them
    }
    ResultGuard guard{result};
    fail(result, sql);
}

int PgConnection::prepare(const QString& sql) {
    const int statement = int(m_prepared.size());
    // The name uses the statement's index in m_prepared. The server sees it only when it first
    // runs on a session.
    m_prepared.push_back({sql, "orvane_" + QByteArray::number(statement)});
    return statement;
}

PGresult* PgConnection::runPrepared(int statement, BoundValues values) {
    Prepared& prepared = m_prepared.at(size_t(statement));
    openForStatement(); // may run statements of its own: the values' texts come after
    const std::vector<const char*> texts = valueTexts(values);
    m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    // Prepared at most once per session; dropConnection clears onSession.
    if (!prepared.onSession) {
        const QByteArray text = prepared.sql.toUtf8();
        ResultGuard done{
            PQprepare(m_conn, prepared.name.constData(), text.constData(), 0, nullptr)};
        if (PQresultStatus(done.result) != PGRES_COMMAND_OK) {
            fail(done.result, prepared.sql);
        }
        prepared.onSession = true;
    }
    return succeeded(PQexecPrepared(m_conn, prepared.name.constData(), int(values.size()),
                                    texts.data(), nullptr, nullptr, 0),
                     prepared.sql, true);
}

bool PgConnection::preparedHasRow(int statement, BoundValues values) {
    ResultGuard result{runPrepared(statement, values)};
    return PQntuples(result.result) > 0;
}

qint64 PgConnection::preparedInsert(int statement, BoundValues values) {
    ResultGuard result{runPrepared(statement, values)};
    // No row means the insert stored nothing and so gave no key; the result is then 0.
    if (PQntuples(result.result) == 0) {
        return 0;
    }
    return QByteArray(PQgetvalue(result.result, 0, 0)).toLongLong();
}

// A write inside a transaction was rolled back with it. A write outside one may or may not have
// been saved. A read adds nothing.
QString PgConnection::lostMessage(bool inTransaction, bool wasWrite) const {
    QString outcome;
    if (wasWrite && inTransaction) {
        outcome = QStringLiteral("本次的修改没有保存。");
    } else if (wasWrite) {
        outcome = QStringLiteral("无法确定本次的修改是否已经保存，请重新连接后查看。");
    }
    return outcome;
}

void PgConnection::fail(PGresult* result, const QString& sql) {
    const QString state = QString::fromLatin1(PQresultErrorField(result, PG_DIAG_SQLSTATE));
    // Kept for callers such as createRegister, which read it after catching the error.
    m_lastState = state;
    // The connection broke, or the server is ending it (shut down, restarting, crashed).
    if (PQstatus(m_conn) == CONNECTION_BAD || state.startsWith(QStringLiteral("57P0"))) {
        const QString reason = firstLine(PQerrorMessage(m_conn));
        // A statement that failed inside a transaction took the transaction with it; COMMIT and
        // a write of its own may have reached the server before the connection broke.
        const bool inTransaction =
            !isCommit(sql) && (m_inTransaction || transactionWord(sql) == TransactionWord::Begin);
        const QString outcome = lostMessage(inTransaction, isWriteStatement(sql) || inTransaction);
        dropConnection(); // a transaction under way stays failed until rolled back
        // After a cancel the reason is the cancel, not the lost connection.
        const QString message = (m_cancelAsked ? QStringLiteral("已取消等待名片服务器。")
                                               : lostConnectionText(reason)) +
                                outcome + QStringLiteral("程序会在下一次操作时重新连接。");
        if (isCommit(sql)) {
            throw UncertainCommit(message);
        }
        throw EngineError(message);
    }
    const char* primary = PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY);
    // The server's words, except where they may quote a value or a piece of the statement
    // (data errors, syntax errors): then its code alone.
    QString reason = primary ? serverReasonInChinese(QString::fromUtf8(primary))
                             : firstLine(PQerrorMessage(m_conn));
    if (state.startsWith(QStringLiteral("22")) ||
        (state.startsWith(QStringLiteral("42")) && state != u"42501")) {
        reason = QStringLiteral("SQLSTATE ") + state;
    }
    QString what;
    // OR001 gets the changed-since-read message and only its code as the reason.
    if (state == u"OR001") {
        what = changedSinceReadMessage();
        reason = QStringLiteral("SQLSTATE OR001");
    } else if (state == u"23505") {
        what = QStringLiteral("已经有一张相同分类、姓名和性别的名片，本次没有保存");
    } else if (state == u"42501") {
        what = QStringLiteral("当前用户没有这项操作的权限，请找服务器的管理员");
    } else if (state == u"40001" || state == u"40P01") {
        what = QStringLiteral("与另一位用户同时修改了同样的数据，本次没有保存，请再试一次");
    } else if (state == u"55P03") {
        what = QStringLiteral("另一位用户正在修改同样的名片，等了 %1 秒仍未轮到，本次没有保存，"
                              "请稍后再试")
                   .arg(LockTimeoutMs / 1000);
        reason = QStringLiteral("SQLSTATE ") + state;
    } else if (state == u"57014") {
        what = m_cancelAsked ? QStringLiteral("已取消等待名片服务器，本次没有保存")
                             : QStringLiteral("名片服务器在 %1 秒内没有完成这项操作，本次没有保存，"
                                              "请稍后再试")
                                   .arg(StatementTimeoutMs / 1000);
        reason = QStringLiteral("SQLSTATE ") + state;
    } else {
        what = QStringLiteral("名片服务器无法完成这项操作");
    }
    throw EngineError(what + QStringLiteral("（%1）").arg(reason));
}

void PgConnection::execute(const QString& sql, BoundValues values) {
    switch (transactionWord(sql)) {
    case TransactionWord::Begin:
        PQclear(run(sql, values, false));
        // The flag is set only after the server accepted BEGIN.
        m_transactionOpen = true;
        return;
    case TransactionWord::Commit:
        commitTransaction(sql);
        return;
    case TransactionWord::Rollback:
        rollbackTransaction(sql);
        return;
    case TransactionWord::None:
        PQclear(run(sql, values, false));
    }
}

// A COMMIT counts only when the server says it committed: one sent on a failed transaction
// is answered "ROLLBACK", and one sent with no transaction open (a new connection) commits
// nothing.
void PgConnection::commitTransaction(const QString& sql) {
    // The transaction is no longer on this session, so nothing is sent.
    if (!m_transactionOpen || !m_conn) {
        m_transactionOpen = false;
        throw EngineError(transactionLostText());
    }
    const PGTransactionStatusType status = PQtransactionStatus(m_conn);
    // A failed transaction is rolled back so the session can be used again, and the user is told
    // nothing was saved.
    if (status == PQTRANS_INERROR) {
        rollbackTransaction(QStringLiteral("ROLLBACK"));
        throw EngineError(QStringLiteral("名片服务器上的这次操作没有完成，本次的修改没有保存"));
    }
    // Any status other than in-transaction means the transaction is not on this session; the
    // connection is closed so the next statement starts clean.
    if (status != PQTRANS_INTRANS) {
        m_transactionOpen = false;
        close();
        throw EngineError(transactionLostText());
    }
    PGresult* result = run(sql, {}, false);
    // The transaction has ended whatever the answer says.
    m_transactionOpen = false;
    ResultGuard guard{result};
    // A failed transaction answers with the command tag "ROLLBACK".
    if (std::strcmp(PQcmdStatus(result), "COMMIT") != 0) {
        throw EngineError(QStringLiteral("名片服务器没有保存这次的修改（%1）")
                              .arg(QString::fromLatin1(PQcmdStatus(result))));
    }
}

void PgConnection::rollbackTransaction(const QString& sql) {
    // The flag is cleared even when there is nothing to roll back.
    m_transactionOpen = false;
    if (!m_conn || PQtransactionStatus(m_conn) == PQTRANS_IDLE) {
        return; // the transaction went with its connection, or never began
    }
    PQclear(run(sql, {}, false));
}

qint64 PgConnection::insert(const QString& sql, BoundValues values) {
    static const QRegularExpression returning(QStringLiteral("\\breturning\\s+id\\s*$"),
                                              QRegularExpression::CaseInsensitiveOption);
    // The dialect adds the key's return unless the text already ends with "returning id".
    const QString statement =
        returning.match(sql).hasMatch() ? sql : serverDialect().insertReturningKey(sql);
    PGresult* result = run(statement, values, true);
    ResultGuard guard{result};
    // No row: the insert stored nothing, as on a live-card conflict, and 0 is returned.
    if (PQntuples(result) == 0) {
        return 0;
    }
    return QByteArray(PQgetvalue(result, 0, 0)).toLongLong();
}

std::shared_ptr<ResultSet> PgConnection::selectBound(const QString& sql, BoundValues values) {
    // Trailing semicolons are removed from the single statement before it goes to PQexecParams.
    const QString statement = withoutFinalSemicolon(sql);
    ResultGuard result{run(statement, values, true)};
    const int columns = PQnfields(result.result);
    QStringList names;
    for (int c = 0; c < columns; ++c) {
        names << canonicalColumnName(QString::fromUtf8(PQfname(result.result, c)));
    }
    auto rows = std::make_shared<ResultSet>(names);
    for (int c = 0; c < columns; ++c) {
        rows->setIntegerColumn(c, isIntegerType(PQftype(result.result, c)));
    }
    const int count = PQntuples(result.result);
    for (int r = 0; r < count; ++r) {
        for (int c = 0; c < columns; ++c) {
            // NULL reads as empty, as on the card file
            rows->append(PQgetvalue(result.result, r, c), PQgetlength(result.result, r, c));
        }
    }
    return rows;
}

// Without values, the rows come through COPY … TO STDOUT, read line by line into the result.
std::shared_ptr<ResultSet> PgConnection::select(const QString& sql, BoundValues values) {
    // Values need PQexecParams, because COPY takes no parameters.
    if (!values.empty()) {
        return selectBound(sql, values);
    }
    openForStatement();
    const QString statement = withoutFinalSemicolon(sql);
    const QByteArray text = statement.toUtf8();
    m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;

    // The columns' names and types, from the statement prepared unnamed.
    {
        // The unnamed statement is replaced by the next unnamed prepare; it serves only to learn
        // the result's shape.
        ResultGuard prepared{PQprepare(m_conn, "", text.constData(), 0, nullptr)};
        if (PQresultStatus(prepared.result) != PGRES_COMMAND_OK) {
            fail(prepared.result, statement);
        }
    }
    ResultGuard described{PQdescribePrepared(m_conn, "")};
    if (PQresultStatus(described.result) != PGRES_COMMAND_OK) {
        fail(described.result, statement);
    }
    const int columns = PQnfields(described.result);
    QStringList names;
    for (int c = 0; c < columns; ++c) {
        names << canonicalColumnName(QString::fromUtf8(PQfname(described.result, c)));
    }
    auto rows = std::make_shared<ResultSet>(names);
    for (int c = 0; c < columns; ++c) {
        rows->setIntegerColumn(c, isIntegerType(PQftype(described.result, c)));
    }
    // No columns means the statement gives no rows and COPY cannot wrap it, so it runs through
    // execute, which also handles BEGIN, COMMIT and ROLLBACK.
    if (columns == 0) {
        execute(statement);
        return rows;
    }

    const QByteArray copy = "COPY (" + text + ") TO STDOUT";
    {
        ResultGuard started{
            PQexecParams(m_conn, copy.constData(), 0, nullptr, nullptr, nullptr, nullptr, 0)};
        if (PQresultStatus(started.result) != PGRES_COPY_OUT) {
            fail(started.result, statement);
        }
    }
    std::string scratch;
    bool wellFormed = true;
    char* line = nullptr;
    int size;
    // Blocking reads: a positive size is one row, -1 ends the copy and -2 is an error.
    while ((size = PQgetCopyData(m_conn, &line, 0)) > 0) {
        if (wellFormed) {
            // The row's line end is dropped before it is split into fields.
            const char* end = line + size - (line[size - 1] == '\n' ? 1 : 0);
            // After a malformed row, later rows are still read and freed but not stored, so the
            // protocol stays in step.
            wellFormed = appendCopyRow(line, end, columns, *rows, scratch);
        }
        PQfreemem(line);
    }
    // The end of the copy (or its failure) comes as the statement's result.
    ResultGuard finished{PQgetResult(m_conn)};
    if (size == -2 || PQresultStatus(finished.result) != PGRES_COMMAND_OK) {
        fail(finished.result, statement);
    }
    // Leftover results are drained so the connection is ready for the next command.
    while (PGresult* rest = PQgetResult(m_conn)) {
        PQclear(rest);
    }
    if (!wellFormed) {
        throw EngineError(QStringLiteral("名片服务器返回的数据格式不对，无法读取（COPY）"));
    }
    return rows;
}

void PgConnection::listenForChanges() {
    execute(QStringLiteral("LISTEN orvane_cards"));
}

// -1 when no connection is open.
int PgConnection::socketDescriptor() const {
    return m_conn ? PQsocket(m_conn) : -1;
}

StoreChanges PgConnection::takeChangeNotices() {
    ensureOpen();
    // droppedReason reads what has arrived, which also collects the notifications PQnotifies then
    // returns.
    if (const std::optional<QString> reason = droppedReason()) {
        throw EngineError(lostConnectionText(*reason));
    }
    StoreChanges changes;
    while (PGnotify* notice = PQnotifies(m_conn)) {
        if (!isOwnServerSession(notice->be_pid)) {
            addChangeNotice(QString::fromUtf8(notice->extra), changes);
        }
        PQfreemem(notice);
    }
    return changes;
}

pg_conn* PgConnection::handle() {
    ensureOpen();
    return m_conn;
}

namespace {
// A value in COPY's text format: backslash, tab and line ends escaped.
void appendCopyText(std::string_view value, std::string& out) {
    // Other bytes go as they are; only the delimiter, the line ends and the backslash need
    // escaping in COPY's text format.
    for (const char c : value) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
}
} // namespace

void PgConnection::copyIn(const QString& table, const ResultSet& rows) {
    openForStatement();
    m_inTransaction = PQtransactionStatus(m_conn) != PQTRANS_IDLE;
    // The table and column names go into the text itself, not as parameters.
    const QString statement = QStringLiteral("COPY %1 (%2) FROM STDIN")
                                  .arg(table, rows.columnNames().join(QStringLiteral(",")));
    {
        ResultGuard started{PQexecParams(m_conn, statement.toUtf8().constData(), 0, nullptr,
                                         nullptr, nullptr, nullptr, 0)};
        if (PQresultStatus(started.result) != PGRES_COPY_IN) {
            fail(started.result, statement);
        }
    }
    // Rows are sent in batches of about 256 KiB; the extra 4096 bytes reserved hold the row that
    // crosses the limit.
    constexpr size_t Chunk = 256 * 1024;
    std::string buffer;
    buffer.reserve(Chunk + 4096);
    const char* refusal = nullptr;
    bool sent = true;
    for (int r = 0; r < rows.rowCount() && sent && !refusal; ++r) {
        for (int c = 0; c < rows.columnCount(); ++c) {
            const std::string_view value = rows.utf8(r, c);
            // A NUL cannot travel in COPY text. The copy is ended with an error, so the server
            // stores none of its rows.
            if (value.find('\0') != std::string_view::npos) {
                refusal = "NUL";
                break;
            }
            if (c > 0) {
                buffer += '\t';
            }
            appendCopyText(value, buffer);
        }
        buffer += '\n';
        if (buffer.size() >= Chunk) {
            sent = PQputCopyData(m_conn, buffer.data(), int(buffer.size())) == 1;
            buffer.clear();
        }
    }
    if (sent && !refusal && !buffer.empty()) {
        sent = PQputCopyData(m_conn, buffer.data(), int(buffer.size())) == 1;
    }
    // When sending failed, no end is sent; the result is still read below.
    if (sent) {
        PQputCopyEnd(m_conn, refusal); // a refusal ends the copy with an error: nothing stored
    }
    ResultGuard finished{PQgetResult(m_conn)};
    while (PGresult* rest = PQgetResult(m_conn)) {
        PQclear(rest);
    }
    // The NUL message is shown rather than the server's error for the aborted copy.
    if (refusal) {
        throw EngineError(nulRefusedMessage());
    }
    if (!sent || PQresultStatus(finished.result) != PGRES_COMMAND_OK) {
        fail(finished.result, statement);
    }
}
