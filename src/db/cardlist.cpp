/*
 * Builds the SQL text for the main window's card list. filterClause turns the ticked filter
 * conditions into a clause whose values are bound as parameters. Each list statement wraps that
 * clause between a select of live cards (theDel='否') and a tail of its own: an order, paging
 * bounds, a key list or a closing parenthesis. The wrapped statement keeps the clause's values in
 * the order they were bound. Every list is ordered by ID descending, and paging depends on that
 * order.
 */
#include "db/cardlist.h"

#include "db/cardfields.h"
#include "db/dialect.h"

// Each ticked condition appends its text and binds its values in turn, so the parameters run date
// from, date to, type, name, sex, province, leaving out the unticked ones. With nothing ticked the
// clause is empty and the statements select every live card.
BoundSql filterClause(const Dialect& d, const FilterInput& in) {
    BoundSql clause;
    QString& text = clause.text;
    if (in.byDate) {
        text += QStringLiteral(" AND (theDate Between ") + clause.bind(d, in.dateFrom);
        text += QStringLiteral(" AND ") + clause.bind(d, in.dateTo) + u')';
    }
    if (in.byType) {
        text += QStringLiteral(" AND (theType = ") + clause.bind(d, in.type) + u')';
    }
    if (in.byName) {
        // The name matches anywhere in BName: the bound value is wrapped in %, so Li becomes %Li%,
        // and the dialect writes the containment test.
        text += QStringLiteral(" AND (") +
                d.containsMatch(QStringLiteral("BName"), clause.bind(d, u'%' + in.name + u'%')) +
                u')';
    }
    if (in.bySex) {
        text += QStringLiteral(" AND (BSex = ") + clause.bind(d, in.sex) + u')';
    }
    if (in.byProvince) {
        text += QStringLiteral(" AND (DArea = ") + clause.bind(d, in.province) + u')';
    }
    return clause;
}

namespace {
// The key, the entry date and every field under its caption.
QString cardListColumns(const Dialect& d) {
    // ID comes first so that it stays column 0, which lastKey reads when paging.
    QString columns = QStringLiteral("ID,") + EntryDateColumn + QStringLiteral(" as ") +
                      d.alias(EntryDateCaption);
    for (const CardField& field : cardFields()) {
        columns += u',' + field.column + QStringLiteral(" as ") + d.alias(field.caption);
    }
    return columns;
}

// The statement text around the clause, with the clause's values.
BoundSql around(const QString& before, const BoundSql& clause, const QString& after) {
    // The clause's values are passed through unchanged, so before and after must not bring
    // parameters of their own.
    return {before + clause.text + after, clause.values};
}

QString liveCardsFrom(const Dialect& d) {
    // The open Where with its trailing space lets each of the clause's " AND (" conditions attach
    // directly.
    return QStringLiteral("select ") + cardListColumns(d) +
           QStringLiteral(" from D_B Where (theDel='否') ");
}
} // namespace

BoundSql cardListStatement(const Dialect& d, const BoundSql& filterClause) {
    return around(liveCardsFrom(d), filterClause, QStringLiteral(" Order by ID Desc"));
}

BoundSql cardPageStatement(const Dialect& d, const BoundSql& filterClause, qint64 belowKey,
                           int rows, qint64 aboveKey) {
    QString page;
    // A bound of 0 or less adds no condition. For example, belowKey 500 with rows 100 gives " AND
    // (ID < 500) Order by ID Desc Limit 100". Keys go into the text as numbers, not as parameters.
    if (belowKey > 0) {
        page += QStringLiteral(" AND (ID < ") + QString::number(belowKey) + u')';
    }
    if (aboveKey > 0) {
        page += QStringLiteral(" AND (ID > ") + QString::number(aboveKey) + u')';
    }
    return around(liveCardsFrom(d), filterClause,
                  page + QStringLiteral(" Order by ID Desc Limit ") + QString::number(rows));
}

BoundSql listedCardsStatement(const Dialect& d, const BoundSql& filterClause,
                              const std::vector<qint64>& keys) {
    QString list;
    for (const qint64 key : keys) {
        // Keys are joined with commas and nothing before the first: {7, 9} gives "7,9".
        list += (list.isEmpty() ? QString() : QStringLiteral(",")) + QString::number(key);
    }
    // An empty key list would leave "in ()", so a single key that matches nothing is used instead
    // and the result is empty.
    if (list.isEmpty()) {
        list = QStringLiteral("0"); // no card has key 0
    }
    return around(liveCardsFrom(d), filterClause,
                  QStringLiteral(" AND (ID in (") + list + QStringLiteral(")) Order by ID Desc"));
}

QString newestKeyStatement() {
    // Not filtered on theDel, so the keys of deleted cards count too.
    return QStringLiteral("select max(ID) from D_B");
}

BoundSql cardCountStatement(const BoundSql& filterClause) {
    return around(QStringLiteral("select count(*) from D_B Where (theDel='否') "), filterClause,
                  QString());
}

QString deletedCardListStatement(const Dialect& d) {
    return QStringLiteral("select ") + cardListColumns(d) +
           QStringLiteral(" from D_B Where theDel='是' Order by ID Desc");
}

BoundSql visitCountStatement(const BoundSql& filterClause) {
    // The clause sits inside the subquery, and the closing " )" after it ends the in (...) list.
    // Only visits of live cards that pass the filter are counted.
    return around(
        QStringLiteral("Select count(*) from DList Where did in (select id from D_B Where "
                       "(theDel='否') "),
        filterClause, QStringLiteral(" )"));
}
