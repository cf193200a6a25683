#pragma once

#include <QList>
#include <QString>
#include <atomic>
#include <functional>

class Connection;
class PgConnection;

// What becomes of a card of the file whose category, name and sex are those of a live card
// of the server register (or of a card of the file merged before it).
enum class TwinCards {
    Skip,         // left out with its visits
    AttachVisits, // left out, its visits added to the server's card
};

// A card of the file that was left out, and the card of the server it matches.
struct SkippedCard {
    qint64 fileKey = 0;
    qint64 serverKey = 0;
    QString category;
    QString name;
    QString sex;
    qint64 visits = 0; // its visits (attached or left out, as chosen)
};

// What a merge did.
struct MergeReport {
    qint64 cardsAdded = 0;
    qint64 visitsAdded = 0;    // the visits of the cards added
    qint64 visitsAttached = 0; // visits of skipped cards added to the server's cards
    qint64 visitsSkipped = 0;  // visits of skipped cards left out
    QList<SkippedCard> skipped;
};

// "新增名片 3 张、拜访记录 5 条；跳过……名片 1 张……：" followed by the skipped cards, one a
// line: "客户 张三 男（本机编号 4，服务器编号 12，拜访记录 2 条）", the first listed ones
// only, and then how many there are in all.
QString describeMerge(const MergeReport& report, qsizetype listed = -1);

// Called after each card of the file: cards done and cards in all.
using MergeProgress = std::function<void(qint64 done, qint64 total)>;

// Adds the cards of a card file (deleted ones too, still deleted) and their visits to a server
// register that may already hold cards, under new keys, in one transaction that keeps other
// writers of the cards and visits out until it ends. A live card whose category, name and sex
// (Latin letters in either case, a missing value as an empty one) are those of a live card
// already there is left out and listed; twins decides about its visits. The lookup lists and
// defaults of the server stay as they are. Once cancelled is set, the merge stops after the
// card under way and throws EngineError: nothing is added then, nor when anything else fails.
MergeReport mergeFileIntoServer(Connection& file, PgConnection& server, TwinCards twins,
                                const std::atomic<bool>& cancelled,
                                const MergeProgress& progress = {});
