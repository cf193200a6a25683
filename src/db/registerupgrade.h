#pragma once

#include <QString>
#include <QStringList>
#include <vector>

// The shape of the register this program reads and writes. Every register records its
// version: the card file in PRAGMA user_version (0, never set, in a file of the first
// version), a server register in the one row of orvane_version (no such table in one of the
// first version). A register of an earlier version is brought up to this one by the steps
// below, in order, in one transaction; a register of a later version is only read.
constexpr int FirstRegisterVersion = 1;
constexpr int CurrentRegisterVersion = 5;
// How many of its latest changes the card file's change log keeps (up to 1000 more).
constexpr int ChangeLogRows = 10000;

enum class RegisterEngine { File, Server };

// One upgrade step: its statements, for either engine, take a register of version - 1 to
// version. The version recorded is not among them.
struct UpgradeStep {
    int version;
    QStringList (*statements)(RegisterEngine engine);
};
// Every step, the first taking version 1 to 2, the last reaching CurrentRegisterVersion.
const std::vector<UpgradeStep>& upgradeSteps();

// The statements that take a register of version from to the current version, ending with
// the one that records it; none for a register of the current version or a later one.
QStringList upgradeStatements(RegisterEngine engine, int from);
// The script that writes a new card file: the first version's schema (schema.sql), then every
// step, in one transaction.
QByteArray newCardFileScript(const QByteArray& firstVersionSchema);
// The statements that record version as the register's.
QStringList recordVersionStatements(RegisterEngine engine, int version);

// The version the card file's PRAGMA user_version stands for.
int fileRegisterVersion(qint64 userVersion);
// The query of a server register's version; it needs orvane_version (check with
// serverVersionTableQuery() first: without it the register is of the first version).
QString serverVersionQuery();
QString serverVersionTableQuery();

// The psql script that scripts/server-setup.sh runs on every register, the same upgrades the
// program runs: each step where the register's version is below it. It is kept in
// src/db/serverupgrade.sql for the script, written by orvane_mkdb --server-upgrade.
QString serverUpgradeScript();

// What the user is told of a register made by a later version of the program.
QString newerRegisterMessage(int version);
