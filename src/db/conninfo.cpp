/*
 * Parses, checks and rebuilds libpq connection strings for the server register. conninfoValues
 * lets PQconninfoParse read the string into a keyword-to-value map, and most other functions work
 * from that map. When parsing fails, conninfoFault builds a message that names the first keyword
 * libpq cannot accept, without quoting libpq's own error text. hostsOf and isSocketFolder decide
 * whether a string reaches the server over the network or only on this machine. conninfoText and
 * conninfoRegisterName turn a map back into a string or into a name to show.
 */
#include "db/conninfo.h"

#include <QRegularExpression>
#include <QStringList>
#include <libpq-fe.h>

namespace {
// The hosts libpq connects to: those of the string, else those of its environment
// (PGHOSTADDR, PGHOST), which libpq takes where the string names none.
QStringList hostsOf(const QMap<QString, QString>& values) {
    // hostaddr wins over host, and either may be a comma list, so "host=a,b" gives ["a","b"].
    QString hosts = values.value(QStringLiteral("hostaddr"), values.value(QStringLiteral("host")));
    if (hosts.isEmpty()) {
        hosts = qEnvironmentVariable("PGHOSTADDR", qEnvironmentVariable("PGHOST"));
    }
    // No host at all gives an empty list rather than [""]. any_of over it is then false and all_of
    // is true, so such a string counts as local and not networked.
    return hosts.isEmpty() ? QStringList{} : hosts.split(u',');
}

bool isSocketFolder(const QString& host) {
    // A host beginning with "/" or "@" is taken here as a socket folder, not a network name.
    return host.startsWith(u'/') || host.startsWith(u'@');
}

// The keyword at which a keyword=value string stops making sense to libpq: the first one that
// is no keyword of libpq's, lacks its "=", or opens a quote it never closes.
QString faultyKeyword(const QString& text) {
    // Matches one keyword=value pair anchored at the offset by \G. The value is either
    // single-quoted with backslash escapes, or an unquoted run without whitespace or quotes, and
    // it must be followed by whitespace or the end.
    static const QRegularExpression pair(
        QStringLiteral(R"(\G\s*([A-Za-z_]+)\s*=\s*('(?:[^'\\]|\\.)*'|[^\s']*)(?=\s|$))"));
    qsizetype at = 0;
    // Each pass tests the pair at the offset and, on its own, the keyword the remaining text
    // starts with. For "host=db colour=red" the first pass accepts host and moves past "host=db";
    // the second finds colour is not kept and returns it. For "dbname='x" the pair fails on the
    // unclosed quote and dbname is returned.
    while (true) {
        const QRegularExpressionMatch match = pair.match(text, at);
        const QString rest = text.mid(at).trimmed();
        // Only whitespace left: every pair was accepted.
        if (rest.isEmpty()) {
            return QString();
        }
        static const QRegularExpression keywordStart(QStringLiteral(R"(^([A-Za-z_]+)\s*=)"));
        const QRegularExpressionMatch start = keywordStart.match(rest);
        if (!start.hasMatch()) {
            return QString(); // no keyword at all: told by position only
        }
        const QString keyword = start.captured(1);
        if (!match.hasMatch() || (!keptKeyword(keyword) && keyword != u"password")) {
            // password is accepted as a keyword even though keptKeyword leaves it out. A keyword
            // longer than 40 characters is not returned, so the caller falls back to the plain
            // message.
            return keyword.size() <= 40 ? keyword : QString();
        }
        // The next match starts where this pair ended, which keeps \G anchored there.
        at = match.capturedEnd();
    }
}
} // namespace

std::optional<QMap<QString, QString>> conninfoValues(const QString& connectionString) {
    char* error = nullptr;
    // On failure PQconninfoParse returns null and may set error, which is freed unread so that no
    // piece of the string reaches a message.
    PQconninfoOption* options = PQconninfoParse(connectionString.toUtf8().constData(), &error);
    if (!options) {
        PQfreemem(error);
        return std::nullopt;
    }
    QMap<QString, QString> values;
    // The option array ends at the entry whose keyword is null.
    for (PQconninfoOption* o = options; o->keyword; ++o) {
        // Only options given a non-empty value are kept, so "sslmode=''" reads as if sslmode were
        // absent.
        if (o->val && *o->val) {
            values.insert(QString::fromUtf8(o->keyword), QString::fromUtf8(o->val));
        }
    }
    PQconninfoFree(options);
    return values;
}

QString conninfoFault(const QString& connectionString) {
    if (conninfoValues(connectionString)) {
        return QString();
    }
    const QString trimmed = connectionString.trimmed();
    // A URI form has no keyword positions to point to, so it gets its own message.
    if (trimmed.startsWith(QStringLiteral("postgres"), Qt::CaseInsensitive) &&
        trimmed.contains(QStringLiteral("://"))) {
        return QStringLiteral("连接字符串无法识别（postgresql:// 地址的格式不对）");
    }
    const QString keyword = faultyKeyword(trimmed);
    return keyword.isEmpty() ? QStringLiteral("连接字符串无法识别")
                             : QStringLiteral("连接字符串无法识别（%1 处）").arg(keyword);
}

bool conninfoHasPassword(const QString& connectionString) {
    // A string that parses answers exactly. One that does not is judged loosely: any "password"
    // text in any case, or any "@" as in a URI's user:secret@host, counts as holding one.
    if (const auto values = conninfoValues(connectionString)) {
        return values->contains(QStringLiteral("password"));
    }
    return connectionString.contains(QStringLiteral("password"), Qt::CaseInsensitive) ||
           connectionString.contains(u'@');
}

QString passwordOnCommandLineMessage() {
    return QStringLiteral(
        "连接字符串中不能写密码：命令行上的内容本机的其他用户都能看到。请把密码写在 ~/.pgpass "
        "（或环境变量 PGPASSFILE 指定的文件，权限 0600）中，或者不写密码，启动时在提示框中输入；"
        "脚本中可以用环境变量 PGPASSWORD 给出密码。");
}

bool keptKeyword(const QString& keyword) {
    // Built once, thread-safely as a function-local static, from PQconndefaults: the keywords this
    // libpq knows, with password taken out.
    static const QStringList keywords = [] {
        QStringList names;
        PQconninfoOption* defaults = PQconndefaults();
        // The o check covers PQconndefaults returning null.
        for (PQconninfoOption* o = defaults; o && o->keyword; ++o) {
            const QString name = QString::fromUtf8(o->keyword);
            if (name != u"password") {
                names << name;
            }
        }
        PQconninfoFree(defaults);
        return names;
    }();
    return keywords.contains(keyword);
}

QString conninfoText(const QMap<QString, QString>& values) {
    // Values with no whitespace, quote or backslash are written bare. Others are escaped and
    // quoted, so O'Neil becomes 'O\'Neil'. An empty value fails the + and becomes ''. Keys come
    // out in QMap's sorted order.
    static const QRegularExpression plain(QStringLiteral("^[^\\s'\\\\]+$"));
    QStringList parts;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        QString value = it.value();
        if (!plain.match(value).hasMatch()) {
            value.replace(u'\\', QStringLiteral("\\\\")).replace(u'\'', QStringLiteral("\\'"));
            value = u'\'' + value + u'\'';
        }
        parts << it.key() + u'=' + value;
    }
    return parts.join(u' ');
}

bool conninfoUsesNetwork(const QMap<QString, QString>& values) {
    const QStringList hosts = hostsOf(values);
    return std::any_of(hosts.begin(), hosts.end(), [](const QString& host) {
        // An empty entry, as from "a,,b", counts as neither network nor local.
        return !host.isEmpty() && !isSocketFolder(host);
    });
}

bool conninfoIsLocal(const QMap<QString, QString>& values) {
    static const QRegularExpression loopback(
        QStringLiteral(R"(^(localhost|127(\.\d{1,3}){3}|::1)$)"),
        QRegularExpression::CaseInsensitiveOption);
    const QStringList hosts = hostsOf(values);
    // Every host must be local: "host=localhost,otherhost" gives false.
    return std::all_of(hosts.begin(), hosts.end(), [](const QString& host) {
        return host.isEmpty() || isSocketFolder(host) || loopback.match(host).hasMatch();
    });
}

QString conninfoRegisterName(const QString& connectionString) {
    const auto values = conninfoValues(connectionString);
    // A string that does not parse gives its fault message in place of a name.
    if (!values) {
        return conninfoFault(connectionString);
    }
    // Here host wins over hostaddr, the reverse of hostsOf. A comma list is shown as it stands.
    QString host = values->value(QStringLiteral("host"), values->value(QStringLiteral("hostaddr")));
    if (host.isEmpty() || isSocketFolder(host)) {
        host = QStringLiteral("本机");
    }
    const QString user = values->value(QStringLiteral("user"));
    // dbname falls back to the user name and the port to 5432. "host=srv user=cards" gives "服务器
    // cards@srv:5432".
    const QString database = values->value(QStringLiteral("dbname"), user);
    return QStringLiteral("服务器 %1@%2:%3")
        .arg(database, host, values->value(QStringLiteral("port"), QStringLiteral("5432")));
}
