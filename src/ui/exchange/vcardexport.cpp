/*
 * Collects the list's cards and the photos kept for them into two vectors that stay index-aligned,
 * hands both to writeVCards, saves the result through ExportFile and tells the user the card count
 * and the file's path. Cards follow the list's shown order through rowAt. A list that is not
 * active gives a file with no cards.
 */
#include "ui/exchange/vcardexport.h"

#include "db/cardfields.h"
#include "db/cardstore.h"
#include "db/query.h"
#include "ui/common/messages.h"
#include "ui/exchange/exportfile.h"
#include "vcard/vcard.h"

#include <QDir>

void exportVCards(QWidget* parent, const Query* list, CardStore& store) {
    std::vector<CardValues> cards;
    std::vector<QByteArray> photos;
    if (const ResultSet* rows = list->active() ? list->result() : nullptr) {
        const std::unordered_map<qint64, QByteArray> kept = store.photos();
        const int key = rows->columnIndex(QStringLiteral("ID"));
        // Filled in cardFields() order, so columns[i] and cardFields()[i] name the same field when
        // a card is built.
        std::vector<int> columns;
        for (const CardField& field : cardFields()) {
            columns.push_back(rows->columnIndex(field.caption));
        }
        for (int position = 0; position < rows->rowCount(); ++position) {
            const int row = list->rowAt(position);
            CardValues card;
            for (size_t i = 0; i < columns.size(); ++i) {
                card.insert(cardFields()[i].column, rows->text(row, columns[i]));
            }
            cards.push_back(card);
            const auto photo = kept.find(rows->text(row, key).toLongLong());
            // A card with no kept photo gets an empty QByteArray, so photos[n] still belongs to
            // cards[n].
            photos.push_back(photo == kept.end() ? QByteArray() : photo->second);
        }
    }
    ExportFile file(QStringLiteral("名片"), QStringLiteral(".vcf"));
    file.save(writeVCards(cards, photos));
    Messages::info(parent, QStringLiteral("已导出 %1 张名片，vCard 文件保存在：\n%2")
                               .arg(cards.size())
                               .arg(QDir::toNativeSeparators(file.path())));
}
