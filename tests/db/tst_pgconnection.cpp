// The server engine on the private test server: a new register made on first connect, values
// read back through COPY exactly as written, the dialect's quoting and name matching, the
// duplicate rule of the unique index, the team columns, change notices, and failures that
// say what happened without a password or a card value.

#include "db/cardfields.h"
#include "db/cards.h"
#include "db/changewatcher.h"
#include "db/engineerror.h"
#include "db/pgconnection.h"
#include "db/serverdialect.h"
#include "testserver.h"

#include <QSocketNotifier>
#include <QTest>
#include <QThread>
#include <memory>
#include <thread>

namespace {
// Builds a parameterised insert of one card into D_B. bindEach binds the four values through the
// server dialect and returns their placeholder list, which is spliced into the text. The dialect's
// liveCardConflict clause is appended, so a live duplicate is skipped instead of raising an error,
// and insert then returns 0. deleted defaults to the live flag unless a test passes the deleted
// one.
BoundSql cardInsert(const QString& type, const QString& name, const QString& sex,
                    const QString& deleted = QStringLiteral("否")) {
    const ServerDialect& d = serverDialect();
    BoundSql insert;
    const QString values = insert.bindEach(d, {type, name, sex, deleted});
    insert.text = QStringLiteral("insert into D_B(theType,BName,BSex,theDel) values(") + values +
                  u')' + d.liveCardConflict();
    return insert;
}

// The same insert as text, for another session that takes text only: the tests' values are
// plain, and every session keeps standard_conforming_strings on.
QString cardInsertText(const QString& type, const QString& name, const QString& sex) {
    // Doubling each single quote is all the quoting SQL needs while standard_conforming_strings is
    // on, because backslashes are then ordinary characters: O'Neil becomes 'O''Neil'.
    const auto quoted = [](QString value) { return u'\'' + value.replace(u'\'', "''") + u'\''; };
    // The deleted flag is fixed to live here. The same conflict clause as cardInsert is appended,
    // so text inserts and bound inserts follow one duplicate rule.
    return QStringLiteral("insert into D_B(theType,BName,BSex,theDel) values(%1,%2,%3,'否')")
               .arg(quoted(type), quoted(name), quoted(sex)) +
           serverDialect().liveCardConflict();
}
} // namespace

// Each slot runs against a fresh scratch database on the test server. init and cleanup make a new
// PgConnection for every test, including every data row, so no register or session state carries
// from one test to the next.
class TestPgConnection : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Checked before the scratch database is made, since making it needs the server.
        REQUIRE_TEST_SERVER();
        m_db = std::make_unique<ScratchServerDatabase>();
        // The connection is only constructed here; firstConnectMakesTheRegister shows that it does
        // not connect until its first statement.
        m_connection = std::make_unique<PgConnection>(m_db->connectionString());
    }
    void cleanup() {
        // The connection is reset before the database, so its session closes before the scratch
        // database goes away.
        m_connection.reset();
        m_db.reset();
    }

    void firstConnectMakesTheRegister() {
        // Constructing a PgConnection does not connect. The first select opens the session and, on
        // an empty database, creates the register with its lookup tables.
        QVERIFY(!m_connection->connected());
        const auto sexes = m_connection->select(QStringLiteral("select theName from D_Sex"));
        QVERIFY(m_connection->connected());
        // A fresh register holds two sexes, 34 places, exactly one defaults row and no cards.
        QCOMPARE(sexes->rowCount(), 2);
        QCOMPARE(sexes->text(0, 0), QStringLiteral("男"));
        QCOMPARE(m_connection->select(QStringLiteral("select theName from D_P"))->rowCount(), 34);
        const auto defaults =
            m_connection->select(QStringLiteral("select theType,theSex,theP from D_Mr"));
        QCOMPARE(defaults->rowCount(), 1);
        // Column 2 of the defaults row is theP, the default place.
        QCOMPARE(defaults->text(0, 2), QStringLiteral("北京"));
        QCOMPARE(m_connection->select(QStringLiteral("select ID from D_B"))->rowCount(), 0);

        // A second program finds the register and adds nothing.
        PgConnection second(m_db->connectionString());
        // A second connection to the same database must not seed the lookups again. D_Sex still
        // has 2 rows, and D_Mr still has 1 as counted through the scratch database's own session.
        QCOMPARE(second.select(QStringLiteral("select theName from D_Sex"))->rowCount(), 2);
        QCOMPARE(m_db->run(QStringLiteral("select count(*) from D_Mr")), QStringLiteral("1"));
    }

    void resultNamesAndTypesAsOnTheFile() {
        m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("张三"), QStringLiteral("男")));
        // count(*) over () is a window count, so every row carries the total in column n, typed as
        // an integer on the server. The alias goes through the dialect, so the Chinese column name
        // is quoted.
        const auto rows = m_connection->select(
            QStringLiteral("select ID,BName as %1,theType,count(*) over () as n from D_B")
                .arg(serverDialect().alias("姓名")));
        // columnNames returns ID and theType in the statement's letter case, although PostgreSQL
        // folds unquoted names to lower case.
        QCOMPARE(rows->columnNames(), (QStringList{"ID", "姓名", "theType", "n"}));
        // ID and the window count are integer columns; BName is not.
        QVERIFY(rows->isIntegerColumn(0));
        QVERIFY(!rows->isIntegerColumn(1));
        QVERIFY(rows->isIntegerColumn(3));
        QCOMPARE(rows->text(0, 1), QStringLiteral("张三"));
    }

    // Each row is a value that would be damaged if it reached SQL text or COPY's text format
    // unescaped. The cases are quotes, backslashes, the null marker, tabs and line ends, control
    // characters, a byte order mark, characters outside the basic plane, statement text and dollar
    // quotes.
    void valuesReadBackWhole_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Brien ''";
        QTest::newRow("backslash") << "C:\\data\\n\\\\x41";
        // In COPY text format \N marks NULL. A name that is literally backslash-N must read back
        // as that text.
        QTest::newRow("copy's null mark") << "\\N";
        QTest::newRow("tab and line ends") << "a\tb\nc\r\nd";
        QTest::newRow("control characters") << QString::fromUtf8("\x01\x08\x0b\x0c\x1b");
        QTest::newRow("byte order mark") << QString::fromUtf8("\xEF\xBB\xBF名片");
        QTest::newRow("outside the basic plane") << QString::fromUtf8("😀𠀀");
        QTest::newRow("statement text") << "'); DROP TABLE D_B; --";
        // An empty name is stored and read back as a row, not refused.
        QTest::newRow("empty") << "";
        QTest::newRow("dollar quote") << "$$ $a$";
    }
    void valuesReadBackWhole() {
        QFETCH(QString, value);
        const qint64 id =
            m_connection->insert(cardInsert(QStringLiteral("客户"), value, QStringLiteral("男")));
        // insert returns the new card's key, above zero for a stored card.
        QVERIFY(id > 0);
        const auto rows =
            m_connection->select(QStringLiteral("select BName,BPho from D_B where ID=%1").arg(id));
        QCOMPARE(rows->rowCount(), 1);
        QCOMPARE(rows->text(0, 0), value);
        // BPho was never set, so it is NULL on the server, and text returns an empty QString for
        // it.
        QCOMPARE(rows->text(0, 1), QString()); // NULL reads as empty
        // Exactly one card exists after each row, so the statement-like value was stored as text
        // and D_B is still there.
        QCOMPARE(m_db->run(QStringLiteral("select count(*) from D_B")), QStringLiteral("1"));
    }

    void nulIsRefusedAndNothingStored() {
        // The NUL sits in the middle of the value, with text on both sides.
        const QString value = QStringLiteral("a") + QChar(0) + QStringLiteral("b");
        try {
            // PostgreSQL text cannot hold a NUL character. The connection raises an EngineError
            // carrying nulRefusedMessage, and the count below shows that no card was stored.
            m_connection->execute(cardInsert(QStringLiteral("客户"), value, QStringLiteral("男")));
            QFAIL("a value with NUL was accepted");
        } catch (const EngineError& error) {
            QCOMPARE(error.message(), nulRefusedMessage());
        }
        QCOMPARE(m_connection->select(QStringLiteral("select ID from D_B"))->rowCount(), 0);
    }

    // Stored names, the filter, the names it finds.
    void nameFilterMatchesAsTheFile_data() {
        // Three columns: the names stored, the filter typed, and the names expected back in key
        // order.
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QStringList>("found");
        const QStringList latin{"Alice", "ALICE", "Bob", "Ärger", "ärger"};
        // Latin letters match in either case, but Ä and ä count as different letters, so "är"
        // finds only the lower-case name.
        QTest::newRow("latin letters in either case")
            << latin << "ali" << QStringList{"Alice", "ALICE"};
        QTest::newRow("other letters only as written") << latin << "är" << QStringList{"ärger"};
        QTest::newRow("chinese part")
            << QStringList{"张三丰", "李四"} << "三" << QStringList{"张三丰"};
        // _ matches any one character and % any text, while a backslash is an ordinary character
        // and not an escape.
        QTest::newRow("underscore is one character")
            << QStringList{"a1b", "ab", "a_b"} << "a_b" << QStringList{"a1b", "a_b"};
        QTest::newRow("percent is any text")
            << QStringList{"abc", "ac", "ba"} << "a%c" << QStringList{"abc", "ac"};
        QTest::newRow("backslash is a character")
            << QStringList{"a\\b", "ab"} << "a\\b" << QStringList{"a\\b"};
        QTest::newRow("quote") << QStringList{"O'Neil", "Oneil"} << "o'n" << QStringList{"O'Neil"};
    }
    void nameFilterMatchesAsTheFile() {
        QFETCH(QStringList, names);
        QFETCH(QString, filter);
        QFETCH(QStringList, found);
        // Each name gets its own category (0, 1, 2, …). This keeps names that differ only in case,
        // such as Alice and ALICE, from being skipped as live duplicates.
        for (int i = 0; i < names.size(); ++i) { // each its own category: none a duplicate
            m_connection->insert(cardInsert(QString::number(i), names[i], QStringLiteral("男")));
        }
        BoundSql match;
        // The filter is wrapped in % on both sides for a contains match and bound as a parameter,
        // so its quote or backslash never enters the statement text. containsMatch supplies the
        // dialect's match on BName.
        match.text = QStringLiteral("select BName from D_B where ") +
                     serverDialect().containsMatch(
                         QStringLiteral("BName"), match.bind(serverDialect(), '%' + filter + '%')) +
                     QStringLiteral(" order by ID");
        const auto rows = m_connection->select(match);
        QStringList names2;
        for (int r = 0; r < rows->rowCount(); ++r) {
            names2 << rows->text(r, 0);
        }
        QCOMPARE(names2, found);
    }

    void oneLiveCardPerCategoryNameAndSex() {
        const qint64 first = m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("Zhang San"), QStringLiteral("男")));
        QVERIFY(first > 0);
        // A name that differs only in letter case, with the same category and sex, counts as a
        // duplicate. The conflict clause skips the insert, and insert returns 0.
        QCOMPARE(m_connection->insert(cardInsert(
                     QStringLiteral("客户"), QStringLiteral("ZHANG san"), QStringLiteral("男"))),
                 0);
        // Other sex, other category, a deleted twin: all stored.
        QVERIFY(m_connection->insert(cardInsert(QStringLiteral("客户"), QStringLiteral("Zhang San"),
                                                QStringLiteral("女"))) > first);
        QVERIFY(m_connection->insert(cardInsert(QStringLiteral("同事"), QStringLiteral("Zhang San"),
                                                QStringLiteral("男"))) > first);
        QVERIFY(m_connection->insert(cardInsert(QStringLiteral("客户"), QStringLiteral("Zhang San"),
                                                QStringLiteral("男"), QStringLiteral("是"))) >
                first);
        // Four cards are stored: the first, plus the other-sex, other-category and deleted cards.
        // The case-only twin is not among them.
        QCOMPARE(m_db->run(QStringLiteral("select count(*) from D_B")), QStringLiteral("4"));
        // The store's duplicate check finds what the index finds, through the index (not a
        // scan of every card).
        CardValues twin;
        twin.insert(QStringLiteral("theType"), QStringLiteral("客户"));
        twin.insert(QStringLiteral("BName"), QStringLiteral("zhang SAN"));
        twin.insert(QStringLiteral("BSex"), QStringLiteral("男"));
        // The check is built from the three fields the rule is made of. It finds the first card's
        // key even though the name here differs in letter case.
        const BoundSql check = duplicateCheckStatement(serverDialect(), twin, 0);
        const auto twins = m_connection->select(check);
        QCOMPARE(twins->rowCount(), 1);
        QCOMPARE(twins->text(0, 0), QString::number(first));
        // With sequential scans off, the planner uses an index whenever the statement allows one.
        // A plan naming d_b_live therefore shows the check can use the index. The setting is reset
        // straight after, so later statements in this session plan normally.
        m_connection->execute(QStringLiteral("set enable_seqscan = off"));
        const auto planRows =
            m_connection->select(QStringLiteral("explain ") + check.text, check.bound());
        m_connection->execute(QStringLiteral("reset enable_seqscan"));
        QString plan;
        for (int r = 0; r < planRows->rowCount(); ++r) {
            plan += planRows->text(r, 0) + u'\n';
        }
        // On failure the whole plan text is printed.
        QVERIFY2(plan.contains(QStringLiteral("d_b_live")), qPrintable(plan));

        // Making a deleted twin live again breaks the rule: refused with a message of its own.
        try {
            // This update would make the deleted twin live next to the first card, and the unique
            // index refuses it. The message must state the rule without repeating the card's name.
            m_connection->execute(QStringLiteral("update D_B set theDel='否' where theDel='是'"));
            QFAIL("a second live twin was stored");
        } catch (const EngineError& error) {
            QVERIFY2(
                error.message().startsWith(QStringLiteral("已经有一张相同分类、姓名和性别的名片")),
                qPrintable(error.message()));
            QVERIFY(!error.message().contains(QStringLiteral("Zhang")));
        }
    }

    void everySaveMovesTheRevisionOn() {
        const qint64 id = m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("王五"), QStringLiteral("男")));
        const QString card = QStringLiteral(" from D_B where ID=%1").arg(id);
        // A new card starts at revision 1, and both CreatedBy and ChangedBy are the session's
        // user.
        QCOMPARE(m_db->run("select Revision" + card), QStringLiteral("1"));
        QCOMPARE(m_db->run("select CreatedBy = current_user and ChangedBy = current_user" + card),
                 QStringLiteral("t"));
        m_connection->execute(QStringLiteral("update D_B set BPho='1' where ID=%1").arg(id));
        m_connection->execute(QStringLiteral("update D_B set theDel='是' where ID=%1").arg(id));
        // Each update adds one to the revision, a soft delete included: 1, then 2, then 3.
        QCOMPARE(m_db->run("select Revision" + card), QStringLiteral("3"));
        // ChangedAt is not earlier than CreatedAt after the updates.
        QCOMPARE(m_db->run("select ChangedAt >= CreatedAt" + card), QStringLiteral("t"));
    }

    void aSaveOfAnOlderRevisionOverwritesNothing() {
        const qint64 id = m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("赵六"), QStringLiteral("男")));
        // A second connection stands in for another program that has the same card open.
        PgConnection other(m_db->connectionString());
        // Both opened revision 1; the other saves first.
        other.execute(
            QStringLiteral("update D_B set BPho='其他人',Revision=1 where ID=%1").arg(id));
        try {
            // Revision=1 states the revision the save was read at. The other save has already made
            // it 2, so this one is refused with changedSinceReadMessage plus SQLSTATE OR001 in
            // brackets.
            m_connection->execute(
                QStringLiteral("update D_B set BPho='我',Revision=1 where ID=%1").arg(id));
            QFAIL("a save overwrote a newer revision");
        } catch (const EngineError& error) {
            QCOMPARE(error.message(),
                     changedSinceReadMessage() + QStringLiteral("（SQLSTATE OR001）"));
        }
        // The other program's value and revision 2 are still stored; the refused save wrote
        // nothing.
        QCOMPARE(m_db->run(QStringLiteral("select BPho || ' ' || Revision from D_B")),
                 QStringLiteral("其他人 2"));
        // Read again, saved again.
        m_connection->execute(
            QStringLiteral("update D_B set BPho='我',Revision=2 where ID=%1").arg(id));
        // A save made at the current revision 2 goes through and moves the revision to 3.
        QCOMPARE(m_db->run(QStringLiteral("select BPho || ' ' || Revision from D_B")),
                 QStringLiteral("我 3"));
    }

    // Another program's committed changes are told by key, after the commit and never for a
    // rollback; this program's own sessions are left out (its store tells those).
    void noticesNameWhatAnotherProgramCommitted() {
        // The listener is its own PgConnection. listenForChanges subscribes it, and its socket is
        // watched so notices are taken as soon as the server sends them.
        PgConnection listener(m_db->connectionString());
        listener.listenForChanges();
        QSocketNotifier readable(listener.socketDescriptor(), QSocketNotifier::Read);
        StoreChanges heard;
        // Each time the socket becomes readable, takeChangeNotices is called and its notices are
        // gathered into heard.
        connect(&readable, &QSocketNotifier::activated, this,
                [&] { heard.add(listener.takeChangeNotices()); });
        // ServerSession plays the other program: a session outside this program's connections that
        // sends plain text statements.
        ServerSession other(m_db->connectionString());

        other.run(QStringLiteral("BEGIN"));
        other.run(
            cardInsertText(QStringLiteral("客户"), QStringLiteral("回滚"), QStringLiteral("男")));
        // The waits give a notice time to arrive. An empty heard afterwards therefore means
        // nothing was sent, not merely nothing yet.
        QTest::qWait(300);
        // No notice arrives while the transaction is open; notices come only with a commit.
        QVERIFY(heard.empty()); // not before commit
        other.run(QStringLiteral("ROLLBACK"));
        QTest::qWait(300);
        // A rolled-back insert sends no notice at all.
        QVERIFY(heard.empty());

        // This program's own writes: not heard.
        const qint64 own = m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("自己"), QStringLiteral("男")));
        // An insert through this program's own connection is not heard by the listener.
        QTest::qWait(300);
        QVERIFY(heard.empty());

        // Four autocommit changes by the other session follow. They are a new card, an update of
        // the own card, and a visit added to and then removed from that card.
        const QString id = other.run(
            cardInsertText(QStringLiteral("客户"), QStringLiteral("别人"), QStringLiteral("男")) +
            QStringLiteral(" returning ID"));
        other.run(QStringLiteral("update D_B set BPho='1' where ID=%1").arg(own));
        other.run(QStringLiteral(
                      "insert into DList(DID,LDate,LType,LMemo) values(%1,'2024-01-01','电话','')")
                      .arg(own));
        other.run(QStringLiteral("delete from DList where DID=%1").arg(own));
        // Exactly two visit changes are heard, and distinctCards names the own card and the new
        // one.
        QTRY_COMPARE_WITH_TIMEOUT(heard.visits.size(), size_t(2), 5000);
        QCOMPARE(heard.distinctCards(), std::vector<qint64>({own, id.toLongLong()}));
        QCOMPARE(heard.visits[0].card, own);
        // The added visit counts +1 and the removed one -1, so the deltas sum to 0, and no notice
        // asked for a full reread.
        QCOMPARE(heard.visits[0].delta + heard.visits[1].delta, 0);
        QVERIFY(!heard.everything);
    }

    void noticePayloads_data() {
        QTest::addColumn<QString>("payload");
        QTest::addColumn<QString>("change");
        // Payloads read table:operation:card for cards, and table:operation:card:visit for visits.
        // For a visit, only the card and a delta are reported: +1 for INSERT and -1 for DELETE.
        QTest::newRow("card") << "d_b:UPDATE:12"
                              << "card 12";
        QTest::newRow("visit added") << "dlist:INSERT:12:40"
                                     << "visit 12 +1";
        QTest::newRow("visit removed") << "dlist:DELETE:7:41"
                                       << "visit 7 -1";
        // A bare table name, a missing key, or a table other than d_b and dlist cannot be told by
        // key, so everything is marked to be read again.
        QTest::newRow("older register") << "d_b"
                                        << "everything";
        QTest::newRow("no key") << "d_b:UPDATE:"
                                << "everything";
        QTest::newRow("other table") << "d_type:INSERT:1"
                                     << "everything";
    }
    void noticePayloads() {
        QFETCH(QString, payload);
        QFETCH(QString, change);
        StoreChanges changes;
        // addChangeNotice fills a fresh StoreChanges, which is then written out as one line. For
        // example, dlist:DELETE:7:41 gives "visit 7 -1".
        addChangeNotice(payload, changes);
        QString told;
        for (const qint64 card : changes.cards) {
            told += QStringLiteral("card %1").arg(card);
        }
        for (const StoreChanges::VisitChange& visit : changes.visits) {
            told += QStringLiteral("visit %1 %2%3")
                        .arg(visit.card)
                        .arg(visit.delta > 0 ? "+" : "")
                        .arg(visit.delta);
        }
        if (changes.everything) {
            told += QStringLiteral("everything");
        }
        QCOMPARE(told, change);
    }

    void watcherHearsOtherProgramsAndComesBack() {
        // ChangeWatcher keeps its own listening connection and reports through its changed and
        // lost signals, which are collected below.
        ChangeWatcher watcher(m_db->connectionString());
        watcher.start();
        QList<StoreChanges> changes;
        QStringList lost;
        connect(&watcher, &ChangeWatcher::changed, this,
                [&](const StoreChanges& c) { changes << c; });
        connect(&watcher, &ChangeWatcher::lost, this, [&](const QString& m) { lost << m; });
        ServerSession other(m_db->connectionString());
        other.run(
            cardInsertText(QStringLiteral("客户"), QStringLiteral("甲"), QStringLiteral("男")));
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 1, 5000);
        // One insert by another session gives one changed signal naming one card.
        QCOMPARE(changes[0].cards.size(), size_t(1));

        // Its connection cut: told, then back by itself, with everything to read again.
        m_db->run(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                 "query = 'LISTEN orvane_cards'"));
        // The cut is reported once through lost, with the connection-lost message.
        QTRY_COMPARE_WITH_TIMEOUT(lost.size(), 1, 5000);
        QVERIFY(lost.first().startsWith(QStringLiteral("与名片服务器的连接断开了")));
        // Within three retry intervals the watcher reconnects by itself and reports a change with
        // everything set. This is needed because changes made while it was cut off could not be
        // heard.
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 2, 3 * ChangeWatcher::RetryMs);
        QVERIFY(changes[1].everything);
        QVERIFY(watcher.listening());
        other.run(
            cardInsertText(QStringLiteral("客户"), QStringLiteral("乙"), QStringLiteral("男")));
        // After reconnecting, a new insert by the other session is heard again.
        QTRY_COMPARE_WITH_TIMEOUT(changes.size(), 3, 5000);
    }

    // A connection cut inside a transaction fails that transaction: every statement after it
    // fails too, COMMIT included, until the transaction is rolled back; nothing of it is
    // carried on in autocommit over a new connection.
    void aTransactionCutOffIsNeverCarriedOn() {
        // This select makes sure the session is connected and the register exists before the
        // transaction begins.
        QCOMPARE(m_connection->select(QStringLiteral("select theName from D_Sex"))->rowCount(), 2);
        m_connection->execute(QStringLiteral("BEGIN"));
        m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("半途"), QStringLiteral("男")));
        // Terminating the backends that carry this program's application_name on this database
        // cuts m_connection in the middle of its transaction.
        m_db->run(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where "
                                 "application_name='orvane-cards' and datname=current_database()"));
        // Runs one statement and returns the message of the EngineError it raised, or an empty
        // string if the statement went through.
        const auto refused = [this](const BoundSql& sql) {
            try {
                m_connection->execute(sql);
            } catch (const EngineError& error) {
                return error.message();
            }
            return QString();
        };
        // The first statement after the cut reports the lost connection and that the changes were
        // not saved. It leaves the connection marked as not connected.
        const QString cut = refused(
            cardInsert(QStringLiteral("客户"), QStringLiteral("半途2"), QStringLiteral("男")));
        QVERIFY2(cut.startsWith(QStringLiteral("与名片服务器的连接断开了（")), qPrintable(cut));
        QVERIFY(cut.contains(QStringLiteral("本次的修改没有保存")));
        QVERIFY(!m_connection->connected());
        // Statements after that keep failing with the not-saved message, COMMIT included, instead
        // of reconnecting in autocommit.
        const QString after = refused(
            cardInsert(QStringLiteral("客户"), QStringLiteral("半途3"), QStringLiteral("男")));
        QVERIFY2(after.contains(QStringLiteral("本次的修改没有保存")), qPrintable(after));
        QVERIFY(
            refused({QStringLiteral("COMMIT"), {}}).contains(QStringLiteral("本次的修改没有保存")));
        // The server holds no card: the insert made before the cut ended with the terminated
        // session.
        QCOMPARE(m_db->run(QStringLiteral("select count(*) from D_B")), QStringLiteral("0"));

        // Rolled back (as a write lock going out of scope does), the next statement connects.
        m_connection->execute(QStringLiteral("ROLLBACK"));
        // After the ROLLBACK, the next insert reconnects and is stored on its own.
        m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("之后"), QStringLiteral("男")));
        QCOMPARE(m_db->run(QStringLiteral("select string_agg(BName, ',') from D_B")),
                 QStringLiteral("之后"));
    }

    // A COMMIT the server answers with a rollback (the transaction had failed) is a failure.
    void commitOfAFailedTransactionFails() {
        // This card is inserted in autocommit before BEGIN, so the failed commit below does not
        // touch it.
        const qint64 id = m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("已有"), QStringLiteral("男")));
        m_connection->execute(QStringLiteral("BEGIN"));
        m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("新的"), QStringLiteral("男")));
        // Inserting an existing ID is a key violation, which puts the server transaction into the
        // failed state. The card inserted after BEGIN is lost with it.
        QVERIFY_THROWS_EXCEPTION(
            EngineError,
            m_connection->execute(QStringLiteral("insert into D_B(ID) values(%1)").arg(id)));
        try {
            // PostgreSQL answers COMMIT in a failed transaction with a rollback rather than an
            // error. The connection has to report that as an EngineError itself.
            m_connection->execute(QStringLiteral("COMMIT"));
            QFAIL("a failed transaction was reported as committed");
        } catch (const EngineError& error) {
            QVERIFY2(error.message().contains(QStringLiteral("没有保存")),
                     qPrintable(error.message()));
        }
        // Only the card from before BEGIN is stored.
        QCOMPARE(m_db->run(QStringLiteral("select string_agg(BName, ',') from D_B")),
                 QStringLiteral("已有"));
        // After the refused COMMIT, the connection works again in autocommit.
        m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("之后"), QStringLiteral("男")));
        QCOMPARE(m_db->run(QStringLiteral("select count(*) from D_B")), QStringLiteral("2"));
    }

    // A lock another program holds is waited for a bounded time, or until cancel() from
    // another thread; either way the write fails, says why, and writes nothing.
    void lockWaitsEnd_data() {
        QTest::addColumn<bool>("cancelled");
        QTest::addColumn<QString>("message");
        // In the first row the lock timeout ends the wait by itself. In the second, cancel ends it
        // from another thread after 300 ms. Each message is the expected start of the error text.
        QTest::newRow("lock timeout") << false << QStringLiteral("另一位用户正在修改同样的名片");
        QTest::newRow("cancelled") << true << QStringLiteral("已取消等待名片服务器，本次没有保存");
    }
    void lockWaitsEnd() {
        QFETCH(bool, cancelled);
        QFETCH(QString, message);
        const qint64 id = m_connection->insert(
            cardInsert(QStringLiteral("客户"), QStringLiteral("锁住"), QStringLiteral("男")));
        ServerSession holder(m_db->connectionString());
        // The holder keeps an ACCESS EXCLUSIVE lock on D_B in an open transaction, so the update
        // below has to wait.
        holder.run(QStringLiteral("BEGIN; LOCK TABLE D_B IN ACCESS EXCLUSIVE MODE"));
        std::thread canceller;
        if (cancelled) {
            // cancel is called from a second thread while the main thread is blocked inside
            // execute, 300 ms into the wait.
            canceller = std::thread([this] {
                QThread::msleep(300);
                m_connection->cancel();
            });
        }
        try {
            m_connection->execute(QStringLiteral("update D_B set BPho='2' where ID=%1").arg(id));
            QFAIL("a write went through a lock held by another program");
        } catch (const EngineError& error) {
            QVERIFY2(error.message().startsWith(message), qPrintable(error.message()));
        }
        // The thread is joined only when it was started. A std::thread that is still joinable when
        // destroyed calls std::terminate.
        if (canceller.joinable()) {
            canceller.join();
        }
        // The lock is released only after the failure. BPho still being NULL then shows that the
        // update did not go through later either.
        holder.run(QStringLiteral("ROLLBACK"));
        QCOMPARE(m_db->run(QStringLiteral("select coalesce(BPho,'') from D_B")), QString());
    }

    void failuresNameTheServerNeverThePassword() {
        // A socket folder that does not exist makes the connection fail. The message must name the
        // register by database, host and port, and must never contain the password from the
        // connection string.
        PgConnection nowhere(QStringLiteral("host=/nonexistent port=5999 dbname=cards "
                                            "user=sales password=Secret-Pw9"));
        try {
            nowhere.select(QStringLiteral("select 1"));
            QFAIL("connected to a server that does not exist");
        } catch (const EngineError& error) {
            // A host given as a socket path is shown as the local machine: dbname cards on port
            // 5999 gives cards@本机:5999.
            QVERIFY2(error.message().startsWith(
                         QStringLiteral("无法连接名片服务器 服务器 cards@本机:5999（")),
                     qPrintable(error.message()));
            QVERIFY(!error.message().contains(QStringLiteral("Secret-Pw9")));
        }
        // registerName also reads a URI connection string, taking its database, host and port and
        // leaving out the user and password.
        QCOMPARE(PgConnection(QStringLiteral("postgresql://ann:pw@db.example.com:6432/team"))
                     .registerName(),
                 QStringLiteral("服务器 team@db.example.com:6432"));
    }

    void aUserWhoMayNotCreateTheRegisterIsToldWhatToRun() {
        // A login role with no rights of its own. It is dropped first so that CREATE does not fail
        // when the role already exists.
        m_db->run(
            QStringLiteral("DROP ROLE IF EXISTS orvane_plain; CREATE ROLE orvane_plain LOGIN"));
        // The scratch connection string with this role's user added.
        PgConnection plain(m_db->connectionString() + QStringLiteral(" user=orvane_plain"));
        try {
            plain.select(QStringLiteral("select theName from D_Sex"));
            QFAIL("a user without rights made the register");
        } catch (const EngineError& error) {
            // The message names the database and the role and gives the setup script command to
            // run with both.
            QCOMPARE(error.message(),
                     QStringLiteral("服务器上的数据库 %1 中还没有名片库，用户 orvane_plain "
                                    "没有创建它的权限。请管理员在服务器上运行：sudo "
                                    "scripts/server-setup.sh %1 orvane_plain")
                         .arg(m_db->name()));
        }
        // to_regclass returns null, so the failed attempt created no D_B table.
        QCOMPARE(m_db->run(QStringLiteral("select to_regclass('d_b') is null")),
                 QStringLiteral("t"));
    }

private:
    // The scratch database made by init for each test. Tests read it through run() as a second
    // view of what was stored.
    std::unique_ptr<ScratchServerDatabase> m_db;
    // The connection under test, made in init and reset before the database in cleanup.
    std::unique_ptr<PgConnection> m_connection;
};

QTEST_MAIN(TestPgConnection)
#include "tst_pgconnection.moc"
