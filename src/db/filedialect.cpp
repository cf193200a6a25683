/*
 * Supplies the card file's SQLite statement pieces: numbered "?N" parameters, plain comparisons,
 * an immediate write transaction, and empty texts wherever the file's whole-file lock already does
 * the work.
 */
#include "db/filedialect.h"

QString FileDialect::parameter(int number) const {
    // Numbered parameters let one value be used more than once by its number, e.g. 2 gives "?2".
    return u'?' + QString::number(number);
}

QString FileDialect::alias(const QString& name) const {
    return name;
}

QString FileDialect::sameName(const QString& column, const QString& value) const {
    return column + u'=' + value;
}

QString FileDialect::containsMatch(const QString& column, const QString& pattern) const {
    return column + QStringLiteral(" Like ") + pattern;
}

QString FileDialect::deleteFrom(const QString& table) const {
    return QStringLiteral("DELETE FROM ") + table;
}

QString FileDialect::beginWrite() const {
    return QStringLiteral("BEGIN IMMEDIATE");
}

QString FileDialect::holdCardsForBatch() const {
    return QString(); // BEGIN IMMEDIATE holds the file's write lock
}

QString FileDialect::lockingRead() const {
    return QString();
}

QString FileDialect::insertReturningKey(const QString& insert) const {
    return insert;
}

QString FileDialect::liveCardConflict() const {
    return QString();
}

QString FileDialect::removeVisit(qint64 visitId) const {
    // The key is written into the text as its digits; it is a qint64, not a value typed by a user.
    return QStringLiteral("DELETE FROM DList where ID=") + QString::number(visitId);
}

QString FileDialect::followedCards(const QString&, const QString&) const {
    return QString(); // one user: every card
}

QString FileDialect::defaultsRow() const {
    return QString();
}

QStringList FileDialect::storeDefaults() const {
    // Delete first, then insert, so that the table ends with exactly one row when both run in one
    // transaction.
    return {QStringLiteral("DELETE FROM D_Mr"),
            QStringLiteral("INSERT INTO D_Mr(theType,theSex,theP) VALUES(?1,?2,?3)")};
}

const Dialect& fileDialect() {
    // A single shared instance, built thread-safely on first use.
    static const FileDialect dialect;
    return dialect;
}
