// The program on a server register, as a team uses it: another program's changes show in the
// list by themselves, keeping the sort and the current card; a server that goes away (or is
// away at start-up) is told in one box, the list stays read-only, and the program comes back
// by itself once the server does.

#include "app/program.h"
#include "db/cardstore.h"
#include "db/changewatcher.h"
#include "db/clock.h"
#include "db/connectionsettings.h"
#include "db/pgconnection.h"
#include "db/query.h"
#include "db/serverlogin.h"
#include "testserver.h"
#include "testsupport.h"
#include "ui/common/appinfo.h"
#include "ui/common/backgroundtask.h"
#include "ui/common/datagrid.h"
#include "ui/common/messages.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <csignal>

namespace {
// Card values with a fixed category and sex, so tests only choose the name.
CardValues card(const QString& name) {
    return cardValues(QStringLiteral("客户"), name, QStringLiteral("男"));
}

// A card added by another program (the register made first where it is not yet).
void addCard(const QString& server, const QString& name) {
    // Opening a PgConnection first creates the register where it is not yet present; the insert
    // then goes through a separate ServerSession, as another program would do it. The name is
    // pasted into the SQL text, so only plain test names are used.
    PgConnection(server).select(QStringLiteral("select 1"));
    ServerSession(server).run(QStringLiteral("insert into D_B(theDate,theType,BName,BSex,theDel) "
                                             "values('2008-03-01','客户','%1','男','否')")
                                  .arg(name));
}

// The values of a column of the list, in the order shown.
QStringList column(const QString& name) {
    // Rows are read in shown position through rowAt, so the order follows the list's current sort
    // and not the order of the result.
    QStringList values;
    Query* list = frmMain->cardList;
    const int c = list->result()->columnIndex(name);
    for (int position = 0; position < list->recordCount(); ++position) {
        values << list->result()->text(list->rowAt(position), c);
    }
    return values;
}

// Only messages of the error kind, in the order they were shown.
QStringList errorBoxes() {
    QStringList texts;
    for (const Messages::Shown& shown : Messages::shown()) {
        if (shown.kind == Messages::Kind::Error) {
            texts << shown.text;
        }
    }
    return texts;
}

QString currentName() {
    return frmMain->cardList->fieldByName(QStringLiteral("姓名"));
}

// Walks the list from the first card and stops on the match, leaving it as the current card. The
// test fails when the end is reached without one.
void moveTo(const QString& name) {
    Query* list = frmMain->cardList;
    for (list->first(); !list->eof(); list->next()) {
        if (currentName() == name) {
            return;
        }
    }
    QFAIL("no such card in the list");
}

// Both the N1 action and the SpeedButton1 button must be enabled for the window to count as
// writable.
bool writable() {
    return frmMain->findChild<QAction*>(QStringLiteral("N1"))->isEnabled() &&
           frmMain->findChild<QToolButton*>(QStringLiteral("SpeedButton1"))->isEnabled();
}

// Waits long enough for the change listener to try the server again.
constexpr int BackWithinMs = 3 * ChangeWatcher::RetryMs + 5000;
} // namespace

class TestTeamRegister : public QObject {
    Q_OBJECT

private slots:
    // Each test is skipped without a test server. It starts with scripted messages, an empty
    // message record and a fixed today.
    void init() {
        REQUIRE_TEST_SERVER();
        Messages::setScripted(true);
        Messages::clearRecord();
        Clock::setFixedToday(QDate(2008, 3, 7));
    }
    // An invalid date ends the fixed today.
    void cleanup() { Clock::setFixedToday(QDate()); }

    void anotherProgramsChangesShowAtOnce() {
        ScratchServerDatabase database;
        // The two cards are written through a store of their own before the program starts, and
        // their ids are kept for the checks below.
        CardStore other(std::make_unique<PgConnection>(database.connectionString()));
        const qint64 zhang = other.insertCard(card(QStringLiteral("张三")), "2008-03-01").id;
        const qint64 li = other.insertCard(card(QStringLiteral("李四")), "2008-03-02").id;

        // BeforeShowing reads the list before the window appears, so the count is available at
        // once.
        Program program(TfrmMain::FirstList::BeforeShowing, database.connectionString());
        frmMain->show();
        const QString name = PgConnection(database.connectionString()).registerName();
        // The register's name ends the title and fills the status label. P1 is disabled on a
        // server register.
        QVERIFY(frmMain->windowTitle().endsWith(name));
        QCOMPARE(frmMain->findChild<QLabel*>(QStringLiteral("RegisterLabel"))->text(), name);
        QVERIFY(!frmMain->findChild<QAction*>(QStringLiteral("P1"))->isEnabled());
        QCOMPARE(frmMain->cardList->recordCount(), 2);
        frmMain->cardList->setSort(QStringLiteral("姓名 DESC"));
        moveTo(QStringLiteral("张三"));

        // Another program: a session of its own, not one of this program's.
        ServerSession another(database.connectionString());
        another.run(QStringLiteral("insert into D_B(theDate,theType,BName,BSex,theDel) "
                                   "values('2008-03-03','客户','王五','男','否')"));
        // Two seconds without any action by the user, so the list must refresh by itself.
        QTRY_COMPARE_WITH_TIMEOUT(frmMain->cardList->recordCount(), 3, 2000);
        // The refresh keeps the descending sort by name and the card the user was on.
        QCOMPARE(frmMain->cardList->sort(), QStringLiteral("姓名 DESC"));
        QCOMPARE(currentName(), QStringLiteral("张三"));
        QCOMPARE(column(QStringLiteral("姓名")), QStringList({"张三", "王五", "李四"}));

        // The card is deleted by setting theDel, and the list drops it just as it does an insert.
        another.run(QStringLiteral("update D_B set theDel='是' where ID=%1").arg(li));
        QTRY_COMPARE_WITH_TIMEOUT(frmMain->cardList->recordCount(), 2, 2000);
        QCOMPARE(column(QStringLiteral("姓名")), QStringList({"张三", "王五"}));
        QCOMPARE(currentName(), QStringLiteral("张三"));
        // The current card is checked by ID as well as by name, so it is the same record and not
        // just an equal name.
        QCOMPARE(frmMain->cardList->fieldByName(QStringLiteral("ID")).toLongLong(), zhang);
        QCOMPARE(errorBoxes(), QStringList());
        // A queued yes answers whatever question closing asks, so close does not wait on a dialog.
        Messages::queueAnswer(true);
        frmMain->close();
    }

    // A server that does not answer (a lock another program holds, or the program's own
    // server process stopped): the window keeps answering, says it waits, and 取消 ends the
    // wait with a message that nothing was saved.
    void aStalledServerKeepsTheWindowAnswering_data() {
        QTest::addColumn<bool>("processStopped");
        QTest::newRow("a lock held by another program") << false;
        QTest::newRow("the server process stopped") << true;
    }
    void aStalledServerKeepsTheWindowAnswering() {
        QFETCH(bool, processStopped);
        ScratchServerDatabase database;
        addCard(database.connectionString(), QStringLiteral("张三"));
        Program program(TfrmMain::FirstList::BeforeShowing, database.connectionString());
        frmMain->show();
        QCOMPARE(frmMain->cardList->recordCount(), 1);

        ServerSession holder(database.connectionString());
        int stopped = 0;
        if (processStopped) {
            // Finds the backend process serving the program's own queries: its application name is
            // the program's, and the listener's LISTEN session is left out. SIGSTOP freezes it, so
            // the server stops answering while the connection stays open.
            stopped = holder
                          .run(QStringLiteral(
                              "select pid from pg_stat_activity where datname = current_database() "
                              "and application_name = 'orvane-cards' and query not like 'LISTEN%'"))
                          .toInt();
            QVERIFY(stopped > 0);
            QCOMPARE(::kill(stopped, SIGSTOP), 0);
        } else {
            // An exclusive lock inside an open transaction blocks every read and write of D_B
            // until the rollback.
            holder.run(QStringLiteral("BEGIN; LOCK TABLE D_B IN ACCESS EXCLUSIVE MODE"));
        }

        // A probe on the window's thread, and a user who presses 取消 once the wait shows.
        QElapsedTimer sinceTick;
        qint64 longestGap = 0;
        QString waitingText;
        QTimer probe;
        connect(&probe, &QTimer::timeout, this, [&] {
            longestGap = std::max(longestGap, sinceTick.restart());
            QProgressDialog* dialog = BackgroundTask::dialog();
            if (dialog && waitingText.isEmpty()) {
                waitingText = dialog->labelText();
                for (QPushButton* button : dialog->findChildren<QPushButton*>()) {
                    if (button->text() == QStringLiteral("取消")) {
                        QTest::mouseClick(button, Qt::LeftButton);
                    }
                }
            }
        });
        sinceTick.start();
        probe.start(20);
        // The yes answers the confirmation that SpeedButton3 asks. The later check that theDel
        // stays unchanged shows the cancelled write never landed.
        Messages::queueAnswer(true);
        // The click returns only when its handling, including the wait and the cancel, has ended.
        QTest::mouseClick(frmMain->findChild<QToolButton*>(QStringLiteral("SpeedButton3")),
                          Qt::LeftButton);
        probe.stop();
        // The stopped process is resumed, or the lock released, before the checks, so the server
        // can finish whatever was still pending.
        if (processStopped) {
            ::kill(stopped, SIGCONT);
        } else {
            holder.run(QStringLiteral("ROLLBACK"));
        }

        QCOMPARE(waitingText, QStringLiteral("正在等待服务器…"));
        // No gap of a second or more between ticks: the window kept handling events throughout the
        // wait.
        QVERIFY2(longestGap < 1000, qPrintable(QString::number(longestGap)));
        const QStringList errors = errorBoxes();
        QCOMPARE(errors.size(), 1);
        QVERIFY2(errors.first().startsWith(QStringLiteral("已取消等待名片服务器")) &&
                     errors.first().contains(QStringLiteral("没有保存")),
                 qPrintable(errors.first()));
        // Retried for five seconds, because the server may still be finishing the pending work
        // after it is resumed; even then the cancelled delete must not appear.
        QTRY_COMPARE_WITH_TIMEOUT(database.run(QStringLiteral("select theDel from D_B")),
                                  QStringLiteral("否"), 5000);
        QCOMPARE(frmMain->cardList->recordCount(), 1);
        Messages::queueAnswer(true);
        frmMain->close();
    }

    void serverAwayMidWorkAndBack() {
        REQUIRE_TEST_SERVER();
        // A server of the test's own, which it can stop and start without touching the shared test
        // server.
        PrivateServer server;
        ScratchServerDatabase database(server.connectionString());
        addCard(database.connectionString(), QStringLiteral("张三"));
        Program program(TfrmMain::FirstList::BeforeShowing, database.connectionString());
        frmMain->show();
        QCOMPARE(frmMain->cardList->recordCount(), 1);
        QVERIFY(writable());

        // After the abrupt stop, the window must turn read-only within ten seconds and say so in
        // one error box, in the title and in the register label.
        server.stopImmediately();
        QTRY_VERIFY_WITH_TIMEOUT(frmMain->readOnly(), 10000);
        QCOMPARE(errorBoxes().size(), 1);
        QVERIFY2(errorBoxes().first().startsWith(QStringLiteral("与名片服务器的连接断开了（")),
                 qPrintable(errorBoxes().first()));
        QVERIFY(!writable());
        QVERIFY(frmMain->windowTitle().endsWith(QStringLiteral("（连接已断开，只读）")));
        QVERIFY(frmMain->findChild<QLabel*>(QStringLiteral("RegisterLabel"))
                    ->text()
                    .endsWith(QStringLiteral("（连接已断开，只读）")));
        // The last list read stays on screen while the server is away.
        QCOMPARE(frmMain->cardList->recordCount(), 1); // the last list stays

        QVERIFY(server.start());
        // Coming back needs no action by the user; the listener's retries must notice the server
        // within BackWithinMs.
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain->readOnly(), BackWithinMs);
        QVERIFY(writable());
        // Still one box: coming back shows no new error.
        QCOMPARE(errorBoxes().size(), 1);
        // The box of the loss went by itself, and the window says it is connected again.
        QCOMPARE(Messages::withdrawn().size(), 1);
        // The withdrawn message is the raw text, so errorText adds the full stop that the shown
        // box carried before they are compared.
        QCOMPARE(Messages::errorText(Messages::withdrawn().first()), errorBoxes().first());
        QVERIFY(frmMain->windowTitle().endsWith(QStringLiteral("（已重新连接）")));
        QVERIFY(frmMain->findChild<QLabel*>(QStringLiteral("RegisterLabel"))
                    ->text()
                    .endsWith(QStringLiteral("（已重新连接）")));
        // Writing through the program's store works again, and the new card reaches the list
        // within two seconds through the restored listener.
        QCOMPARE(program.store().insertCard(card(QStringLiteral("李四")), "2008-03-07").outcome,
                 WriteOutcome::Done);
        QTRY_COMPARE_WITH_TIMEOUT(frmMain->cardList->recordCount(), 2, 2000);
        Messages::queueAnswer(true);
        frmMain->close();
    }

    // A card saved by a colleague while it is open here: the question names who saved it and
    // when, as the register stamped it.
    void aConflictNamesWhoSavedTheCardMeanwhile() {
        REQUIRE_TEST_SERVER();
        ScratchServerDatabase database;
        addCard(database.connectionString(), QStringLiteral("张三"));
        Program program(TfrmMain::FirstList::BeforeShowing, database.connectionString());
        frmMain->show();
        QString question;
        // Runs once the editor is open. The colleague disables the stamp trigger so that
        // ChangedBy, ChangedAt and Revision keep the values written here, all within one
        // transaction; the raised revision makes the open copy stale.
        whenModalShown([&](QWidget* editor) {
            ServerSession colleague(database.connectionString());
            colleague.run(QStringLiteral("begin; alter table D_B disable trigger D_B_Stamp; "
                                         "update D_B set BPho='李四的电话', ChangedBy='李四', "
                                         "ChangedAt='2026-12-10 09:30:00+00', Revision=Revision+1; "
                                         "alter table D_B enable trigger D_B_Stamp; commit"));
            auto* phone = editor->findChild<QLineEdit*>(QStringLiteral("EditB2"));
            phone->setFocus();
            QTest::keyClicks(phone, "010-1234");
            // False declines to see the two versions side by side, and the question asked is taken
            // from the last message shown.
            Messages::queueAnswer(false); // the two versions not shown
            QTest::keyClick(editor, Qt::Key_S, Qt::ControlModifier);
            question = Messages::shown().last().text;
            // Discard answers the unsaved-changes question when the editor closes.
            Messages::queueSaveAnswer(Messages::SaveAnswer::Discard);
            editor->close();
        });
        frmMain->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        // F2 on the grid opens the editor, which the handler above works in.
        QTest::keyClick(frmMain->DBGrid1, Qt::Key_F2);
        // The stamp is stored in UTC and shown in local time to the minute, so the expected text
        // is converted in the same way.
        const QString when = QDateTime(QDate(2026, 12, 10), QTime(9, 30), Qt::UTC)
                                 .toLocalTime()
                                 .toString(QStringLiteral("yyyy-MM-dd HH:mm"));
        QVERIFY2(question.startsWith(
                     QStringLiteral("这张名片在您打开之后已被 李四 于 %1 修改，本次修改没有保存")
                         .arg(when)),
                 qPrintable(question));
        // The colleague's phone is still in the register, so the save was refused and nothing was
        // overwritten.
        QCOMPARE(ServerSession(database.connectionString()).run("select BPho from D_B"),
                 QStringLiteral("李四的电话"));
        Messages::queueAnswer(true);
        frmMain->close();
    }

    // 确定 in 连接服务器 opens the register chosen at once, in the window's place: the
    // server's cards, its name in the title and the status bar; and back to the card file.
    void okOpensTheChosenRegisterAtOnce() {
        // One card on the server and a different one in a local file, so the list shows which
        // register is open.
        ScratchServerDatabase database;
        addCard(database.connectionString(), QStringLiteral("服务器上的"));
        ScratchDatabase local;
        {
            DirectSql sql(local.connectionString());
            insertCard(sql, "客户", "本机的", "男");
        }
        QTemporaryDir config;
        // Settings go to a temporary folder, so choosing a register here never changes the user's
        // real configuration.
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        setProgramFolder(local.folder());
        Program program(TfrmMain::FirstList::BeforeShowing);
        frmMain->show();
        QCOMPARE(column(QStringLiteral("姓名")), QStringList{"本机的"});

        // The server's connection is split into host, port, database and user, which are then
        // typed into the dialog's fields.
        const RegisterChoice server = registerChoiceFrom(database.connectionString());
        whenModalShown([&](QWidget* window) {
            QTest::mouseClick(window->findChild<QRadioButton*>("RadioServer"), Qt::LeftButton);
            QTest::mouseClick(window->findChild<QRadioButton*>("RadioPlain"), Qt::LeftButton);
            for (const auto& [box, text] :
                 {std::pair{"EditHost", server.host}, std::pair{"EditPort", server.port},
                  std::pair{"EditDatabase", server.database}, std::pair{"EditUser", server.user}}) {
                // Each field is cleared before typing, so any default value does not get mixed
                // into the text.
                auto* edit = window->findChild<QLineEdit*>(box);
                edit->clear();
                QTest::keyClicks(edit, text);
            }
            QTest::mouseClick(window->findChild<QPushButton*>("BitBtnOk"), Qt::LeftButton);
        });
        // BitBtnConnect opens the dialog, which the handler above fills in and confirms.
        QTest::mouseClick(frmMain->findChild<QPushButton*>("BitBtnConnect"), Qt::LeftButton);
        const QString name = PgConnection(database.connectionString()).registerName();
        // Retried because the switch may finish after the click has returned.
        QTRY_VERIFY(frmMain->windowTitle().endsWith(name));
        QVERIFY(frmMain->isVisible());
        QCOMPARE(frmMain->findChild<QLabel*>(QStringLiteral("RegisterLabel"))->text(), name);
        QCOMPARE(column(QStringLiteral("姓名")), QStringList{"服务器上的"});
        QVERIFY(writable());
        // No message at all: the switch takes effect at once instead of being kept for the next
        // start.
        QVERIFY(Messages::shown().isEmpty()); // no "next start" any more

        whenModalShown([](QWidget* window) {
            QTest::mouseClick(window->findChild<QRadioButton*>("RadioLocal"), Qt::LeftButton);
            QTest::mouseClick(window->findChild<QPushButton*>("BitBtnOk"), Qt::LeftButton);
        });
        QTest::mouseClick(frmMain->findChild<QPushButton*>("BitBtnConnect"), Qt::LeftButton);
        // Back on the local file, the title is the bare application title and the register label
        // is hidden.
        QTRY_COMPARE(frmMain->windowTitle(), AppTitle);
        QVERIFY(!frmMain->findChild<QLabel*>(QStringLiteral("RegisterLabel"))->isVisible());
        QCOMPARE(column(QStringLiteral("姓名")), QStringList{"本机的"});
        QVERIFY(errorBoxes().isEmpty());
        Messages::queueAnswer(true);
        frmMain->close();
        // The program folder and the settings home are reset so that later tests start from the
        // defaults.
        setProgramFolder(QString());
        qunsetenv("XDG_CONFIG_HOME");
    }

    void serverAwayAtStartUp() {
        REQUIRE_TEST_SERVER();
        PrivateServer server;
        ScratchServerDatabase database(server.connectionString());
        addCard(database.connectionString(), QStringLiteral("张三"));
        server.stopImmediately();

        // As the program starts: the list is read once the window has been painted.
        Program program(TfrmMain::FirstList::AfterFirstPaint, database.connectionString());
        frmMain->show();
        // startupDone marks the end of that first read, whether it succeeded or failed.
        QTRY_VERIFY_WITH_TIMEOUT(frmMain->startupDone(), 10000);
        QVERIFY(frmMain->readOnly());
        QCOMPARE(errorBoxes().size(), 1);
        QVERIFY2(errorBoxes().first().startsWith(QStringLiteral("无法连接名片服务器")),
                 qPrintable(errorBoxes().first()));
        QVERIFY(!writable());

        QVERIFY(server.start());
        QTRY_VERIFY_WITH_TIMEOUT(!frmMain->readOnly(), BackWithinMs);
        // active() is checked first: while no list is open the value is -1, so the check waits for
        // a list that holds the one card.
        QTRY_COMPARE_WITH_TIMEOUT(
            frmMain->cardList->active() ? frmMain->cardList->recordCount() : -1, 1, 5000);
        QVERIFY(writable());
        QCOMPARE(errorBoxes().size(), 1);
        Messages::queueAnswer(true);
        frmMain->close();
    }
};

QTEST_MAIN(TestTeamRegister)
#include "tst_teamregister.moc"
