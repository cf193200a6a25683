/*
 * Lists the visits due up to today in a DataGrid bound to the query dueList. readDue runs on each
 * showing that is not spontaneous and again after the visit log closes, so the count and rows take
 * in any visit recorded there. showVisits opens TfrmList on the ID and 姓名 of the query's current
 * record.
 */
#include "ui/visits/duewindow.h"

#include "db/cardstore.h"
#include "db/clock.h"
#include "db/query.h"
#include "ui/common/datagrid.h"
#include "ui/common/messages.h"
#include "ui/common/widgets.h"
#include "ui/visits/visitwindow.h"

#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>

TfrmDue::TfrmDue(QWidget* owner, CardStore& store)
    : ModalWindow(owner, QStringLiteral("frmDue"), 850, 430), m_store(store) {
    setWindowTitle(QStringLiteral("待拜访"));

    summary = placeLabel(this, QString(), 16, 12);
    summary->setObjectName(QStringLiteral("Label1"));

    dueList = new Query(this);
    DBGrid1 = new DataGrid(this);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("待拜访"));
    DBGrid1->setGeometry(16, 36, 801, 300);
    DBGrid1->setQuery(dueList);
    DBGrid1->horizontalHeader()->setStretchLastSection(true); // the note takes the room left
    connect(DBGrid1, &QAbstractItemView::doubleClicked, this, &TfrmDue::showVisits);

    visitsButton = placeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("拜访记录"), 623,
                               352, QStringLiteral(":/icons/visits.svg"));
    exitButton = placeExitButton(this, QStringLiteral("BitBtn2"), 724, 352);
    connect(visitsButton, &QPushButton::clicked, this, &TfrmDue::showVisits);
    auto* visitsKey = new QAction(this);
    visitsKey->setShortcut(Qt::CTRL | Qt::Key_R); // as in the main window
    connect(visitsKey, &QAction::triggered, this, &TfrmDue::showVisits);
    addAction(visitsKey);

    keepControlsShown();
}

void TfrmDue::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) {
        return; // restored by the window system, not a new showing
    }
    runCommand(this, [this] { readDue(); });
    DBGrid1->setFocus();
}

void TfrmDue::readDue() {
    dueList->close(); // a list that cannot be read shows no cards
    const QString today = dateText(Clock::today());
    dueList->openResult(m_store.dueVisits(today));
    DBGrid1->setColumnLayout({0, 80, 60, 160, 100, 80, 80});
    // The count comes from the rows the query returned.
    summary->setText(QStringLiteral("今天（%1）及以前该拜访的名片：%2 张")
                         .arg(today)
                         .arg(dueList->recordCount()));
    summary->adjustSize();
}

void TfrmDue::showVisits() {
    // Nothing opens when the query is not open, as after a failed read, or has no rows.
    if (!dueList->active() || dueList->recordCount() == 0) {
        return;
    }
    const qint64 card = dueList->fieldByName(QStringLiteral("ID")).toLongLong();
    auto* visits = new TfrmList(this, m_store, card, dueList->fieldByName(QStringLiteral("姓名")));
    visits->exec();
    visits->deleteLater();
    // Reading again drops a card once the visit recorded for it moves its next date past today.
    runCommand(this, [this] { readDue(); });
}
