#include "db/fileupgrade.h"

#include "db/cipherfile.h"
#include "db/engineerror.h"
#include "db/registerupgrade.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>

namespace {
// A connection closed at the end of its scope.
struct Handle {
    sqlite3* db = nullptr;
    ~Handle() { sqlite3_close_v2(db); }
};

int run(sqlite3* db, const QString& sql) {
    return sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr);
}

// The first column of the first row of a statement, as text; empty on an error.
QByteArray firstValue(sqlite3* db, const char* sql) {
    sqlite3_stmt* stmt = nullptr;
    QByteArray value;
    if (sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
    }
    sqlite3_finalize(stmt);
    return value;
}

QString shown(const QString& path) {
    return QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath());
}

[[noreturn]] void refuse(const QString& path, int version, const QString& reason) {
    throw EngineError(QStringLiteral("名片文件 %1 是旧版本（第 %2 版）的，需要升级到第 %3 版才能"
                                     "使用，但现在无法升级：%4。名片文件没有任何改变。")
                          .arg(shown(path))
                          .arg(version)
                          .arg(CurrentRegisterVersion)
                          .arg(reason));
}

// Copies the file's bytes (read through source, held open by the caller) to backup and
// syncs it; false, with no backup left, when it cannot be written whole.
bool writeBackup(QFile& source, const QString& backup) {
    QFile::remove(backup);
    QFile target(backup);
    bool ok = source.seek(0) && target.open(QIODevice::WriteOnly | QIODevice::NewOnly);
    while (ok && !source.atEnd()) {
        const QByteArray block = source.read(1 << 20);
        ok = !block.isEmpty() && target.write(block) == block.size();
    }
    ok = ok && target.flush();
    target.close();
    ok = ok && target.error() == QFileDevice::NoError && syncToDisk(backup) &&
         syncToDisk(QFileInfo(backup).absolutePath());
    if (!ok) {
        QFile::remove(backup);
    }
    return ok;
}

// Whether the backup reads with the key and holds what the file open in db holds.
bool backupHoldsFile(sqlite3* db, const QString& backup, const QByteArray& key) {
    Handle check;
    int rc = openCardFile(QFile::encodeName(backup), key, SQLITE_OPEN_READONLY, {}, &check.db);
    int fileRc = SQLITE_OK;
    return rc == SQLITE_OK && contentsMark(check.db, &rc) == contentsMark(db, &fileRc) &&
           rc == SQLITE_OK && fileRc == SQLITE_OK;
}

// Removes the backups that earlier upgrades left beside the file.
void removeBackups(const QString& path) {
    const QFileInfo file(path);
    const QStringList backups = file.dir().entryList({file.fileName() + QStringLiteral(".v*.bak")},
                                                     QDir::Files | QDir::Hidden);
    for (const QString& name : backups) {
        QFile::remove(file.dir().filePath(name));
    }
}

// Runs every step and records the version, in one transaction of db (held exclusively).
void runSteps(sqlite3* db, const QString& path, int version) {
    for (const QString& statement : upgradeStatements(RegisterEngine::File, version)) {
        if (run(db, statement) != SQLITE_OK) {
            const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
            run(db, QStringLiteral("ROLLBACK"));
            refuse(path, version, QStringLiteral("升级的一步失败（%1）").arg(reason));
        }
    }
    if (run(db, QStringLiteral("COMMIT")) != SQLITE_OK) {
        const QString reason = QString::fromUtf8(sqlite3_errmsg(db));
        run(db, QStringLiteral("ROLLBACK"));
        refuse(path, version, QStringLiteral("无法保存升级（%1）").arg(reason));
    }
}
} // namespace

QString upgradeBackupPath(const QString& path, int version) {
    return path + QStringLiteral(".v%1.bak").arg(version);
}

FileVersionCheck upgradeCardFile(const QString& path, const QByteArray& key) {
    FileVersionCheck check;
    // Read through a handle kept open until the connection has closed: closing another
    // handle of the file would give up the engine's lock on it.
    QFile source(path);
    Handle file;
    const bool writable = openCardFile(QFile::encodeName(path), key, SQLITE_OPEN_READWRITE, {},
                                       &file.db) == SQLITE_OK;
    if (!writable) {
        sqlite3_close_v2(file.db);
        file.db = nullptr;
        if (openCardFile(QFile::encodeName(path), key, SQLITE_OPEN_READONLY, {}, &file.db) !=
            SQLITE_OK) {
            return check;
        }
    }
    check.foundVersion =
        fileRegisterVersion(firstValue(file.db, "PRAGMA user_version").toLongLong());
    if (check.foundVersion > CurrentRegisterVersion) {
        check.outcome = FileVersionCheck::Outcome::Newer;
        return check;
    }
    if (check.foundVersion == CurrentRegisterVersion) {
        check.outcome = FileVersionCheck::Outcome::Current;
        removeBackups(path);
        return check;
    }
    const int version = check.foundVersion;
    if (!writable || sqlite3_db_readonly(file.db, "main") == 1) {
        refuse(path, version, QStringLiteral("没有写入这个文件的权限"));
    }
    // The log is folded back first, so that the file alone holds every card; this succeeds
    // only when no other program has the file open. From then on the connection keeps its
    // lock until it closes.
    if (firstValue(file.db, "PRAGMA journal_mode = DELETE") != "delete" ||
        run(file.db, QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) != SQLITE_OK ||
        run(file.db, QStringLiteral("BEGIN EXCLUSIVE")) != SQLITE_OK) {
        refuse(path, version, QStringLiteral("另一个程序正在使用它，请关闭其他名片程序后重新启动"));
    }
    check.backup = upgradeBackupPath(path, version);
    if (!source.open(QIODevice::ReadOnly) || !writeBackup(source, check.backup)) {
        run(file.db, QStringLiteral("ROLLBACK"));
        refuse(path, version,
               QStringLiteral("无法在文件旁边写入备份 %1（磁盘已满，或者文件夹不能写入）")
                   .arg(shown(check.backup)));
    }
    if (!backupHoldsFile(file.db, check.backup, key)) {
        run(file.db, QStringLiteral("ROLLBACK"));
        QFile::remove(check.backup);
        refuse(path, version,
               QStringLiteral("写入的备份 %1 与名片文件不一致").arg(shown(check.backup)));
    }
    try {
        runSteps(file.db, path, version);
    } catch (const EngineError&) {
        QFile::remove(check.backup);
        throw;
    }
    check.outcome = FileVersionCheck::Outcome::Upgraded;
    return check;
}
