/*
 * Shows one card's visit log: a grid of its visits above an entry pane for a new one, with save,
 * Excel export and a context menu that removes a visit. readVisits reloads the grid after each
 * showing, save and removal. Saving goes through addTypedVisit, which askToSaveOnClose also calls
 * when the five entry fields have changed on close. markInputSaved, after a successful add, makes
 * the cleared fields the new unchanged state. On a server, removal is gated by
 * mayRemoveCurrentVisit, checked each time the menu opens.
 */
#include "ui/visits/visitwindow.h"

#include "db/cardstore.h"
#include "db/clock.h"
#include "db/query.h"
#include "db/serverrights.h"
#include "ui/common/bannerpane.h"
#include "ui/common/datagrid.h"
#include "ui/common/gbklineedit.h"
#include "ui/common/messages.h"
#include "ui/common/storewait.h"
#include "ui/common/widgets.h"
#include "ui/exchange/visitexport.h"

#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

namespace {
// This is the tooltip on the greyed remove item.
const QString NotYourVisit =
    QStringLiteral("这条拜访记录是别人记的：只有管理员可以注销别人的拜访记录，您登录的用户是成员");
} // namespace

TfrmList::TfrmList(QWidget* owner, CardStore& store, qint64 cardId, const QString& cardName)
    : ModalWindow(owner, QStringLiteral("frmList"), 850, 530), m_store(store), m_cardId(cardId) {
    // The caption serves as the window title and as both group titles; exportVisits passes
    // GroupBox1's title to the export.
    const QString caption = cardName + QStringLiteral(" 拜访记录");
    setWindowTitle(caption);

    visitList = new Query(this);

    WebBrowser1 = BannerPane::acrossTop(this);

    GroupBox1 = placeGroup(this, caption, 16, 128, 801, 193);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    DBGrid1 = new DataGrid(GroupBox1);
    DBGrid1->setObjectName(QStringLiteral("DBGrid1"));
    DBGrid1->setAccessibleName(QStringLiteral("拜访记录"));
    DBGrid1->setGeometry(8, 16, 785, 169);
    DBGrid1->setQuery(visitList);
    DBGrid1->horizontalHeader()->setStretchLastSection(true);

    GroupBox2 = placeGroup(this, caption, 16, 328, 801, 105);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    buildEntryPane();
    buildButtons();

    buildPopupMenu();

    keepControlsShown(WebBrowser1);
    dateBox->setText(dateText(Clock::today()));
    WebBrowser1->navigate(BannerPane::Page::Child);
    // The first lambda lists the values whose change counts as unsaved input. The second saves
    // that input and returns whether the save went through.
    askToSaveOnClose(
        QStringLiteral("拜访记录已修改，要保存吗？"),
        [this] {
            return QStringList{dateBox->text(), kindBox->currentText(), memoBox->text(),
                               nextDateBox->text(), nextMemoBox->text()};
        },
        [this] { return addTypedVisit(); });
}

void TfrmList::buildEntryPane() {
    dateBox = new GbkLineEdit(GroupBox2);
    dateBox->setObjectName(QStringLiteral("Edit1"));
    // The limit counts bytes, not characters.
    dateBox->setMaxBytes(10);
    dateBox->setGeometry(80, 20, 121, 22);
    placeBuddyLabel(GroupBox2, QStringLiteral("拜访日期："), 16, dateBox)
        ->setObjectName(QStringLiteral("Label1"));

    kindBox = new QComboBox(GroupBox2);
    kindBox->setObjectName(QStringLiteral("ComboBox1"));
    auto* kindEdit = new GbkLineEdit(kindBox);
    kindEdit->setMaxBytes(10);
    kindBox->setLineEdit(kindEdit);
    // A kind typed by hand is kept as text.
    kindBox->setInsertPolicy(QComboBox::NoInsert); // a typed kind is not added to the list
    kindBox->addItems({QStringLiteral("电话"), QStringLiteral("上门"), QStringLiteral("吃饭"),
                       QStringLiteral("娱乐"), QStringLiteral("其它")});
    kindBox->setCurrentIndex(0);
    kindBox->setGeometry(80, 44, 120, 22);
    placeBuddyLabel(GroupBox2, QStringLiteral("拜访方式："), 16, kindBox)
        ->setObjectName(QStringLiteral("Label3"));

    memoBox = new GbkLineEdit(GroupBox2);
    memoBox->setObjectName(QStringLiteral("Edit2"));
    memoBox->setMaxBytes(100);
    memoBox->setGeometry(80, 68, 705, 22);
    placeBuddyLabel(GroupBox2, QStringLiteral("拜访内容："), 16, memoBox)
        ->setObjectName(QStringLiteral("Label4"));

    // The next visit, beside the visit that sets it.
    nextDateBox = new GbkLineEdit(GroupBox2);
    nextDateBox->setObjectName(QStringLiteral("EditNext"));
    nextDateBox->setMaxBytes(10);
    nextDateBox->setGeometry(304, 20, 121, 22);
    placeBuddyLabel(GroupBox2, QStringLiteral("下次拜访："), 240, nextDateBox)
        ->setObjectName(QStringLiteral("LabelNext"));

    nextMemoBox = new GbkLineEdit(GroupBox2);
    nextMemoBox->setObjectName(QStringLiteral("EditNextMemo"));
    nextMemoBox->setMaxBytes(100);
    nextMemoBox->setGeometry(304, 44, 481, 22);
    placeBuddyLabel(GroupBox2, QStringLiteral("下次事项："), 240, nextMemoBox)
        ->setObjectName(QStringLiteral("LabelNextMemo"));
}

void TfrmList::buildButtons() {
    saveButton = placeButton(this, QStringLiteral("BitBtn1"), QStringLiteral("保存"), 524, 450,
                             QStringLiteral(":/icons/save.svg"));
    excelButton = placeButton(this, QStringLiteral("BitBtn3"), QStringLiteral("Excel"), 623, 450,
                              QStringLiteral(":/icons/excel.svg"));
    exitButton = placeExitButton(this, QStringLiteral("BitBtn2"), 724, 450);
    setSaveButton(saveButton);
    connect(saveButton, &QPushButton::clicked, this, &TfrmList::saveVisit);
    connect(excelButton, &QPushButton::clicked, this, &TfrmList::exportVisits);
}

void TfrmList::buildPopupMenu() {
    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    QAction* remove =
        PopupMenu1->addAction(QStringLiteral("注销拜访记录 &D"), this, &TfrmList::removeVisit);
    remove->setObjectName(QStringLiteral("D1"));
    // The item removes the visit the menu was opened on; opened below the last row or on
    // the titles, it is disabled. On a server a member removes only the visits the member
    // recorded: on another's visit it is greyed, and says why.
    DBGrid1->setPopupMenu(PopupMenu1, {remove});
    PopupMenu1->setToolTipsVisible(true);
    connect(PopupMenu1, &QMenu::aboutToShow, this, [this, remove] {
        // An item that is already disabled counts as allowed, so it gets no tooltip and no rights
        // lookup. An enabled item on another user's visit, opened by a member, is disabled and
        // given the tooltip.
        const bool allowed = !remove->isEnabled() || mayRemoveCurrentVisit();
        // This line only ever disables the item; it relies on the item's enabled state on entry
        // matching the row the menu was opened on.
        remove->setEnabled(remove->isEnabled() && allowed);
        remove->setToolTip(allowed ? QString() : NotYourVisit);
    });
}

bool TfrmList::mayRemoveCurrentVisit() {
    // If the lambda throws before assigning, the result stays true.
    bool allowed = true;
    runCommand(this, [&] {
        const qint64 visit = visitList->fieldByName(QStringLiteral("ID")).toLongLong();
        // A user with the right to remove any visit, or the user who recorded this visit, may
        // remove it.
        allowed = userRights(m_store.engine()).mayRemoveAnyVisit || m_store.recordedByUser(visit);
    });
    return allowed;
}

void TfrmList::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (event->spontaneous()) {
        return; // restored by the window system, not a new showing
    }
    runCommand(this, [this] { readVisits(); });
    // Focus goes to the content box so a new visit can be typed at once.
    memoBox->setFocus();
}

void TfrmList::readVisits() {
    visitList->close(); // visits that cannot be read show none
    visitList->openResult(m_store.visits(m_cardId));
    // The content keeps most of the room; the next visit's note takes what is left.
    DBGrid1->setColumnLayout({0, -1, -1, 380});
}

void TfrmList::saveVisit() {
    // The result is ignored here; only the close prompt uses it.
    addTypedVisit();
}

bool TfrmList::addTypedVisit() {
    // The content is the only field that must be filled; the next date must be a date or empty.
    if (memoBox->text().isEmpty()) {
        Messages::info(this, QStringLiteral("拜访内容 不能为空！"));
        memoBox->setFocus();
        return false;
    }
    if (!checkNextDate()) {
        return false;
    }
    return runCommand(this, [this] {
        // A valid next date is rewritten through dateText so it is stored in one form. Blank
        // input, such as spaces only, is stored as an empty string.
        const QDate next = dateOfText(nextDateBox->text());
        const VisitEntry visit{dateBox->text(), kindBox->currentText(), memoBox->text(),
                               next.isValid() ? dateText(next) : QString(), nextMemoBox->text()};
        // The visit date is stored as typed, without a check.
        waitForStore(this, m_store, [&] { return m_store.addVisit(m_cardId, visit); });
        Messages::info(this, QStringLiteral("恭喜！恭喜！ 拜访信息 保存成功！"));
        // The visit date and kind stay filled for the next entry; the other three fields are
        // cleared.
        memoBox->clear();
        nextDateBox->clear();
        nextMemoBox->clear();
        // This comes after clearing, so the emptied fields count as unchanged when the window
        // closes.
        markInputSaved();
        memoBox->setFocus(); // ready for the next visit
        readVisits();
    });
}

bool TfrmList::checkNextDate() {
    // Blank input, even spaces only, passes here.
    if (nextDateBox->text().trimmed().isEmpty() || dateOfText(nextDateBox->text()).isValid()) {
        return true;
    }
    Messages::info(this, QStringLiteral("下次拜访 不是日期：请写成 %1 这样的日期，或者空着。")
                             .arg(dateText(Clock::today().addDays(7))));
    nextDateBox->setFocus();
    return false;
}

void TfrmList::removeVisit() {
    // Nothing is removed without a current record that has an ID.
    if (!visitList->active() || visitList->recordCount() == 0 ||
        visitList->fieldByName(QStringLiteral("ID")).isEmpty()) {
        return;
    }
    if (!Messages::confirm(this, QStringLiteral("确认要注销拜访信息吗？该注销将不可恢复！"),
                           QStringLiteral("注销名片"), false)) {
        return;
    }
    runCommand(this, [this] {
        // The ID is read only after confirmation, from the record the query is on.
        const qint64 visit = visitList->fieldByName(QStringLiteral("ID")).toLongLong();
        waitForStore(this, m_store, [&] { m_store.removeVisit(visit); });
        readVisits();
    });
}

void TfrmList::exportVisits() {
    runCommand(this, [this] { exportVisitLog(this, GroupBox1->title(), visitList); });
}
