/*
 * Shows a query's rows in a table view through ShownColumns, a proxy that leaves out the columns
 * laid out with width 0 and maps column numbers both ways between the grid and the query. The grid
 * and the query keep one current row. A pick in the grid moves the query's cursor, the query's
 * currentChanged moves the grid's cell through followCursor, and m_syncing stops each move from
 * echoing back. Scrolling to the new cell waits for one queued call, however many moves come
 * before it. Title clicks sort the query in memory, and the pop-up menu opens from the mouse,
 * Shift+F10 or the Menu key.
 */
#include "ui/common/datagrid.h"

#include "db/query.h"
#include "ui/common/backgroundtask.h"
#include "ui/common/messages.h"
#include "ui/common/widgets.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QStyledItemDelegate>
#include <algorithm>

namespace {

// Stripes by position in the order shown; the current cell keeps the grid's selection
// colours while the grid has the focus and its plain colours otherwise.
class StripeDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The selected cell returns early, so it never gets a stripe. In an unfocused grid it also
    // loses the selected state and takes the palette's base brush, so it looks like a plain cell.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        if (option->state & QStyle::State_Selected) {
            const auto* view = qobject_cast<const QWidget*>(option->widget);
            if (view && !view->hasFocus()) {
                option->state &= ~QStyle::State_Selected;
                option->backgroundBrush = option->palette.brush(QPalette::Base);
            }
            return;
        }
        // Rows count from 1 here. Row 0 is position 1 and takes the odd colour, pale green, and
        // row 1 takes the even colour, so the first row shown is green.
        const int position = index.row() + 1;
        option->backgroundBrush =
            position % 2 == 1 ? DataGrid::oddRowColour() : DataGrid::evenRowColour();
    }
};

} // namespace

// The query's columns the grid shows, in their order, row for row the query's own rows: a
// column laid out without width is left out of the view altogether, so that neither the title
// row nor assistive technology meets it.
class ShownColumns : public QIdentityProxyModel {
public:
    explicit ShownColumns(QObject* parent) : QIdentityProxyModel(parent) {}

    void setSourceModel(QAbstractItemModel* source) override {
        if (sourceModel()) {
            // Drops every connection from the old source to this proxy, the reset lambda below
            // included, so an old query can no longer clear the hidden list.
            disconnect(sourceModel(), nullptr, this, nullptr);
        }
        // Before the proxy's own connections: a new result shows every column until it is
        // laid out.
        if (source) {
            connect(source, &QAbstractItemModel::modelAboutToBeReset, this,
                    [this] { m_hidden.clear(); });
        }
        // A new source starts with every column shown.
        m_hidden.clear();
        QIdentityProxyModel::setSourceModel(source);
    }

    // The query's columns to leave out, in ascending order.
    void setHidden(const QList<int>& hidden) {
        // An unchanged list skips the reset, which would rebuild the view's columns and lose its
        // current cell.
        if (hidden == m_hidden) {
            return;
        }
        beginResetModel();
        m_hidden = hidden;
        endResetModel();
    }

    // Walks the ascending hidden list, and each hidden column at or before the running position
    // pushes it one to the right. With hidden {0, 2}, shown column 1 becomes 2 (0 ≤ 1), then 3 (2
    // ≤ 2), so it is query column 3.
    int toSource(int column) const {
        for (const int hidden : m_hidden) {
            if (hidden > column) {
                break;
            }
            ++column;
        }
        return column;
    }

    int fromSource(int column) const {
        // A hidden column has no place in the grid. Any other column moves left by the number of
        // hidden columns before it, so with hidden {0, 2} query column 3 is shown column 1.
        if (m_hidden.contains(column)) {
            return -1;
        }
        return column - int(std::count_if(m_hidden.begin(), m_hidden.end(),
                                          [column](int hidden) { return hidden < column; }));
    }

    int columnCount(const QModelIndex& parent = {}) const override {
        if (parent.isValid() || !sourceModel()) {
            return 0;
        }
        const int all = sourceModel()->columnCount();
        // Only hidden numbers below the query's column count are taken off, so a layout longer
        // than the result cannot make the count too small.
        return all - int(std::count_if(m_hidden.begin(), m_hidden.end(),
                                       [all](int hidden) { return hidden < all; }));
    }

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override {
        // Checked against the proxy's own counts, so a column past the last shown one gives an
        // invalid index instead of reaching a hidden column.
        if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() ||
            column >= columnCount()) {
            return {};
        }
        return createIndex(row, column);
    }

    QModelIndex sibling(int row, int column, const QModelIndex& at) const override {
        // Goes through index(), so a sibling gets the same bounds check.
        return index(row, column, at.parent());
    }

    QModelIndex mapToSource(const QModelIndex& shown) const override {
        if (!shown.isValid() || !sourceModel()) {
            return {};
        }
        // Rows pass through unchanged; only the column is translated.
        return sourceModel()->index(shown.row(), toSource(shown.column()));
    }

    QModelIndex mapFromSource(const QModelIndex& source) const override {
        const int column = source.isValid() ? fromSource(source.column()) : -1;
        // A hidden query column maps to an invalid index, so nothing in the grid stands for it.
        return column < 0 ? QModelIndex() : createIndex(source.row(), column);
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override {
        if (!sourceModel()) {
            return {};
        }
        return sourceModel()->headerData(
            orientation == Qt::Horizontal ? toSource(section) : section, orientation, role);
    }

private:
    QList<int> m_hidden;
};

QColor DataGrid::oddRowColour() {
    return QColor(191, 255, 223);
}

QColor DataGrid::evenRowColour() {
    // Even rows take the palette's tooltip background, so they follow the desktop's colours.
    return QApplication::palette().color(QPalette::ToolTipBase);
}

DataGrid::DataGrid(QWidget* parent) : QTableView(parent), m_shown(new ShownColumns(this)) {
    setItemDelegate(new StripeDelegate(this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Qt's header sorting stays off, because a title click goes to titleClick, which sorts the
    // query itself.
    setSortingEnabled(false);
    setWordWrap(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setTabKeyNavigation(false); // the arrows move between cells; Tab leaves the grid

    QHeaderView* titles = horizontalHeader();
    titles->setDefaultSectionSize(DefaultColumnWidth);
    titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    titles->setSectionResizeMode(QHeaderView::Interactive);
    titles->setHighlightSections(false);
    titles->setSectionsClickable(true);
    // A title click sorts; it does not select the column.
    disconnect(titles, &QHeaderView::sectionPressed, this, &QTableView::selectColumn);
    // Removes every receiver of sectionEntered, which the view uses to extend a selection while
    // the mouse is dragged over the titles.
    disconnect(titles, &QHeaderView::sectionEntered, nullptr, nullptr);
    // The section is a shown column. It is mapped to the query's numbering before titleClick,
    // which works in that numbering.
    connect(titles, &QHeaderView::sectionClicked, this,
            [this](int section) { titleClick(m_shown->toSource(section)); });

    QHeaderView* indicator = verticalHeader();
    indicator->setSectionResizeMode(QHeaderView::Fixed);
    indicator->setDefaultSectionSize(18);
    indicator->setFixedWidth(14); // a fixed width: a move never measures the header again
    indicator->setHighlightSections(false);
    indicator->setDefaultAlignment(Qt::AlignCenter);
    // A press on the row indicator does not select the whole row either, in keeping with
    // single-cell selection.
    disconnect(indicator, &QHeaderView::sectionPressed, this, &QTableView::selectRow);
    disconnect(indicator, &QHeaderView::sectionEntered, nullptr, nullptr);
}

// query must not be null, because it is used at once.
void DataGrid::setQuery(Query* query) {
    if (m_query) {
        disconnect(m_query, nullptr, this, nullptr);
    }
    m_query = query;
    query->setTitleFont(windowFont());
    m_shown->setSourceModel(query);
    setModel(m_shown);
    connect(query, &QAbstractItemModel::modelReset, this, &DataGrid::resetColumns);
    // While rows go and come, the view moves its current cell by itself: the query's cursor
    // says where it is once they are in place.
    for (const auto begin :
         {&QAbstractItemModel::rowsAboutToBeRemoved, &QAbstractItemModel::rowsAboutToBeInserted}) {
        connect(query, begin, this, [this] { m_syncing = true; });
    }
    for (const auto end : {&QAbstractItemModel::rowsRemoved, &QAbstractItemModel::rowsInserted}) {
        connect(query, end, this, [this] { m_syncing = false; });
    }
    connect(query, &Query::currentChanged, this, &DataGrid::followCursor);
    // setModel gives the view a new selection model, so this connection has to be made after it.
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex& current) {
                if (!m_syncing && current.isValid() && m_query) {
                    // The query counts records from 1, so grid row 0 is record 1.
                    m_query->setRecNo(current.row() + 1);
                }
            });
}

Query* DataGrid::query() const {
    return m_query;
}

int DataGrid::shownColumn(int queryColumn) const {
    return m_shown->fromSource(queryColumn);
}

// Runs on the query's modelReset, after ShownColumns has cleared its hidden list, so every column
// of the new result is sized here. setColumnLayout then hides some columns and widens others.
void DataGrid::resetColumns() {
    // A new result brings new columns: every column shows again at the default width.
    QHeaderView* titles = horizontalHeader();
    for (int c = 0; c < titles->count(); ++c) {
        titles->resizeSection(c, DefaultColumnWidth);
    }
}

void DataGrid::setColumnLayout(const QList<int>& widths) {
    // c only rises, so the list comes out in the ascending order that setHidden and toSource need.
    QList<int> hidden;
    // m_query must be set. Widths past the query's columns are ignored, and columns past the list
    // keep the default width.
    for (int c = 0; c < widths.size() && c < m_query->columnCount(); ++c) {
        if (widths[c] == 0) {
            hidden << c;
        }
    }
    // Columns are hidden before widths are set, because each width goes to the column's shown
    // position, which depends on the hidden list. With cardListWidths(), which begins {0, -1, …},
    // the key column is left out, the entry date keeps 75, and each field's width lands one column
    // left of its query position.
    m_shown->setHidden(hidden);
    for (int c = 0; c < widths.size() && c < m_query->columnCount(); ++c) {
        if (widths[c] > 0) {
            setColumnWidth(m_shown->fromSource(c), widths[c]);
        }
    }
    // The proxy's reset dropped the current cell, so it is put back on the query's record; recNo()
    // counts from 1.
    if (query() && query()->active()) {
        followCursor(query()->recNo() - 1);
    }
}

void DataGrid::followCursor(int position) {
    // Does nothing during a row move, while the grid is setting the cell itself, or for a position
    // outside the rows, including -1.
    if (m_syncing || !m_query || position < 0 || position >= m_query->rowCount()) {
        return;
    }
    // Keeps the current column; with no current cell it uses the first shown column.
    const int column = currentIndex().isValid() ? currentIndex().column() : 0;
    // Keeps the selection model's currentChanged handler from writing this same row back to the
    // query.
    m_syncing = true;
    const bool autoScrolls = hasAutoScroll();
    // With auto-scroll off, setCurrentIndex moves the cell without scrolling to it at once.
    setAutoScroll(false);
    setCurrentIndex(m_shown->index(position, column));
    setAutoScroll(autoScrolls);
    m_syncing = false;
    // Repaints the row indicator so it marks the new row.
    verticalHeader()->viewport()->update();
    // However many moves come before control returns to the event loop, only one scroll is queued,
    // and it goes to whichever cell is current by then.
    if (!m_scrollPending) {
        m_scrollPending = true;
        QMetaObject::invokeMethod(this, &DataGrid::scrollToCurrent, Qt::QueuedConnection);
    }
}

void DataGrid::scrollToCurrent() {
    // Cleared first, so a move made after this scroll queues a new one.
    m_scrollPending = false;
    if (currentIndex().isValid()) {
        scrollTo(currentIndex());
    }
}

void DataGrid::titleClick(int column) {
    Query* q = query();
    if (!q || !q->active() || column < 0 || column >= m_query->columnCount()) {
        return;
    }
    const QString name = q->result()->columnName(column);
    // A column sorted ascending turns descending, and any other state (descending, another column
    // or no sort) turns ascending. With "DName ASC", a click on DName gives "DName DESC", and the
    // next click gives "DName ASC" again.
    const QString ascending = name + QStringLiteral(" ASC");
    // A list still being read is waited for first, and its reading may fail.
    runCommand(
        this, [&] { sortBy(q->sort() == ascending ? name + QStringLiteral(" DESC") : ascending); });
}

void DataGrid::sortBy(const QString& sortText) {
    Query* q = query();
    if (!q->waitForAllRows()) {
        return; // the user gave up waiting for the rest: the order stays
    }
    // sorter prepares the work, and sort() returns the new order of rows. Only sort() may run on
    // the background thread; setSort applies the order here, once it is ready.
    const std::function<std::vector<int>()> sort = q->sorter(sortText);
    std::vector<int> order;
    // A list of 19,999 rows sorts at once under a busy cursor; 20,000 rows or more go to
    // BackgroundTask with the 正在排序 label.
    if (q->recordCount() < SortAsideFromRows) {
        const BusyCursor busy;
        order = sort();
    } else {
        BackgroundTask::run(this, QStringLiteral("正在排序"),
                            [&](TaskProgress&) { order = sort(); });
    }
    q->setSort(sortText, std::move(order));
}

void DataGrid::setPopupMenu(QMenu* menu, const QList<QAction*>& rowActions) {
    m_popup = menu;
    m_rowActions = rowActions;
    // The grid's own area reaches contextMenuEvent. The title row asks through a signal instead,
    // always with the row actions off.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    QHeaderView* titles = horizontalHeader();
    titles->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(titles, &QWidget::customContextMenuRequested, this,
            [this, titles](const QPoint& at) { showPopup(titles->mapToGlobal(at), false); });
}

void DataGrid::showPopup(const QPoint& globalPos, bool onRow) {
    // A second request while the menu is up is ignored.
    if (!m_popup || m_popup->isVisible()) {
        return;
    }
    for (QAction* action : std::as_const(m_rowActions)) {
        // Each opening sets every row action on or off, so the state from the last opening never
        // carries over.
        action->setEnabled(onRow);
    }
    // popup() returns at once; the chosen action runs later from the event loop.
    m_popup->popup(globalPos);
}

void DataGrid::showPopupAtCurrentRow() {
    const QModelIndex current = currentIndex();
    const QRect cell = current.isValid() ? visualRect(current) : QRect();
    // The bottom-left corner of the current cell, in viewport coordinates, puts the menu just
    // under the cell. With no current cell the menu opens at the viewport's top-left corner with
    // the row actions off.
    const QPoint at = cell.isValid() ? cell.bottomLeft() : QPoint(0, 0);
    showPopup(viewport()->mapToGlobal(at), current.isValid());
}

void DataGrid::keyPressEvent(QKeyEvent* event) {
    const bool menuKey = event->key() == Qt::Key_Menu && event->modifiers() == Qt::NoModifier;
    const bool shiftF10 = event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier;
    // Only the bare Menu key and Shift+F10 open the menu, and only when one is set; every other
    // key goes to the view.
    if (m_popup && (menuKey || shiftF10)) {
        showPopupAtCurrentRow();
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void DataGrid::contextMenuEvent(QContextMenuEvent* event) {
    // Without a menu, the view's default handling runs.
    if (!m_popup) {
        QTableView::contextMenuEvent(event);
        return;
    }
    if (event->reason() == QContextMenuEvent::Keyboard) {
        showPopupAtCurrentRow(); // the platform's own request from the keyboard
    } else {
        // The press of the right button has already made the row under the mouse current.
        showPopup(event->globalPos(), indexAt(event->pos()).isValid());
    }
    // Accepted, so the request does not go on to the parent widget.
    event->accept();
}
