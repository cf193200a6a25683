/*
 * Builds the SQL text for work on single cards: the duplicate check, insert, update, reads, soft
 * delete and restore, photos and purges. Values from the user go in as bound parameters through
 * BoundSql::bind, or as numbered parameters of prepared statements; keys are numbers written
 * straight into the text. theDel='否' marks a live card and '是' a deleted one, and the checks,
 * restores and purges test it. The dialect supplies engine-specific pieces such as name
 * comparison, locking reads and conflict clauses.
 */
#include "db/cards.h"

#include "db/dialect.h"

#include <QStringList>

namespace {
QString key(qint64 id) {
    return QString::number(id);
}

// The duplicate check with the category, name and sex as written in the statement.
QString duplicateCheck(const Dialect& d, const QString& type, const QString& name,
                       const QString& sex) {
    // Each value arrives already as parameter text, so one builder serves both the bound statement
    // and the prepared one.
    return QStringLiteral("select ID from D_B Where ") +
           d.sameName(QStringLiteral("theType"), type) + QStringLiteral(" and ") +
           d.sameName(QStringLiteral("BName"), name) + QStringLiteral(" and ") +
           d.sameName(QStringLiteral("BSex"), sex) + QStringLiteral(" and theDel='否'");
}

// The insert of a live card with the entry date, then every field in the order of
// cardFields(), as written in the statement.
QString cardInsert(const Dialect& d, const QStringList& values) {
    // The entry date comes first, so values must start with the date and then follow cardFields()
    // one for one. The new card is written live, and the dialect appends its own conflict
    // handling.
    QStringList columns{EntryDateColumn};
    for (const CardField& field : cardFields()) {
        columns << field.column;
    }
    return QStringLiteral("Insert into D_B(") + columns.join(u',') +
           QStringLiteral(",theDel) values(") + values.join(u',') + QStringLiteral(",'否')") +
           d.liveCardConflict();
}
} // namespace

// Binding in the order type, name, sex matches the order of the placeholders in the text. exceptId
// 0 excludes no card; an update passes the card's own key so that the card does not count as its
// own duplicate.
BoundSql duplicateCheckStatement(const Dialect& d, const CardValues& card, qint64 exceptId) {
    BoundSql statement;
    const QString type = statement.bind(d, card.value("theType"));
    const QString name = statement.bind(d, card.value("BName"));
    const QString sex = statement.bind(d, card.value("BSex"));
    statement.text = duplicateCheck(d, type, name, sex);
    if (exceptId != 0) {
        statement.text += QStringLiteral(" and ID<>") + key(exceptId);
    }
    return statement;
}

QString preparedDuplicateCheckStatement(const Dialect& d) {
    // Parameters 1 to 3 are the type, the name and the sex, in that order.
    return duplicateCheck(d, d.parameter(1), d.parameter(2), d.parameter(3));
}

QString preparedCardInsertStatement(const Dialect& d) {
    QStringList values;
    // Parameter 1 is the entry date and 2 onward are the fields: with N card fields the loop
    // numbers 1 to N+1.
    for (int number = 1; number <= 1 + int(cardFields().size()); ++number) {
        values << d.parameter(number);
    }
    return d.insertReturningKey(cardInsert(d, values));
}

BoundSql cardUpdateStatement(const Dialect& d, qint64 id, const CardValues& card) {
    requireCardColumns(card);
    BoundSql update;
    QStringList assignments;
    for (const CardField& field : cardFields()) {
        // Every field is assigned, changed or not, with its value bound in cardFields() order;
        // only the key is written as text.
        assignments << field.column + u'=' + update.bind(d, card.value(field.column));
    }
    update.text = QStringLiteral("Update D_B set ") + assignments.join(u',') +
                  QStringLiteral(" Where id=") + key(id);
    return update;
}

QString cardStatement(qint64 id) {
    return QStringLiteral("Select * from D_B Where ID=") + key(id);
}

QString lockedCardStatement(const Dialect& d, qint64 id) {
    return cardStatement(id) + d.lockingRead();
}

QString softDeleteStatement(qint64 id) {
    return QStringLiteral("Update D_B Set theDel='是' where ID=") + key(id);
}

QString restoreCardStatement(qint64 id) {
    // The extra theDel test makes this a no-op on a card that is already live.
    return QStringLiteral("Update D_B Set theDel='否' where ID=") + key(id) +
           QStringLiteral(" and theDel='是'");
}

QString deletedCardStatement(qint64 id) {
    return QStringLiteral("select ID from D_B where ID=") + key(id) +
           QStringLiteral(" and theDel='是'");
}

BoundSql photoInsertStatement(const Dialect& d, qint64 id, const QByteArray& jpeg) {
    BoundSql store;
    // The JPEG is kept as base64 in Latin-1 text, so every 3 bytes become 4 characters, and reads
    // undo it with fromBase64.
    store.text = QStringLiteral("insert into D_Photo (ID, Photo) values (") + key(id) + u',' +
                 store.bind(d, QString::fromLatin1(jpeg.toBase64())) + u')';
    return store;
}

QString photoStatement(qint64 id) {
    return QStringLiteral("select Photo from D_Photo where ID=") + key(id);
}

QString allPhotosStatement() {
    return QStringLiteral("select ID, Photo from D_Photo");
}

QStringList purgeCardStatements(const Dialect& d, qint64 id) {
    // Visits and the photo are removed before the card row. The photo delete finds its key through
    // the deleted-card select, and the card row goes only while it is marked deleted.
    return {d.deleteFrom(QStringLiteral("DList")) + QStringLiteral(" where DID=") + key(id),
            d.deleteFrom(QStringLiteral("D_Photo")) + QStringLiteral(" where ID in (") +
                deletedCardStatement(id) + u')',
            d.deleteFrom(QStringLiteral("D_B")) + QStringLiteral(" where ID=") + key(id) +
                QStringLiteral(" and theDel='是'")};
}

QString deletedKeysStatement() {
    return QStringLiteral("select ID from D_B where theDel='是'");
}

QStringList purgeDeletedStatements(const Dialect& d) {
    // Visits and photos are matched against the deleted-key subquery before D_B loses those rows;
    // run the other way round, the subqueries would find no keys and leave those rows behind.
    return {d.deleteFrom(QStringLiteral("DList")) + QStringLiteral(" where DID in (") +
                deletedKeysStatement() + u')',
            d.deleteFrom(QStringLiteral("D_Photo")) + QStringLiteral(" where ID in (") +
                deletedKeysStatement() + u')',
            d.deleteFrom(QStringLiteral("D_B")) + QStringLiteral(" where theDel='是'")};
}
