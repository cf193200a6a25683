#pragma once

#include "db/resultset.h"

#include <QAbstractTableModel>
#include <QFont>
#include <QString>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

class CardListFill;

// The open result of a window (the card list, a card's visits, a sheet's rows) and the table
// model the grids show: the whole result in memory with a cursor on one row and an in-memory
// sort. The card store reads the result; the window opens the query on it. A card list may
// open on its first rows while a fill reads the rest on a thread of its own, and is then kept
// up to date by merging the rows of the cards that changed, where they belong.
class Query : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit Query(QObject* parent = nullptr);
    ~Query() override;

    void close();
    // Opens the query on a result, the cursor on its first row.
    void openResult(std::shared_ptr<const ResultSet> result);

    // Opens the query on the first rows of a card list whose rest the fill reads (it counts
    // the list, reads what follows the first rows, and counts their visits). Each page of the
    // rest comes under the rows shown: the current row and the rows before stay where they
    // are. A fill still running stops first.
    void openFirstRows(std::shared_ptr<ResultSet> rows, std::unique_ptr<CardListFill> rest);
    // Stops a fill still running; the list keeps the rows it has.
    void stopReading();
    // How the window waits for the rest (with progress and a way to give up): returns false
    // when the user gave up. Without it, a wait for the rest gives up at once.
    void setRestWait(std::function<bool()> wait) { m_restWait = std::move(wait); }
    // Whether every row is held; otherwise waits for the rest. False when the user gave up.
    // Throws EngineError when reading the rest failed.
    bool waitForAllRows();
    bool whole() const { return !m_growing; }
    // Whether the fill is still reading the rest (neither whole nor failed).
    bool readingRest() const { return m_growing && m_fillFailure.isEmpty(); }
    // Runs work once the whole list is held: at once when it is, otherwise when the fill
    // ends well (not at all when it fails or another list is opened first), in the order
    // given.
    void whenWhole(std::function<void()> work);

    bool active() const { return m_result != nullptr; }
    int recordCount() const; // throws on a closed query

    // Brings a whole list of cards (its key in the column "ID", newest first) up to date with
    // the cards with the given keys, as fresh holds those the list now shows: a card held and
    // not in fresh goes, one in fresh takes its place or comes in where the list's order puts
    // it. The current card stays current (the next one when it went), and so do the order
    // and every other row. Returns how many rows the list gained (negative: lost).
    int mergeRows(const std::vector<qint64>& keys, const ResultSet& fresh);
    // Whether the whole list holds the card with that key.
    bool holdsKey(qint64 key);
    // Where the list shows the card with that key among the rows held; -1 when it does not.
    int positionOfKey(qint64 key);

    // Field of the current row by result-column name, case-insensitive; NULL reads as empty.
    // Throws on a closed query, an unknown name, or with no current row.
    QString fieldByName(const QString& name) const;

    void first();
    void next();  // past the last row: eof() becomes true, the row stays
    void prior(); // before the first row: the row stays
    void last();
    bool eof() const { return m_eof; }
    int recNo() const { return m_pos + 1; } // position of the current row, from 1; 0 if none
    void setRecNo(int position);

    // The in-memory sort: "column ASC" or "column DESC", or empty for the statement's order.
    const QString& sort() const { return m_sort; }
    // Sorts the rows held (the caller waits for the rest first). Throws on an unknown column.
    void setSort(const QString& sortText);
    // The same in two steps, for a long list: the work of the sort, which may run on another
    // thread while the query is left as it is, and then its order put in place.
    std::function<std::vector<int>()> sorter(const QString& sortText);
    void setSort(const QString& sortText, std::vector<int> order);
    // The column the sort marks, and whether descending; -1 when none.
    int sortColumn(bool* descending = nullptr) const;

    // Read access for exports: the result and the row at a position (from 0).
    const ResultSet* result() const { return m_result.get(); }
    // The result itself, every row of it a row of the list, for another window to read as
    // long as it needs it; null when the query is closed or its rest is still being read.
    std::shared_ptr<const ResultSet> wholeResult();
    int rowAt(int position) const { return m_order.empty() ? position : m_order[position]; }

    // The table: the result's columns, its rows in the current order, the titles with the
    // sort marked (bold red "▲" ascending, bold blue "▼" descending), and the current row
    // marked "▶" in the row titles.
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void setTitleFont(const QFont& font) { m_titleFont = font; }

signals:
    void currentChanged(int position);
    // The fill's counts of the list's cards and of their visits, and its failure.
    void cardsCounted(qint64 cards);
    void visitsCounted(qint64 visits);
    void readFailed(const QString& message);

private:
    void requireOpen() const;
    void clear();
    void moveTo(int position);
    void appendRows(const ResultSet& rows);
    void reserveRows(qint64 rows);
    void fillEnded();
    ResultSet& ownRows(); // the result, copied first when another holds it too
    void mergeRow(qint64 key, const ResultSet& fresh, int freshRow);
    int insertPosition(int row) const;
    void compact();
    void indexKeys();

    std::shared_ptr<const ResultSet> m_result;
    std::shared_ptr<ResultSet> m_growing; // m_result while the fill reads its rest
    std::unique_ptr<CardListFill> m_fill;
    std::function<bool()> m_restWait;
    QString m_fillFailure;
    std::vector<std::function<void()>> m_whenWhole;
    std::vector<int> m_order;                   // empty: statement order
    std::unordered_map<qint64, int> m_rowOfKey; // built on the first merge; rows of the list
    int m_deadRows = 0;                         // rows of the result no longer in the list
    int m_keyColumn = -1;
    int m_sortColumn = -1;
    bool m_sortDescending = false;
    QString m_sort;
    int m_pos = -1;
    bool m_eof = true;
    QFont m_titleFont;
};
