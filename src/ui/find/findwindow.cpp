/*
 * Lists cards as the user types. Each text change calls findAgain, and so does the finder's built
 * signal. findAgain asks the CardFinder for at most MaxShown matches, opens them in foundCards for
 * the grid and writes the count. Until the finder is ready the label says it is preparing, and a
 * failed build replaces that text with an error. Enter or a double-click emits the current row's
 * ID through cardChosen and closes the window. Down in the search box moves focus into the grid.
 */
#include "ui/find/findwindow.h"

#include "db/query.h"
#include "find/cardfinder.h"
#include "ui/common/cardcolumns.h"
#include "ui/common/datagrid.h"
#include "ui/common/gbklineedit.h"
#include "ui/common/messages.h"
#include "ui/common/widgets.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
// The most found cards listed at once; a longer text finds fewer.
constexpr size_t MaxShown = 1000;
} // namespace

TfrmFind::TfrmFind(QWidget* owner, CardFinder& finder)
    : ModalWindow(owner, QStringLiteral("frmFind"), 700, 420), m_finder(finder) {
    setWindowTitle(QStringLiteral("查找"));

    foundCards = new Query(this);

    searchBox = new GbkLineEdit(this); // no byte limit; Alt+letter types nothing
    searchBox->setObjectName(QStringLiteral("Edit1"));
    searchBox->setGeometry(64, 16, 400, 22);
    searchBox->setPlaceholderText(QStringLiteral("姓名、电话、单位……或拼音（如 zw、zhangwei）"));
    placeBuddyLabel(this, QStringLiteral("查找："), 16, searchBox);
    searchBox->installEventFilter(this);

    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("找到的名片"));
    DBGrid1->setGeometry(16, 48, 652, 282);
    DBGrid1->setQuery(foundCards);

    foundCount = placeLabel(this, QString(), 16, 346);
    foundCount->setObjectName(QStringLiteral("Label2"));
    foundCount->setMinimumWidth(300);
    exitButton = placeExitButton(this, QStringLiteral("BitBtn1"), 593, 340);
    keepControlsShown();

    connect(searchBox, &QLineEdit::textChanged, this, &TfrmFind::findAgain);
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TfrmFind::chooseCard);
    searchBox->setFocus();
    // The search is made ready off the window's thread: typing goes on meanwhile.
    connect(&finder, &CardFinder::built, this, &TfrmFind::findAgain);
    connect(&finder, &CardFinder::failed, this,
            [this] { foundCount->setText(QStringLiteral("读取名片失败，无法查找")); });

    // The finder may already be ready; if not, the label shows the waiting text until built fires.
    findAgain();
}

TfrmFind::~TfrmFind() = default;

void TfrmFind::findAgain() {
    if (!m_finder.ready()) {
        foundCount->setText(QStringLiteral("正在准备查找……"));
        return;
    }
    // The next keys narrow a search that finds more than are listed.
    const CardFinder::Found found = m_finder.find(searchBox->text(), MaxShown);
    foundCards->openResult(found.cards);
    DBGrid1->setColumnLayout(cardListWidths());
    QString count;
    // With empty text no count is written. Example: text "zw" with 1200 found gives "找到名片：1200（列出前
    // 1000 张）"; empty text with 1500 cards shows only the bracketed part.
    if (!searchBox->text().isEmpty()) {
        count = QStringLiteral("找到名片：") + QString::number(found.count);
    }
    if (found.count > MaxShown) {
        count += QStringLiteral("（列出前 %1 张）").arg(MaxShown);
    }
    foundCount->setText(count);
}

void TfrmFind::chooseCard() {
    // No open result or no rows: nothing is emitted and the window stays open.
    if (!foundCards->active() || foundCards->recordCount() == 0) {
        return;
    }
    emit cardChosen(foundCards->fieldByName(QStringLiteral("ID")));
    close();
}

void TfrmFind::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Enter on a focused push button goes on to the base class instead of choosing a card.
    if (enter && !qobject_cast<QPushButton*>(focusWidget())) {
        chooseCard();
        event->accept();
        return;
    }
    ModalWindow::keyPressEvent(event);
}

bool TfrmFind::eventFilter(QObject* watched, QEvent* event) {
    // The down arrow in the box goes on into the found cards.
    if (watched == searchBox && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Down) {
        DBGrid1->setFocus(Qt::TabFocusReason);
        // Returning true consumes the key, so the line edit never handles it.
        return true;
    }
    return ModalWindow::eventFilter(watched, event);
}
