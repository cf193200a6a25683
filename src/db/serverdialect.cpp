/*
 * Supplies the PostgreSQL text for each statement fragment the Dialect interface asks for. It
 * builds case-insensitive name comparisons under the "C" collation, adds session_user tests that
 * limit what a member sees, and calls the register's functions for removing visits and storing
 * defaults. serverDialect() hands out one shared instance, built on first use.
 */
#include "db/serverdialect.h"

QString nulRefusedMessage() {
    return QStringLiteral("服务器上的名片库不能保存空字符（编码为 0 的字符），"
                          "请删去这个字符后再试。本次没有保存任何内容。");
}

QString ServerDialect::parameter(int number) const {
    // Placeholders carry the caller's number, so 1 gives $1.
    return u'$' + QString::number(number);
}

QString ServerDialect::alias(const QString& name) const {
    QString quoted = name;
    // Each embedded double quote is doubled, so a"b becomes "a""b".
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QString ServerDialect::containsMatch(const QString& column, const QString& pattern) const {
    // ESCAPE '' leaves the pattern with no escape character, so a backslash in it matches only
    // itself.
    return column + QStringLiteral(" COLLATE \"C\" ILIKE ") + pattern +
           QStringLiteral(" ESCAPE ''");
}

QString ServerDialect::deleteFrom(const QString& table) const {
    return QStringLiteral("DELETE FROM ") + table;
}

QString ServerDialect::beginWrite() const {
    return QStringLiteral("BEGIN");
}

QString ServerDialect::holdCardsForBatch() const {
    return QStringLiteral("select pg_advisory_xact_lock(7140152)");
}

QString ServerDialect::lockingRead() const {
    return QStringLiteral(" FOR UPDATE");
}

QString ServerDialect::insertReturningKey(const QString& insert) const {
    return insert + QStringLiteral(" RETURNING ID");
}

QString ServerDialect::liveCardConflict() const {
    // The index's own expressions and condition (serverschema.sql, D_B_Live).
    return QStringLiteral(" ON CONFLICT (lower(theType COLLATE \"C\"),lower(BName COLLATE \"C\"),"
                          "lower(BSex COLLATE \"C\")) WHERE theDel='否' DO NOTHING");
}

QString ServerDialect::removeVisit(qint64 visitId) const {
    // The id is a qint64 written as digits, so no caller text reaches the statement.
    return QStringLiteral("select orvane_remove_visit(%1)").arg(visitId);
}

QString ServerDialect::followedCards(const QString& card, const QString& visit) const {
    return QStringLiteral(" AND (%1.CreatedBy=session_user::text OR "
                          "%2.RecordedBy=session_user::text)")
        .arg(card, visit);
}

QString ServerDialect::defaultsRow() const {
    // When the login has no row, max(Owner) is null, and "is not distinct from" null then selects
    // the row whose Owner is null.
    return QStringLiteral(" where Owner is not distinct from (select max(Owner) from D_Mr "
                          "where Owner=session_user::text)");
}

QStringList ServerDialect::storeDefaults() const {
    return {QStringLiteral("select orvane_store_defaults($1,$2,$3)")};
}

QString ServerDialect::sameName(const QString& column, const QString& value) const {
    // Both sides are lowered under the "C" collation, with the value cast to text, which matches
    // the index's expressions.
    return QStringLiteral("lower(") + column + QStringLiteral(" COLLATE \"C\")=lower(") + value +
           QStringLiteral("::text COLLATE \"C\")");
}

const ServerDialect& serverDialect() {
    static const ServerDialect dialect;
    return dialect;
}
