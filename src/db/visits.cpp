/*
 * Builds the SQL of the visit log, table DList, where each visit row points to its card through
 * DID. Anything that differs between databases goes through the Dialect: column aliases, the
 * insert that returns its new key, removal and the followed-cards filter. Texts from the user are
 * bound into a BoundSql rather than written into the SQL, while integer keys are written as plain
 * digits. The due-visit list and its count share one FROM and WHERE clause, so the count agrees
 * with the list's rows.
 */
#include "db/visits.h"

#include "db/dialect.h"

QStringList visitColumns() {
    return {QStringLiteral("LDate"), QStringLiteral("LType"), QStringLiteral("LMemo"),
            QStringLiteral("LNext"), QStringLiteral("LNextMemo")};
}

QString visitListStatement(const Dialect& d, qint64 cardId) {
    return QStringLiteral("SELECT ID,LDate as ") + d.alias(QStringLiteral("拜访日期")) +
           QStringLiteral(",LType as ") + d.alias(QStringLiteral("拜访方式")) +
           QStringLiteral(",LMemo as ") + d.alias(QStringLiteral("拜访内容")) +
           QStringLiteral(",LNext as ") + d.alias(QStringLiteral("下次拜访")) +
           QStringLiteral(",LNextMemo as ") + d.alias(QStringLiteral("下次事项")) +
           QStringLiteral(" FROM DList WHERE DID=") + QString::number(cardId) +
           QStringLiteral(" ORDER BY LDate DESC");
}

BoundSql visitInsertStatement(const Dialect& d, qint64 cardId, const VisitEntry& visit) {
    BoundSql insert;
    // The card key comes first as digits, then one bound value for each VisitEntry field in the
    // order visitColumns names them. Reordering either side would put values in the wrong columns.
    const QString values =
        QString::number(cardId) + u',' +
        insert.bindEach(d, {visit.date, visit.kind, visit.memo, visit.nextDate, visit.nextMemo});
    insert.text =
        d.insertReturningKey(QStringLiteral("insert into DList(DID,") + visitColumns().join(u',') +
                             QStringLiteral(") Values(") + values + u')');
    return insert;
}

QString visitDeleteStatement(const Dialect& d, qint64 visitId) {
    // The dialect decides how a visit is removed, so the SQL text may differ between databases.
    return d.removeVisit(visitId);
}

QString visitCountsStatement(const std::vector<qint64>& cardIds) {
    // The leading 0 also keeps the statement valid when cardIds is empty: "in (0)" matches
    // nothing. For keys {5,9} the list reads "0,5,9".
    QString list = QStringLiteral("0"); // no card has key 0
    for (const qint64 id : cardIds) {
        list += u',' + QString::number(id);
    }
    return QStringLiteral("SELECT DID, count(*) FROM DList WHERE DID in (") + list +
           QStringLiteral(") GROUP BY DID");
}

QString visitCardStatement(qint64 visitId) {
    return QStringLiteral("SELECT DID FROM DList WHERE ID=") + QString::number(visitId);
}

QString visitRecordedByUserStatement(qint64 visitId) {
    // The cast and the comparison with session_user give one boolean row, so this only runs on the
    // server.
    return QStringLiteral("SELECT RecordedBy=session_user::text FROM DList WHERE ID=") +
           QString::number(visitId);
}

namespace {
// The latest visit v of each live card b, where it sets a next visit on today or before.
QString dueVisitsFrom(const Dialect& d, BoundSql& statement, const QString& today) {
    // LNext>'' drops visits with no next date set. Comparing the text with today works because
    // dates are stored as yyyy-MM-dd, which sorts like the calendar. NOT EXISTS keeps v only when
    // no visit of the same card is later by date or, on the same date, has a higher ID. The bind
    // goes into the caller's statement, so the placeholder belongs to that statement's text.
    return QStringLiteral(" FROM DList v JOIN D_B b ON b.ID=v.DID WHERE b.theDel='否'"
                          " AND v.LNext>'' AND v.LNext<=") +
           statement.bind(d, today) +
           QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM DList w WHERE w.DID=v.DID AND "
                          "(w.LDate>v.LDate OR (w.LDate=v.LDate AND w.ID>v.ID)))") +
           d.followedCards(QStringLiteral("b"), QStringLiteral("v"));
}
} // namespace

BoundSql dueVisitsStatement(const Dialect& d, const QString& today) {
    BoundSql due;
    due.text = QStringLiteral("SELECT b.ID,b.BName as ") + d.alias(QStringLiteral("姓名")) +
               QStringLiteral(",b.theType as ") + d.alias(QStringLiteral("分类")) +
               QStringLiteral(",b.DName as ") + d.alias(QStringLiteral("单位名称")) +
               QStringLiteral(",b.BMob as ") + d.alias(QStringLiteral("移动电话")) +
               QStringLiteral(",v.LDate as ") + d.alias(QStringLiteral("上次拜访")) +
               QStringLiteral(",v.LNext as ") + d.alias(QStringLiteral("下次拜访")) +
               QStringLiteral(",v.LNextMemo as ") + d.alias(QStringLiteral("下次事项"));
    // The earliest next date comes first; b.ID breaks ties so the order stays the same between
    // reads.
    due.text += dueVisitsFrom(d, due, today) + QStringLiteral(" ORDER BY v.LNext, b.ID");
    return due;
}

BoundSql dueCountStatement(const Dialect& d, const QString& today) {
    BoundSql count;
    count.text = QStringLiteral("SELECT count(*)");
    // It uses the same clause as the list with only count(*) selected, so no ORDER BY is needed.
    count.text += dueVisitsFrom(d, count, today);
    return count;
}
