// The rights of the team's roles on a register set up by scripts/server-setup.sh, as the server
// enforces them: what a member's login may not do is refused by the server whatever statement
// it sends, what the program does for a member works, and an editor does the editor's part.

#include "db/cardstore.h"
#include "db/engineerror.h"
#include "db/pgconnection.h"
#include "db/query.h"
#include "db/serverrights.h"
#include "testserver.h"
#include "testsupport.h"
#include "ui/common/datagrid.h"
#include "ui/deleted/deletedwindow.h"
#include "ui/visits/visitwindow.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>
#include <QPushButton>
#include <QTest>

namespace {
// The start of every refusal the server gives for missing rights; the checks require the error
// text to begin with it, so a statement failing for another reason (bad syntax, a missing object)
// fails the test instead of passing as a refusal.
const QString Denied = QStringLiteral("当前用户没有这项操作的权限");

// Runs statements on one transaction, rolled back.
void runInTransaction(PgConnection& server, const QStringList& statements) {
    // All statements share one transaction that ends in ROLLBACK on both paths, so a statement the
    // server wrongly let through leaves no lasting change for the next data row or slot.
    server.execute(QStringLiteral("BEGIN"));
    try {
        for (const QString& statement : statements) {
            server.execute(statement);
        }
    } catch (const EngineError&) {
        // The rollback runs before the EngineError is rethrown unchanged, so the caller still
        // checks the server's own message.
        server.execute(QStringLiteral("ROLLBACK"));
        throw;
    }
    // Reached only when every statement succeeded, which the caller reports as a failure; the work
    // is still undone here.
    server.execute(QStringLiteral("ROLLBACK"));
}
} // namespace

// Each slot logs in as one of three roles that the setup script made on a scratch database. Qt
// runs the slots in declaration order, and data made in initTestCase is shared: the editor slot
// removes the visit that anotherMembersVisitStays expects to survive, so that slot must run first.
class TestServerRights : public QObject {
    Q_OBJECT

private:
    // Reset in cleanupTestCase before the roles are dropped, because PostgreSQL refuses to drop a
    // role that still holds privileges in an existing database.
    std::unique_ptr<ScratchServerDatabase> m_db;
    QString m_member;      // 成员 with a Chinese name
    QString m_otherMember; // another 成员
    QString m_editor;      // 管理员
    // Kept as text so it can be appended to SQL directly; toLongLong turns it back into a key for
    // CardStore calls.
    QString m_otherVisit;  // a visit the other member recorded

    // Appends user= after the scratch connection string, so this login wins over any user named
    // earlier, since libpq keeps the last value of a repeated keyword.
    QString as(const QString& user) const {
        return m_db->connectionString() + QStringLiteral(" user=") + pgConninfoValue(user);
    }
    // Runs SQL as the scratch database's own login, outside the roles' limits, and returns the
    // result as text; the checks use it to read what the server really stored.
    QString superuser(const QString& sql) const { return m_db->run(sql); }
    // Counts cards whose theDel is '否', the value the seeded cards carry.
    QString liveCards() const {
        return superuser(QStringLiteral("select count(*) from D_B where theDel='否'"));
    }

private slots:
    void initTestCase() {
        REQUIRE_TEST_SERVER();
        // Roles live across the whole cluster, unlike the scratch database, so the process id in
        // each name keeps one run's roles clear of another's.
        const QString pid = QString::number(QCoreApplication::applicationPid());
        m_member = QStringLiteral("成员甲_") + pid;
        m_otherMember = QStringLiteral("member_b_") + pid;
        m_editor = QStringLiteral("管理员_") + pid;
        m_db = std::make_unique<ScratchServerDatabase>();
        // Standard input carries three lines, one password for each role named on the command
        // line.
        const SetupRun setup = runServerSetup(
            {QStringLiteral("--editor"), m_editor, m_db->name(), m_member, m_otherMember},
            "member-pass-1\nmember-pass-2\neditor-pass-1\n");
        QVERIFY2(setup.exitCode == 0, qPrintable(setup.errors));
        // 150 cards, made by the server's superuser (not bound by a member's limits).
        superuser(QStringLiteral(
            "insert into D_B(theDate,theType,BName,BSex,theDel) select '2024-01-01','客户',"
            "'卡' || n,'男','否' from generate_series(1,150) n"));
        // The visit is recorded through the other member's own login, on seeded card 1, so it
        // belongs to that member rather than to the superuser.
        PgConnection other(as(m_otherMember));
        m_otherVisit = QString::number(other.insert(QStringLiteral(
            "insert into DList(DID,LDate,LType,LMemo) values(1,'2024-01-02','电话','别人的')")));
    }

    void cleanupTestCase() {
        // Without m_db nothing was set up, so there are no roles to drop.
        if (!m_db) {
            return;
        }
        m_db.reset();
        // A fresh ScratchServerDatabase is used here only for its superuser connection.
        ScratchServerDatabase admin;
        for (const QString& role : {m_member, m_otherMember, m_editor}) {
            // The name is quoted because the role names hold non-ASCII characters; IF EXISTS
            // tolerates a setup that failed before making a role.
            admin.run(QStringLiteral("DROP ROLE IF EXISTS \"%1\"").arg(role));
        }
    }

    // Each row is one attempt a member's login must not get past: forged audit columns, key
    // changes, bulk writes, deletes, lookup edits, table locks and schema changes.
    void theServerRefusesAMember_data() {
        QTest::addColumn<QStringList>("statements");
        const auto row = [](const char* name, const QStringList& statements) {
            QTest::newRow(name) << statements;
        };
        row("forged creator", {QStringLiteral("insert into D_B(theType,BName,BSex,theDel,CreatedBy)"
                                              " values('客户','伪造','男','否','别人')")});
        row("forged entry time",
            {QStringLiteral("update D_B set CreatedAt='2000-01-01' where ID=1")});
        row("forged revision", {QStringLiteral("update D_B set Revision=Revision+5 where ID=1")});
        row("forged saver", {QStringLiteral("update D_B set ChangedBy='别人' where ID=1")});
        row("key on insert", {QStringLiteral("insert into D_B(ID,theType,BName,BSex,theDel) "
                                             "values(99999,'客户','伪造','男','否')")});
        row("key changed", {QStringLiteral("update D_B set ID=99998 where ID=1")});
        row("bulk soft delete", {QStringLiteral("update D_B set theDel='是'")});
        row("bulk insert",
            {QStringLiteral("insert into D_B(theType,BName,BSex,theDel) select '客户',"
                            "'批量' || n,'女','否' from generate_series(1,101) n")});
        row("card removed", {QStringLiteral("delete from D_B where ID=1")});
        row("lookup emptied", {QStringLiteral("delete from D_Type")});
        row("lookup added to", {QStringLiteral("insert into D_Type(theName) values('新分类')")});
        row("team defaults removed", {QStringLiteral("delete from D_Mr")});
        row("visits removed", {QStringLiteral("delete from DList")});
        row("photos removed", {QStringLiteral("delete from D_Photo")});
        row("key sequence set", {QStringLiteral("select setval('d_b_id_seq',1)")});
        row("cards locked", {QStringLiteral("lock table D_B in access exclusive mode")});
        row("visits locked", {QStringLiteral("lock table DList in access exclusive mode")});
        row("defaults locked", {QStringLiteral("lock table D_Mr in exclusive mode")});
        row("table made", {QStringLiteral("create table orvane_x(a int)")});
        row("trigger off", {QStringLiteral("alter table D_B disable trigger D_B_Stamp")});
        row("truncated", {QStringLiteral("truncate D_B")});
        row("dropped", {QStringLiteral("drop table D_Type")});
    }
    // A superuser snapshot of every card's ID, theDel, CreatedBy and Revision is taken before the
    // attempt and compared after it, so the refusal is shown to have left every card as it was.
    void theServerRefusesAMember() {
        QFETCH(QStringList, statements);
        const QString before = superuser(QStringLiteral(
            "select string_agg(concat_ws(',',ID,theDel,CreatedBy,Revision),';' order by ID) "
            "from D_B"));
        // A bare connection, not CardStore, so each statement reaches the server exactly as
        // written.
        PgConnection member(as(m_member));
        try {
            runInTransaction(member, statements);
            // Reached only if every statement ran; runInTransaction has already rolled them back.
            QFAIL("the server let a member do it");
        } catch (const EngineError& error) {
            QVERIFY2(error.message().startsWith(Denied), qPrintable(error.message()));
        }
        QCOMPARE(superuser(QStringLiteral(
                     "select string_agg(concat_ws(',',ID,theDel,CreatedBy,Revision),';' "
                     "order by ID) from D_B")),
                 before);
    }

    void anotherMembersVisitStays() {
        CardStore member(std::make_unique<PgConnection>(as(m_member)));
        try {
            // The removal goes through CardStore, the path the program uses, so the refusal is
            // checked where a member would meet it.
            member.removeVisit(m_otherVisit.toLongLong());
            QFAIL("a member removed another member's visit");
        } catch (const EngineError& error) {
            QVERIFY2(error.message().startsWith(Denied), qPrintable(error.message()));
        }
        // A count of 1 proves the row outlived the refused call.
        QCOMPARE(superuser(QStringLiteral("select count(*) from DList where ID=") + m_otherVisit),
                 QStringLiteral("1"));
    }

    void aMemberDoesWhatTheProgramDoes() {
        CardStore store(std::make_unique<PgConnection>(as(m_member)));
        // The photo bytes begin with the JPEG start marker 0xFF 0xD8 and must come back unchanged.
        const CardStore::Inserted added = store.insertCard(
            cardValues(QStringLiteral("客户"), QStringLiteral("成员的卡"), QStringLiteral("女")),
            QStringLiteral("2024-02-01"), QByteArrayLiteral("\xff\xd8 photo"));
        QCOMPARE(added.outcome, WriteOutcome::Done);
        const QString id = QString::number(added.id);
        QCOMPARE(store.photo(added.id), QByteArrayLiteral("\xff\xd8 photo"));
        // The server stamps the creator with the member's login and starts Revision at 1, so the
        // expected text is the login followed by " 1".
        QCOMPARE(
            superuser(QStringLiteral("select CreatedBy||' '||Revision from D_B where ID=") + id),
            m_member + QStringLiteral(" 1"));

        const StoredCard opened = *store.card(added.id);
        CardValues changed = opened.values;
        // The value holds a quote, dollar quoting and a comment marker; reading it back unchanged,
        // with Revision now 2, shows it was stored as data rather than run as SQL.
        changed.insert(QStringLiteral("BPho"), QStringLiteral("\\',theDel=$$是$$ --"));
        QCOMPARE(store.updateCard(opened, changed), WriteOutcome::Done);
        QCOMPARE(superuser(QStringLiteral("select BPho||' '||Revision from D_B where ID=") + id),
                 QStringLiteral("\\',theDel=$$是$$ -- 2"));
        // The member may soft-delete the card and restore it again.
        store.softDelete(added.id);
        QCOMPARE(store.restore(added.id), WriteOutcome::Done);

        const qint64 visit = store.addVisit(
            added.id, {QStringLiteral("2024-02-02"), QStringLiteral("拜访"), QStringLiteral("面谈"),
                       QStringLiteral("2024-03-01"), QStringLiteral("再谈")});
        QCOMPARE(superuser(QStringLiteral("select RecordedBy from DList where ID=%1").arg(visit)),
                 m_member);
        // Unlike anotherMembersVisitStays, a member may remove a visit the member recorded.
        store.removeVisit(visit);
        QCOMPARE(superuser(QStringLiteral("select count(*) from DList where ID=%1").arg(visit)),
                 QStringLiteral("0"));

        // 设置默认项: the member's own row; the other member keeps the team's.
        store.storeDefaults({QStringLiteral("朋友"), QStringLiteral("女"), QStringLiteral("上海")});
        // Setting defaults writes the member's own D_Mr row, which the member then reads back.
        QCOMPARE(store.defaults()->type, QStringLiteral("朋友"));
        CardStore other(std::make_unique<PgConnection>(as(m_otherMember)));
        // The other member still reads the team row, the one whose Owner is null.
        QCOMPARE(other.defaults()->type,
                 superuser(QStringLiteral("select theType from D_Mr where Owner is null")));

        // An import: groups under the importers' own lock, which a member may take.
        {
            // The batch lives in its own scope so that its end has run before the count below.
            CardStore::ImportBatch batch(store);
            QCOMPARE(batch
                         .insertCard(cardValues(QStringLiteral("客户"), QStringLiteral("导入一"),
                                                QStringLiteral("男")),
                                     QStringLiteral("2024-02-03"))
                         .outcome,
                     WriteOutcome::Done);
            // This repeats the type, name and sex of the card inserted above, so the import
            // reports Duplicate instead of storing it.
            QCOMPARE(batch
                         .insertCard(cardValues(QStringLiteral("客户"), QStringLiteral("成员的卡"),
                                                QStringLiteral("女")),
                                     QStringLiteral("2024-02-03"))
                         .outcome,
                     WriteOutcome::Duplicate);
        }
        // One row: the first imported card was stored once, and the duplicate was not stored.
        QCOMPARE(superuser(QStringLiteral("select count(*) from D_B where BName='导入一'")),
                 QStringLiteral("1"));

        const UserRights rights = userRights(store.engine());
        // A member holds none of the three editor rights.
        QVERIFY(!rights.mayPurge && !rights.mayEditLookups && !rights.mayCopyIn);
    }

    void anEditorDoesTheEditorsPart() {
        CardStore store(std::make_unique<PgConnection>(as(m_editor)));
        // The cast holds because the store was built on a PgConnection just above.
        auto& server = static_cast<PgConnection&>(store.engine());
        const UserRights rights = userRights(server);
        QVERIFY(rights.mayPurge && rights.mayEditLookups && rights.mayCopyIn);

        // These lookup edits are refused to a member in the data rows above; here execute must
        // succeed for the editor.
        server.execute(QStringLiteral("insert into D_Type(theName) values('新分类')"));
        server.execute(QStringLiteral("delete from D_Type where theName='新分类'"));
        // Runs after anotherMembersVisitStays, so the other member's visit still exists and the
        // editor may remove it.
        store.removeVisit(m_otherVisit.toLongLong());
        QCOMPARE(superuser(QStringLiteral("select count(*) from DList where ID=") + m_otherVisit),
                 QStringLiteral("0"));
        // A photo row for card 2 is added so its removal along with the purged card can be
        // checked.
        superuser(QStringLiteral("insert into D_Photo(ID,Photo) values(2,'cGhvdG8=')"));
        // Card 2 is soft-deleted first, then purged; afterwards neither its card row nor its photo
        // row may remain.
        store.softDelete(2);
        QCOMPARE(store.purgeCard(2), WriteOutcome::Done);
        QCOMPARE(superuser(QStringLiteral("select count(*) from D_B where ID=2")),
                 QStringLiteral("0"));
        QCOMPARE(superuser(QStringLiteral("select count(*) from D_Photo where ID=2")),
                 QStringLiteral("0")); // the photo went with the card
    }

    // 已删除名片 greys out 彻底删除 for a member and says why; an editor has it.
    void theDeletedCardsWindowFollowsTheRole_data() {
        QTest::addColumn<bool>("editor");
        QTest::newRow("成员") << false;
        QTest::newRow("管理员") << true;
    }
    // Both buttons follow the role the same way, and only a member sees the reason in the tooltip.
    void theDeletedCardsWindowFollowsTheRole() {
        QFETCH(bool, editor);
        CardStore store(std::make_unique<PgConnection>(as(editor ? m_editor : m_member)));
        TfrmDeleted window(nullptr, store);
        for (const char* name : {"BitBtn3", "BitBtn4"}) {
            const auto* button = window.findChild<QPushButton*>(name);
            QCOMPARE(button->isEnabled(), editor);
            QCOMPARE(button->toolTip().contains(QStringLiteral("只有管理员可以彻底删除名片")),
                     !editor);
        }
        // The restore button stays enabled for both roles.
        QVERIFY(window.findChild<QPushButton*>("BitBtn1")->isEnabled()); // 恢复
    }

    // 注销拜访记录 in the visit window: a member's is greyed on a visit another member recorded,
    // with the reason, and offered on the member's own; an editor's on both.
    void theVisitWindowFollowsTheRole_data() {
        QTest::addColumn<bool>("editor");
        QTest::newRow("成员") << false;
        QTest::newRow("管理员") << true;
    }
    void theVisitWindowFollowsTheRole() {
        QFETCH(bool, editor);
        const QString user = editor ? m_editor : m_member;
        // Two visits on card 2, one recorded by the other member and one by the user under test,
        // each through its own short-lived connection.
        PgConnection(as(m_otherMember))
            .execute(QStringLiteral("insert into DList(DID,LDate,LType,LMemo) "
                                    "values(2,'2024-01-05','电话','别人记的')"));
        PgConnection(as(user)).execute(QStringLiteral(
            "insert into DList(DID,LDate,LType,LMemo) values(2,'2024-01-04','电话','自己记的')"));
        CardStore store(std::make_unique<PgConnection>(as(user)));
        TfrmList window(nullptr, store, 2, QStringLiteral("卡2"));
        // The window is shown so that the grid takes key events and the popup menu can appear.
        window.show();
        auto* menu = window.findChild<QMenu*>(QStringLiteral("PopupMenu1"));
        QAction* remove = window.findChild<QAction*>(QStringLiteral("D1"));
        for (const QString& memo : {QStringLiteral("别人记的"), QStringLiteral("自己记的")}) {
            // Moves the record pointer, which counts from 1, until the row with this memo is
            // current.
            for (int r = 1; r <= window.visitList->recordCount(); ++r) {
                window.visitList->setRecNo(r);
                if (window.visitList->fieldByName(QStringLiteral("拜访内容")) == memo) {
                    break;
                }
            }
            // If no row matched, the pointer rests on the last record and this check fails.
            QCOMPARE(window.visitList->fieldByName(QStringLiteral("拜访内容")), memo);
            // Shift+F10 opens the context menu for the current row.
            QTest::keyClick(window.DBGrid1, Qt::Key_F10, Qt::ShiftModifier);
            // Polls, since the menu may become visible only after events are processed.
            QTRY_VERIFY(menu->isVisible());
            // The editor may remove either visit; the member only the member's own ('自己记的').
            const bool offered = editor || memo == u"自己记的";
            QCOMPARE(remove->isEnabled(), offered);
            QCOMPARE(remove->toolTip().contains(QStringLiteral("只有管理员可以注销别人的拜访记录")),
                     !offered);
            // Closing the menu lets the next memo's check see it open again.
            menu->close();
        }
        // Clears card 2's visits so the next data row starts with only its own two.
        superuser(QStringLiteral("delete from DList where DID=2"));
    }

    // Keys set back: the next new card collides with a stored one's key. That is an error, and
    // nothing is stored, rather than a duplicate skipped.
    void aKeyCollisionIsNoDuplicate() {
        CardStore store(std::make_unique<PgConnection>(as(m_editor)));
        // After setval 3 the next key drawn is 4, which a seeded card already holds, so the insert
        // collides.
        store.engine().execute(QStringLiteral("select setval('d_b_id_seq',3)"));
        const QString cards = liveCards();
        QVERIFY_THROWS_EXCEPTION(
            EngineError, store.insertCard(cardValues(QStringLiteral("客户"), QStringLiteral("新卡"),
                                                     QStringLiteral("男")),
                                          QStringLiteral("2024-03-01")));
        // The live card count is unchanged: the collision stored nothing.
        QCOMPARE(liveCards(), cards);
        // The sequence is set back to the highest stored key, so later inserts draw keys past
        // every stored card.
        store.engine().execute(
            QStringLiteral("select setval('d_b_id_seq',(select max(ID) from D_B))"));
    }
};

QTEST_MAIN(TestServerRights)
#include "tst_serverrights.moc"
