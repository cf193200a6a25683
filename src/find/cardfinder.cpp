/*
 * Keeps a search over every live card, built on a worker thread and then patched with changed
 * cards on the finder's own thread. build clears the old state and starts a QThread that runs
 * buildOn, which reads the cards, indexes them and fills a key-to-row table. buildOn then queues
 * buildEnded onto the finder's thread, which joins the worker and either reports the failure or
 * resets the changed-card state. change hides the base rows of changed keys and reindexes a small
 * second search over the changed cards. find merges both searches, changed cards first.
 */
#include "find/cardfinder.h"

#include "db/engineerror.h"
#include "find/cardsearch.h"
#include "find/pinyin.h"

#include <QThread>
#include <algorithm>
#include <unordered_set>

namespace {
const QString KeyColumn = QStringLiteral("ID");

// The key's UTF-8 bytes are parsed by QByteArray::toLongLong, so a key that is not a number reads
// as 0.
qint64 keyAt(const ResultSet& cards, int row, int keyColumn) {
    const std::string_view key = cards.utf8(row, keyColumn);
    return QByteArray::fromRawData(key.data(), qsizetype(key.size())).toLongLong();
}
} // namespace

CardFinder::CardFinder(QStringList skippedColumns, QStringList pinyinColumns)
    : m_skippedColumns(std::move(skippedColumns)), m_pinyinColumns(std::move(pinyinColumns)) {}

CardFinder::~CardFinder() {
    if (m_thread) {
        m_thread->wait(); // what it made goes with the finder, and nobody is told
        delete m_thread;
    }
}

void CardFinder::build(CardReader readCards) {
    waitBuilt();
    m_search.reset();
    m_cards.reset();
    m_rowOfKey.clear();
    m_failure.clear();
    // The lambda holds this, which is why the destructor and waitBuilt join the worker before
    // anything it writes is replaced.
    m_thread = QThread::create([this, readCards = std::move(readCards)] { buildOn(readCards); });
    m_thread->start();
}

// On the build's thread: it alone touches what the build makes until it ends.
void CardFinder::buildOn(const CardReader& readCards) {
    try {
        m_cards = readCards();
        PinyinReadings readings;
        m_search =
            std::make_unique<CardSearch>(*m_cards, m_skippedColumns, m_pinyinColumns, readings);
        const int keyColumn = m_cards->columnIndex(KeyColumn);
        m_rowOfKey.reserve(size_t(m_cards->rowCount()));
        for (int row = 0; row < m_cards->rowCount(); ++row) {
            m_rowOfKey.emplace_back(keyAt(*m_cards, row, keyColumn), row);
        }
        // Pairs sort by key and then row, so a duplicate key keeps its rows in order and baseRowOf
        // finds the first of them.
        std::sort(m_rowOfKey.begin(), m_rowOfKey.end());
    } catch (const EngineError& error) {
        // An empty m_search is how buildEnded tells a failed build from a finished one; m_cards
        // may still be set.
        m_search.reset();
        m_failure = error.message();
    }
    // Queued so that buildEnded, and the signals it emits, run on the thread the finder lives on.
    QMetaObject::invokeMethod(this, &CardFinder::buildEnded, Qt::QueuedConnection);
}

void CardFinder::buildEnded() {
    if (!m_thread) {
        return; // waited for already
    }
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    if (!m_search) {
        emit failed(m_failure);
        return;
    }
    // All false: no base row has been replaced yet.
    m_gone.assign(size_t(m_cards->rowCount()), false);
    m_changed = ResultSet(m_cards->columnNames());
    m_changedKeys.clear();
    indexChanged();
    emit built();
}

void CardFinder::waitBuilt() {
    if (m_thread) {
        m_thread->wait();
        buildEnded();
    }
}

int CardFinder::baseRowOf(qint64 key) const {
    const auto found =
        std::lower_bound(m_rowOfKey.begin(), m_rowOfKey.end(), std::pair<qint64, int>(key, -1));
    // With {(3,0),(7,2),(9,1)}, key 7 lands on (7,2) and gives 2; key 8 lands on (9,1), whose key
    // differs, and gives -1.
    return found != m_rowOfKey.end() && found->first == key ? found->second : -1;
}

void CardFinder::change(const std::vector<qint64>& keys, const ResultSet& fresh) {
    waitBuilt();
    if (!m_search || keys.empty()) {
        return;
    }
    const std::unordered_set<qint64> changed(keys.begin(), keys.end());
    for (const qint64 key : keys) {
        const int row = baseRowOf(key);
        if (row >= 0) {
            // A key the build never saw, such as a new card, has no base row to hide.
            m_gone[size_t(row)] = true;
        }
    }
    // The changed cards held before, but for those changed again, and then those now.
    std::vector<int> kept;
    for (int row = 0; row < m_changed.rowCount(); ++row) {
        if (!changed.count(m_changedKeys[size_t(row)])) {
            kept.push_back(row);
        }
    }
    ResultSet now = m_changed.subset(kept);
    std::vector<qint64> nowKeys;
    for (const int row : kept) {
        nowKeys.push_back(m_changedKeys[size_t(row)]);
    }
    // A key in keys that fresh lacks is dropped from both searches, since the card is no longer
    // live.
    const int freshKey = fresh.columnIndex(KeyColumn);
    std::vector<int> freshRows;
    for (int row = 0; row < fresh.rowCount(); ++row) {
        const qint64 key = keyAt(fresh, row, freshKey);
        if (changed.count(key)) {
            freshRows.push_back(row);
            nowKeys.push_back(key);
        }
    }
    now.appendRows(fresh.subset(freshRows));
    m_changed = std::move(now);
    m_changedKeys = std::move(nowKeys);
    indexChanged();
}

void CardFinder::indexChanged() {
    if (!m_readings) {
        m_readings = std::make_unique<PinyinReadings>();
    }
    // The changed cards are reindexed whole on each change, so the cost grows with every card
    // changed since the build.
    m_changedSearch =
        std::make_unique<CardSearch>(m_changed, m_skippedColumns, m_pinyinColumns, *m_readings);
}

CardFinder::Found CardFinder::find(const QString& text, size_t mostShown) {
    Found found;
    if (!ready()) {
        found.cards = std::make_shared<const ResultSet>();
        return found;
    }
    std::vector<int> changedRows = m_changedSearch->find(text);
    std::vector<int> rows = m_search->find(text);
    std::erase_if(rows, [this](int row) { return m_gone[size_t(row)]; });
    // The count is taken before trimming, so it covers every match and not only those shown.
    found.count = changedRows.size() + rows.size();
    if (changedRows.size() > mostShown) {
        changedRows.resize(mostShown);
    }
    // This cannot underflow because changedRows was cut to mostShown. With mostShown 50, 10
    // changed and 100 base matches show 10 and 40; with 60 changed matches they show 50 and 0.
    rows.resize(std::min(rows.size(), mostShown - changedRows.size()));
    auto shown = std::make_shared<ResultSet>(m_changed.subset(changedRows));
    shown->appendRows(m_cards->subset(rows));
    found.cards = std::move(shown);
    return found;
}
