// Registers of an earlier version brought up to this one: a card file and a server register
// made by the last release of each earlier version (tests/fixtures), every row compared
// after the upgrade; the card
// file's backup, and an upgrade refused with the file unchanged when the backup cannot be
// written (a read-only folder, a full disk) or another program has the file open; a register
// of a later version read and never changed; scripts/server-setup.sh running the same steps.

#include "db/cardpassword.h"
#include "db/cardstore.h"
#include "db/connectionsettings.h"
#include "db/engineerror.h"
#include "db/fileupgrade.h"
#include "db/pgconnection.h"
#include "db/registercopy.h"
#include "db/registerupgrade.h"
#include "db/sqlcipherconnection.h"
#include "testserver.h"
#include "testsupport.h"
#include "ui/common/messages.h"
#include "ui/main/mainwindow.h"

#include <QCryptographicHash>
#include <QProcess>
#include <QTest>
#include <unistd.h>

namespace {
const QString Fixtures = QStringLiteral(ORVANE_SOURCE_DIR "/tests/fixtures/");

// The columns of the cards' table as the first release made it, pinned here on purpose: the
// stored fixtures hold this shape.
const QStringList FirstVersionCardColumns{
    "ID",   "theDate", "theType", "BName", "BSex",  "BPho",  "BMob",  "BMail", "BQQ",
    "BMSN", "BWW",     "BDes",    "DArea", "DCity", "DName", "DPart", "DJob",  "DAdd",
    "DPho", "DFax",    "DPos",    "DWWW",  "FAdd",  "FPho",  "FPro",  "FDes",  "theDel"};
// What version 2 added.
const QStringList SecondVersionCardColumns = FirstVersionCardColumns + QStringList{"BWeChat"};
// The visits' columns up to version 2, and what version 3 added.
const QStringList FirstVersionVisitColumns{"ID", "DID", "LDate", "LType", "LMemo"};
const QStringList ThirdVersionVisitColumns =
    FirstVersionVisitColumns + QStringList{"LNext", "LNextMemo"};

const QStringList OtherTables{"D_Type", "D_Sex", "D_P", "D_Mr"};

// The cards' and the visits' columns a register of a version holds.
QStringList cardColumnsOf(int version) {
    return version == 1 ? FirstVersionCardColumns : SecondVersionCardColumns;
}
QStringList visitColumnsOf(int version) {
    return version < 3 ? FirstVersionVisitColumns : ThirdVersionVisitColumns;
}

// Every row of a table in the given columns, as text, in key order where the table has keys.
QStringList tableRows(Connection& engine, const QString& table, const QStringList& columns) {
    const bool keyed = columns.contains(QStringLiteral("ID"), Qt::CaseInsensitive);
    const auto rows = engine.select(
        QStringLiteral("select %1 from %2%3")
            .arg(columns.join(u','), table, keyed ? QStringLiteral(" order by ID") : QString()));
    QStringList texts;
    for (int r = 0; r < rows->rowCount(); ++r) {
        QStringList values;
        for (int c = 0; c < rows->columnCount(); ++c) {
            values << rows->text(r, c);
        }
        texts << values.join(u'|');
    }
    return texts;
}

// The columns of a table, in the register's order.
QStringList columnsOf(Connection& engine, const QString& table) {
    const bool file = !engine.remote();
    const auto rows = engine.select(
        file ? QStringLiteral("PRAGMA table_info(%1)").arg(table)
             : QStringLiteral("select attname from pg_attribute where attrelid='%1'::regclass "
                              "and attnum>0 and not attisdropped order by attnum")
                   .arg(table.toLower()));
    QStringList names;
    for (int r = 0; r < rows->rowCount(); ++r) {
        names << rows->text(r, file ? 1 : 0);
    }
    return names;
}

// Every row of every table: the cards and the visits in the columns of the given version, the
// other tables whole.
QStringList registerRows(Connection& engine, int version) {
    QStringList rows = tableRows(engine, QStringLiteral("D_B"), cardColumnsOf(version));
    rows << QStringLiteral("DList:")
         << tableRows(engine, QStringLiteral("DList"), visitColumnsOf(version));
    for (const QString& table : OtherTables) {
        rows << table + QStringLiteral(":") << tableRows(engine, table, columnsOf(engine, table));
    }
    return rows;
}

QByteArray fileHash(const QString& path) {
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

std::unique_ptr<SqlCipherConnection> fileEngine(const QString& path) {
    auto engine = std::make_unique<SqlCipherConnection>();
    engine->setConnectionString(cardFileConnectionString(path));
    return engine;
}

// The card file of an earlier version's release as a scratch program folder's Data/db.edb.
struct EarlierVersionFile {
    QTemporaryDir dir;
    QString folder = dir.path() + QStringLiteral("/Data");
    QString path = folder + QStringLiteral("/db.edb");
    explicit EarlierVersionFile(int version = 1) {
        QDir().mkpath(folder);
        QFile::copy(Fixtures + QStringLiteral("cards-v%1.edb").arg(version), path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }
};

// Makes a folder unwritable for this program, also as root (the immutable attribute holds
// for root too). False where the machine does not allow it.
bool makeUnwritable(const QString& path) {
    if (::geteuid() == 0) {
        return QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path}) == 0;
    }
    return QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner);
}
void makeWritable(const QString& path) {
    if (::geteuid() == 0) {
        QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path});
    }
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// The folder on a small disk of its own holding the file, then filled up (root only).
bool putOnFullDisk(EarlierVersionFile& file) {
    if (::geteuid() != 0 ||
        QProcess::execute(QStringLiteral("mount"),
                          {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                           QStringLiteral("size=1m"), QStringLiteral("tmpfs"), file.folder}) != 0) {
        return false;
    }
    QFile::copy(Fixtures + QStringLiteral("cards-v1.edb"), file.path);
    QFile filler(file.folder + QStringLiteral("/filler"));
    filler.open(QIODevice::WriteOnly);
    const QByteArray block(4096, '\0');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
    for (int i = 0; i < 64 && filler.write(block.left(64)) > 0 && filler.flush(); ++i) {
    }
    return true;
}

// Every row of every table of a server register, read behind the program: the cards in the
// columns the register of that version holds (audit columns included), the visits in those
// of the first release (who recorded them too), the other tables whole.
QString serverRows(const ScratchServerDatabase& db, int version) {
    const QString cardColumns =
        db.run(QStringLiteral("select string_agg(attname, ',' order by attnum) from pg_attribute "
                              "where attrelid='d_b'::regclass and attnum>0 and not attisdropped "
                              "and (attname<>'bwechat' or %1>=2)")
                   .arg(version));
    QString rows = db.run(QStringLiteral("select string_agg(t::text, E'\\n' order by t.id) from "
                                         "(select %1 from D_B) t")
                              .arg(cardColumns));
    rows += QStringLiteral("\nDList:\n") +
            db.run(QStringLiteral("select string_agg(t::text, E'\\n' order by t.id) from "
                                  "(select %1,RecordedBy from DList) t")
                       .arg(FirstVersionVisitColumns.join(u',')));
    for (const QString& table : OtherTables) {
        rows += QStringLiteral("\n%1:\n").arg(table) +
                db.run(QStringLiteral("select string_agg(t::text, E'\\n' order by t::text) "
                                      "from %1 t")
                           .arg(table));
    }
    return rows;
}

// The server register of an earlier version's release (a dump of one) restored into a
// scratch database.
void restoreEarlierVersionRegister(const ScratchServerDatabase& db, int version = 1) {
    QProcess psql;
    psql.start(QStringLiteral("psql"),
               {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-v"),
                QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-f"),
                Fixtures + QStringLiteral("register-v%1.sql").arg(version), QStringLiteral("-d"),
                db.connectionString()});
    QVERIFY(psql.waitForFinished(60000));
    QVERIFY2(psql.exitCode() == 0, psql.readAllStandardError().constData());
}
} // namespace

class TestRegisterUpgrade : public QObject {
    Q_OBJECT

private slots:
    void theStepsReachThisVersion() {
        int version = FirstRegisterVersion;
        for (const UpgradeStep& step : upgradeSteps()) {
            QCOMPARE(step.version, version + 1);
            version = step.version;
        }
        QCOMPARE(version, CurrentRegisterVersion);
    }

    // A new card file is made at the first version and brought up by the same steps.
    void aNewFileIsOfThisVersion() {
        ScratchDatabase db;
        auto engine = fileEngine(db.databasePath());
        QCOMPARE(engine->select(QStringLiteral("PRAGMA user_version"))->text(0, 0).toInt(),
                 CurrentRegisterVersion);
        QCOMPARE(columnsOf(*engine, QStringLiteral("D_B")), SecondVersionCardColumns);
        QCOMPARE(columnsOf(*engine, QStringLiteral("DList")), ThirdVersionVisitColumns);
        QCOMPARE(engine->select(QStringLiteral("select count(*) from orvane_changes"))->text(0, 0),
                 QStringLiteral("0"));
    }

    void anEarlierFileIsUpgraded_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("userVersion"); // as the file records it
        QTest::newRow("first version") << 1 << 0;
        QTest::newRow("second version") << 2 << 2;
        QTest::newRow("third version") << 3 << 3;
    }
    void anEarlierFileIsUpgraded() {
        QFETCH(int, version);
        QFETCH(int, userVersion);
        EarlierVersionFile file(version);
        QStringList before;
        {
            auto engine = fileEngine(file.path);
            QCOMPARE(columnsOf(*engine, QStringLiteral("D_B")), cardColumnsOf(version));
            QCOMPARE(columnsOf(*engine, QStringLiteral("DList")), visitColumnsOf(version));
            QVERIFY(columnsOf(*engine, QStringLiteral("orvane_changes")).isEmpty());
            before = registerRows(*engine, version);
        }
        QVERIFY(before.size() > 20);

        const FileVersionCheck check = upgradeCardFile(file.path, databasePassword().toUtf8());
        QCOMPARE(check.outcome, FileVersionCheck::Outcome::Upgraded);
        QCOMPARE(check.foundVersion, version);
        QCOMPARE(check.backup, file.path + QStringLiteral(".v%1.bak").arg(version));

        {
            auto engine = fileEngine(file.path);
            QCOMPARE(engine->select(QStringLiteral("PRAGMA user_version"))->text(0, 0).toInt(),
                     CurrentRegisterVersion);
            QCOMPARE(columnsOf(*engine, QStringLiteral("D_B")), SecondVersionCardColumns);
            QCOMPARE(columnsOf(*engine, QStringLiteral("DList")), ThirdVersionVisitColumns);
            QCOMPARE(registerRows(*engine, version), before);
            // The change log starts empty: what was there before the upgrade is not a change.
            QCOMPARE(
                engine->select(QStringLiteral("select count(*) from orvane_changes"))->text(0, 0),
                QStringLiteral("0"));
            for (const QString& added :
                 {QStringLiteral("select count(*) from D_B where "
                                 "BWeChat is not null and BWeChat <> ''"),
                  QStringLiteral("select count(*) from DList where "
                                 "LNext is not null or LNextMemo is not null")}) {
                if (version < (added.contains(QStringLiteral("DList")) ? 3 : 2)) {
                    QCOMPARE(engine->select(added)->text(0, 0), QStringLiteral("0"));
                }
            }
            // The backup is the file as it was: it reads as that version, every row.
            auto backup = fileEngine(check.backup);
            QCOMPARE(backup->select(QStringLiteral("PRAGMA user_version"))->text(0, 0).toInt(),
                     userVersion);
            QCOMPARE(registerRows(*backup, version), before);
        }

        // The program's store works on the upgraded file, the new columns too.
        {
            CardStore store(fileEngine(file.path));
            CardValues card =
                cardValues(QStringLiteral("客户"), QStringLiteral("新卡"), QStringLiteral("男"));
            const qint64 id = store.insertCard(card, QStringLiteral("2026-12-11")).id;
            QVERIFY(id > 0);
            store.engine().execute(
                QStringLiteral("update D_B set BWeChat='wx_new' where ID=%1").arg(id));
            QCOMPARE(store.engine()
                         .select(QStringLiteral("select BWeChat from D_B where ID=%1").arg(id))
                         ->text(0, 0),
                     QStringLiteral("wx_new"));
            // The file's own visits due by then (the third version's fixture holds one).
            const qint64 dueBefore = store.dueCount(QStringLiteral("2026-12-18"));
            store.addVisit(id, {QStringLiteral("2026-12-11"), QStringLiteral("电话"),
                                QStringLiteral("约好下周"), QStringLiteral("2026-12-18"),
                                QStringLiteral("送合同")});
            QCOMPARE(store.dueCount(QStringLiteral("2026-12-17")), dueBefore);
            const auto due = store.dueVisits(QStringLiteral("2026-12-18"));
            QCOMPARE(due->rowCount(), dueBefore + 1);
            QCOMPARE(due->text(int(dueBefore), 0), QString::number(id));
            QCOMPARE(due->text(int(dueBefore), 7), QStringLiteral("送合同"));
            // Each change is in the log by key.
            QCOMPARE(
                tableRows(
                    store.engine(), QStringLiteral("orvane_changes"),
                    {QStringLiteral("TableName"), QStringLiteral("Card"), QStringLiteral("Delta")}),
                QStringList({QStringLiteral("D_B|%1|0").arg(id), QStringLiteral("D_B|%1|0").arg(id),
                             QStringLiteral("DList|%1|1").arg(id)}));
        }

        // The next start finds it current and gives up the backup.
        const FileVersionCheck next = upgradeCardFile(file.path, databasePassword().toUtf8());
        QCOMPARE(next.outcome, FileVersionCheck::Outcome::Current);
        QVERIFY(!QFile::exists(check.backup));
    }

    // A password set or removed re-keys the file by copy: the copy keeps the version, so that
    // the next start does not take it for a file of the first version, and the change log with
    // its triggers and its numbering.
    void aPasswordChangeKeepsTheVersion() {
        ScratchDatabase db;
        SqlCipherConnection file;
        file.setConnectionString(db.connectionString());
        file.execute(QStringLiteral("update D_Mr set theP='上海'"));
        const auto logged = [&file] {
            return QString::number(tableRows(file, QStringLiteral("sqlite_master"),
                                             {QStringLiteral("type"), QStringLiteral("name")})
                                       .filter(QStringLiteral("trigger|"))
                                       .size()) +
                   QStringLiteral("/") +
                   file.select(QStringLiteral("select seq from sqlite_sequence where "
                                              "name='orvane_changes'"))
                       ->text(0, 0);
        };
        QCOMPARE(logged(), QStringLiteral("19/1"));
        changeCardPassword(file, QStringLiteral("新的 密码"));
        QCOMPARE(logged(), QStringLiteral("19/1"));
        QCOMPARE(file.select(QStringLiteral("PRAGMA user_version"))->text(0, 0).toInt(),
                 CurrentRegisterVersion);
        QCOMPARE(upgradeCardFile(db.databasePath(), databasePassword().toUtf8()).outcome,
                 FileVersionCheck::Outcome::Current);
        changeCardPassword(file, QString());
        QCOMPARE(file.select(QStringLiteral("PRAGMA user_version"))->text(0, 0).toInt(),
                 CurrentRegisterVersion);
    }

    void anUpgradeThatCannotBackUpChangesNothing_data() {
        QTest::addColumn<QString>("place");
        QTest::addColumn<QString>("reason");
        QTest::newRow("read-only folder") << "read-only folder"
                                          << "无法在文件旁边写入备份";
        QTest::newRow("full disk") << "full disk"
                                   << "无法在文件旁边写入备份";
        QTest::newRow("another program has it open") << "file open"
                                                     << "另一个程序正在使用它";
    }
    void anUpgradeThatCannotBackUpChangesNothing() {
        QFETCH(QString, place);
        QFETCH(QString, reason);
        EarlierVersionFile file;
        std::unique_ptr<SqlCipherConnection> other;
        if (place == u"read-only folder") {
            if (!makeUnwritable(file.folder)) {
                QSKIP("this machine cannot make a folder read-only");
            }
        } else if (place == u"full disk") {
            if (!putOnFullDisk(file)) {
                QSKIP("this machine cannot set up a full disk (needs root for mount)");
            }
        } else {
            other = fileEngine(file.path);
            other->select(QStringLiteral("select count(*) from D_B"));
        }
        const QByteArray original = fileHash(file.path);
        try {
            upgradeCardFile(file.path, databasePassword().toUtf8());
            QFAIL("upgraded");
        } catch (const EngineError& error) {
            QVERIFY2(error.message().contains(reason), qPrintable(error.message()));
            QVERIFY2(error.message().contains(QStringLiteral("名片文件没有任何改变")),
                     qPrintable(error.message()));
        }
        QCOMPARE(fileHash(file.path), original);
        other.reset();
        QVERIFY(!QFile::exists(upgradeBackupPath(file.path, 1)));
        if (place == u"read-only folder") {
            makeWritable(file.folder);
        } else if (place == u"full disk") {
            QProcess::execute(QStringLiteral("umount"), {file.folder});
        }
        // Once the place is fixed, the next start upgrades it.
        if (place != u"full disk") {
            QCOMPARE(upgradeCardFile(file.path, databasePassword().toUtf8()).outcome,
                     FileVersionCheck::Outcome::Upgraded);
        }
    }

    // A file of a later version: the program reads it, tells the user, and changes nothing.
    void aNewerFileIsOnlyRead() {
        ProgramFixture program;
        program.sql().exec(QStringLiteral("PRAGMA user_version = 7"));
        program.sql().exec(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
        const QString path = program.database().databasePath();
        QCOMPARE(upgradeCardFile(path, databasePassword().toUtf8()).outcome,
                 FileVersionCheck::Outcome::Newer);
        const QString before = DirectSql(program.database().connectionString())
                                   .scalar(QStringLiteral("select count(*) from D_B"));
        program.start();
        QVERIFY(!Messages::shown().isEmpty());
        QVERIFY2(Messages::shown().last().text.startsWith(
                     QStringLiteral("这个名片库由更新版本的程序创建")),
                 qPrintable(Messages::shown().last().text));
        QVERIFY(frmMain->readOnly());
        try {
            program.store().insertCard(cardValues(QStringLiteral("客户"),
                                                  QStringLiteral("不该写入"), QStringLiteral("男")),
                                       QStringLiteral("2026-12-11"));
            QFAIL("a newer file was written to");
        } catch (const EngineError&) {
        }
        program.stop();
        DirectSql after(program.database().connectionString());
        QCOMPARE(after.scalar(QStringLiteral("select count(*) from D_B")), before);
        QCOMPARE(after.scalar(QStringLiteral("PRAGMA user_version")), QStringLiteral("7"));
    }

    void anEarlierServerRegisterIsUpgraded_data() {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("cards"); // live ones
        QTest::newRow("first version") << 1 << 3;
        QTest::newRow("second version") << 2 << 4;
    }
    void anEarlierServerRegisterIsUpgraded() {
        REQUIRE_TEST_SERVER();
        QFETCH(int, version);
        QFETCH(int, cards);
        ScratchServerDatabase db;
        restoreEarlierVersionRegister(db, version);
        QCOMPARE(db.run(QStringLiteral("select to_regclass('orvane_version') is null")),
                 version == 1 ? QStringLiteral("t") : QStringLiteral("f"));
        const QString before = serverRows(db, version);
        QVERIFY(before.count(u'\n') > 20);

        // The owner's login upgrades the register when it connects.
        CardStore owner(std::make_unique<PgConnection>(db.connectionString()));
        QCOMPARE(owner.cardCount({}), cards);
        QCOMPARE(db.run(QStringLiteral("select version from orvane_version")),
                 QString::number(CurrentRegisterVersion));
        if (version == 1) {
            QCOMPARE(db.run(QStringLiteral("select count(*) from D_B where BWeChat is not null")),
                     QStringLiteral("0"));
        }
        QCOMPARE(db.run(QStringLiteral("select count(*) from DList where LNext is not null or "
                                       "LNextMemo is not null")),
                 QStringLiteral("0"));
        QCOMPARE(serverRows(db, version), before);

        // A next visit set on one of the cards the owner entered is due for the owner.
        owner.addVisit(1, {QStringLiteral("2026-12-11"), QStringLiteral("电话"),
                           QStringLiteral("约好下周"), QStringLiteral("2026-12-18"),
                           QStringLiteral("送合同")});
        QCOMPARE(owner.dueCount(QStringLiteral("2026-12-18")), 1);
        QCOMPARE(owner.dueVisits(QStringLiteral("2026-12-20"))->text(0, 6),
                 QStringLiteral("2026-12-18"));
    }

    void aMemberIsToldWhatTheAdministratorRuns() {
        REQUIRE_TEST_SERVER();
        const QString member =
            QStringLiteral("upgrade_member_%1").arg(QCoreApplication::applicationPid());
        {
            ScratchServerDatabase db;
            restoreEarlierVersionRegister(db);
            const QString before = serverRows(db, 1);
            db.run(QStringLiteral("CREATE ROLE %1 LOGIN").arg(member));
            db.run(QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA public TO %1").arg(member));
            const QString asMember = db.connectionString() + QStringLiteral(" user=") + member;
            try {
                PgConnection(asMember).select(QStringLiteral("select 1"));
                QFAIL("a member's login used a register of the first version");
            } catch (const EngineError& error) {
                QVERIFY2(error.message().contains(
                             QStringLiteral("sudo scripts/server-setup.sh %1").arg(db.name())),
                         qPrintable(error.message()));
            }
            QCOMPARE(db.run(QStringLiteral("select to_regclass('orvane_version') is null")),
                     QStringLiteral("t"));

            // The administrator runs it: the same steps, and members may write the new field.
            const SetupRun setup = runServerSetup({db.name(), member}, "member-pass-1\n");
            QVERIFY2(setup.exitCode == 0, qPrintable(setup.errors));
            QCOMPARE(db.run(QStringLiteral("select version from orvane_version")),
                     QString::number(CurrentRegisterVersion));
            QCOMPARE(
                db.run(QStringLiteral("select has_column_privilege('%1','d_b','bwechat','UPDATE')")
                           .arg(member)),
                QStringLiteral("t"));
            QCOMPARE(
                db.run(QStringLiteral("select has_column_privilege('%1','dlist','lnext','INSERT') "
                                      "and has_column_privilege('%1','dlist','lnextmemo','INSERT')")
                           .arg(member)),
                QStringLiteral("t"));
            QCOMPARE(serverRows(db, 1), before);
            {
                CardStore memberLogin(std::make_unique<PgConnection>(asMember));
                QCOMPARE(memberLogin.cardCount({}), 3);
            }
            // A second run finds nothing to do.
            QCOMPARE(runServerSetup({db.name()}, {}).exitCode, 0);
            QCOMPARE(db.run(QStringLiteral("select version from orvane_version")),
                     QString::number(CurrentRegisterVersion));
        }
        ScratchServerDatabase().run(QStringLiteral("DROP ROLE %1").arg(member));
    }

    void serverSetupRunsTheProgramsSteps() {
        QFile script(QStringLiteral(ORVANE_SOURCE_DIR "/src/db/serverupgrade.sql"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QVERIFY2(QString::fromUtf8(script.readAll()) == serverUpgradeScript(),
                 "src/db/serverupgrade.sql differs from the program's upgrade steps: write it "
                 "again with orvane_mkdb --server-upgrade > src/db/serverupgrade.sql");
    }

    void aNewerServerRegisterIsOnlyRead() {
        REQUIRE_TEST_SERVER();
        ScratchServerDatabase db;
        {
            CardStore store(std::make_unique<PgConnection>(db.connectionString()));
            store.insertCard(
                cardValues(QStringLiteral("客户"), QStringLiteral("甲"), QStringLiteral("男")),
                QStringLiteral("2026-12-11"));
        }
        QCOMPARE(db.run(QStringLiteral("select version from orvane_version")),
                 QString::number(CurrentRegisterVersion));
        db.run(QStringLiteral("update orvane_version set version = 9"));
        CardStore store(std::make_unique<PgConnection>(db.connectionString()));
        QCOMPARE(store.cardCount({}), 1);
        QCOMPARE(store.engine().newerVersion(), 9);
        try {
            store.insertCard(
                cardValues(QStringLiteral("客户"), QStringLiteral("乙"), QStringLiteral("男")),
                QStringLiteral("2026-12-11"));
            QFAIL("a newer register was written to");
        } catch (const EngineError&) {
        }
        QCOMPARE(db.run(QStringLiteral("select count(*) from D_B")), QStringLiteral("1"));
        QCOMPARE(db.run(QStringLiteral("select version from orvane_version")), QStringLiteral("9"));
    }
};

QTEST_MAIN(TestRegisterUpgrade)
#include "tst_registerupgrade.moc"
