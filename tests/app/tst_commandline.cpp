// The command line as a user types it: the program started with options, its exit status and
// what it prints; the options that end the run never open a window.

#include "app/commandline.h"

#include <QProcess>
#include <QTest>

namespace {
// What a finished child run left behind. exitCode stays -1 when the child did not end normally
// within the wait, and no data row expects -1, so such a run fails the status comparison. Both
// streams are decoded as UTF-8 because the program prints Chinese text.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// The program started on a display that does not exist: a run that tried to open a window
// would end with Qt's fatal error instead of an exit status.
Run runProgram(const QStringList& arguments) {
    QProcess child;
    // The child starts from the test's own environment, so paths and locale carry over, with only
    // the display settings changed below.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Forcing the X11 platform at a display number no server listens on, and removing
    // WAYLAND_DISPLAY so Qt cannot pick Wayland instead, makes any attempt to open a window fail
    // loudly rather than succeed unseen.
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    environment.insert(QStringLiteral("DISPLAY"), QStringLiteral(":99999"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    child.setProcessEnvironment(environment);
    // ORVANE_PROGRAM is a macro naming the program to start; the arguments go to it unchanged.
    child.start(QStringLiteral(ORVANE_PROGRAM), arguments);
    Run run;
    // A child that is still running after 60 seconds, or one that crashed, is killed and reaped so
    // that no stray process outlives the test. The returned Run then keeps its default values.
    if (!child.waitForFinished(60000) || child.exitStatus() != QProcess::NormalExit) {
        child.kill();
        child.waitForFinished();
        return run;
    }
    // The outputs are read only after the child has ended, so everything it wrote is already
    // buffered.
    run.exitCode = child.exitCode();
    run.out = QString::fromUtf8(child.readAllStandardOutput());
    run.err = QString::fromUtf8(child.readAllStandardError());
    return run;
}
} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Each row gives the arguments, the expected exit status, texts that must each appear
    // somewhere on standard output, and texts that must each appear on standard error. Every usage
    // line is checked by containment, so the help may hold more than these.
    void optionsThatEndTheRun_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("printed");    // on standard output
        QTest::addColumn<QStringList>("complained"); // on standard error
        const QStringList usage = {QStringLiteral("用法：orvane [选项]"),
                                   "--server <连接>",
                                   "--copy-to-server <连接>",
                                   "--copy-from-server <连接>",
                                   "--merge-to-server <连接>",
                                   "--attach-visits",
                                   QStringLiteral("--scan <照片>…"),
                                   "-h, --help",
                                   "-v, --version",
                                   QStringLiteral("例如：")};
        // "-h among others" passes Qt's -platform option before -h and --server after it. Help
        // still wins with status 0, so the parser neither stops at Qt's options nor insists on the
        // server connection.
        QTest::newRow("--help") << QStringList{"--help"} << 0 << usage << QStringList();
        QTest::newRow("-h among others")
            << QStringList{"-platform", "offscreen", "-h", "--server", "host=h"} << 0 << usage
            << QStringList();
        QTest::newRow("--version")
            << QStringList{"--version"} << 0 << QStringList{QStringLiteral("Orvane名片管理 4.")}
            << QStringList();
        // An unknown option ends the run with status 2. The complaint names the option and points
        // to the help.
        QTest::newRow("unknown option")
            << QStringList{"--print"} << 2 << QStringList()
            << QStringList{QStringLiteral("不认识的选项“--print”"), "orvane --help"};
        QTest::newRow("a word that is no option")
            << QStringList{QStringLiteral("名片.xlsx")} << 2 << QStringList()
            << QStringList{QStringLiteral("不认识的选项“名片.xlsx”")};
        // When an unknown option comes before --help, it is reported and nothing is printed on
        // standard output, so help is not given once an earlier word has failed.
        QTest::newRow("unknown before --help")
            << QStringList{"--print", "--help"} << 2 << QStringList()
            << QStringList{QStringLiteral("不认识的选项“--print”")};
        QTest::newRow("server without its connection")
            << QStringList{"--server"} << 2 << QStringList()
            << QStringList{QStringLiteral("--server 后面要写服务器的连接字符串")};
        // "--help" right after --scan is not taken as the photo: the complaint is that the photo
        // is missing.
        QTest::newRow("scan without a photo")
            << QStringList{"--scan", "--help"} << 2 << QStringList()
            << QStringList{QStringLiteral("--scan 后面要写名片照片的文件")};
        // The "=" form with nothing after it counts as a missing connection, just like the option
        // without a value.
        QTest::newRow("copy with an empty connection")
            << QStringList{"--copy-to-server="} << 2 << QStringList()
            << QStringList{QStringLiteral("--copy-to-server 后面要写服务器的连接字符串")};
        // --attach-visits alone is refused because it needs --merge-to-server.
        QTest::newRow("attach-visits without a merge")
            << QStringList{"--attach-visits"} << 2 << QStringList()
            << QStringList{QStringLiteral("--attach-visits 只能与 --merge-to-server 一起用")};
        // When --merge-to-server is present but its connection is missing, that missing connection
        // is what gets reported, not the pairing rule.
        QTest::newRow("merge without its connection")
            << QStringList{"--attach-visits", "--merge-to-server"} << 2 << QStringList()
            << QStringList{QStringLiteral("--merge-to-server 后面要写服务器的连接字符串")};
    }

    // The same rows drive the real program, because the exit status and both streams are only
    // observable from outside the process.
    void optionsThatEndTheRun() {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QStringList, printed);
        QFETCH(QStringList, complained);
        const Run run = runProgram(arguments);
        QCOMPARE(run.exitCode, exitCode);
        for (const QString& text : printed) {
            // On failure, the whole captured output is shown as the message, so the actual text
            // can be seen next to the expected one.
            QVERIFY2(run.out.contains(text), qPrintable(run.out));
        }
        for (const QString& text : complained) {
            QVERIFY2(run.err.contains(text), qPrintable(run.err));
        }
        // Rows that expect nothing on standard output must print nothing there, and rows that
        // expect help or a version must print something.
        QCOMPARE(run.out.isEmpty(), printed.isEmpty());
    }

    // A password on the command line is readable by every local user for the whole run: it is
    // refused, with where it goes instead, and never printed, whether libpq can read the string
    // or not. A string libpq cannot read is named by its fault, not shown.
    void aPasswordOnTheCommandLineIsRefused_data() {
        // Each row gives the option, the connection string passed after it as a separate argument,
        // the exit status, and a text that must appear in either stream.
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("connection");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        const QString whereInstead = QStringLiteral("~/.pgpass");
        // Each of the four options that take a connection is tried in three spellings: the keyword
        // form, the URI form with a user password, and a string whose quote is never closed.
        for (const char* option :
             {"--server", "--copy-to-server", "--copy-from-server", "--merge-to-server"}) {
            const QString flag = QString::fromLatin1(option);
            QTest::addRow("%s keyword", option)
                << flag << QStringLiteral("host=h dbname=d password=Geheim-42") << 2
                << whereInstead;
            QTest::addRow("%s address", option)
                << flag << QStringLiteral("postgresql://zhang:Geheim-42@h/d") << 2 << whereInstead;
            // The unbalanced quote makes the string unreadable as a whole, yet the refusal with
            // status 2 and the hint of where the password belongs are still expected.
            QTest::addRow("%s unbalanced quote", option)
                << flag << QStringLiteral("host=h password='Geheim-42 dbname=d") << 2
                << whereInstead;
        }
        // An unreadable string without a password ends with status 1, not 2, and the error names
        // the keyword where reading stopped. The secret-looking fragment sits in the dbname value
        // here, so the check below also proves that the bad string is not echoed.
        QTest::newRow("unreadable, no password")
            << QStringLiteral("--copy-to-server") << QStringLiteral("host=h dbname='Geheim-42") << 1
            << QStringLiteral("连接字符串无法识别（dbname 处）");
    }
    void aPasswordOnTheCommandLineIsRefused() {
        QFETCH(QString, option);
        QFETCH(QString, connection);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        // The output of both streams is joined, because the hint may go to either one.
        const Run run = runProgram({option, connection});
        QCOMPARE(run.exitCode, exitCode);
        QVERIFY2((run.out + run.err).contains(said), qPrintable(run.out + run.err));
        // In no row may the password fragment appear in any output, whether the string was
        // readable or not.
        QVERIFY2(!(run.out + run.err).contains(QStringLiteral("Geheim")),
                 qPrintable(run.out + run.err));
    }

    // What the window's run is given: the connection after a space or "=", Qt's own options
    // left to Qt.
    void optionsThatOpenTheWindow_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("server");
        QTest::newRow("none") << QStringList{} << QString();
        QTest::newRow("after a space")
            << QStringList{"--server", "host=h dbname=d"} << QStringLiteral("host=h dbname=d");
        QTest::newRow("after =") << QStringList{"--server=host=h dbname=d"}
                                 << QStringLiteral("host=h dbname=d");
        QTest::newRow("with Qt's options")
            << QStringList{"-platform", "offscreen", "--server", "postgresql://h/d",
                           "-reverse",  "-style",    "Fusion"}
            << QStringLiteral("postgresql://h/d");
    }

    void optionsThatOpenTheWindow() {
        QFETCH(QStringList, arguments);
        QFETCH(QString, server);
        // The parser is called in-process, with the program name first as it would be at argv[0],
        // so no child process is needed for the runs that would open the window.
        const CommandLine command = parseCommandLine(QStringList{"orvane"} + arguments);
        // An empty error together with endsWithoutWindow() being false means the run goes on to
        // the window. server then holds the connection with the "--server" or "--server=" prefix
        // removed.
        QCOMPARE(command.error, QString());
        QVERIFY(!command.endsWithoutWindow());
        QCOMPARE(command.server, server);
    }
};

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
