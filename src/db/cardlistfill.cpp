/*
 * Reads the rest of a card list on a worker thread over its own connection. start() runs
 * readAll(), which counts the cards, reads pages newest first until a short page, counts the
 * visits and closes the connection. Each result goes back as a queued call on the fill's own
 * thread, which also sets m_ended before finished() or failed(). The destructor sets m_stop, which
 * the worker checks between statements, and waits for the thread before it frees the connection.
 */
#include "db/cardlistfill.h"

#include "db/backgroundthread.h"
#include "db/cardlist.h"
#include "db/connection.h"
#include "db/engineerror.h"

#include <QThread>
#include <malloc.h>

namespace {
// Shared by every fill in the process; 0 means PageRows is used.
std::atomic<int> pageRowsForTests{0};
std::function<void(const std::atomic<bool>&)> beforePageForTests;

int pageRows() {
    return pageRowsForTests > 0 ? pageRowsForTests.load() : CardListFill::PageRows;
}
} // namespace

// Needs at least one row, because rowCount() - 1 is -1 on an empty set; readPages calls it only
// after a full page. Key text that is not a number gives 0, which ends the paging.
qint64 lastKey(const ResultSet& rows) {
    const std::string_view key = rows.utf8(rows.rowCount() - 1, 0);
    return QByteArray::fromRawData(key.data(), qsizetype(key.size())).toLongLong();
}

CardListFill::CardListFill(std::unique_ptr<Connection> connection, BoundSql filterClause,
                           qint64 belowKey)
    : m_connection(std::move(connection)), m_filterClause(std::move(filterClause)),
      m_belowKey(belowKey) {}

void CardListFill::setPageRowsForTests(int rows) {
    pageRowsForTests = rows;
}

void CardListFill::setBeforePageForTests(
    std::function<void(const std::atomic<bool>& stopping)> hook) {
    beforePageForTests = std::move(hook);
}

CardListFill::~CardListFill() {
    // Set before the wait, so readPages leaves its loop after the page under way and readAll skips
    // the visit count.
    m_stop = true;
    if (m_thread) {
        m_thread->wait();
        delete m_thread;
    }
    m_connection.reset(); // closed here, once its thread is done with it
}

void CardListFill::start() {
    m_thread = QThread::create([this] { readAll(); });
    m_thread->start();
}

// What the fill's thread hands over goes through this object's own thread, so that a fill
// destroyed meanwhile hands over nothing more.
template <typename Work> void CardListFill::handOver(Work work) {
    QMetaObject::invokeMethod(this, std::move(work), Qt::QueuedConnection);
}

qint64 CardListFill::count(const BoundSql& statement) {
    return m_connection->select(statement)->text(0, 0).toLongLong();
}

void CardListFill::readAll() {
    yieldToTheWindow();
    try {
        const qint64 cards = count(cardCountStatement(m_filterClause));
        handOver([this, cards] { emit cardsCounted(cards); });
        readPages();
        // A stopped fill skips the visit count but still closes its connection and hands over its
        // end.
        if (!m_stop) {
            const qint64 visits = count(visitCountStatement(m_filterClause));
            handOver([this, visits] { emit visitsCounted(visits); });
        }
        m_connection->close();
        // The pages, the connection's cache and the old list were freed on the way: what of
        // that the allocator holds goes back to the system.
        malloc_trim(0);
        handOver([this] {
            m_ended = true;
            emit finished();
        });
    } catch (const EngineError& error) {
        // The connection is closed on this thread on failure too, so the destructor's reset
        // happens on a connection that is already closed.
        m_connection->close();
        handOver([this, message = error.message()] {
            m_ended = true;
            emit failed(message);
        });
    }
}

void CardListFill::readPages() {
    const int rowsPerPage = pageRows();
    qint64 below = m_belowKey;
    // below drops to 0 once the list is exhausted, so a fill started with belowKey 0 reads no page
    // at all.
    while (below > 0 && !m_stop) {
        if (beforePageForTests) {
            beforePageForTests(m_stop);
            // The hook may block, so the flag is checked again after it returns: a fill destroyed
            // meanwhile reads no further page.
            if (m_stop) {
                return;
            }
        }
        std::shared_ptr<ResultSet> page = m_connection->select(
            cardPageStatement(m_connection->dialect(), m_filterClause, below, rowsPerPage));
        const int rows = page->rowCount();
        // A short page is the last one. With 10000 rows per page, a page of 10000 goes on below
        // its last key, while 9999 ends the loop. A list whose length is an exact multiple of the
        // page size costs one more read, which comes back empty and hands nothing over.
        below = rows < rowsPerPage ? 0 : lastKey(*page);
        if (rows > 0) {
            handOver([this, page] { emit rowsRead(page); });
        }
    }
}
