#pragma once

#include <QByteArray>
#include <QString>

// What start-up found of the card file's version and did with it.
struct FileVersionCheck {
    enum class Outcome {
        Current,  // of this program's version (backups of earlier upgrades then removed)
        Upgraded, // brought up to this version, with a backup beside it
        Newer,    // made by a later version: left as it is, to be only read
        Unread,   // could not be read (the main window says why when it reads the list)
    };
    Outcome outcome = Outcome::Unread;
    int foundVersion = 0;
    QString backup; // the backup an upgrade made
};

// Before the card file at path (keyed with key) is used: a file of an earlier version is
// brought up to the current one. First a copy of it is written beside it, <path>.v<N>.bak,
// synced to the disk and checked to read with the key and hold every row; then every upgrade
// step runs in one transaction, under a lock that keeps every other program out. The backup
// is kept until a later start finds the file current. Throws EngineError, with what to do,
// when the file cannot be upgraded now (no room for the backup, a folder or file that cannot
// be written, another program using the file, a failing step): the file is then unchanged.
FileVersionCheck upgradeCardFile(const QString& path, const QByteArray& key);

// The backup an upgrade from version writes beside the file at path.
QString upgradeBackupPath(const QString& path, int version);
