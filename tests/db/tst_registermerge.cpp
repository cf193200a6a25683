// Merging a colleague's card file into a server register that already holds cards: the new
// cards and their visits arrive under new keys, the cards the register already has are left
// out and listed (their visits left out or attached, as chosen), and a merge that cannot end
// adds nothing.

#include "app/commandline.h"
#include "db/connectionsettings.h"
#include "db/engineerror.h"
#include "db/pgconnection.h"
#include "db/registercopy.h"
#include "db/registermerge.h"
#include "db/sqlcipherconnection.h"
#include "testserver.h"
#include "testsupport.h"

#include <QTest>

namespace {
// The server register's cards with their visits, one line a card in the order of the keys:
// "客户 Bob 男 否: 2024-01-01 电话 旧".
QStringList serverCards(const ScratchServerDatabase& server) {
    return server
        .run("select string_agg(line, E'\\n' order by id) from (select c.ID as id, "
             "concat_ws(' ', c.theType, c.BName, c.BSex, c.theDel) || ':' || coalesce("
             "(select string_agg(concat_ws(' ', v.LDate, v.LType, v.LMemo, nullif(v.LNext, ''), "
             "nullif(v.LNextMemo, '')), ';' order by v.ID) "
             "from DList v where v.DID = c.ID), '') as line from D_B c) lines")
        .split(u'\n');
}

// A colleague's file: a twin of the server's card in another letter case with two visits and
// a photo, a new card with a visit and a photo, a deleted card with the server card's name,
// and two cards of the file that are twins of each other.
void fillColleagueFile(DirectSql& sql) {
    const QString twin = insertCard(sql, "客户", "bob", "男");
    insertVisit(sql, twin, "2024-02-01", "拜访", "新一");
    insertVisit(sql, twin, "2024-02-02", "电话", "新二");
    sql.exec("INSERT INTO D_Photo (ID, Photo) VALUES (" + twin + ", 'Ym9i')");
    const QString ann = insertCard(sql, "同事", "安妮", "女");
    insertVisit(sql, ann, "2024-03-01", "电话", "安妮的");
    sql.exec("INSERT INTO D_Photo (ID, Photo) VALUES (" + ann + ", 'YW5uZQ==')");
    sql.exec("UPDATE DList SET LNext='2024-04-01', LNextMemo='再约' WHERE DID=" + ann);
    sql.exec("INSERT INTO D_B (theDate, theType, BName, BSex, theDel) "
             "VALUES ('2020-01-01', '客户', 'Bob', '男', '是')");
    insertCard(sql, "客户", "猫", "女");
    const QString second = insertCard(sql, "客户", "猫", "女");
    insertVisit(sql, second, "2024-04-01", "拜访", "猫的");
}
} // namespace

class TestRegisterMerge : public QObject {
    Q_OBJECT

private slots:
    void init() {
        REQUIRE_TEST_SERVER();
        m_server = std::make_unique<ScratchServerDatabase>();
        PgConnection server(m_server->connectionString());
        const qint64 bob = server.insert(
            "insert into D_B(theType,BName,BSex,theDel) values('客户','Bob','男','否')");
        server.execute(QStringLiteral("insert into DList(DID,LDate,LType,LMemo) "
                                      "values(%1,'2024-01-01','电话','旧')")
                           .arg(bob));
    }
    void cleanup() { m_server.reset(); }

    void mergeAddsNewCardsAndListsTwins_data() {
        QTest::addColumn<bool>("attach");
        QTest::addColumn<QStringList>("cards");
        QTest::addColumn<QString>("report");
        const QString common = QStringLiteral(
            "新增名片 3 张、拜访记录 1 条；跳过分类、姓名和性别与服务器上已有名片相同的名片 2 张");
        QTest::newRow("visits of twins left out")
            << false
            << QStringList{"客户 Bob 男 否:2024-01-01 电话 旧",
                           "同事 安妮 女 否:2024-03-01 电话 安妮的 2024-04-01 再约",
                           "客户 Bob 男 是:", "客户 猫 女 否:"}
            << common + QStringLiteral("，它们的拜访记录 3 条没有合并：\n"
                                       "客户 bob 男（本机编号 1，服务器编号 1，拜访记录 2 条）\n"
                                       "客户 猫 女（本机编号 5，服务器编号 4，拜访记录 1 条）");
        QTest::newRow("visits of twins attached")
            << true
            << QStringList{"客户 Bob 男 否:2024-01-01 电话 旧;2024-02-01 拜访 新一;"
                           "2024-02-02 电话 新二",
                           "同事 安妮 女 否:2024-03-01 电话 安妮的 2024-04-01 再约",
                           "客户 Bob 男 是:", "客户 猫 女 否:2024-04-01 拜访 猫的"}
            << common + QStringLiteral("，它们的拜访记录 3 条并入了已有的名片：\n"
                                       "客户 bob 男（本机编号 1，服务器编号 1，拜访记录 2 条）\n"
                                       "客户 猫 女（本机编号 5，服务器编号 4，拜访记录 1 条）");
    }
    void mergeAddsNewCardsAndListsTwins() {
        QFETCH(bool, attach);
        QFETCH(QStringList, cards);
        QFETCH(QString, report);
        ScratchDatabase colleague;
        DirectSql sql(colleague.connectionString());
        fillColleagueFile(sql);
        SqlCipherConnection file;
        file.setConnectionString(colleague.connectionString());
        PgConnection server(m_server->connectionString());
        const std::atomic<bool> cancelled{false};
        QList<qint64> steps;
        const MergeReport merged =
            mergeFileIntoServer(file, server, attach ? TwinCards::AttachVisits : TwinCards::Skip,
                                cancelled, [&](qint64 done, qint64 total) {
                                    QCOMPARE(total, 5);
                                    steps << done;
                                });
        QCOMPARE(steps, (QList<qint64>{1, 2, 3, 4, 5}));
        QCOMPARE(describeMerge(merged), report);
        QCOMPARE(serverCards(*m_server), cards);
        // The new card's photo follows it to its new key; the twin's stays in the file.
        const auto photos = server.select(
            QStringLiteral("select b.BName, p.Photo from D_Photo p join D_B b on b.ID = p.ID"));
        QCOMPARE(photos->rowCount(), 1);
        QCOMPARE(photos->text(0, 0), QStringLiteral("安妮"));
        QCOMPARE(photos->text(0, 1), QStringLiteral("YW5uZQ=="));
        // The file is read, never written.
        QCOMPARE(sql.count("select ID from D_B"), 5);
        QCOMPARE(sql.count("select ID from DList"), 4);
    }

    // A merge cancelled midway, or one meeting a value the server cannot store, adds nothing.
    void aMergeThatCannotEndAddsNothing_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancelled after the second card") << "cancel"
                                                         << "合并已取消。";
        QTest::newRow("NUL in the last visit") << "nul"
                                               << "空字符";
    }
    void aMergeThatCannotEndAddsNothing() {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        ScratchDatabase colleague;
        DirectSql sql(colleague.connectionString());
        fillColleagueFile(sql);
        if (fault == u"nul") {
            sql.exec("INSERT INTO DList (DID, LDate, LType, LMemo) VALUES (2, '', '', "
                     "'a'||char(0)||'b')");
        }
        SqlCipherConnection file;
        file.setConnectionString(colleague.connectionString());
        PgConnection server(m_server->connectionString());
        std::atomic<bool> cancelled{false};
        try {
            mergeFileIntoServer(
                file, server, TwinCards::AttachVisits, cancelled,
                [&](qint64 done, qint64) { cancelled = fault == u"cancel" && done == 2; });
            QFAIL("the merge went ahead");
        } catch (const EngineError& error) {
            QVERIFY2(error.message().contains(message), qPrintable(error.message()));
            QVERIFY(error.message().endsWith(QStringLiteral("没有合并任何内容。")));
        }
        QCOMPARE(serverCards(*m_server), QStringList{"客户 Bob 男 否:2024-01-01 电话 旧"});
        // The connection goes on serving the register.
        QCOMPARE(server.select("select count(*) from D_B")->text(0, 0), QStringLiteral("1"));
    }

    // 复制到服务器 still refuses a register holding cards, and points to the merge; the
    // command line merges, and its report lists the card left out.
    void commandLineMergesWhereTheCopyIsRefused() {
        ScratchDatabase colleague;
        {
            DirectSql sql(colleague.connectionString());
            fillColleagueFile(sql);
        }
        setProgramFolder(colleague.folder());
        SqlCipherConnection file;
        file.setConnectionString(colleague.connectionString());
        PgConnection server(m_server->connectionString());
        try {
            copyFileToServer(file, server);
            QFAIL("the copy went ahead");
        } catch (const EngineError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("请用“合并到服务器”")),
                     qPrintable(error.message()));
            QVERIFY2(!error.message().contains(QStringLiteral("。。")),
                     qPrintable(error.message()));
        }
        QCOMPARE(runWithoutWindow(parseCommandLine(
                     {"orvane", "--merge-to-server", m_server->connectionString()})),
                 0);
        QCOMPARE(m_server->run("select count(*) from D_B"), QStringLiteral("4"));
        QCOMPARE(m_server->run("select count(*) from DList"), QStringLiteral("2"));
        setProgramFolder(QString());
    }

private:
    std::unique_ptr<ScratchServerDatabase> m_server;
};

QTEST_MAIN(TestRegisterMerge)
#include "tst_registermerge.moc"
