/*
 * Parses the program's arguments into a CommandLine and runs the work that needs no window: the
 * usage text, the version, the photo scan, or a copy or merge between the local card file and a
 * server register. parseCommandLine fills the fields through the member pointers in the option
 * tables, and its first error ends parsing. runWithoutWindow then picks the work in a fixed order:
 * an error exits with 2, then help, version and scan, and only then runCopy. runCopy unlocks and
 * upgrades the card file before it opens any server connection. Its result goes to standard
 * output, and its exit status is 1 when an EngineError stops it.
 */
#include "app/commandline.h"

#include "app/scancommand.h"
#include "db/cardpassword.h"
#include "db/connectionsettings.h"
#include "db/conninfo.h"
#include "db/engineerror.h"
#include "db/fileupgrade.h"
#include "db/pgconnection.h"
#include "db/registercopy.h"
#include "db/registermerge.h"
#include "db/sqlcipherconnection.h"
#include "ui/common/appinfo.h"
#include "version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <termios.h>
#include <unistd.h>

namespace {
void say(const QString& text) {
    std::fputs((text + u'\n').toUtf8().constData(), stdout);
    std::fflush(stdout);
}

// One line typed on the terminal, not shown while it is typed.
QString readHiddenLine() {
    termios before{};
    // tcgetattr fails when stdin is a pipe or a file; then echo is left alone and no newline is
    // added.
    const bool terminal = tcgetattr(STDIN_FILENO, &before) == 0;
    if (terminal) {
        termios hidden = before;
        hidden.c_lflag &= ~tcflag_t(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
    }
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stdin) != nullptr;
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &before);
        // Echo was off, so the Enter the user typed did not show; this newline ends the prompt's
        // line instead.
        std::fputs("\n", stdout);
    }
    QString text = read ? QString::fromUtf8(line) : QString();
    // fgets keeps the line end. Both \n and \r are chopped so that a CRLF-typed password matches.
    // At end of input, read is false and the result is empty.
    while (text.endsWith(u'\n') || text.endsWith(u'\r')) {
        text.chop(1);
    }
    return text;
}

// A card file with a password of the user's own: the password from ORVANE_CARD_PASSWORD (for
// scripts) or typed on the terminal. Throws EngineError when none is given or it is wrong.
void unlockForCopy(const QString& file) {
    if (!QFile::exists(file) || !cardFileNeedsPassword(file)) {
        return;
    }
    QString password = qEnvironmentVariable("ORVANE_CARD_PASSWORD");
    // The variable wins over typing. The prompt appears only on a terminal, so a script with no
    // variable falls through to the error below rather than blocking on stdin.
    if (password.isEmpty() && isatty(STDIN_FILENO)) {
        std::fputs(QStringLiteral("名片文件设置了密码。请输入密码：").toUtf8().constData(), stdout);
        std::fflush(stdout);
        password = readHiddenLine();
    }
    if (password.isEmpty()) {
        throw EngineError(QStringLiteral("名片文件设置了密码，请在终端上运行并输入密码，"
                                         "或用环境变量 ORVANE_CARD_PASSWORD 给出密码"));
    }
    if (!useCardPassword(file, password)) {
        throw EngineError(QStringLiteral("名片文件的密码不正确，名片文件没有任何改变"));
    }
}

int runCopy(const CommandLine& command) {
    const QString file = cardFolder(programFolder()) + QStringLiteral("Data/db.edb");
    const QString fileName = QDir::toNativeSeparators(file);
    try {
        unlockForCopy(file);
        // The upgrade runs after the unlock, so a wrong or missing password throws before the file
        // is opened for upgrading.
        upgradeCardFile(file, databasePassword().toUtf8());
        // Only one branch runs. --copy-to-server wins over --merge-to-server, which wins over
        // --copy-from-server, even when the command line gives more than one.
        if (!command.copyToServer.isEmpty()) {
            SqlCipherConnection local;
            local.setConnectionString(cardFileConnectionString(file));
            PgConnection server(command.copyToServer);
            const CopiedRows rows = copyFileToServer(local, server);
            say(QStringLiteral("已把本机文件 %1 复制到%2：%3")
                    .arg(fileName, server.registerName(), describeCopiedRows(rows)));
        } else if (!command.mergeToServer.isEmpty()) {
            SqlCipherConnection local;
            local.setConnectionString(cardFileConnectionString(file));
            PgConnection server(command.mergeToServer);
            // This stop flag is never set, so the merge runs without a way to cancel it.
            const std::atomic<bool> never{false};
            const MergeReport merged = mergeFileIntoServer(
                local, server, command.attachVisits ? TwinCards::AttachVisits : TwinCards::Skip,
                never);
            say(QStringLiteral("已把本机文件 %1 合并到%2：%3")
                    .arg(fileName, server.registerName(), describeMerge(merged)));
        } else {
            PgConnection server(command.copyFromServer);
            const CopiedRows rows = copyServerToFile(server, file);
            say(QStringLiteral("已把%1复制到本机文件 %2：%3")
                    .arg(server.registerName(), fileName, describeCopiedRows(rows)));
        }
    } catch (const EngineError& error) {
        // Standard output, not standard error: the reason may list cards by name.
        say(QStringLiteral("复制没有完成：") + error.message());
        return 1;
    }
    return 0;
}

// The options that take a value, and what --help says of each.
struct ValueOption {
    QStringView flag;
    // A pointer to the CommandLine field that receives the value: parseCommandLine writes
    // command.*value, so a new option needs only a row in ValueOptions.
    QString CommandLine::*value;
    QStringView help;
};

// The options that stand alone.
struct SwitchOption {
    QStringView flag;
    QStringView shortFlag;
    bool CommandLine::*on;
    QStringView help;
};

constexpr ValueOption ValueOptions[] = {
    {u"--server", &CommandLine::server, u"本次运行使用该服务器上的名片库"},
    {u"--copy-to-server", &CommandLine::copyToServer,
     u"把本机的名片文件复制到服务器上的名片库（名片库必须是空的），不打开窗口"},
    {u"--copy-from-server", &CommandLine::copyFromServer,
     u"把服务器上的名片库复制到本机的名片文件（文件中必须没有名片），不打开窗口"},
    {u"--merge-to-server", &CommandLine::mergeToServer,
     u"把本机名片文件中的名片加入服务器上已有名片的名片库，分类、姓名和性别相同的名片跳过并列出，"
     u"不打开窗口"},
};

constexpr SwitchOption SwitchOptions[] = {
    {u"--help", u"-h", &CommandLine::help, u"显示本用法后退出"},
    {u"--version", u"-v", &CommandLine::version, u"显示程序的版本后退出"},
    {u"--attach-visits", u"", &CommandLine::attachVisits,
     u"与 --merge-to-server 一起用：跳过的名片的拜访记录并入服务器上相同的名片"},
};

// Qt's own options, read by the application object.
constexpr QStringView QtOptionsWithValue[] = {u"-platform", u"-style",    u"-stylesheet",
                                              u"-display",  u"-geometry", u"-qwindowgeometry",
                                              u"-session"};
constexpr QStringView QtSwitches[] = {u"-reverse"};

// Matches the whole argument exactly, so "-platform=xcb" is not recognised and ends as an unknown
// option.
template <typename Options> bool contains(const Options& options, QStringView argument) {
    return std::find(std::begin(options), std::end(options), argument) != std::end(options);
}

// Columns a text takes on a terminal: a Chinese character takes two.
qsizetype terminalWidth(const QString& text) {
    return std::accumulate(text.cbegin(), text.cend(), qsizetype(0), [](qsizetype width, QChar c) {
        // Every code unit at U+2E80 or above counts two, CJK punctuation and full-width forms
        // included. For example, "<连接>" has width 6.
        return width + (c.unicode() >= 0x2E80 ? 2 : 1);
    });
}

QString unknownOption(const QString& argument, const QString& program) {
    return QStringLiteral("不认识的选项“%1”。用 %2 --help 查看全部选项和用法。")
        .arg(argument, program);
}

QString missingConnection(QStringView flag) {
    return QStringLiteral("%1 后面要写服务器的连接字符串，例如 "
                          "%1 \"host=服务器 dbname=cards user=张三\"")
        .arg(flag);
}
} // namespace

CommandLine parseCommandLine(const QStringList& arguments) {
    CommandLine command;
    if (!arguments.isEmpty()) {
        command.program = QFileInfo(arguments.first()).fileName();
    }
    for (int i = 1; i < arguments.size() && command.error.isEmpty(); ++i) {
        const QString& argument = arguments.at(i);
        const qsizetype equals = argument.indexOf(u'=');
        // With no '=', equals is -1 and left() returns the whole view. So "--server=x" and
        // "--server" both give flag "--server", but switches are compared against the whole
        // argument, which turns "--help=1" into an unknown option.
        const QStringView flag = QStringView(argument).left(equals);
        const auto valueOption =
            std::find_if(std::begin(ValueOptions), std::end(ValueOptions),
                         [&](const ValueOption& option) { return option.flag == flag; });
        const auto switchOption = std::find_if(
            std::begin(SwitchOptions), std::end(SwitchOptions), [&](const SwitchOption& option) {
                return option.flag == argument ||
                       (!option.shortFlag.isEmpty() && option.shortFlag == argument);
            });
        // This is checked before the tables, so --scan needs no table row. A repeated --scan adds
        // to the same list.
        if (flag == u"--scan") {
            // Every argument up to the next option is a photo.
            if (equals >= 0) {
                command.scanFiles.append(argument.mid(equals + 1));
            }
            // A photo whose name starts with '-' ends the list and is then parsed as an option.
            while (i + 1 < arguments.size() && !arguments.at(i + 1).startsWith(u'-')) {
                command.scanFiles.append(arguments.at(++i));
            }
            if (command.scanFiles.isEmpty()) {
                command.error = QStringLiteral("--scan 后面要写名片照片的文件，例如 "
                                               "--scan 名片1.jpg 名片2.png");
            }
        } else if (valueOption != std::end(ValueOptions)) {
            QString value;
            if (equals >= 0) {
                value = argument.mid(equals + 1);
            } else if (i + 1 < arguments.size()) {
                // The next argument is taken whatever it looks like, so "--server --help" gives
                // the server "--help" as its connection string.
                value = arguments.at(++i);
            }
            if (value.trimmed().isEmpty()) {
                command.error = missingConnection(valueOption->flag);
            } else if (conninfoHasPassword(value)) {
                command.error = passwordOnCommandLineMessage();
            }
            // The value is stored even when an error was just set. Since the loop stops on the
            // error, and a repeated option otherwise overwrites, the last value wins.
            command.*(valueOption->value) = value;
        } else if (switchOption != std::end(SwitchOptions)) {
            command.*(switchOption->on) = true;
        } else if (contains(QtOptionsWithValue, argument)) {
            // Skips the value of a Qt option so that it is not read as an unknown argument; the
            // application object reads it.
            ++i;
        } else if (!contains(QtSwitches, argument)) {
            command.error = unknownOption(argument, command.program);
        }
    }
    // This is checked only after every argument is read, because --attach-visits may come before
    // --merge-to-server.
    if (command.error.isEmpty() && command.attachVisits && command.mergeToServer.isEmpty()) {
        command.error = QStringLiteral("--attach-visits 只能与 --merge-to-server 一起用");
    }
    return command;
}

QString usageText(const QString& program) {
    constexpr qsizetype Column = 30;
    QString text = QStringLiteral("用法：%1 [选项]\n\n不带选项时打开 %2 的窗口。\n\n选项：\n")
                       .arg(program, AppTitle);
    const auto addLine = [&text](const QString& flags, QStringView help) {
        text += QStringLiteral("  ") + flags;
        // Pads so that help starts at column Column, counting the two leading spaces, with at
        // least one space. For example, "--server <连接>" has width 15, so it gets 30 - 2 - 15 = 13
        // spaces.
        text += QString(std::max<qsizetype>(1, Column - 2 - terminalWidth(flags)), u' ');
        text += help;
        text += u'\n';
    };
    for (const ValueOption& option : ValueOptions) {
        addLine(option.flag.toString() + QStringLiteral(" <连接>"), option.help);
    }
    addLine(QStringLiteral("--scan <照片>…"),
            u"识别名片照片（JPEG、PNG），每张照片输出一行 JSON，键为名片的项目名，不打开窗口");
    for (const SwitchOption& option : SwitchOptions) {
        // A switch with a short form is listed as "-h, --help"; --attach-visits, whose short form
        // is empty, shows only its long flag.
        addLine(option.shortFlag.isEmpty()
                    ? option.flag.toString()
                    : option.shortFlag.toString() + QStringLiteral(", ") + option.flag.toString(),
                option.help);
    }
    text += QStringLiteral(
                "\n<连接> 是 PostgreSQL 的连接字符串，例如 \"host=服务器 dbname=cards user=张三\"，"
                "或者 postgresql:// 地址；没有写密码而服务器要密码时，程序会询问。\n"
                "复制时如果名片文件设置了密码，在终端上输入，或用环境变量 ORVANE_CARD_PASSWORD "
                "给出。\n\n例如：\n"
                "  %1\n"
                "  %1 --server \"host=192.168.1.10 dbname=cards user=张三\"\n"
                "  %1 --copy-to-server \"host=192.168.1.10 dbname=cards user=张三\"\n"
                "  %1 --copy-from-server postgresql://张三@192.168.1.10/cards\n"
                "  %1 --merge-to-server \"host=192.168.1.10 dbname=cards user=李四\" "
                "--attach-visits\n"
                "  %1 --scan 名片1.jpg 名片2.png\n")
                .arg(program);
    return text;
}

int runWithoutWindow(const CommandLine& command) {
    // A parse error goes to standard error with status 2 and wins over everything, including
    // --help on the same line.
    if (!command.error.isEmpty()) {
        std::fputs((command.error + u'\n').toUtf8().constData(), stderr);
        return 2;
    }
    if (command.help) {
        say(usageText(command.program));
        return 0;
    }
    if (command.version) {
        say(AppTitle + u' ' + QStringLiteral(ORVANE_VERSION));
        return 0;
    }
    if (!command.scanFiles.isEmpty()) {
        return runScanCommand(command.scanFiles);
    }
    // Reached whenever no earlier case applied, so any other command line without an error runs a
    // copy.
    return runCopy(command);
}
