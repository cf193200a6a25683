// Start-up pieces: the date defaults, the connection string, where the database is looked
// for and which one holds the cards, the password asked for when the card file has one, and
// the closing "." of the error box.

#include "app/startup.h"
#include "db/cipherfile.h"
#include "db/clock.h"
#include "db/connectionsettings.h"
#include "db/connectionstring.h"
#include "db/query.h"
#include "testsupport.h"
#include "ui/common/messages.h"
#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

namespace {
// SHA-1 of a file's bytes, or an empty array when the file cannot be opened. It is used to prove
// that a file's contents did not change.
QByteArray hashOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly)
               ? QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1)
               : QByteArray();
}

// The whole file, or an empty array when it cannot be opened.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Parent folders are created first, so a path deep inside a new folder tree can be written. A
// failed QVERIFY here returns only from this helper.
void write(const QString& path, const QByteArray& data) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(data);
}

// A program folder holding a delivered database, and a data home for the user's own copy.
struct CardFolders {
    // The temporary folder, and everything in it, is removed when the fixture is destroyed. It is
    // declared first because the paths below are built from it in declaration order.
    QTemporaryDir root;
    QString program = root.path() + QStringLiteral("/program/");
    QString delivered = program + QStringLiteral("Data/db.edb");
    // The user's folder sits under the data home that the constructor sets, so it is only found
    // there while the fixture lives.
    QString user = root.path() + QStringLiteral("/data/orvane-cards/");
    QString userDatabase = user + QStringLiteral("Data/db.edb");
    // Captured before the constructor changes the variable. A null array means it was unset, which
    // is told apart from set-but-empty when restoring it.
    QByteArray dataHomeBefore = qgetenv("XDG_DATA_HOME");

    CardFolders() {
        // The marker text "delivered" lets the tests tell a copy of the delivered file from a file
        // the user wrote.
        write(delivered, "delivered");
        // The data home is pointed inside the temporary folder, so the user's copy never lands in
        // the real home.
        qputenv("XDG_DATA_HOME", (root.path() + QStringLiteral("/data")).toUtf8());
        // Open to the unprivileged user the read-only cases run as.
        QFile::setPermissions(root.path(), QFile::ReadOther | QFile::WriteOther | QFile::ExeOther |
                                               QFile::ReadOwner | QFile::WriteOwner |
                                               QFile::ExeOwner);
    }
    // The destructor body runs before the members are destroyed, so write permission is given back
    // to the program folder before root's destructor tries to remove it.
    ~CardFolders() {
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // A variable that was unset is unset again rather than set to an empty value.
        if (dataHomeBefore.isNull()) {
            qunsetenv("XDG_DATA_HOME");
        } else {
            qputenv("XDG_DATA_HOME", dataHomeBefore);
        }
    }
    // Clears every write bit on the program folder but keeps read and enter permission for owner
    // and others, so the unprivileged user can still read the delivered file.
    void makeProgramReadOnly() {
        QFile::setPermissions(program, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther |
                                           QFile::ExeOther);
    }
};

// Root may write into any folder; while one of these lives, the process runs as "nobody" so
// that a read-only folder is read-only to it.
class AsUnprivilegedUser {
public:
    // Only when running as root. The group is dropped before the user, since once the user id is
    // no longer root the group can no longer be changed. The saved ids stay 0, which is what lets
    // the destructor switch back.
    AsUnprivilegedUser() : m_wasRoot(geteuid() == 0) {
        if (m_wasRoot && (setresgid(65534, 65534, 0) != 0 || setresuid(65534, 65534, 0) != 0)) {
            qFatal("cannot switch to the user nobody");
        }
    }
    // The order is the reverse: the user id is regained first, because only root may then set the
    // group back.
    ~AsUnprivilegedUser() {
        if (m_wasRoot && (setresuid(0, 0, 0) != 0 || setresgid(0, 0, 0) != 0)) {
            qFatal("cannot switch back to root");
        }
    }

private:
    // Remembered so that a run that did not start as root neither switches nor switches back.
    bool m_wasRoot;
};

// The return value is built before the guard's destructor runs, so cardFolder itself runs entirely
// as the unprivileged user.
QString cardFolderAsUser(const QString& programFolder) {
    AsUnprivilegedUser user;
    return cardFolder(programFolder);
}
} // namespace

class TestStartup : public QObject {
    Q_OBJECT

private slots:
    // After prepareApplication, the names and version must be set and the icon must render at 32
    // pixels. The Yes button's localised text shows that Qt's standard buttons are translated as
    // well.
    void versionRecordAndIcon() {
        prepareApplication(*qApp);
        QCOMPARE(QApplication::applicationName(), QStringLiteral("Orvane名片管理"));
        QCOMPARE(QApplication::applicationVersion(), QStringLiteral("4.0.0.520"));
        QCOMPARE(QApplication::organizationName(), QStringLiteral("Orvane软件"));
        const QIcon icon = QApplication::windowIcon();
        QVERIFY(!icon.isNull());
        QVERIFY(!icon.pixmap(32, 32).isNull()); // the SVG renders
        QMessageBox box(QMessageBox::Question, QString(), QString(),
                        QMessageBox::Yes | QMessageBox::No);
        QCOMPARE(box.button(QMessageBox::Yes)->text(), QStringLiteral("是(&Y)"));
    }

    // oneMonthEarlier keeps the day of the month where the earlier month has it, and otherwise
    // clamps to that month's last day. A 31st in March gives February's 28th, or the 29th in a
    // leap year, and a 31st in May gives April's 30th. January goes back into December of the year
    // before. dateText pads months to two digits.
    void dateDefaults_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::newRow("ordinary") << QDate(2008, 3, 7) << "2008-02-07"
                                  << "2008-03-07";
        QTest::newRow("31 March, leap year") << QDate(2008, 3, 31) << "2008-02-29"
                                             << "2008-03-31";
        QTest::newRow("31 March") << QDate(2009, 3, 31) << "2009-02-28"
                                  << "2009-03-31";
        QTest::newRow("January") << QDate(2009, 1, 5) << "2008-12-05"
                                 << "2009-01-05";
        QTest::newRow("15 January") << QDate(2009, 1, 15) << "2008-12-15"
                                    << "2009-01-15";
        QTest::newRow("31 May") << QDate(2010, 5, 31) << "2010-04-30"
                                << "2010-05-31";
        QTest::newRow("two-digit month") << QDate(2008, 11, 15) << "2008-10-15"
                                         << "2008-11-15";
    }
    void dateDefaults() {
        QFETCH(QDate, today);
        QFETCH(QString, from);
        QFETCH(QString, to);
        // Today's date itself is the "to" default, and one month earlier is the "from" default.
        QCOMPARE(dateText(today), to);
        QCOMPARE(dateText(oneMonthEarlier(today)), from);
    }

    void connectionStringIsBuiltFromItsPieces() {
        // The whole string is compared, so any change to a key, its order or its quoting shows up
        // here. The folder is placed before "Data/db.edb" in Data Source.
        QCOMPARE(cardConnectionString(QStringLiteral("/opt/orvane/")),
                 QStringLiteral(
                     "provider=Microsoft.Jet.OLEDB.4.0;user ID=Admin;Data Source=/opt/orvane/"
                     "Data/db.edb;Mode=Share Deny None;Extended Properties=\"\";"
                     "Jet OLEDB:System database=\"\";Jet OLEDB:Registry Path=\"\";"
                     "Jet OLEDB:Database Password=\"qzt905\";Jet OLEDB:Engine Type=5;"
                     "Jet OLEDB:Database Locking Mode=1;Jet OLEDB:Global Partial Bulk Ops=2;"
                     "Jet OLEDB:Global Bulk Transactions=1;Jet OLEDB:New Database Password=\"\";"
                     "Jet OLEDB:Create System Database=False;Jet OLEDB:Encrypt Database=False;"
                     "Jet OLEDB:Don't Copy Locale on Compact=False;"
                     "Jet OLEDB:Compact Without Replica Repair=False;Jet OLEDB:SFP=False"));
    }

    // Folder names a user may choose: the program finds its database in any of them, and
    // the connection string gives back the whole path.
    void programFolderNames_data() {
        // Each name holds characters that mean something in the connection-string syntax:
        // separators, both kinds of quote, "=" and blanks that could be trimmed.
        QTest::addColumn<QString>("name");
        QTest::newRow("semicolon") << "名片;备份";
        QTest::newRow("double quote") << "a\"b";
        QTest::newRow("single quote") << "Tom's cards";
        QTest::newRow("equals sign") << "x=y";
        QTest::newRow("spaces") << "My Cards  2008";
        QTest::newRow("blanks at the ends") << " cards ";
        QTest::newRow("Chinese") << "名片管理";
        QTest::newRow("all at once") << "\"名片;=备份\" 'x'";
    }
    void programFolderNames() {
        QFETCH(QString, name);
        const QString folder = QStringLiteral("/opt/") + name + QLatin1Char('/');
        // A round trip: parsing the built string must give back the full path unchanged, so
        // cardConnectionString has to quote these characters for the parser.
        const ConnectionString settings = ConnectionString::parse(cardConnectionString(folder));
        QCOMPARE(settings.value(QStringLiteral("Data Source")),
                 folder + QStringLiteral("Data/db.edb"));
        QCOMPARE(settings.value(QStringLiteral("Mode")), QStringLiteral("Share Deny None"));
        // The password is compared with databasePassword() rather than with a literal, so the test
        // holds whichever password is in force.
        QCOMPARE(settings.value(QStringLiteral("Jet OLEDB:Database Password")), databasePassword());

        // A real program folder with that name: start-up must find the database there, show no
        // message and list the one card inserted.
        ProgramFixture program(name);
        insertCard(program.sql(), QStringLiteral("客户"), QStringLiteral("张三"),
                   QStringLiteral("男"));
        program.start();
        QVERIFY(Messages::shown().isEmpty());
        QCOMPARE(frmMain->cardList->recordCount(), 1);
        // Stopping here keeps the window from this row from leaking into the next one.
        program.stop();
    }

    // A missing database in a folder whose name holds quotes: the error names the file and
    // never shows the connection string with its password.
    void missingDatabaseErrorShowsNoConnectionString() {
        // With the database removed, start-up fails. A folder name holding a double quote and a
        // semicolon tests that the error names the path as it is.
        ProgramFixture program(QStringLiteral("a\"b;c"));
        QVERIFY(QFile::remove(program.database().databasePath()));
        program.start();
        const QString error = lastErrorText();
        QVERIFY2(error.contains(QStringLiteral("a\"b;c")), qPrintable(error));
        // The error may show the folder but never the password or the provider keys, which appear
        // only in the connection string.
        QVERIFY2(!error.contains(databasePassword()), qPrintable(error));
        QVERIFY2(!error.contains(QStringLiteral("OLEDB")), qPrintable(error));
    }

    // The working folder is moved elsewhere, so a lookup relative to it would fail. It is restored
    // before the comparison, so a failing check does not leave later tests in the wrong folder.
    void databaseIsLookedForBesideTheProgram() {
        QTemporaryDir elsewhere;
        const QString before = QDir::currentPath();
        QDir::setCurrent(elsewhere.path());
        const QString folder = programFolder();
        QDir::setCurrent(before);
        // The program's own folder with a trailing slash is expected, matching the form
        // cardConnectionString appends "Data/db.edb" to.
        QCOMPARE(folder, QCoreApplication::applicationDirPath() + QLatin1Char('/'));
    }

    // When the program folder is writable, the cards stay there and no user folder is even
    // created.
    void cardsStayBesideAWritableProgram() {
        CardFolders folders;
        QCOMPARE(cardFolder(folders.program), folders.program);
        QVERIFY(!QFileInfo::exists(folders.user));
    }

    // A read-only program folder makes cardFolder copy the delivered file into the user's folder,
    // writable by the owner and unreadable by group and others.
    void aReadOnlyProgramGivesTheUserACopyOfTheDeliveredDatabase() {
        CardFolders folders;
        folders.makeProgramReadOnly();
        // Run as the unprivileged user, because root could write into the read-only folder and no
        // copy would be needed.
        QCOMPARE(cardFolderAsUser(folders.program), folders.user);
        QCOMPARE(contents(folders.userDatabase), QByteArray("delivered"));
        const QFile::Permissions permissions = QFile::permissions(folders.userDatabase);
        QVERIFY(permissions.testFlag(QFile::WriteOwner));
        QVERIFY(!(permissions & (QFile::ReadGroup | QFile::ReadOther))); // the user's alone
        // section(';', 2, 2) takes the third field of the string, which is Data Source, so the
        // connection points at the user's copy.
        QCOMPARE(cardConnectionString(folders.user).section(u';', 2, 2),
                 QStringLiteral("Data Source=") + folders.userDatabase);
    }

    // A copy that already exists is kept: neither it nor the delivered file is overwritten.
    void theUsersCopyIsKept() {
        CardFolders folders;
        write(folders.userDatabase, "my cards");
        folders.makeProgramReadOnly();
        QCOMPARE(cardFolderAsUser(folders.program), folders.user);
        QCOMPARE(contents(folders.userDatabase), QByteArray("my cards"));
        QCOMPARE(contents(folders.delivered), QByteArray("delivered"));
    }

    // A file with the user's own password: start-up (or the switch from a server register)
    // asks for it, three tries at most, and goes on with it; a wrong password or a cancel
    // never changes the file, and the box says what happens next.
    void passwordIsAskedFor_data() {
        // Answers are queued in order. When the queue runs dry before the last prompt, that prompt
        // counts as cancelled, as in the "cancelled" row, where one wrong answer is followed by
        // nothing.
        QTest::addColumn<QStringList>("typed"); // fewer answers than prompts: cancelled
        QTest::addColumn<bool>("starts");
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<WhenLocked>("whenLocked");
        const QString first = QStringLiteral("名片文件设置了密码。请输入密码：");
        const QString second = QStringLiteral("密码不正确，请重新输入（还可以输入 2 次）：");
        const QString third = QStringLiteral("密码不正确，请重新输入（还可以输入 1 次）：");
        constexpr WhenLocked ends = WhenLocked::ProgramEnds;
        QTest::newRow("right at once")
            << QStringList{"我的 密码"} << true << QStringList{first} << ends;
        // An empty answer is a wrong try like any other, not a cancel, so the third prompt still
        // comes.
        QTest::newRow("right at the third try") << QStringList{"我的密码", "", "我的 密码"} << true
                                                << QStringList{first, second, third} << ends;
        // The first try is the built-in password, which no longer opens the file after the rekey.
        // The last try differs from the right password only by a trailing blank, so typed
        // passwords are not trimmed.
        QTest::newRow("three wrong") << QStringList{"qzt905", "x", "我的 密码 "} << false
                                     << QStringList{first, second, third} << ends;
        // Switching from a server register changes only the final message; the prompts and their
        // count are the same.
        QTest::newRow("three wrong, switching from a server")
            << QStringList{"qzt905", "x", "我的 密码 "} << false
            << QStringList{first, second, third} << WhenLocked::ServerStaysOpen;
        QTest::newRow("cancelled")
            << QStringList{"x"} << false << QStringList{first, second} << ends;
    }
    void passwordIsAskedFor() {
        QFETCH(QStringList, typed);
        QFETCH(bool, starts);
        QFETCH(QStringList, prompts);
        QFETCH(WhenLocked, whenLocked);
        ScratchDatabase database;
        // The scratch file is re-encrypted from the built-in password to the user's own one; 0
        // means the rekey succeeded.
        QCOMPARE(rekeyCardFile(database.databasePath(), builtInDatabasePassword().toUtf8(),
                               QStringLiteral("我的 密码").toUtf8()),
                 0);
        // Taken before unlocking and compared at the end, which proves that no outcome, wrong or
        // right, writes the file.
        const QByteArray before = hashOf(database.databasePath());
        Messages::setScripted(true);
        // std::as_const keeps the range-for from detaching the implicitly shared list.
        for (const QString& password : std::as_const(typed)) {
            Messages::queuePassword(password);
        }
        QCOMPARE(unlockCardFile(database.databasePath(), whenLocked), starts);
        QStringList asked;
        QStringList errors;
        for (const Messages::Shown& shown : Messages::shown()) {
            (shown.kind == Messages::Kind::Password ? asked : errors) << shown.text;
        }
        QCOMPARE(asked, prompts);
        // The password in force becomes the typed one only when unlocking succeeds; otherwise it
        // stays the built-in one.
        QCOMPARE(databasePassword(),
                 starts ? QStringLiteral("我的 密码") : builtInDatabasePassword());
        // Three wrong tries give one error whose text depends on whenLocked. A cancel, or a
        // success, gives no error box at all.
        if (!starts && typed.size() == 3 && whenLocked == WhenLocked::ProgramEnds) {
            QCOMPARE(errors, QStringList{"密码连续 3 次不正确，程序将退出。名片文件没有任何改变，"
                                         "想起密码后请重新启动本程序."});
        } else if (!starts && typed.size() == 3) {
            QCOMPARE(errors, QStringList{"密码连续 3 次不正确，仍然使用名片服务器。名片文件没有任何"
                                         "改变，想起密码后请再次选择名片文件."});
        } else {
            QVERIFY(errors.isEmpty());
        }
        QCOMPARE(hashOf(database.databasePath()), before);
        // Clears the password this test may have set, so it does not carry into later tests.
        setDatabasePassword(QString());
    }

    // Without a password of the user's own, or with no file to open, nothing is asked.
    void noPasswordNothingAsked() {
        // Both an unprotected file and a missing file return true without prompting.
        ScratchDatabase database;
        Messages::setScripted(true);
        QVERIFY(unlockCardFile(database.databasePath()));
        QVERIFY(QFile::remove(database.databasePath()));
        QVERIFY(unlockCardFile(database.databasePath()));
        QVERIFY(Messages::shown().isEmpty());
        QCOMPARE(databasePassword(), builtInDatabasePassword());
    }

    // The prompt as the user meets it: the box named for assistive technology, typed into,
    // Enter.
    void passwordPromptIsTypedInto() {
        // Unscripted, so the real dialog comes up. whenModalShown runs the lambda once the modal
        // window is shown.
        Messages::setScripted(false);
        QString boxName;
        whenModalShown([&boxName](QWidget* prompt) {
            auto* box = prompt->findChild<QLineEdit*>(QStringLiteral("Password"));
            QVERIFY(box);
            QCOMPARE(box->echoMode(), QLineEdit::Password);
            boxName = box->accessibleName();
            // The field must already hold focus, so the user can type without clicking it first.
            QVERIFY(box->hasFocus());
            typeText(box, QStringLiteral("abc 密码"));
            QTest::keyClick(box, Qt::Key_Return);
        });
        // Returns what was typed, with the inner blank kept.
        const std::optional<QString> typed =
            Messages::askPassword(nullptr, QStringLiteral("名片文件设置了密码。请输入密码："));
        // Scripting is switched back on before the checks, so a failing comparison cannot leave
        // later tests showing real dialogs.
        Messages::setScripted(true);
        QCOMPARE(boxName, QStringLiteral("密码"));
        QCOMPARE(typed, std::optional<QString>(QStringLiteral("abc 密码")));
    }

    // A full stop is added after a letter, a digit, a Chinese character or a full-width closing
    // bracket. None is added after ".", an ASCII ")", "!", the Chinese full stop or question mark,
    // or to an empty text. So "（超时）" gains a stop where "(x)" does not.
    void errorTextGetsItsFullStop_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "no such table"
                                << "no such table.";
        QTest::newRow("Chinese") << "找不到数据库文件"
                                 << "找不到数据库文件.";
        QTest::newRow("digit") << "error 5"
                               << "error 5.";
        QTest::newRow("full stop") << "done."
                                   << "done.";
        QTest::newRow("bracket") << "(x)"
                                 << "(x)";
        QTest::newRow("exclamation") << "wrong!"
                                     << "wrong!";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("Chinese full stop") << "没有复制任何内容。"
                                           << "没有复制任何内容。";
        QTest::newRow("Chinese question") << "要合并吗？"
                                          << "要合并吗？";
        QTest::newRow("Chinese bracket") << "无法连接（超时）"
                                         << "无法连接（超时）.";
    }
    void errorTextGetsItsFullStop() {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        QCOMPARE(Messages::errorText(text), shown);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
