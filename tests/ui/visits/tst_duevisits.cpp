// 待拜访 through the windows: the cards whose latest visit set a next visit for today or
// earlier, counted in the main window's status bar and listed, the most overdue first, in
// their own window, from which a visit is recorded; on a server, each member's own cards and
// those whose latest visit the member recorded.

#include "db/cardstore.h"
#include "db/clock.h"
#include "db/pgconnection.h"
#include "db/query.h"
#include "testserver.h"
#include "testsupport.h"
#include "ui/common/datagrid.h"
#include "ui/common/messages.h"
#include "ui/main/mainwindow.h"
#include "ui/visits/duewindow.h"
#include "ui/visits/visitwindow.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>

#include "app/program.h"

namespace {
// A visit with its next visit, straight into the register; returns nothing.
void insertVisitWithNext(DirectSql& sql, const QString& card, const QString& date,
                         const QString& next, const QString& nextMemo) {
    sql.exec(QStringLiteral("INSERT INTO DList (DID, LDate, LType, LMemo, LNext, LNextMemo) "
                            "VALUES (%1, '%2', '电话', '谈过', '%3', '%4')")
                 .arg(card, date, next, nextMemo));
}

QString dueLabel() {
    return frmMain->findChild<QLabel*>(QStringLiteral("DueLabel"))->text();
}

// The due list as shown: "姓名 下次拜访 下次事项" a row, top to bottom.
QStringList shownDue(TfrmDue* window) {
    const QAbstractItemModel* model = window->DBGrid1->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        rows << QStringList{model->index(r, 0).data().toString(),
                            model->index(r, 5).data().toString(),
                            model->index(r, 6).data().toString()}
                    .join(u' ');
    }
    return rows;
}

QStringList shownTitles(DataGrid* grid) {
    QStringList titles;
    for (int c = 0; c < grid->model()->columnCount(); ++c) {
        titles << grid->model()->headerData(c, Qt::Horizontal).toString();
    }
    return titles;
}

// Records a visit in the visit window that the next key or click opens: the content, and the
// next visit where given; then leaves the window by 退出.
void recordVisitWhenShown(const QString& content, const QString& next = QString()) {
    whenModalShown([=](QWidget* modal) {
        auto* visits = qobject_cast<TfrmList*>(modal);
        QVERIFY(visits);
        typeText(visits->findChild<QLineEdit*>(QStringLiteral("Edit2")), content);
        if (!next.isEmpty()) {
            typeText(visits->findChild<QLineEdit*>(QStringLiteral("EditNext")), next);
        }
        QTest::mouseClick(visits->findChild<QPushButton*>(QStringLiteral("BitBtn1")),
                          Qt::LeftButton);
        QTest::mouseClick(visits->findChild<QPushButton*>(QStringLiteral("BitBtn2")),
                          Qt::LeftButton);
    });
}

// Opens 待拜访 from the main window's 名片 menu, runs action in it, and closes it by 退出.
void openDue(const std::function<void(TfrmDue*)>& action) {
    bool opened = false;
    whenModalShown([&](QWidget* modal) {
        auto* window = qobject_cast<TfrmDue*>(modal);
        opened = window != nullptr;
        if (window) {
            action(window);
        }
        if (modal->isVisible()) {
            QTest::mouseClick(modal->findChild<QPushButton*>(QStringLiteral("BitBtn2")),
                              Qt::LeftButton);
        }
    });
    auto* menu = frmMain->findChild<QMenu*>(QStringLiteral("CardMenu"));
    QAction* due = frmMain->findChild<QAction*>(QStringLiteral("W1"));
    QVERIFY(menu->actions().contains(due));
    due->trigger();
    QVERIFY(opened);
}
} // namespace

class TestDueVisits : public QObject {
    Q_OBJECT

private slots:
    void init() { Clock::setFixedToday(QDate(2008, 3, 7)); }
    void cleanup() { Clock::setFixedToday(QDate()); }

    // Which cards are due: the latest visit of each live card decides, by its date and then
    // by its key.
    void listsTheCardsDueAndTakesOffThoseVisited() {
        ProgramFixture program;
        DirectSql& sql = program.sql();
        const QString overdue = insertCard(sql, "客户", "逾期", "男");
        insertVisitWithNext(sql, overdue, "2008-02-01", "2008-03-01", "送样品");
        const QString today = insertCard(sql, "客户", "今天", "女");
        insertVisitWithNext(sql, today, "2008-02-20", "2008-03-07", "谈合同");
        const QString later = insertCard(sql, "客户", "以后", "男");
        insertVisitWithNext(sql, later, "2008-03-01", "2008-03-08", "不到期");
        const QString visited = insertCard(sql, "客户", "已拜访", "男");
        insertVisitWithNext(sql, visited, "2008-02-01", "2008-03-01", "旧的安排");
        insertVisit(sql, visited, "2008-03-05", "上门", "已经去过"); // no next visit
        const QString sameDay = insertCard(sql, "客户", "同一天", "女");
        insertVisit(sql, sameDay, "2008-03-02", "电话", "先记的");
        insertVisitWithNext(sql, sameDay, "2008-03-02", "2008-03-02", "后记的");
        const QString deleted = insertCard(sql, "客户", "已删除", "男");
        insertVisitWithNext(sql, deleted, "2008-02-01", "2008-03-01", "不再跟进");
        sql.exec("UPDATE D_B SET theDel='是' WHERE ID=" + deleted);
        program.start();
        QCOMPARE(dueLabel(), QStringLiteral("待拜访 3 张"));

        openDue([&](TfrmDue* window) {
            QCOMPARE(window->windowTitle(), QStringLiteral("待拜访"));
            QCOMPARE(shownTitles(window->DBGrid1),
                     QStringList({"姓名", "分类", "单位名称", "移动电话", "上次拜访", "下次拜访",
                                  "下次事项"}));
            QCOMPARE(shownDue(window),
                     QStringList({"逾期 2008-03-01 送样品", "同一天 2008-03-02 后记的",
                                  "今天 2008-03-07 谈合同"}));
            QCOMPARE(window->findChild<QLabel*>(QStringLiteral("Label1"))->text(),
                     QStringLiteral("今天（2008-03-07）及以前该拜访的名片：3 张"));
            checkEveryControlShowsAtMinimumSize(window);

            // The first card is current: Ctrl+R opens its visit log, where the visit is
            // recorded; the card leaves the list, and the status bar follows.
            QCOMPARE(QApplication::focusWidget(), window->DBGrid1);
            recordVisitWhenShown(QStringLiteral("送去了"));
            QTest::keyClick(window->DBGrid1, Qt::Key_R, Qt::ControlModifier);
            QCOMPARE(shownDue(window),
                     QStringList({"同一天 2008-03-02 后记的", "今天 2008-03-07 谈合同"}));
            QCOMPARE(dueLabel(), QStringLiteral("待拜访 2 张"));

            // A visit that sets the next one for today keeps the card on the list.
            recordVisitWhenShown(QStringLiteral("又打了电话"), QStringLiteral("2008/3/7"));
            QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BitBtn1")),
                              Qt::LeftButton);
            QCOMPARE(shownDue(window),
                     QStringList({"今天 2008-03-07 谈合同", "同一天 2008-03-07 "}));
        });
        QCOMPARE(dueLabel(), QStringLiteral("待拜访 2 张"));
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE DID=" + overdue), 2);
        QCOMPARE(sql.scalar("SELECT LNext FROM DList WHERE LMemo='又打了电话'"),
                 QStringLiteral("2008-03-07"));
        QCOMPARE(lastErrorText(), QString());
        program.stop();
    }

    void noCardDueSaysSo() {
        ProgramFixture program;
        insertCard(program.sql(), "客户", "张三", "男");
        program.start();
        QCOMPARE(dueLabel(), QStringLiteral("待拜访 0 张"));
        openDue([](TfrmDue* window) {
            QCOMPARE(window->dueList->recordCount(), 0);
            QTest::keyClick(window->DBGrid1, Qt::Key_R, Qt::ControlModifier); // nothing opens
            QVERIFY(window->isVisible());
        });
        program.stop();
    }

    // On a server each member sees the cards the member entered and those whose latest
    // visit the member recorded; a member records visits with a next visit.
    void aMemberSeesTheCardsTheMemberFollows() {
        REQUIRE_TEST_SERVER();
        const QString pid = QString::number(QCoreApplication::applicationPid());
        const QString me = QStringLiteral("due_me_") + pid;
        const QString colleague = QStringLiteral("due_colleague_") + pid;
        {
            ScratchServerDatabase db;
            const SetupRun setup =
                runServerSetup({db.name(), me, colleague}, "member-pass-1\nmember-pass-2\n");
            QVERIFY2(setup.exitCode == 0, qPrintable(setup.errors));
            const auto as = [&](const QString& user) {
                return db.connectionString() + QStringLiteral(" user=") + pgConninfoValue(user);
            };
            const auto visit = [](const QString& memo, const QString& next) {
                return VisitEntry{QStringLiteral("2008-02-01"), QStringLiteral("电话"), memo, next,
                                  memo};
            };
            {
                CardStore mine(std::make_unique<PgConnection>(as(me)));
                CardStore theirs(std::make_unique<PgConnection>(as(colleague)));
                const qint64 own =
                    mine.insertCard(cardValues("客户", "我的", "男"), "2008-01-01").id;
                mine.addVisit(own, visit(QStringLiteral("我的安排"), "2008-03-01"));
                const qint64 shared =
                    mine.insertCard(cardValues("客户", "同事拜访的", "女"), "2008-01-01").id;
                theirs.addVisit(shared, visit(QStringLiteral("同事的安排"), "2008-03-03"));
                const qint64 other =
                    theirs.insertCard(cardValues("客户", "同事的", "男"), "2008-01-01").id;
                theirs.addVisit(other, visit(QStringLiteral("同事自己的"), "2008-03-02"));
                const qint64 recorded =
                    theirs.insertCard(cardValues("客户", "我拜访的", "男"), "2008-01-01").id;
                mine.addVisit(recorded, visit(QStringLiteral("我记的"), "2008-03-04"));
                QCOMPARE(theirs.dueCount(QStringLiteral("2008-03-07")), 3);
            }

            Messages::setScripted(true);
            Messages::clearRecord();
            {
                Program program(TfrmMain::FirstList::BeforeShowing, as(me));
                frmMain->show();
                QCOMPARE(dueLabel(), QStringLiteral("待拜访 3 张"));
                openDue([&](TfrmDue* window) {
                    QCOMPARE(shownDue(window), QStringList({"我的 2008-03-01 我的安排",
                                                            "同事拜访的 2008-03-03 同事的安排",
                                                            "我拜访的 2008-03-04 我记的"}));
                    // The member's visit sets the next one beyond today: off the list.
                    recordVisitWhenShown(QStringLiteral("去过了"), QStringLiteral("2008-04-01"));
                    QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("BitBtn1")),
                                      Qt::LeftButton);
                    QCOMPARE(shownDue(window).size(), 2);
                    QVERIFY(!shownDue(window).join(u',').contains(QStringLiteral("我的 ")));
                });
                QCOMPARE(dueLabel(), QStringLiteral("待拜访 2 张"));
                QCOMPARE(lastErrorText(), QString());
                Messages::queueAnswer(true);
                frmMain->close();
            }
            QCOMPARE(db.run(QStringLiteral("select LNext || ' ' || RecordedBy from DList where "
                                           "LMemo='去过了'")),
                     QStringLiteral("2008-04-01 ") + me);
        }
        ScratchServerDatabase admin;
        for (const QString& role : {me, colleague}) {
            admin.run(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
        }
    }
};

QTEST_MAIN(TestDueVisits)
#include "tst_duevisits.moc"
