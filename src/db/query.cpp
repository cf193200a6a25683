#include "db/query.h"

#include "db/cardlistfill.h"
#include "db/engineerror.h"
#include "db/resultorder.h"

#include <QColor>
#include <QGuiApplication>
#include <QPalette>
#include <algorithm>
#include <numeric>

namespace {
// The column and direction of a sort text ("姓名 DESC"; the direction ASC when left out); the
// column -1 for an empty text, an unknown column or another direction.
struct SortKey {
    int column = -1;
    bool descending = false;
};

SortKey sortKeyOf(const ResultSet& result, const QString& text) {
    const qsizetype blank = text.lastIndexOf(u' ');
    const QString direction = blank < 0 ? QStringLiteral("ASC") : text.mid(blank + 1).toUpper();
    if (text.isEmpty() || (direction != u"ASC" && direction != u"DESC")) {
        return {};
    }
    return {result.columnIndex(blank < 0 ? text : text.left(blank).trimmed()),
            direction == u"DESC"};
}
} // namespace

Query::Query(QObject* parent) : QAbstractTableModel(parent) {}

Query::~Query() = default;

void Query::clear() {
    stopReading();
    m_result.reset();
    m_order.clear();
    m_rowOfKey.clear();
    m_deadRows = 0;
    m_keyColumn = -1;
    m_sortColumn = -1;
    m_sortDescending = false;
    m_sort.clear();
    m_pos = -1;
    m_eof = true;
}

void Query::close() {
    if (!m_result) {
        return;
    }
    beginResetModel();
    clear();
    endResetModel();
}

void Query::openResult(std::shared_ptr<const ResultSet> result) {
    beginResetModel();
    clear();
    m_result = std::move(result);
    m_pos = m_result->rowCount() > 0 ? 0 : -1;
    m_eof = m_pos < 0;
    endResetModel();
    emit currentChanged(m_pos);
}

void Query::openFirstRows(std::shared_ptr<ResultSet> rows, std::unique_ptr<CardListFill> rest) {
    openResult(rows);
    if (!rest) {
        return;
    }
    m_growing = std::move(rows);
    m_fill = std::move(rest);
    CardListFill* fill = m_fill.get();
    connect(fill, &CardListFill::cardsCounted, this, [this](qint64 cards) {
        reserveRows(cards);
        emit cardsCounted(cards);
    });
    connect(fill, &CardListFill::rowsRead, this,
            [this](const std::shared_ptr<ResultSet>& page) { appendRows(*page); });
    connect(fill, &CardListFill::visitsCounted, this, &Query::visitsCounted);
    connect(fill, &CardListFill::finished, this, &Query::fillEnded);
    connect(fill, &CardListFill::failed, this, [this](const QString& message) {
        m_fillFailure = message;
        m_whenWhole.clear();
        emit readFailed(message);
    });
    fill->start();
}

void Query::stopReading() {
    m_fill.reset();
    m_growing.reset();
    m_fillFailure.clear();
    m_whenWhole.clear();
}

void Query::fillEnded() {
    m_growing.reset();
    const std::vector<std::function<void()>> waiting = std::move(m_whenWhole);
    m_whenWhole.clear();
    for (const std::function<void()>& work : waiting) {
        work();
    }
}

void Query::whenWhole(std::function<void()> work) {
    if (whole()) {
        work();
    } else if (m_fillFailure.isEmpty()) {
        m_whenWhole.push_back(std::move(work));
    }
}

bool Query::waitForAllRows() {
    if (whole()) {
        return true;
    }
    if (readingRest() && !(m_restWait && m_restWait())) {
        return false;
    }
    if (!m_fillFailure.isEmpty()) {
        throw EngineError(m_fillFailure);
    }
    return whole();
}

void Query::appendRows(const ResultSet& rows) {
    if (!m_growing || rows.rowCount() == 0) {
        return;
    }
    const int first = m_growing->rowCount();
    const int last = first + rows.rowCount() - 1;
    // The rows come after the rows shown: the current row and the scroll position stay.
    beginInsertRows({}, first, last);
    m_growing->appendRows(rows);
    m_rowOfKey.clear(); // built again by the next merge
    if (!m_order.empty()) {
        for (int row = first; row <= last; ++row) {
            m_order.push_back(row); // after the sorted rows until the list is sorted again
        }
    }
    const bool wasEmpty = m_pos < 0;
    if (wasEmpty) {
        m_pos = 0;
        m_eof = false;
    }
    endInsertRows();
    if (wasEmpty) {
        emit currentChanged(m_pos);
    }
}

void Query::reserveRows(qint64 rows) {
    if (m_growing && m_growing->rowCount() > 0 && rows > m_growing->rowCount()) {
        // A little more than the rows held take on average, for rows longer than those.
        const qsizetype rowBytes = m_growing->valueBytes() / m_growing->rowCount();
        m_growing->reserveRows(int(rows), rowBytes + rowBytes / 8 + 1);
    }
}

void Query::requireOpen() const {
    if (!m_result) {
        throw EngineError(QStringLiteral("无法在已关闭的数据集上执行此操作"));
    }
}

int Query::recordCount() const {
    requireOpen();
    return m_order.empty() ? m_result->rowCount() : int(m_order.size());
}

QString Query::fieldByName(const QString& name) const {
    requireOpen();
    const int column = m_result->columnIndex(name);
    if (column < 0) {
        throw EngineError(QStringLiteral("找不到字段“%1”").arg(name));
    }
    if (m_pos < 0) {
        throw EngineError(QStringLiteral("数据集中没有当前记录"));
    }
    return m_result->text(rowAt(m_pos), column);
}

void Query::moveTo(int position) {
    if (position != m_pos) {
        m_pos = position;
        emit currentChanged(m_pos);
    }
}

void Query::first() {
    requireOpen();
    m_eof = recordCount() == 0;
    moveTo(m_eof ? -1 : 0);
}

void Query::last() {
    requireOpen();
    m_eof = recordCount() == 0;
    moveTo(recordCount() - 1);
}

void Query::next() {
    requireOpen();
    if (m_pos + 1 < recordCount()) {
        moveTo(m_pos + 1);
    } else {
        m_eof = true;
    }
}

void Query::prior() {
    requireOpen();
    if (m_pos > 0) {
        m_eof = false;
        moveTo(m_pos - 1);
    }
}

void Query::setRecNo(int position) {
    requireOpen();
    if (position >= 1 && position <= recordCount()) {
        m_eof = false;
        moveTo(position - 1);
    }
}

std::function<std::vector<int>()> Query::sorter(const QString& sortText) {
    requireOpen();
    compact(); // every row of the result a row of the list
    const QString text = sortText.trimmed();
    if (text.isEmpty()) {
        if (m_keyColumn < 0) {
            return [] { return std::vector<int>(); }; // the rows as read
        }
        // A list that took in changes: newest first, as the statement reads it.
        return [result = m_result, key = m_keyColumn] { return sortedOrder(*result, key, true); };
    }
    const SortKey key = sortKeyOf(*m_result, text);
    if (key.column < 0) {
        throw EngineError(QStringLiteral("无效的排序：“%1”").arg(sortText));
    }
    return [result = m_result, key] { return sortedOrder(*result, key.column, key.descending); };
}

void Query::setSort(const QString& sortText) {
    setSort(sortText, sorter(sortText)());
}

void Query::setSort(const QString& sortText, std::vector<int> order) {
    requireOpen();
    const int currentRow = m_pos >= 0 ? rowAt(m_pos) : -1;
    // A sort keeps the columns, their widths and hidden state: it is a change of layout.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rowsBefore;
    for (const QModelIndex& index : before) {
        rowsBefore.push_back(rowAt(index.row()));
    }
    m_order = std::move(order);
    m_sort = sortText.trimmed().isEmpty() ? QString() : sortText;
    const SortKey key = sortKeyOf(*m_result, m_sort.trimmed());
    m_sortColumn = key.column;
    m_sortDescending = key.descending;
    std::unordered_map<int, int> positionOfRow;
    for (int position = 0; position < int(m_order.size()); ++position) {
        positionOfRow.emplace(m_order[size_t(position)], position);
    }
    const auto positionOf = [&](int row) {
        const auto found = positionOfRow.find(row);
        return m_order.empty() ? row : found == positionOfRow.end() ? -1 : found->second;
    };
    QModelIndexList after;
    for (qsizetype i = 0; i < before.size(); ++i) {
        after << index(positionOf(rowsBefore[size_t(i)]), before[i].column());
    }
    changePersistentIndexList(before, after);
    // The current card stays current, wherever the sort puts it.
    if (m_pos >= 0) {
        m_pos = positionOf(currentRow);
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
    emit currentChanged(m_pos);
}

int Query::sortColumn(bool* descending) const {
    if (descending) {
        *descending = m_sortDescending;
    }
    return m_sortColumn;
}

ResultSet& Query::ownRows() {
    // Rows are only ever added to a result, never changed: whoever else holds it (the search
    // of 查找, an export, a sort at work) keeps reading the rows it had. None of them reads
    // on another thread while the list takes in changes.
    return const_cast<ResultSet&>(*m_result);
}

void Query::indexKeys() {
    m_keyColumn = m_result->columnIndex(QStringLiteral("ID"));
    if (m_keyColumn < 0) {
        throw EngineError(QStringLiteral("找不到字段“ID”"));
    }
    if (m_order.empty()) {
        m_order.resize(size_t(m_result->rowCount()));
        std::iota(m_order.begin(), m_order.end(), 0);
    }
    if (m_rowOfKey.empty()) {
        m_rowOfKey.reserve(m_order.size());
        for (const int row : m_order) {
            const std::string_view key = m_result->utf8(row, m_keyColumn);
            m_rowOfKey.emplace(
                QByteArray::fromRawData(key.data(), qsizetype(key.size())).toLongLong(), row);
        }
    }
}

bool Query::holdsKey(qint64 key) {
    if (!m_result || !whole()) {
        return false;
    }
    indexKeys();
    return m_rowOfKey.count(key) > 0;
}

int Query::mergeRows(const std::vector<qint64>& keys, const ResultSet& fresh) {
    requireOpen();
    if (!whole()) {
        throw EngineError(QStringLiteral("名片列表还没有读完"));
    }
    indexKeys();
    const int before = recordCount();
    const int freshKey = fresh.columnIndex(QStringLiteral("ID"));
    std::unordered_map<qint64, int> freshRowOfKey;
    for (int row = 0; row < fresh.rowCount(); ++row) {
        freshRowOfKey.emplace(fresh.text(row, freshKey).toLongLong(), row);
    }
    for (const qint64 key : keys) {
        const auto found = freshRowOfKey.find(key);
        mergeRow(key, fresh, found == freshRowOfKey.end() ? -1 : found->second);
    }
    // A list whose result holds more rows gone than shown is made anew.
    if (m_deadRows > m_result->rowCount() / 2) {
        compact();
    }
    return recordCount() - before;
}

// Where a row not yet in the list goes: after the rows that sort before it or equal it, or,
// in the statement's order, after the newer cards.
int Query::insertPosition(int row) const {
    const ResultSet& rows = *m_result;
    if (m_sortColumn >= 0) {
        const auto after = [&](int listed) {
            const int order = compareForSort(rows, m_sortColumn, listed, row);
            return m_sortDescending ? order >= 0 : order <= 0;
        };
        return int(std::partition_point(m_order.begin(), m_order.end(), after) - m_order.begin());
    }
    const auto keyOf = [&](int r) {
        const std::string_view key = rows.utf8(r, m_keyColumn);
        return QByteArray::fromRawData(key.data(), qsizetype(key.size())).toLongLong();
    };
    const qint64 key = keyOf(row);
    return int(std::partition_point(m_order.begin(), m_order.end(),
                                    [&](int listed) { return keyOf(listed) > key; }) -
               m_order.begin());
}

void Query::mergeRow(qint64 key, const ResultSet& fresh, int freshRow) {
    bool wasCurrent = false;
    const auto held = m_rowOfKey.find(key);
    if (held != m_rowOfKey.end()) {
        const int position =
            int(std::find(m_order.begin(), m_order.end(), held->second) - m_order.begin());
        wasCurrent = position == m_pos;
        beginRemoveRows({}, position, position);
        m_order.erase(m_order.begin() + position);
        m_rowOfKey.erase(held);
        ++m_deadRows;
        // The rows below move up; a current card that went leaves the next one current (the
        // one above when it was the last).
        if (m_pos > position || m_pos == int(m_order.size())) {
            --m_pos;
        }
        m_eof = m_order.empty();
        endRemoveRows();
        if (wasCurrent && freshRow < 0) {
            emit currentChanged(m_pos);
        }
    }
    if (freshRow < 0) {
        return;
    }
    ResultSet& rows = ownRows();
    rows.appendRows(fresh.subset({freshRow}));
    const int row = rows.rowCount() - 1;
    const int at = insertPosition(row);
    beginInsertRows({}, at, at);
    m_order.insert(m_order.begin() + at, row);
    m_rowOfKey.emplace(key, row);
    const bool wasEmpty = m_pos < 0;
    if (wasCurrent || wasEmpty) {
        m_pos = at; // a card changed stays current, wherever its new values put it
    } else if (m_pos >= at) {
        ++m_pos;
    }
    m_eof = false;
    endInsertRows();
    if (wasCurrent || wasEmpty) {
        emit currentChanged(m_pos);
    }
}

void Query::compact() {
    if (m_deadRows == 0 || !m_result) {
        return;
    }
    const bool sorted = m_sortColumn >= 0;
    std::vector<int> live = m_order;
    if (!sorted) {
        // The statement's order is the list's order: the result is made in it.
    } else {
        std::sort(live.begin(), live.end()); // rows in the result's order, the sort kept below
    }
    auto compacted = std::make_shared<ResultSet>(m_result->subset(live));
    std::unordered_map<int, int> newRow;
    newRow.reserve(live.size());
    for (size_t i = 0; i < live.size(); ++i) {
        newRow.emplace(live[i], int(i));
    }
    for (int& row : m_order) {
        row = newRow.at(row);
    }
    if (!sorted) {
        m_order.clear(); // identity again
    }
    m_result = std::move(compacted);
    m_rowOfKey.clear();
    m_deadRows = 0;
}

std::shared_ptr<const ResultSet> Query::wholeResult() {
    if (!whole()) {
        return nullptr;
    }
    compact();
    return m_result;
}

int Query::positionOfKey(qint64 key) {
    if (!m_result) {
        return -1;
    }
    if (whole()) {
        indexKeys();
        const auto found = m_rowOfKey.find(key);
        return found == m_rowOfKey.end()
                   ? -1
                   : int(std::find(m_order.begin(), m_order.end(), found->second) -
                         m_order.begin());
    }
    // Among the rows read so far, in the statement's order.
    const int keyColumn = m_result->columnIndex(QStringLiteral("ID"));
    if (keyColumn < 0) {
        return -1;
    }
    const QByteArray wanted = QByteArray::number(key);
    const std::string_view keyText(wanted.constData(), size_t(wanted.size()));
    for (int position = 0; position < recordCount(); ++position) {
        if (m_result->utf8(rowAt(position), keyColumn) == keyText) {
            return position;
        }
    }
    return -1;
}

int Query::rowCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_result ? 0 : recordCount();
}

int Query::columnCount(const QModelIndex& parent) const {
    return parent.isValid() || !m_result ? 0 : m_result->columnCount();
}

QVariant Query::data(const QModelIndex& index, int role) const {
    if (role != Qt::DisplayRole || !index.isValid() || index.row() >= rowCount()) {
        return {};
    }
    return m_result->text(rowAt(index.row()), index.column());
}

QVariant Query::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Vertical) {
        // The row indicator, read when the row titles paint; the grid repaints them on a move.
        return role == Qt::DisplayRole && section == m_pos ? QStringLiteral("▶") : QVariant();
    }
    if (section >= columnCount()) {
        return {};
    }
    const bool marked = section == m_sortColumn;
    switch (role) {
    case Qt::DisplayRole:
        // The arrow tells the direction to those who cannot tell the colours apart, and to
        // a screen reader.
        if (marked) {
            return m_result->columnName(section) +
                   (m_sortDescending ? QStringLiteral(" ▼") : QStringLiteral(" ▲"));
        }
        return m_result->columnName(section);
    case Qt::FontRole: {
        QFont font = m_titleFont;
        font.setBold(marked);
        return font;
    }
    case Qt::ForegroundRole:
        if (marked) {
            return m_sortDescending ? QColor(0, 0, 255) : QColor(255, 0, 0);
        }
        return QGuiApplication::palette().color(QPalette::WindowText);
    default:
        return {};
    }
}
