/*
 * Gathers a statement's parameter values beside its text. Each bind() appends the value as UTF-8
 * and returns the dialect's placeholder for its position, so the placeholders and the values stay
 * in the same order.
 */
#include "db/boundsql.h"

#include "db/dialect.h"

QString BoundSql::bind(const Dialect& dialect, const QString& value) {
    values.push_back(value.toUtf8());
    // The size after the push is the value's 1-based number: the first bind gives parameter(1).
    return dialect.parameter(int(values.size()));
}

QString BoundSql::bindEach(const Dialect& dialect, const QStringList& texts) {
    QStringList parameters;
    for (const QString& value : texts) {
        parameters << bind(dialect, value);
    }
    return parameters.join(u',');
}

std::vector<std::string_view> BoundSql::bound() const {
    std::vector<std::string_view> views;
    views.reserve(values.size());
    for (const QByteArray& value : values) {
        views.emplace_back(value.constData(), size_t(value.size()));
    }
    return views;
}
