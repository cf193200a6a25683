/*
 * Keeps the program's "today", which can be pinned to a fixed date, and converts dates to and from
 * the register's year-month-day text.
 */
#include "db/clock.h"

#include <QRegularExpression>

namespace {
// Invalid until set, so today() falls back to the real clock.
QDate fixedToday;
}

QDate Clock::today() {
    return fixedToday.isValid() ? fixedToday : QDate::currentDate();
}

void Clock::setFixedToday(const QDate& date) {
    fixedToday = date;
}

QString dateText(const QDate& date) {
    return QStringLiteral("%1-%2-%3")
        .arg(date.year())
        .arg(date.month(), 2, 10, QLatin1Char('0'))
        .arg(date.day(), 2, 10, QLatin1Char('0'));
}

QDate dateOfText(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^([0-9]{4})[-/.]([0-9]{1,2})[-/.]([0-9]{1,2})$"));
    const QRegularExpressionMatch parts = form.match(text.trimmed());
    if (!parts.hasMatch()) {
        return {};
    }
    // A text that matches but names an impossible day, such as "2026-2-30", still yields an
    // invalid QDate.
    return QDate(parts.captured(1).toInt(), parts.captured(2).toInt(), parts.captured(3).toInt());
}

QDate oneMonthEarlier(const QDate& date) {
    return date.addMonths(-1); // clamps to the last day of a shorter month
}
