#include "scan/cardscanner.h"

#include "db/connectionsettings.h"
#include "scan/cardphoto.h"

#include <QRegularExpression>
#include <algorithm>
#include <optional>

namespace {
// What a text says, without its signs and spaces, full-width forms as ASCII, in small letters.
QString skeleton(const QString& text) {
    static const QRegularExpression signs(QStringLiteral("[^\\p{L}\\p{N}]"));
    return text.normalized(QString::NormalizationForm_KC).toLower().remove(signs);
}

QString digitsOf(const QString& text) {
    static const QRegularExpression others(QStringLiteral("\\D"));
    return QString(text).remove(others);
}

// Whether a box holds (part of) a value: the one's text holds the other's, or for a number
// the box holds its last seven digits (a number is written in many forms: +86 755 …, (0755) …).
bool boxHolds(const QString& box, const QString& value) {
    constexpr int NumberDigits = 7;
    const QString valueDigits = digitsOf(value);
    if (valueDigits.size() >= NumberDigits && valueDigits.size() * 2 >= value.size()) {
        return digitsOf(box).contains(valueDigits.right(NumberDigits));
    }
    return box.contains(value) || (box.size() >= 2 && value.contains(box));
}

// The least sure of the boxes that hold the value; nothing when none holds it.
std::optional<float> confidenceOf(const std::vector<TextBox>& boxes, const QString& value) {
    const QString wanted = skeleton(value);
    std::optional<float> least;
    for (const TextBox& box : boxes) {
        if (!wanted.isEmpty() && boxHolds(skeleton(box.text), wanted)) {
            least = std::min(least.value_or(1.0F), box.confidence);
        }
    }
    return least;
}
} // namespace

QStringList uncertainColumns(const CardScan& scan) {
    const CardValues& fields = scan.card.fields;
    const auto unsure = [&](const QString& column) {
        const std::optional<float> confidence =
            confidenceOf(scan.reading.lines, fields.value(column));
        return !confidence || *confidence < UnsureBelow;
    };
    const bool addressUnsure =
        fields.contains(QStringLiteral("DAdd")) && unsure(QStringLiteral("DAdd"));
    QStringList columns;
    for (const CardField& field : cardFields()) {
        const QString& column = field.column;
        if (fields.value(column).isEmpty()) {
            continue;
        }
        const bool fromAddress = column == u"DArea" || column == u"DCity";
        const bool named = confidenceOf(scan.reading.lines, fields.value(column)).has_value();
        if (fromAddress && !named ? addressUnsure : unsure(column)) {
            columns << column;
        }
    }
    return columns;
}

QString bundledModelFolder() {
    return programFolder() + QStringLiteral("models");
}

CardScanner::CardScanner(QString modelFolder) : m_reader(std::move(modelFolder)) {}

CardScan CardScanner::scanFile(const QString& path, std::stop_token stop) {
    return scanPhoto(loadCardPhoto(path), std::move(stop));
}

CardScan CardScanner::scanPhoto(const cv::Mat& bgr, std::stop_token stop) {
    CardScan scan;
    scan.reading = m_reader.read(bgr, std::move(stop));
    scan.lines = joinIntoLines(scan.reading.lines);
    scan.card = parseCardLines(scan.lines);
    return scan;
}
