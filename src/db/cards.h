#pragma once

#include "db/boundsql.h"
#include "db/cardfields.h"

#include <QString>

class Dialect;

// The statements on single cards, run by the card store.

// Finds a live card other than the one with key exceptId (0: any) with the same category,
// name and sex as card.
BoundSql duplicateCheckStatement(const Dialect& dialect, const CardValues& card,
                                 qint64 exceptId = 0);

// The same check prepared: its parameters are the category, the name and the sex.
QString preparedDuplicateCheckStatement(const Dialect& dialect);

// Inserts a live card, prepared, in the dialect's insertReturningKey form: its parameters are
// the entry date, then every field in the order of cardFields().
QString preparedCardInsertStatement(const Dialect& dialect);

// Writes every field of card into the card with key id. Throws EngineError on a column that
// is no card field.
BoundSql cardUpdateStatement(const Dialect& dialect, qint64 id, const CardValues& card);

// The whole row of the card with key id.
QString cardStatement(qint64 id);

// The whole row of the card with key id, read under the write lock and kept as it is until
// the write ends.
QString lockedCardStatement(const Dialect& dialect, qint64 id);

// Marks the card with key id deleted; it stays in the register.
QString softDeleteStatement(qint64 id);

// Sets the deleted card with key id live again.
QString restoreCardStatement(qint64 id);

// The key of the card with key id while it is deleted.
QString deletedCardStatement(qint64 id);

// Keeps a photo with the card with key id, which has none (JPEG, held as base64 text).
BoundSql photoInsertStatement(const Dialect& dialect, qint64 id, const QByteArray& jpeg);

// The photo kept with the card with key id, as base64 text; no row when it has none.
QString photoStatement(qint64 id);
// Every photo kept: the card's key and the photo as base64 text.
QString allPhotosStatement();

// Removes the deleted card with key id, its visits and its photo for good (a live card stays).
QStringList purgeCardStatements(const Dialect& dialect, qint64 id);

// The keys of every deleted card.
QString deletedKeysStatement();

// Removes every deleted card, its visits and its photo for good.
QStringList purgeDeletedStatements(const Dialect& dialect);
