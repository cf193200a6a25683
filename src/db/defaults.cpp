/*
 * Builds the statements that read and store a new card's defaults, with the parts that differ
 * between engines taken from the dialect.
 */
#include "db/defaults.h"

#include "db/dialect.h"

QString defaultsStatement(const Dialect& d) {
    return QStringLiteral("select theType,theSex,theP from D_Mr") + d.defaultsRow();
}

std::vector<BoundSql> defaultsStoreStatements(const Dialect& d, const QString& type,
                                              const QString& sex, const QString& province) {
    std::vector<BoundSql> statements;
    for (const QString& text : d.storeDefaults()) {
        statements.push_back({text, {}});
    }
    // The dialect's last statement takes category, sex and province as parameters 1 to 3, so they
    // are bound to it in that order; the others run without values.
    BoundSql& store = statements.back();
    store.bind(d, type);
    store.bind(d, sex);
    store.bind(d, province);
    return statements;
}
