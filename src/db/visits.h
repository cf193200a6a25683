#pragma once

#include "db/boundsql.h"

#include <QString>
#include <QStringList>
#include <vector>

class Dialect;

// The statements of the visit log.

// What a visit records: when, how and what, and, where set, the date of the next visit
// ("yyyy-MM-dd") and what it is for.
struct VisitEntry {
    QString date;
    QString kind;
    QString memo;
    QString nextDate = {};
    QString nextMemo = {};
};

// The columns of a visit beside its key (ID) and its card's key (DID), in the order of
// VisitEntry: LDate, LType, LMemo, LNext, LNextMemo.
QStringList visitColumns();

// The visits of the card with key cardId, newest first: ID, 拜访日期, 拜访方式, 拜访内容,
// 下次拜访, 下次事项.
QString visitListStatement(const Dialect& dialect, qint64 cardId);
// Records a visit to the card with key cardId, in the dialect's insertReturningKey form.
BoundSql visitInsertStatement(const Dialect& dialect, qint64 cardId, const VisitEntry& visit);
// Removes the visit with key visitId for good.
QString visitDeleteStatement(const Dialect& dialect, qint64 visitId);
// How many visits each of the cards with the given keys has: the card's key and the count,
// a row for each card with visits.
QString visitCountsStatement(const std::vector<qint64>& cardIds);
// The card a visit belongs to: one row, its key, or no row when the visit is gone.
QString visitCardStatement(qint64 visitId);
// On a server: whether the login recorded the visit with key visitId (one row, t or f; no row
// when the visit is gone).
QString visitRecordedByUserStatement(qint64 visitId);

// The live cards due for a visit on the day today ("yyyy-MM-dd"): those whose latest visit
// (by date, then by key) set a next visit for that day or earlier, among the cards the user
// follows (the dialect's followedCards), the most overdue first: ID, 姓名, 分类, 单位名称,
// 移动电话, 上次拜访, 下次拜访, 下次事项.
BoundSql dueVisitsStatement(const Dialect& dialect, const QString& today);
// How many cards that list holds.
BoundSql dueCountStatement(const Dialect& dialect, const QString& today);
