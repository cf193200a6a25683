#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string_view>
#include <vector>

class Dialect;

// A statement, or a piece of one, with the values of its parameters: the text holds the
// dialect's parameter(1), parameter(2), … where the values go, and the values travel beside
// the text to the engine, never inside it.
struct BoundSql {
    QString text;
    std::vector<QByteArray> values; // UTF-8, in the order of their numbers

    // Adds value as the next parameter and gives what stands for it in the text.
    QString bind(const Dialect& dialect, const QString& value);
    // Adds the values in their order and gives what stands for them, separated by commas.
    // (Two bind() calls in one expression may run in either order: bind in sequence.)
    QString bindEach(const Dialect& dialect, const QStringList& texts);
    // The values as the engine takes them, valid while this object is unchanged.
    std::vector<std::string_view> bound() const;

    bool operator==(const BoundSql&) const = default;
};
