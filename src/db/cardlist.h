#pragma once

#include "db/boundsql.h"

#include <QString>
#include <vector>

class Dialect;

// The card list of the main window: its filter, its statement and the visit count.

// What the filter bar holds when "查询" is pressed.
struct FilterInput {
    bool byDate = false;
    QString dateFrom;
    QString dateTo;
    bool byType = false;
    QString type;
    bool byName = false;
    QString name;
    bool bySex = false;
    QString sex;
    bool byProvince = false;
    QString province;

    // True when no condition is ticked: every live card.
    bool isEmpty() const { return !byDate && !byType && !byName && !bySex && !byProvince; }
};

// The conditions appended to the card list, in their fixed order, each starting " AND (", with
// the values they compare with as its parameters. The statements below that take the clause
// carry its values and have none of their own.
BoundSql filterClause(const Dialect& dialect, const FilterInput& input);
// The card list: every live card under the filter clause, newest first.
BoundSql cardListStatement(const Dialect& dialect, const BoundSql& filterClause);
// The deleted cards, with the columns of the card list, newest first.
QString deletedCardListStatement(const Dialect& dialect);
// A page of the card list: at most rows of its cards with keys below belowKey (from the
// newest when belowKey is 0) and above aboveKey, newest first.
BoundSql cardPageStatement(const Dialect& dialect, const BoundSql& filterClause, qint64 belowKey,
                           int rows, qint64 aboveKey = 0);
// The cards with the given keys that the list under filterClause shows, newest first.
BoundSql listedCardsStatement(const Dialect& dialect, const BoundSql& filterClause,
                              const std::vector<qint64>& keys);
// The newest key given to a card, deleted or not: one row, one number (empty when none).
QString newestKeyStatement();
// How many cards the list holds: one row, one number.
BoundSql cardCountStatement(const BoundSql& filterClause);
// How many visits exactly the cards of the list have: one row, one number.
BoundSql visitCountStatement(const BoundSql& filterClause);
