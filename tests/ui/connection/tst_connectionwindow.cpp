// 连接服务器 against the private test server, as a login role whose password the server
// checks: a wrong password and a good one, what is kept for the next start (connection.conf
// without the password, the password file only with 记住密码), and that no box shows the
// password.

#include "db/pgconnection.h"
#include "db/serverlogin.h"
#include "testserver.h"
#include "testsupport.h"
#include "ui/common/backgroundtask.h"
#include "ui/common/messages.h"
#include "ui/connection/connectionwindow.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>

namespace {
// Holds a colon and a backslash, the two characters the libpq password file format escapes with a
// backslash, so libpq logging in with the remembered password shows the entry was written with
// that escaping.
const QString GoodPassword = QStringLiteral("Good:pass\\1");

// A file that cannot be opened, including one never written, reads as an empty string, so the
// contains() checks on it simply fail.
QString readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}
} // namespace

class TestConnectionWindow : public QObject {
    Q_OBJECT

private slots:
    // Runs before every test function: it points the configuration home and libpq's PGPASSFILE
    // into a fresh temporary directory, creates the login role on a scratch server database,
    // switches message boxes to a scripted record and opens a window on the shared local file.
    void init() {
        REQUIRE_TEST_SERVER();
        m_home = std::make_unique<QTemporaryDir>();
        // Both variables are set before the window is built, so files found through them are
        // looked for in this test's own directory.
        qputenv("XDG_CONFIG_HOME", (m_home->path() + QStringLiteral("/config")).toUtf8());
        qputenv("PGPASSFILE", (m_home->path() + QStringLiteral("/pgpass")).toUtf8());
        m_database = std::make_unique<ScratchServerDatabase>();
        // The process id keeps the role name apart from other test programs using the same server
        // at the same time; pid 4242 gives login_4242.
        m_user = QStringLiteral("login_%1").arg(QCoreApplication::applicationPid());
        // CREATE ROLE fails if the name exists, so a role of the same name left from a run that
        // never reached cleanup is dropped first.
        m_database->run(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_user));
        // Single quotes in the password are doubled to stay inside the SQL string literal;
        // GoodPassword has none, so the stored password is exactly GoodPassword.
        m_database->run(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2' IN ROLE "
                                       "orvane_password_users")
                            .arg(m_user, QString(GoodPassword).replace(u'\'', "''")));
        // Gives the role CONNECT, CREATE and TEMPORARY on the scratch database; DROP OWNED in
        // cleanup revokes them again, which DROP ROLE needs.
        m_database->run(
            QStringLiteral("GRANT ALL ON DATABASE %1 TO %2").arg(m_database->name(), m_user));
        // From here message boxes go into the record that Messages::shown() returns, and answers
        // and file names come from the queues the tests fill.
        Messages::setScripted(true);
        // m_local is built once with the test object, so every test that does not open its own
        // file shares it.
        m_window = std::make_unique<TfrmConnect>(nullptr, m_local.databasePath());
        m_window->show();
    }

    // The window goes first; DROP OWNED BY removes what the role owns and revokes its privileges,
    // since PostgreSQL refuses DROP ROLE while they remain, and the role is then dropped through a
    // new ScratchServerDatabase after m_database is released.
    void cleanup() {
        m_window.reset();
        if (m_database) {
            m_database->run(QStringLiteral("DROP OWNED BY %1").arg(m_user));
            m_database.reset();
            ScratchServerDatabase().run(QStringLiteral("DROP ROLE IF EXISTS %1").arg(m_user));
        }
        qunsetenv("XDG_CONFIG_HOME");
        qunsetenv("PGPASSFILE");
    }

    // Each row gives a typed password and a piece of the single box 测试 must show; USER stands for
    // the role name and is replaced in the test.
    void testConnection_data() {
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("shown");
        QTest::newRow("wrong password")
            << QStringLiteral("wrong-one") << "（用户 USER 的密码不正确）.";
        QTest::newRow("no password")
            << QString() << "需要密码，请填写密码（服务器要求密码，但没有提供密码）.";
        QTest::newRow("good password") << GoodPassword << "连接成功：服务器 ";
    }
    void testConnection() {
        QFETCH(QString, password);
        QFETCH(QString, shown);
        fillServer(password);
        click("BitBtnTest");
        // 测试 shows exactly one box, whether the connection fails or succeeds.
        QCOMPARE(Messages::shown().size(), 1);
        const Messages::Shown box = Messages::shown().first();
        // libpq's reason, said in Chinese.
        QVERIFY2(box.text.contains(shown.replace(QStringLiteral("USER"), m_user)),
                 qPrintable(box.text));
        // Only failures are checked to be errors; the kind of the success box is left open.
        if (password != GoodPassword) {
            QCOMPARE(box.kind, Messages::Kind::Error);
        }
        // An empty password is skipped because every string contains the empty string.
        QVERIFY(password.isEmpty() || !box.text.contains(password));
        // 测试 only tries the connection and writes no connection.conf, even on success.
        QVERIFY(!QFile::exists(connectionConfigPath()));
    }

    // OK with a wrong password and 记住密码 ticked leaves the window open and writes neither the
    // settings nor the password file.
    void wrongPasswordKeepsNothing() {
        fillServer(QStringLiteral("wrong-one"));
        m_window->findChild<QCheckBox*>("CheckRemember")->setChecked(true);
        click("BitBtnOk");
        QVERIFY(lastErrorText().contains(QStringLiteral("用户 %1 的密码不正确").arg(m_user)));
        QVERIFY(m_window->isVisible());
        QVERIFY(!QFile::exists(connectionConfigPath()));
        QVERIFY(!QFile::exists(passwordFilePath()));
    }

    void goodPasswordIsKept_data() {
        QTest::addColumn<bool>("remember");
        QTest::newRow("记住密码") << true;
        QTest::newRow("asked at start") << false;
    }
    void goodPasswordIsKept() {
        QFETCH(bool, remember);
        // A line for another host already in the password file must survive, still first, when the
        // window adds its own entry.
        const QString otherLine = QStringLiteral("otherhost:5432:*:someone:secret");
        QFile other(passwordFilePath());
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write((otherLine + u'\n').toUtf8());
        other.close();
        other.setPermissions(QFile::ReadOwner | QFile::WriteOwner); // as libpq wants it
        // Starts as "none" so the empty string sent later, when the local file is chosen, can be
        // told from no signal at all.
        QString chosen = QStringLiteral("none");
        connect(m_window.get(), &TfrmConnect::registerChosen,
                [&chosen](const QString& connection) { chosen = connection; });

        fillServer(GoodPassword);
        m_window->findChild<QCheckBox*>("CheckRemember")->setChecked(remember);
        click("BitBtnOk");
        QCOMPARE(lastErrorText(), QString());
        // After a good connection the window hides, and the signal carries a connection string
        // with the role name.
        QVERIFY(!m_window->isVisible());
        QVERIFY(chosen.contains(m_user));

        const QString config = readAll(connectionConfigPath());
        QVERIFY2(config.contains(QStringLiteral("user=") + m_user), qPrintable(config));
        QVERIFY(config.contains(QStringLiteral("dbname=") + m_database->name()));
        // Neither the password nor the keyword password may reach connection.conf, whether or not
        // 记住密码 is ticked.
        QVERIFY(!config.contains(GoodPassword) && !config.contains(QStringLiteral("password")));
        const RegisterChoice kept = loadRegisterChoice();
        QVERIFY(kept.onServer);
        QCOMPARE(kept.user, m_user);

        const QString passwords = readAll(passwordFilePath());
        QVERIFY(passwords.startsWith(otherLine + u'\n'));
        // The password file holds an entry for this choice exactly when 记住密码 was ticked.
        QCOMPARE(passwordRemembered(kept), remember);
        if (remember) {
            // Leaves out the ReadUser family of flags, which depend on who runs the test, so only
            // owner, group and other bits are compared: read and write for the owner and nothing
            // more.
            const QFile::Permissions everyone =
                QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                QFile::ExeOther;
            QCOMPARE(QFile::permissions(passwordFilePath()) & everyone,
                     QFile::ReadOwner | QFile::WriteOwner);
            // libpq itself logs in with the remembered password.
            QVERIFY(probeServer(kept.connectionString()).connected);
        } else {
            // With no remembered entry libpq reports that the server wants a password.
            QVERIFY(probeServer(kept.connectionString()).needsPassword);
        }
        // No box during the whole run may have shown the password.
        for (const Messages::Shown& box : Messages::shown()) {
            QVERIFY(!box.text.contains(GoodPassword));
        }

        // Opened again, the window shows the kept choice; 本机文件 removes it.
        TfrmConnect again(nullptr, m_local.databasePath());
        connect(&again, &TfrmConnect::registerChosen,
                [&chosen](const QString& connection) { chosen = connection; });
        // A second window reads the kept choice back: server radio, role name and 记住密码 as saved,
        // while the password box stays empty.
        QVERIFY(again.findChild<QRadioButton*>("RadioServer")->isChecked());
        QCOMPARE(again.findChild<QLineEdit*>("EditUser")->text(), m_user);
        QCOMPARE(again.findChild<QCheckBox*>("CheckRemember")->isChecked(), remember);
        QVERIFY(again.findChild<QLineEdit*>("EditPassword")->text().isEmpty());
        // Choosing 本机文件 disables the host box; OK then removes connection.conf and sends an empty
        // connection, overwriting chosen.
        again.findChild<QRadioButton*>("RadioLocal")->setChecked(true);
        QVERIFY(!again.findChild<QLineEdit*>("EditHost")->isEnabled());
        again.findChild<QPushButton*>("BitBtnOk")->click();
        QVERIFY(!QFile::exists(connectionConfigPath()));
        QCOMPARE(chosen, QString());
    }

    // The port rows fail the 1 to 65535 check, "54x" as not a number and 70000 as above the top;
    // the last row keeps a valid port and leaves the user empty.
    void badInputIsRefused_data() {
        QTest::addColumn<QString>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("message");
        QTest::newRow("port not a number") << "54x"
                                           << "u"
                                           << "端口应为 1 到 65535 之间的数字.";
        QTest::newRow("port too high") << "70000"
                                       << "u"
                                       << "端口应为 1 到 65535 之间的数字.";
        QTest::newRow("no user") << "5432"
                                 << ""
                                 << "请填写数据库和用户.";
    }
    void badInputIsRefused() {
        QFETCH(QString, port);
        QFETCH(QString, user);
        QFETCH(QString, message);
        fillServer(QString());
        edit("EditPort")->setText(port);
        edit("EditUser")->setText(user);
        click("BitBtnOk");
        // The whole text of the refusal is compared, and nothing is written.
        QCOMPARE(lastErrorText(), message);
        QVERIFY(!QFile::exists(connectionConfigPath()));
    }

    // 加密连接 as written for the next start; the test server's socket takes any of them.
    void encryptionIsKept_data() {
        QTest::addColumn<QString>("radio");
        QTest::addColumn<QString>("rootFile");
        QTest::addColumn<QStringList>("written");
        // Any file: the test server's socket uses no TLS.
        const QString root = QDir::tempPath() + QStringLiteral("/orvane-test-root.crt");
        QFile file(root);
        // Opening for writing creates the empty file, so the file row names a file that exists.
        file.open(QIODevice::WriteOnly);
        // With no file chosen, 验证服务器证书 must write the system's root certificates as sslrootcert.
        QTest::newRow("验证服务器证书, the system's")
            << "RadioVerify" << QString()
            << QStringList{"sslmode=verify-full", "sslrootcert=" + systemRootCertificates()};
        QTest::newRow("验证服务器证书, a file")
            << "RadioVerify" << root << QStringList{"sslmode=verify-full", "sslrootcert=" + root};
        QTest::newRow("只加密") << "RadioEncrypt" << QString() << QStringList{"sslmode=require"};
        // The host here is the test server's socket, so 不加密 goes through without the question
        // asked towards another computer.
        QTest::newRow("不加密, this computer")
            << "RadioPlain" << QString() << QStringList{"sslmode=disable"};
    }
    void encryptionIsKept() {
        QFETCH(QString, radio);
        QFETCH(QString, rootFile);
        QFETCH(QStringList, written);
        fillServer(GoodPassword);
        m_window->findChild<QRadioButton*>(radio)->setChecked(true);
        // Queued before the click on BitBtnRootFile so the scripted file dialog returns it; with
        // an empty rootFile the button is not clicked at all.
        Messages::queueFileName(rootFile);
        if (!rootFile.isEmpty()) {
            click("BitBtnRootFile");
        }
        click("BitBtnOk");
        QCOMPARE(lastErrorText(), QString());
        const QString config = readAll(connectionConfigPath());
        for (const QString& keyword : written) {
            QVERIFY2(config.contains(keyword), qPrintable(config));
        }
        // A second window must select the same radio and show the chosen root file, or an empty
        // box when the system's certificates were used.
        TfrmConnect again(nullptr, m_local.databasePath());
        QVERIFY(again.findChild<QRadioButton*>(radio)->isChecked());
        QCOMPARE(again.findChild<QLineEdit*>("EditRootFile")->text(), rootFile);
    }

    // Towards another computer, 不加密 asks first; answered No, nothing is tried or kept.
    // Every button that connects asks.
    void plainTextToAnotherComputerAsksFirst_data() {
        QTest::addColumn<QString>("button");
        for (const char* button :
             {"BitBtnOk", "BitBtnTest", "BitBtnCopyTo", "BitBtnCopyFrom", "BitBtnMergeTo"}) {
            QTest::newRow(button) << QString::fromLatin1(button);
        }
    }
    void plainTextToAnotherComputerAsksFirst() {
        QFETCH(QString, button);
        fillServer(GoodPassword);
        // This host is never contacted: the question comes first and is answered No.
        edit("EditHost")->setText(QStringLiteral("cards.example.com"));
        m_window->findChild<QRadioButton*>("RadioPlain")->setChecked(true);
        // Counted before the click so that exactly one new box, the question, is checked.
        const qsizetype before = Messages::shown().size();
        Messages::queueAnswer(false);
        click(button.toLatin1().constData());
        QCOMPARE(Messages::shown().size(), before + 1);
        QCOMPARE(Messages::shown().last().kind, Messages::Kind::Question);
        QVERIFY(Messages::shown().last().text.contains(QStringLiteral("明文")));
        QVERIFY(m_window->isVisible());
        QVERIFY(!QFile::exists(connectionConfigPath()));
    }

    // Keywords written into connection.conf by hand stay through the window; a password
    // written there does not.
    void keywordsWrittenByHandAreKept() {
        // The settings directory under the temporary config home does not exist yet.
        QDir().mkpath(QFileInfo(connectionConfigPath()).absolutePath());
        QFile config(connectionConfigPath());
        QVERIFY(config.open(QIODevice::WriteOnly));
        const RegisterChoice server = registerChoiceFrom(m_database->connectionString());
        config.write(
            QStringLiteral("host=%1 port=%2 dbname=%3 user=%4 sslmode=verify-full "
                           "sslrootcert=%5 connect_timeout=7 target_session_attrs=any "
                           "password=Hand-written-1\n")
                .arg(server.host, server.port, server.database, m_user, systemRootCertificates())
                .toUtf8());
        config.close();
        // Only the password box is filled before OK, so every other box comes from the
        // hand-written line.
        TfrmConnect window(nullptr, m_local.databasePath());
        window.findChild<QLineEdit*>("EditPassword")->setText(GoodPassword);
        window.findChild<QPushButton*>("BitBtnOk")->click();
        QCOMPARE(lastErrorText(), QString());
        const QString kept = readAll(connectionConfigPath());
        QVERIFY2(kept.contains(QStringLiteral("connect_timeout=7")) &&
                     kept.contains(QStringLiteral("target_session_attrs=any")) &&
                     kept.contains(QStringLiteral("sslmode=verify-full")),
                 qPrintable(kept));
        // The hand-written password is dropped although the keywords beside it survive.
        QVERIFY(!kept.contains(QStringLiteral("password")) && !kept.contains("Hand-written"));
    }

    // A register that has cards: 复制到服务器 refuses it and points to 合并到服务器, which adds
    // the new cards, leaves out the one the register has (its visit attached when ticked) and
    // reports both; 取消 in the progress dialog leaves the register as it was.
    void mergeIntoARegisterWithCards_data() {
        // cards is the server's card count afterwards, Bob plus 31 new ones giving 32, or 1 when
        // cancelled; visitsOfBob counts visits of server card 1, Bob's own plus the local BOB
        // visit when attached.
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("attach");
        QTest::addColumn<QString>("visitsOfBob");
        QTest::addColumn<QString>("cards");
        QTest::newRow("visits of the twin attached") << false << true << "2"
                                                     << "32";
        QTest::newRow("visits of the twin left out") << false << false << "1"
                                                     << "32";
        QTest::newRow("cancelled") << true << true << "1"
                                   << "1";
    }
    void mergeIntoARegisterWithCards() {
        QFETCH(bool, cancel);
        QFETCH(bool, attach);
        QFETCH(QString, visitsOfBob);
        QFETCH(QString, cards);
        // As the owner, Bob and one visit go straight onto the server; the final counts and the
        // report take Bob to be ID 1, the first row in the scratch database.
        PgConnection owner(m_database->connectionString());
        const qint64 bob = owner.insert(
            "insert into D_B(theType,BName,BSex,theDel) values('客户','Bob','男','否')");
        owner.execute(QStringLiteral("insert into DList(DID,LDate,LType,LMemo) "
                                     "values(%1,'2024-01-01','电话','旧')")
                          .arg(bob));
        ScratchDatabase local; // a file of its own for each run
        // Replaces the shared window; the reset destroys the one init opened.
        m_window = std::make_unique<TfrmConnect>(nullptr, local.databasePath());
        m_window->show();
        {
            DirectSql sql(local.connectionString());
            // Local BOB differs from server Bob only in letter case, yet the report expects it
            // skipped as server card 1; the 31 同事 cards, each with one visit, are the new ones.
            insertVisit(sql, insertCard(sql, "客户", "BOB", "男"), "2024-02-01", "拜访", "新");
            for (int i = 0; i < 31; ++i) {
                insertVisit(sql, insertCard(sql, "同事", QStringLiteral("同事%1").arg(i), "女"),
                            "2024-03-01", "电话", "");
            }
        }
        fillServerAsOwner();
        click("BitBtnCopyTo");
        QCOMPARE(Messages::shown().size(), 1);
        const QString refused = Messages::shown().first().text;
        // 复制到服务器 refuses because the server register already has a card.
        QVERIFY2(refused.endsWith(QStringLiteral("请用“合并到服务器”。")), qPrintable(refused));
        // Cleared so the merge report is the only box counted next.
        Messages::clearRecord();

        bool dialogShown = false;
        // The hook gets the number of steps done; the dialog may not exist yet, so dialogShown
        // records whether it ever appeared, and when cancelling, the dialog's push button is
        // clicked once five steps are done, after which nothing may be kept.
        BackgroundTask::setTestHook(0, [&](int done) {
            QProgressDialog* dialog = BackgroundTask::dialog();
            dialogShown = dialogShown || dialog;
            if (cancel && dialog && done >= 5) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        // A click toggles the box, so attaching relies on it starting unticked.
        if (attach) {
            QTest::mouseClick(m_window->findChild<QCheckBox*>("CheckAttachVisits"), Qt::LeftButton);
        }
        click("BitBtnMergeTo");
        // Removed at once because the hook holds references to this function's locals.
        BackgroundTask::clearTestHook();
        QVERIFY(dialogShown);
        QCOMPARE(Messages::shown().size(), 1);
        const Messages::Shown report = Messages::shown().first();
        if (cancel) {
            QCOMPARE(report.kind, Messages::Kind::Error);
            QVERIFY2(report.text.endsWith(QStringLiteral("没有合并任何内容。")),
                     qPrintable(report.text));
        } else {
            QCOMPARE(report.kind, Messages::Kind::Plain);
            QVERIFY2(report.text.contains(QStringLiteral("新增名片 31 张、拜访记录 31 条；跳过")),
                     qPrintable(report.text));
            QVERIFY2(report.text.endsWith(QStringLiteral(
                         "\n客户 BOB 男（本机编号 1，服务器编号 1，拜访记录 1 条）")),
                     qPrintable(report.text));
        }
        // run returns the result as text, compared with the row's string.
        QCOMPARE(m_database->run("select count(*) from D_B"), cards);
        QCOMPARE(m_database->run("select count(*) from DList where DID=1"), visitsOfBob);
    }

    void controlsAreNamed() {
        for (const char* name :
             {"EditHost", "EditPort", "EditDatabase", "EditUser", "EditPassword", "EditRootFile"}) {
            // Every edit box needs a non-empty accessible name for assistive technology; the
            // password box's must be exactly 密码.
            QVERIFY2(!edit(name)->accessibleName().isEmpty(), name);
        }
        QCOMPARE(edit("EditPassword")->accessibleName(), QStringLiteral("密码"));
        checkEveryControlShowsAtMinimumSize(m_window.get());
    }

private:
    // findChild returns nullptr when no QLineEdit has that object name.
    QLineEdit* edit(const char* name) { return m_window->findChild<QLineEdit*>(name); }
    void click(const char* name) {
        QPushButton* button = m_window->findChild<QPushButton*>(name);
        // A disabled button ignores mouse clicks, so this makes such a click fail the test instead
        // of doing nothing unnoticed.
        QVERIFY(button && button->isEnabled());
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // The window's server boxes filled with the test server's socket, port and database, as
    // the role with a checked password.
    void fillServer(const QString& password) {
        // registerChoiceFrom splits the test server's connection string into host, port, database
        // and user; only the user is replaced by the role, and the encryption radios are left as
        // they are.
        const RegisterChoice server = registerChoiceFrom(m_database->connectionString());
        m_window->findChild<QRadioButton*>("RadioServer")->setChecked(true);
        edit("EditHost")->setText(server.host);
        edit("EditPort")->setText(server.port);
        edit("EditDatabase")->setText(server.database);
        edit("EditUser")->setText(m_user);
        edit("EditPassword")->setText(password);
    }

    // The boxes filled as the test server's owner, who needs no password over its socket.
    void fillServerAsOwner() {
        const RegisterChoice server = registerChoiceFrom(m_database->connectionString());
        m_window->findChild<QRadioButton*>("RadioServer")->setChecked(true);
        // 不加密 towards the server's socket, which asks nothing, and no password box is filled.
        m_window->findChild<QRadioButton*>("RadioPlain")->setChecked(true);
        edit("EditHost")->setText(server.host);
        edit("EditPort")->setText(server.port);
        edit("EditDatabase")->setText(server.database);
        edit("EditUser")->setText(server.user);
    }

    ScratchDatabase m_local;
    // Each init replaces it, deleting the previous temporary directory.
    std::unique_ptr<QTemporaryDir> m_home;
    std::unique_ptr<ScratchServerDatabase> m_database;
    QString m_user;
    // Declared last, so it is destroyed before the database members.
    std::unique_ptr<TfrmConnect> m_window;
};

// Creates the application object and runs each private slot as a test, with init and cleanup
// around every one and each _data slot giving the rows of its test.
QTEST_MAIN(TestConnectionWindow)
#include "tst_connectionwindow.moc"
