#pragma once

#include "db/resultset.h"

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class CardSearch;
class PinyinReadings;
class QThread;

// The search of 查找 over every live card, kept while the program runs so that the window
// opens at once: built on a thread of its own from a list of every live card, then kept up
// to date with the cards that change. A changed card's old row is left out of what is found,
// and its new values are searched among the changed cards, which are found first.
class CardFinder : public QObject {
    Q_OBJECT
public:
    // The columns the search skips, and those whose pinyin it matches.
    CardFinder(QStringList skippedColumns, QStringList pinyinColumns);
    ~CardFinder() override; // waits for a build under way

    // Starts reading every live card (the key in the column "ID") with readCards and
    // indexing them, on a thread of its own; built() or failed() says when it is done. Rows
    // that readCards shares with a list must not change until then. readCards may throw
    // EngineError.
    using CardReader = std::function<std::shared_ptr<const ResultSet>()>;
    void build(CardReader readCards);
    bool building() const { return m_thread != nullptr; }
    bool ready() const { return !building() && m_search != nullptr; }
    // Blocks until a build under way is done (for work that waits on a thread of its own).
    void waitBuilt();

    // The cards with the given keys changed: fresh holds those of them that are live now.
    void change(const std::vector<qint64>& keys, const ResultSet& fresh);
    // Cards changed since the build, searched apart from the rest.
    int changedCards() const { return m_changed.rowCount(); }

    struct Found {
        std::shared_ptr<const ResultSet> cards; // the first of those found, at most as asked
        size_t count = 0;                       // how many were found
    };
    // The cards whose values hold text or whose name or company spells it (none for an empty
    // text), the changed ones first, then in the order of the list built from.
    Found find(const QString& text, size_t mostShown);

signals:
    void built();
    void failed(const QString& message);

private:
    void buildOn(const CardReader& readCards);
    void buildEnded();
    void indexChanged();
    int baseRowOf(qint64 key) const;

    QStringList m_skippedColumns;
    QStringList m_pinyinColumns;
    QThread* m_thread = nullptr;
    std::shared_ptr<const ResultSet> m_cards; // what the build indexed
    std::unique_ptr<CardSearch> m_search;
    std::vector<std::pair<qint64, int>> m_rowOfKey; // sorted by key
    std::vector<bool> m_gone;                       // rows of m_cards changed since
    ResultSet m_changed;                            // the changed cards as they are now
    std::vector<qint64> m_changedKeys;
    std::unique_ptr<CardSearch> m_changedSearch;
    std::unique_ptr<PinyinReadings> m_readings; // for the changed cards, on this thread
    QString m_failure;                          // of the build, told when it ends
};
