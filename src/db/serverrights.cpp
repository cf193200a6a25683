/*
 * Opens connections to the server register and demands TLS on network connections. It also checks
 * what the register and the login allow before the register is used. openServerConnection
 * assembles keyword pairs around the user's connection string. Without TLS, the handshake is
 * driven by hand so that a clear-text password request can be refused before libpq answers it.
 * userRights reads the login's privileges. requireExpectedRights runs the rules script when the
 * login owns an out-of-date register, and refuses a register whose members hold more rights than
 * expected.
 */
#include "db/serverrights.h"

#include "db/conninfo.h"
#include "db/engineerror.h"
#include "db/pgconnection.h"
#include "db/registerscripts.h"

#include <QDeadlineTimer>
#include <QtEndian>
#include <libpq-fe.h>
#include <poll.h>
#include <sys/socket.h>

namespace {
bool yes(const QString& value) {
    // Boolean columns come back as the text t or f.
    return value == u"t";
}

// Rights no member holds: removing or changing rows beyond the column rights, setting where
// keys go on, writing a key or an audit column. Any of them, for a login that is no editor,
// means the register's rights are looser than they should be.
const char* LooseRightsQuery =
    "select not orvane_is_editor() and ("
    " exists (select from unnest(array['d_b','dlist','d_type','d_sex','d_p','d_mr']) t"
    "   where has_table_privilege(t,'DELETE') or has_table_privilege(t,'UPDATE')"
    "      or has_table_privilege(t,'TRUNCATE'))"
    " or has_sequence_privilege('d_b_id_seq','UPDATE')"
    " or has_sequence_privilege('dlist_id_seq','UPDATE')"
    " or exists (select from unnest(array['id','createdby','createdat','changedby','changedat',"
    "   'revision']) c where has_column_privilege('d_b',c,'INSERT')"
    "      or has_column_privilege('d_b',c,'UPDATE')))";

// Whether the messages the server has sent and libpq has not yet read hold a request for the
// password in clear text (AuthenticationCleartextPassword: 'R', length 8, code 3).
bool asksPasswordInClearText(int socket) {
    char waiting[512];
    // MSG_PEEK leaves the bytes in the socket for libpq, and MSG_DONTWAIT returns at once when
    // nothing is waiting.
    const ssize_t size = recv(socket, waiting, sizeof waiting, MSG_PEEK | MSG_DONTWAIT);
    // Each message is a type byte followed by a big-endian length that counts itself but not the
    // type byte, so the next message begins 1 + length bytes on; 9 bytes cover the type, length
    // and code.
    for (ssize_t at = 0; size > 0 && at + 9 <= size;) {
        const auto length = qFromBigEndian<quint32>(waiting + at + 1);
        if (waiting[at] == 'R' && length == 8 && qFromBigEndian<quint32>(waiting + at + 5) == 3) {
            return true;
        }
        if (length < 4) {
            break; // not a message of the protocol: TLS or GSSAPI refused, say
        }
        at += 1 + qsizetype(length);
    }
    return false;
}

int connectTimeoutSeconds(PGconn* conn) {
    int seconds = 0;
    PQconninfoOption* options = PQconninfo(conn);
    // The last connect_timeout entry with a value wins; with none, seconds stays 0 and the wait
    // below has no deadline.
    for (PQconninfoOption* option = options; option && option->keyword; ++option) {
        if (qstrcmp(option->keyword, "connect_timeout") == 0 && option->val) {
            seconds = QByteArray(option->val).toInt();
        }
    }
    PQconninfoFree(options);
    return seconds;
}

// libpq 15 answers a request for the password in clear text by sending it, whatever the
// connection says. Without TLS, each message of the server is looked at before libpq reads it,
// and the connection is given up at such a request.
PGconn* connectRefusingClearText(const char* const* keys, const char* const* values) {
    // The final 1 lets the dbname value be a whole connection string that libpq expands.
    PGconn* conn = PQconnectStartParams(keys, values, 1);
    if (!conn || PQstatus(conn) == CONNECTION_BAD) {
        return conn;
    }
    const int seconds = connectTimeoutSeconds(conn);
    const QDeadlineTimer deadline =
        seconds > 0 ? QDeadlineTimer(seconds * 1000LL) : QDeadlineTimer(QDeadlineTimer::Forever);
    // Polling begins by waiting to write, as libpq expects right after PQconnectStartParams.
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state == PGRES_POLLING_READING || state == PGRES_POLLING_WRITING) {
        // The socket is fetched on each round because libpq may open a new one during the
        // handshake, for example when it tries another host.
        const int socket = PQsocket(conn);
        pollfd ready{socket, short(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        const qint64 left = deadline.remainingTime();
        // A negative remaining time means no deadline and is passed to poll as -1, which waits
        // without end; a return of 0 means the deadline passed.
        if (poll(&ready, 1, left < 0 ? -1 : int(left)) == 0) {
            PQfinish(conn);
            throw EngineError(QStringLiteral("连接名片服务器超时（%1 秒内没有回应）").arg(seconds));
        }
        // The server's bytes are inspected only when libpq is about to read, and before
        // PQconnectPoll consumes them.
        if (state == PGRES_POLLING_READING && asksPasswordInClearText(socket)) {
            PQfinish(conn);
            throw EngineError(QStringLiteral(
                "名片服务器要求以明文发送密码，程序没有发送。在没有加密的连接上这样做，"
                "网络上的其他人可以看到密码：请在“连接服务器”中选择加密连接，"
                "或者请管理员让服务器使用 scram-sha-256 验证密码"));
        }
        state = PQconnectPoll(conn);
    }
    return conn;
}

QString setupAdvice(PgConnection& server) {
    // The advice names the connected database, so setup can be rerun for that register.
    const QString database = server.select(QStringLiteral("select current_database()"))->text(0, 0);
    return QStringLiteral("请管理员在服务器上再运行一次 sudo scripts/server-setup.sh %1"
                          "（已有的名片保持不变）。")
        .arg(database);
}
} // namespace

QString UserRights::notAllowedText(const QString& what) {
    return QStringLiteral("只有管理员可以%1，您登录的用户是成员").arg(what);
}

UserRights userRights(Connection& engine) {
    // Only a PostgreSQL connection has privileges to read; any other engine gets default
    // UserRights.
    auto* server = dynamic_cast<PgConnection*>(&engine);
    if (!server) {
        return {};
    }
    const auto rights = server->select(QStringLiteral(
        "select has_table_privilege('d_b','DELETE') and has_table_privilege('dlist','DELETE'),"
        " has_table_privilege('d_type','INSERT') and has_table_privilege('d_type','DELETE'),"
        " has_column_privilege('d_b','id','INSERT')"
        " and has_sequence_privilege('d_b_id_seq','UPDATE'),"
        " has_table_privilege('dlist','DELETE')"));
    // The four fields take the four selected columns in order.
    return {yes(rights->text(0, 0)), yes(rights->text(0, 1)), yes(rights->text(0, 2)),
            yes(rights->text(0, 3))};
}

ConnectKeywords connectKeywords(const QString& connectionString) {
    ConnectKeywords keywords;
    const auto values = conninfoValues(connectionString);
    // A string libpq cannot parse, or one that does not reach the server over the network, gets no
    // extra keywords.
    if (!values || !conninfoUsesNetwork(*values)) {
        return keywords; // a Unix socket authenticates as it always has
    }
    // sslmode=verify-full goes before the user's keywords, so an sslmode in the string overrides
    // it; only an explicit sslmode=disable turns TLS off.
    keywords.before = QStringList{QStringLiteral("sslmode"), QStringLiteral("verify-full")};
    keywords.withoutTls = values->value(QStringLiteral("sslmode")) == u"disable";
    if (!keywords.withoutTls) {
        // channel_binding=require comes after the user's keywords, so the string cannot lift it.
        keywords.after = QStringList{QStringLiteral("channel_binding"), QStringLiteral("require")};
    }
    return keywords;
}

pg_conn* openServerConnection(const QString& connectionString, const QList<QByteArray>& defaults) {
    const ConnectKeywords security = connectKeywords(connectionString);
    QList<QByteArray> pairs = defaults;
    for (const QString& text : security.before) {
        pairs << text.toUtf8();
    }
    // The connection string is passed as dbname and expanded by libpq. Pairs after it override
    // what it sets, so client_encoding is always UTF8.
    pairs << "dbname" << connectionString.toUtf8() << "client_encoding"
          << "UTF8";
    for (const QString& text : security.after) {
        pairs << text.toUtf8();
    }
    std::vector<const char*> keys;
    std::vector<const char*> values;
    // Pairs alternate key and value; the pointers taken here stay valid while pairs lives, which
    // is until the connection call returns.
    for (qsizetype i = 0; i + 1 < pairs.size(); i += 2) {
        keys.push_back(pairs[i].constData());
        values.push_back(pairs[i + 1].constData());
    }
    // Both arrays end with a null pointer, which is how libpq finds their end.
    keys.push_back(nullptr);
    values.push_back(nullptr);
    if (security.withoutTls) {
        return connectRefusingClearText(keys.data(), values.data());
    }
    return PQconnectdbParams(keys.data(), values.data(), 1);
}

void requireStandardStrings(const char* parameterStatus, const QString& registerName) {
    // A missing parameter status is treated like off.
    if (!parameterStatus || qstrcmp(parameterStatus, "on") != 0) {
        throw EngineError(
            QStringLiteral("无法使用名片服务器 %1：服务器的会话把引号中的反斜杠当作转义符"
                           "（standard_conforming_strings 为 off），这样保存的内容可能被改变。"
                           "请管理员把它设为 on（这是 PostgreSQL 的默认值），"
                           "或者不经过重设它的连接池直接连接服务器。")
                .arg(registerName));
    }
}

void requireExpectedRights(PgConnection& server) {
    const auto state = server.select(QStringLiteral(
        "select to_regprocedure('orvane_remove_visit(bigint)') is not null,"
        " (select pg_has_role(relowner,'USAGE') from pg_class where oid='d_b'::regclass)"));
    const bool upToDate = yes(state->text(0, 0));
    const bool owner = yes(state->text(0, 1));
    // Only a login that holds the table owner's role upgrades the register; any other login with
    // an out-of-date register is refused below with the setup advice.
    if (!upToDate && owner) {
        // The owner of a register made by an earlier version brings it up to date.
        const QByteArray script = "BEGIN;" + registerRulesScript().toUtf8() + "COMMIT;";
        PGresult* result = PQexec(server.handle(), script.constData());
        const bool done = PQresultStatus(result) == PGRES_COMMAND_OK;
        PQclear(result);
        if (!done) {
            // ROLLBACK ends the transaction that the failed script left open.
            server.execute(QStringLiteral("ROLLBACK"));
            throw EngineError(
                QStringLiteral("无法把服务器上的名片库 %1 升级到本版本（%2）")
                    .arg(server.registerName(),
                         QString::fromUtf8(PQerrorMessage(server.handle())).section(u'\n', 0, 0)));
        }
        return;
    }
    if (!upToDate) {
        throw EngineError(QStringLiteral("服务器上的名片库 %1 是旧版本建立的，还没有本版本的"
                                         "权限和规则，程序不能使用它。")
                              .arg(server.registerName()) +
                          setupAdvice(server));
    }
    // An editor passes this check whatever rights it holds, because the query begins with not
    // orvane_is_editor().
    if (yes(server.select(QString::fromLatin1(LooseRightsQuery))->text(0, 0))) {
        throw EngineError(QStringLiteral("服务器上的名片库 %1 给成员的权限比程序要求的多"
                                         "（例如成员可以真正删除名片或改写编号），"
                                         "程序不能使用它。")
                              .arg(server.registerName()) +
                          setupAdvice(server));
    }
}
