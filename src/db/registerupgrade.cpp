#include "db/registerupgrade.h"

namespace {
// A new text column of the cards, as both engines store the other fields; on the server the
// members may enter and change it as they do the others (where the team's roles exist).
QStringList addCardColumn(RegisterEngine engine, const QString& column) {
    if (engine == RegisterEngine::File) {
        return {QStringLiteral("ALTER TABLE D_B ADD COLUMN %1 TEXT COLLATE NOCASE").arg(column)};
    }
    return {QStringLiteral("ALTER TABLE D_B ADD COLUMN %1 text").arg(column),
            QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = "
                           "'orvane_users') THEN GRANT INSERT (%1), UPDATE (%1) ON D_B TO "
                           "orvane_users; END IF; END $$")
                .arg(column)};
}

// Version 2: 微信 on every card.
QStringList addWeChat(RegisterEngine engine) {
    return addCardColumn(engine, QStringLiteral("BWeChat"));
}

// Version 3: a visit may set the date of the next one (下次拜访) and what it is for (下次事项).
// The index serves the list of visits due, which looks for next dates up to today.
QStringList addNextVisit(RegisterEngine engine) {
    if (engine == RegisterEngine::File) {
        return {QStringLiteral("ALTER TABLE DList ADD COLUMN LNext TEXT COLLATE NOCASE"),
                QStringLiteral("ALTER TABLE DList ADD COLUMN LNextMemo TEXT COLLATE NOCASE"),
                QStringLiteral("CREATE INDEX DList_Next ON DList (LNext)")};
    }
    return {QStringLiteral("ALTER TABLE DList ADD COLUMN LNext text"),
            QStringLiteral("ALTER TABLE DList ADD COLUMN LNextMemo text"),
            QStringLiteral("CREATE INDEX DList_Next ON DList (LNext)"),
            QStringLiteral("DO $$ BEGIN IF EXISTS (SELECT FROM pg_roles WHERE rolname = "
                           "'orvane_users') THEN GRANT INSERT (LNext, LNextMemo) ON DList TO "
                           "orvane_users; END IF; END $$")};
}

// Version 4: the card file logs every committed change by key in orvane_changes, written by
// triggers so that every program (any SQLite client) logs alike; a program that sees the file
// change reads only the rows after the last one it saw. Seq comes from AUTOINCREMENT: it only
// grows, and a rolled-back transaction gives its numbers back, so the committed rows follow
// one another without gaps until the oldest are pruned (every 1000th row keeps the last
// ChangeLogRows). A visit moved to another card counts as removed from one and added to the
// other. The server tells its changes by notices and keeps no log. The log's inserts say OR
// FAIL: a write that could abort halfway makes the engine keep a statement journal for every
// statement inside a transaction, which under SQLCipher cost an import eight times the insert
// itself; a log row has nothing that could fail.
QStringList addChangeLog(RegisterEngine engine) {
    if (engine == RegisterEngine::Server) {
        return {};
    }
    QStringList statements{
        QStringLiteral("CREATE TABLE orvane_changes (Seq INTEGER PRIMARY KEY AUTOINCREMENT, "
                       "TableName TEXT NOT NULL, Card INTEGER, Delta INTEGER NOT NULL DEFAULT 0)"),
        QStringLiteral("CREATE TRIGGER orvane_changes_prune AFTER INSERT ON orvane_changes "
                       "WHEN NEW.Seq % 1000 = 0 BEGIN DELETE FROM orvane_changes WHERE Seq <= "
                       "NEW.Seq - %1; END")
            .arg(ChangeLogRows),
        QStringLiteral(
            "CREATE TRIGGER orvane_changes_D_B_insert AFTER INSERT ON D_B BEGIN "
            "INSERT OR FAIL INTO orvane_changes (TableName, Card) VALUES ('D_B', NEW.ID); END"),
        QStringLiteral(
            "CREATE TRIGGER orvane_changes_D_B_update AFTER UPDATE ON D_B BEGIN "
            "INSERT OR FAIL INTO orvane_changes (TableName, Card) VALUES ('D_B', NEW.ID); "
            "INSERT OR FAIL INTO orvane_changes (TableName, Card) SELECT 'D_B', OLD.ID "
            "WHERE OLD.ID IS NOT NEW.ID; END"),
        QStringLiteral(
            "CREATE TRIGGER orvane_changes_D_B_delete AFTER DELETE ON D_B BEGIN "
            "INSERT OR FAIL INTO orvane_changes (TableName, Card) VALUES ('D_B', OLD.ID); END"),
        QStringLiteral("CREATE TRIGGER orvane_changes_DList_insert AFTER INSERT ON DList BEGIN "
                       "INSERT OR FAIL INTO orvane_changes (TableName, Card, Delta) "
                       "VALUES ('DList', NEW.DID, 1); END"),
        QStringLiteral("CREATE TRIGGER orvane_changes_DList_update AFTER UPDATE ON DList BEGIN "
                       "INSERT OR FAIL INTO orvane_changes (TableName, Card, Delta) "
                       "VALUES ('DList', OLD.DID, -1); "
                       "INSERT OR FAIL INTO orvane_changes (TableName, Card, Delta) "
                       "VALUES ('DList', NEW.DID, 1); END"),
        QStringLiteral("CREATE TRIGGER orvane_changes_DList_delete AFTER DELETE ON DList BEGIN "
                       "INSERT OR FAIL INTO orvane_changes (TableName, Card, Delta) "
                       "VALUES ('DList', OLD.DID, -1); END"),
    };
    for (const char* table : {"D_Type", "D_Sex", "D_P", "D_Mr"}) {
        for (const char* operation : {"INSERT", "UPDATE", "DELETE"}) {
            statements << QStringLiteral("CREATE TRIGGER orvane_changes_%1_%2 AFTER %3 ON %1 "
                                         "BEGIN INSERT OR FAIL INTO orvane_changes (TableName) "
                                         "VALUES ('%1'); END")
                              .arg(QLatin1String(table), QString::fromLatin1(operation).toLower(),
                                   QLatin1String(operation));
        }
    }
    return statements;
}

// Version 5: a card may keep its photo (the one it was read from), a JPEG as base64 text, in a
// table of its own so that the card list never reads it. Members keep photos with the cards;
// removing a card for good, an editor's work, removes its photo.
QStringList addCardPhotos(RegisterEngine engine) {
    if (engine == RegisterEngine::File) {
        return {
            QStringLiteral("CREATE TABLE D_Photo (ID INTEGER PRIMARY KEY, Photo TEXT NOT NULL)")};
    }
    return {
        QStringLiteral("CREATE TABLE D_Photo (ID bigint PRIMARY KEY REFERENCES D_B (ID), "
                       "Photo text NOT NULL)"),
        // Each role on its own: roles belong to the whole server, and another database's
        // set-up may be making them meanwhile.
        QStringLiteral("DO $$ BEGIN "
                       "IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_owner') THEN "
                       "IF pg_has_role('orvane_owner', 'MEMBER') THEN "
                       "ALTER TABLE D_Photo OWNER TO orvane_owner; END IF; END IF; "
                       "IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_users') THEN "
                       "GRANT SELECT, INSERT, UPDATE (Photo) ON D_Photo TO orvane_users; END IF; "
                       "IF EXISTS (SELECT FROM pg_roles WHERE rolname = 'orvane_editors') THEN "
                       "GRANT DELETE ON D_Photo TO orvane_editors; END IF; END $$")};
}
} // namespace

const std::vector<UpgradeStep>& upgradeSteps() {
    static const std::vector<UpgradeStep> steps = {
        {2, addWeChat},
        {3, addNextVisit},
        {4, addChangeLog},
        {5, addCardPhotos},
    };
    return steps;
}

QStringList recordVersionStatements(RegisterEngine engine, int version) {
    if (engine == RegisterEngine::File) {
        return {QStringLiteral("PRAGMA user_version = %1").arg(version)};
    }
    return {QStringLiteral("CREATE TABLE IF NOT EXISTS orvane_version (one boolean PRIMARY KEY "
                           "DEFAULT true CHECK (one), version integer NOT NULL)"),
            QStringLiteral("GRANT SELECT ON orvane_version TO PUBLIC"),
            QStringLiteral("INSERT INTO orvane_version (version) VALUES (%1) ON CONFLICT (one) "
                           "DO UPDATE SET version = excluded.version")
                .arg(version)};
}

QStringList upgradeStatements(RegisterEngine engine, int from) {
    QStringList statements;
    for (const UpgradeStep& step : upgradeSteps()) {
        if (step.version > from) {
            statements << step.statements(engine);
        }
    }
    if (from < CurrentRegisterVersion) {
        statements << recordVersionStatements(engine, CurrentRegisterVersion);
    }
    return statements;
}

QByteArray newCardFileScript(const QByteArray& firstVersionSchema) {
    return "BEGIN;" + firstVersionSchema + ";" +
           upgradeStatements(RegisterEngine::File, FirstRegisterVersion).join(u';').toUtf8() +
           ";COMMIT;";
}

int fileRegisterVersion(qint64 userVersion) {
    return userVersion == 0 ? FirstRegisterVersion : int(userVersion);
}

QString serverVersionQuery() {
    return QStringLiteral("select version from orvane_version");
}

QString serverVersionTableQuery() {
    return QStringLiteral("select to_regclass('orvane_version') is not null");
}

QString serverUpgradeScript() {
    QString script = QStringLiteral(
        "-- Written by orvane_mkdb --server-upgrade from the program's upgrade steps: run by\n"
        "-- scripts/server-setup.sh inside its transaction, it brings a register of an earlier\n"
        "-- version up to this one, as the program does when its owner logs in.\n");
    const auto statementsOf = [](const QStringList& statements) {
        return statements.join(QStringLiteral(";\n")) + QStringLiteral(";\n");
    };
    script +=
        QStringLiteral("SELECT to_regclass('orvane_version') IS NULL AS first_version \\gset\n"
                       "\\if :first_version\n") +
        statementsOf(recordVersionStatements(RegisterEngine::Server, FirstRegisterVersion)) +
        QStringLiteral("\\endif\n");
    for (const UpgradeStep& step : upgradeSteps()) {
        script += QStringLiteral("SELECT version < %1 AS upgrade FROM orvane_version \\gset\n"
                                 "\\if :upgrade\n")
                      .arg(step.version) +
                  statementsOf(step.statements(RegisterEngine::Server) +
                               recordVersionStatements(RegisterEngine::Server, step.version)) +
                  QStringLiteral("\\echo 'Upgraded the card register to version %1.'\n\\endif\n")
                      .arg(step.version);
    }
    return script;
}

QString newerRegisterMessage(int version) {
    return QStringLiteral("这个名片库由更新版本的程序创建（名片库第 %1 版，本程序只认识到第 %2 "
                          "版），只能查看，不能修改。请安装新版本的程序后再修改名片。")
        .arg(version)
        .arg(CurrentRegisterVersion);
}
