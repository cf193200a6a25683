/*
 * Merges a card file's cards, visits and photos into a server register inside one locked
 * transaction, and builds the text that reports the outcome. mergeFileIntoServer reads the three
 * file tables and prepares one insert per server table. It then drives a Merge object in a fixed
 * order: first the server's live cards, then cards, visits and photos. Merge shares three maps
 * across these steps (live twin keys, file-to-server keys of added cards, and places in the
 * report), and visits and photos look up what the card step stored, so cards must go first. Any
 * EngineError rolls the transaction back and is rethrown with NotMerged appended.
 */
#include "db/registermerge.h"

#include "db/cardfields.h"
#include "db/dialect.h"
#include "db/engineerror.h"
#include "db/pgconnection.h"
#include "db/visits.h"

#include <QHash>
#include <string>
#include <vector>

namespace {
// Appended to every failure message, so the caller learns that the rollback kept nothing.
const QString NotMerged = QStringLiteral("没有合并任何内容。");

// The columns of a card a merge carries over: every one but the key.
QStringList mergedCardColumns() {
    // addCard reads theDel from the last selected column, so it must stay appended after every
    // card field.
    QStringList columns{EntryDateColumn};
    for (const CardField& field : cardFields()) {
        columns << field.column;
    }
    columns << QStringLiteral("theDel");
    return columns;
}

QString insertStatement(const Dialect& dialect, const QString& table, const QStringList& columns,
                        const QString& ending = QString()) {
    QStringList parameters;
    // Placeholders are numbered from 1, one per column: three columns give parameter(1),
    // parameter(2) and parameter(3). The ending, such as the conflict clause, is joined before
    // insertReturningKey wraps the statement.
    for (int i = 1; i <= columns.size(); ++i) {
        parameters << dialect.parameter(i);
    }
    return dialect.insertReturningKey(QStringLiteral("insert into %1(%2) values(%3)")
                                          .arg(table, columns.join(u','), parameters.join(u',')) +
                                      ending);
}

// Columns before firstColumn are dropped, so passing 1 leaves out the file's own key, which the
// server replaces.
std::vector<std::string_view> rowValues(const ResultSet& rows, int row, int firstColumn) {
    std::vector<std::string_view> values;
    for (int c = firstColumn; c < rows.columnCount(); ++c) {
        values.push_back(rows.utf8(row, c));
    }
    return values;
}

// The merge itself, inside the server's transaction.
class Merge {
public:
    Merge(PgConnection& server, TwinCards twins) : m_server(server), m_twins(twins) {}

    void readLiveServerCards() {
        // Only live server cards count as twins. Missing values are coalesced to empty text, so a
        // null name matches an empty one. If two server cards share a twin key, the one read last
        // wins in m_live.
        const auto live = m_server.select(QStringLiteral(
            "select ID,coalesce(theType,''),coalesce(BName,''),coalesce(BSex,'') from D_B "
            "where theDel='否'"));
        for (int r = 0; r < live->rowCount(); ++r) {
            m_live.insert(twinKey(live->text(r, 1), live->text(r, 2), live->text(r, 3)),
                          live->text(r, 0).toLongLong());
        }
    }

    // cards: ID, then the merged card columns, with category, name and sex at 2, 3, 4 and
    // theDel last.
    void addCard(const ResultSet& cards, int row, int insertCard) {
        const qint64 fileKey = cards.text(row, 0).toLongLong();
        // Deleted file cards are never checked for twins: they are always inserted and never enter
        // m_live.
        const bool live = cards.text(row, cards.columnCount() - 1) == u"否";
        const QString key = twinKey(cards.text(row, 2), cards.text(row, 3), cards.text(row, 4));
        if (live && m_live.contains(key)) {
            // The index is taken before appending, so it points at the new entry. Its visit count
            // starts at 0 and is raised by addVisit.
            m_skipped.insert(fileKey, int(report.skipped.size()));
            report.skipped << SkippedCard{fileKey,
                                          m_live.value(key),
                                          cards.text(row, 2),
                                          cards.text(row, 3),
                                          cards.text(row, 4),
                                          0};
            return;
        }
        const std::vector<std::string_view> values = rowValues(cards, row, 1);
        // A returned key of 0 means the conflict clause stopped the insert.
        const qint64 serverKey = m_server.preparedInsert(insertCard, values);
        if (serverKey == 0) { // a live twin stored meanwhile, which the lock rules out
            throw EngineError(QStringLiteral("服务器上的名片库中刚刚有人保存了名片“%1”。")
                                  .arg(cards.text(row, 3)));
        }
        m_added.insert(fileKey, serverKey);
        // A live card just added becomes a twin target too. If the file holds two cards "客户 张三 男",
        // the first is added and the second is skipped with the first one's new server key.
        if (live) {
            m_live.insert(key, serverKey);
        }
        ++report.cardsAdded;
    }

    // visits: DID, then visitColumns().
    void addVisit(const ResultSet& visits, int row, int insertVisit) {
        const qint64 fileCard = visits.text(row, 0).toLongLong();
        // QHash::value yields 0 for an absent key, so 0 means the card was not added here.
        qint64 serverCard = m_added.value(fileCard);
        if (serverCard == 0) {
            const auto skipped = m_skipped.constFind(fileCard);
            if (skipped == m_skipped.cend()) {
                return; // a visit of no card of the file is none of the merge's business
            }
            SkippedCard& card = report.skipped[*skipped];
            // Visits of a skipped card are counted in either mode. Skip only tallies them, while
            // AttachVisits inserts them under the matching server card.
            ++card.visits;
            if (m_twins == TwinCards::Skip) {
                ++report.visitsSkipped;
                return;
            }
            serverCard = card.serverKey;
            ++report.visitsAttached;
        } else {
            ++report.visitsAdded;
        }
        std::vector<std::string_view> values = rowValues(visits, row, 1);
        // The server card key, as decimal text, takes the place of DID, which rowValues dropped.
        // key must outlive values, because values holds views into it.
        const std::string key = std::to_string(serverCard);
        values.insert(values.begin(), key);
        m_server.preparedInsert(insertVisit, values);
    }

    // photos: ID, Photo. The photo of a card added goes with it; a card skipped keeps none
    // of the file's, the server's card keeping its own.
    void addPhoto(const ResultSet& photos, int row, int insertPhoto) {
        // Only cards added by this merge receive photos. A photo of a skipped card, or of an
        // unknown one, is dropped.
        const qint64 serverCard = m_added.value(photos.text(row, 0).toLongLong());
        if (serverCard == 0) {
            return;
        }
        const std::string key = std::to_string(serverCard);
        const std::string_view values[] = {key, photos.utf8(row, 1)};
        m_server.preparedInsert(insertPhoto, values);
    }

    // Public so that mergeFileIntoServer can return it after COMMIT.
    MergeReport report;

private:
    PgConnection& m_server;
    TwinCards m_twins;
    QHash<QString, qint64> m_live; // twin key -> live card of the server (or merged)
    QHash<qint64, qint64> m_added; // file key -> server key of the cards added
    QHash<qint64, int> m_skipped;  // file key -> place in report.skipped
};

void rollBack(PgConnection& server) {
    // An error during rollback is swallowed so that the original error is the one the caller sees.
    // A dropped connection is not touched.
    if (server.connected()) {
        try {
            server.execute(QStringLiteral("ROLLBACK"));
        } catch (const EngineError&) {
        }
    }
}
} // namespace

QString describeMerge(const MergeReport& report, qsizetype listed) {
    QString text = QStringLiteral("新增名片 %1 张、拜访记录 %2 条")
                       .arg(report.cardsAdded)
                       .arg(report.visitsAdded);
    if (report.skipped.isEmpty()) {
        return text + QStringLiteral("。");
    }
    text += QStringLiteral("；跳过分类、姓名和性别与服务器上已有名片相同的名片 %1 张")
                .arg(report.skipped.size());
    if (report.visitsAttached > 0) {
        text += QStringLiteral("，它们的拜访记录 %1 条并入了已有的名片").arg(report.visitsAttached);
    }
    if (report.visitsSkipped > 0) {
        text += QStringLiteral("，它们的拜访记录 %1 条没有合并").arg(report.visitsSkipped);
    }
    text += QStringLiteral("：");
    // A negative listed shows every skipped card. Otherwise at most listed are shown: with 5
    // skipped and listed 3, three lines follow, then "……共 5 张".
    const qsizetype shown =
        listed < 0 ? report.skipped.size() : std::min(listed, report.skipped.size());
    for (qsizetype i = 0; i < shown; ++i) {
        const SkippedCard& card = report.skipped.at(i);
        text += QStringLiteral("\n%1 %2 %3（本机编号 %4，服务器编号 %5，拜访记录 %6 条）")
                    .arg(card.category, card.name, card.sex)
                    .arg(card.fileKey)
                    .arg(card.serverKey)
                    .arg(card.visits);
    }
    if (shown < report.skipped.size()) {
        text += QStringLiteral("\n……共 %1 张").arg(report.skipped.size());
    }
    return text;
}

MergeReport mergeFileIntoServer(Connection& file, PgConnection& server, TwinCards twins,
                                const std::atomic<bool>& cancelled, const MergeProgress& progress) {
    // All file reads and statement preparation happen before BEGIN, so the server transaction
    // holds only the lock and the inserts.
    const QStringList columns = mergedCardColumns();
    const auto cards = file.select(QStringLiteral("select ID,") + columns.join(u',') +
                                   QStringLiteral(" from D_B order by ID"));
    // DID comes first so that addVisit can strip it. The same list names the insert columns, so
    // values and columns line up.
    const QStringList visitedColumns = QStringList{QStringLiteral("DID")} + visitColumns();
    const auto visits = file.select(QStringLiteral("select ") + visitedColumns.join(u',') +
                                    QStringLiteral(" from DList order by ID"));
    const auto photos = file.select(QStringLiteral("select ID,Photo from D_Photo order by ID"));
    const Dialect& dialect = server.dialect();
    const int insertPhoto = server.prepare(insertStatement(
        dialect, QStringLiteral("D_Photo"), {QStringLiteral("ID"), QStringLiteral("Photo")}));
    // Only the card insert carries the dialect's conflict clause, which addCard relies on when a
    // key of 0 comes back.
    const int insertCard = server.prepare(
        insertStatement(dialect, QStringLiteral("D_B"), columns, dialect.liveCardConflict()));
    const int insertVisit =
        server.prepare(insertStatement(dialect, QStringLiteral("DList"), visitedColumns));

    Merge merge(server, twins);
    server.execute(QStringLiteral("BEGIN"));
    try {
        // Nobody adds, changes or deletes a card or a visit until the merge ends.
        server.execute(QStringLiteral("LOCK TABLE D_B, DList IN SHARE ROW EXCLUSIVE MODE"));
        // The live cards are read after the lock, so no other writer can add a twin between this
        // read and the inserts.
        merge.readLiveServerCards();
        for (int r = 0; r < cards->rowCount(); ++r) {
            // Cancellation is checked before each card. The visit and photo loops check it only
            // once, after they finish, and it still throws and rolls back.
            if (cancelled) {
                throw EngineError(QStringLiteral("合并已取消。"));
            }
            merge.addCard(*cards, r, insertCard);
            if (progress) {
                // Progress covers cards only: with 10 cards it runs from (1, 10) to (10, 10).
                progress(r + 1, cards->rowCount());
            }
        }
        for (int r = 0; r < visits->rowCount(); ++r) {
            merge.addVisit(*visits, r, insertVisit);
        }
        for (int r = 0; r < photos->rowCount(); ++r) {
            merge.addPhoto(*photos, r, insertPhoto);
        }
        if (cancelled) {
            throw EngineError(QStringLiteral("合并已取消。"));
        }
    } catch (const EngineError& error) {
        rollBack(server);
        throw EngineError(error.message() + NotMerged);
    }
    // COMMIT sits outside the try, so an error from it propagates unchanged, without rollBack and
    // without NotMerged.
    server.execute(QStringLiteral("COMMIT")); // says itself whether the server committed
    return merge.report;
}
