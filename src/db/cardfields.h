#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <span>
#include <string_view>
#include <vector>

// The three parts of a card, each a frame of the card editor.
enum class CardSection { Basic, Work, Family }; // 基本信息, 工作信息, 家庭信息

// One field of a card as the register stores it: its column in D_B, its caption (the card
// list's column title, the import sheet's header and the export's box), the most GBK bytes it
// holds (0: a name from a lookup list), whether the card export starts with it ticked, the
// part of the card it belongs to, the register version that added it (a sheet written before
// that may lack it), and the vCard property that holds it alone, as written (empty for a part
// of a name, company or address, which the vCard library puts together). Every per-field piece of
// the program comes from here; where a window shows a field is the window's own business, derived
// from the order of the table.
struct CardField {
    QString column;
    QString caption;
    int maxBytes;
    bool exportedByDefault;
    CardSection section;
    int sinceVersion;
    QByteArray vCardProperty;

    bool isLookup() const { return maxBytes == 0; }
};

// The fields of a card, in the order of the card list (and of the editor's tab order).
const std::vector<CardField>& cardFields();
// The field stored in column (in any letter case); throws EngineError when there is none.
const CardField& cardField(const QString& column);
// Where that field stands in cardFields(); throws EngineError when there is none.
int cardFieldIndex(const QString& column);

// The entry date: a column of the list and a box of the export, never typed by the user.
inline const QString EntryDateColumn = QStringLiteral("theDate");
inline const QString EntryDateCaption = QStringLiteral("录入日期");

// The three lookup lists from which the drop-down fields take their names, each a table of
// names in the register.
enum class Lookup { Category, Sex, Province };

// The values of one card by column; a field without a value is stored empty.
using CardValues = QHash<QString, QString>;

// What the register's rule of one live card per category, name and sex compares: the three
// values with the Latin letters A-Z folded to lower case and nothing else, a missing value
// taken as an empty one. Two cards are twins when their keys are equal.
QString twinKey(const QString& category, const QString& name, const QString& sex);

// Refuses values for columns that are no card field (EngineError): a misspelt column would
// otherwise be dropped without a word.
void requireCardColumns(const CardValues& card);

// The values of one card as UTF-8 text, a value for each field in the order of cardFields():
// how a long run of inserts hands over its cards straight from where it holds them, without
// a string made of each value.
using CardText = std::span<const std::string_view>;
