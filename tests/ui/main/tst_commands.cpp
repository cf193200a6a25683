// The main window's commands through the real engine: moving through the list, the soft
// delete, the silence of card commands on an empty list, the links and the exit question.

#include "db/cardstore.h"
#include "db/query.h"
#include "testsupport.h"
#include "ui/common/datagrid.h"
#include "ui/common/messages.h"
#include "ui/main/mainwindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QWheelEvent>

// Drives the main window through a real program: init builds a fresh ProgramFixture before each
// test function and cleanup drops it afterwards, so each test starts from an empty card file and
// sees only the cards and visits it inserts before start().
class TestCommands : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls init before every test function, including each data row, so cards inserted by
    // one test never reach the next.
    void init() { m_program = std::make_unique<ProgramFixture>(); }
    void cleanup() { m_program.reset(); }

    // Three cards go in as 甲, 乙, 丙, but the third record shown is 甲, so the list's order is not
    // the insertion order.
    void previousAndNextStopAtTheEnds() {
        for (const char* name : {"甲", "乙", "丙"}) {
            insertCard(m_program->sql(), "客户", name, "男");
        }
        m_program->start();
        Query* list = frmMain->cardList;
        // This test treats SpeedButton4 as previous and SpeedButton5 as next: previous on the
        // first record leaves recNo at 1.
        click("SpeedButton4");
        QCOMPARE(list->recNo(), 1);
        click("SpeedButton5");
        click("SpeedButton5");
        QCOMPARE(list->recNo(), 3);
        QCOMPARE(list->fieldByName("姓名"), QStringLiteral("甲"));
        // A third next on the last record keeps recNo at 3 instead of running past the end.
        click("SpeedButton5");
        QCOMPARE(list->recNo(), 3);
        click("SpeedButton4");
        QCOMPARE(list->recNo(), 2);
        // recNo counts from 1 and grid rows from 0, so recNo 2 matches row 1.
        QCOMPARE(frmMain->DBGrid1->currentIndex().row(), 1);
    }

    // Two rows confirm the delete, one from the button and one from the N3 menu action, so both
    // paths are checked; the third row refuses it.
    void softDelete_data() {
        QTest::addColumn<bool>("confirmed");
        QTest::addColumn<bool>("fromMenu");
        QTest::newRow("confirmed by button") << true << false;
        QTest::newRow("confirmed from the menu") << true << true;
        QTest::newRow("refused") << false << false;
    }
    void softDelete() {
        QFETCH(bool, confirmed);
        QFETCH(bool, fromMenu);
        DirectSql& sql = m_program->sql();
        // insertCard returns the new card's ID as text, which later queries join straight into
        // their SQL.
        const QString kept = insertCard(sql, "客户", "留下", "男");
        const QString gone = insertCard(sql, "客户", "删除", "女");
        // The kept card gets one visit and the deleted one gets two, so Label5 reads 3 before the
        // delete and 1 after it.
        insertVisit(sql, kept, "2008-01-01", "电话", "a");
        insertVisit(sql, gone, "2008-01-01", "电话", "b");
        insertVisit(sql, gone, "2008-01-02", "上门", "c");
        m_program->start();
        QCOMPARE(label("Label1"), QStringLiteral("名片数量：2"));
        QCOMPARE(label("Label5"), QStringLiteral("拜访次数：3"));

        // The answer is queued before the click because the click itself raises the question;
        // without a queued answer the default button is taken, as the Enter test below relies on.
        Messages::queueAnswer(confirmed);
        if (fromMenu) {
            frmMain->findChild<QAction*>("N3")->trigger();
        } else {
            click("SpeedButton3");
        }
        // The delete question is the last message shown, since nothing else is shown after start.
        const Messages::Shown question = Messages::shown().last();
        QCOMPARE(question.kind, Messages::Kind::Question);
        QCOMPARE(question.caption, QStringLiteral("删除名片"));
        // It names the card and says it can be restored (the card and its visits stay).
        QCOMPARE(question.text,
                 QStringLiteral("确定要删除名片 删除 吗？删除后可在“已删除名片”中恢复。"));
        // No is the default button here, unlike in the exit question.
        QVERIFY(!question.yesIsDefault);

        QCOMPARE(label("Label1"),
                 confirmed ? QStringLiteral("名片数量：1") : QStringLiteral("名片数量：2"));
        QCOMPARE(label("Label5"),
                 confirmed ? QStringLiteral("拜访次数：1") : QStringLiteral("拜访次数：3"));
        // A confirmed delete only sets theDel from 否 to 是; the D_B row itself stays.
        QCOMPARE(sql.scalar("select theDel from D_B where ID=" + gone),
                 confirmed ? QStringLiteral("是") : QStringLiteral("否"));
        // The two visits of the deleted card stay in DList, even though Label5 no longer counts
        // them.
        QCOMPARE(sql.count("select ID from DList"), 3); // visits stay in the file
        QCOMPARE(sql.scalar("select theDel from D_B where ID=" + kept), QStringLiteral("否"));
    }

    // With no answer queued, the question takes its default No, so the single card keeps theDel 否.
    void enterAtTheDeleteQuestionAnswersNo() {
        insertCard(m_program->sql(), "客户", "留下", "男");
        m_program->start();
        click("SpeedButton3"); // no queued answer: the default button, as Enter would press
        QCOMPARE(m_program->sql().scalar("select theDel from D_B"), QStringLiteral("否"));
    }

    // Nothing is inserted, so the list is empty when every card command is tried.
    void cardCommandsAreSilentOnAnEmptyList() {
        m_program->start();
        click("SpeedButton2");
        click("SpeedButton3");
        click("SpeedButton8");
        // N3 is the menu path of the delete; the three actions are triggered directly, without
        // opening any menu.
        for (const char* item : {"N2", "N3", "B1"}) {
            frmMain->findChild<QAction*>(item)->trigger();
        }
        click("SpeedButton4");
        click("SpeedButton5");
        // No message and no modal window means each command returned without acting.
        QVERIFY(Messages::shown().isEmpty());
        QVERIFY(!QApplication::activeModalWidget());

        // The commands that need no card still work: the editor opens in new mode.
        QString caption;
        // The handler is set before the click because the click returns only after the editor's
        // modal loop ends; the handler reads the title and closes the window.
        whenModalShown([&caption](QWidget* window) {
            caption = window->windowTitle();
            window->close();
        });
        click("SpeedButton1");
        QCOMPARE(caption, QStringLiteral("新增 名片"));
    }

    // A register without cards shows how to begin in the list's place; the first card takes
    // the hint away, and a filter that finds nothing shows the empty list, not the hint.
    void anEmptyRegisterShowsHowToBegin() {
        m_program->start();
        auto* hint = frmMain->findChild<QLabel*>("EmptyHint");
        QVERIFY(hint->isVisible());
        for (const char* said : {"名片库中还没有名片", "新增名片", "导入名片", "连接服务器"}) {
            QVERIFY2(hint->text().contains(QString::fromUtf8(said)), said);
        }
        // The hint covers exactly the grid's viewport, in the place where the rows would be.
        QCOMPARE(hint->size(), frmMain->DBGrid1->viewport()->size());

        // The card is stored through the store, not through raw SQL.
        QCOMPARE(
            m_program->store().insertCard(cardValues("客户", "张三", "男"), "2008-03-07").outcome,
            WriteOutcome::Done);
        // QTRY polls because the count label may update after insertCard returns.
        QTRY_COMPARE(label("Label1"), QStringLiteral("名片数量：1"));
        QVERIFY(!hint->isVisible());

        QTest::keyClick(frmMain, Qt::Key_N, Qt::AltModifier); // 姓名, then a name nobody has
        QTest::keyClicks(QApplication::focusWidget(), "nobody");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        // The filter leaves 0 cards shown, yet the hint stays hidden because the register is not
        // empty.
        QCOMPARE(label("Label1"), QStringLiteral("名片数量：0"));
        QVERIFY(!hint->isVisible());
    }

    void linksOpenThePublishersSite() {
        m_program->start();
        click("SpeedButton6");
        QLabel* link = frmMain->findChild<QLabel*>("Label4");
        QCOMPARE(link->text(), QStringLiteral("软件开发：Orvane软件    "));
        // Only a left click in the label opens the site: not the right button, and not a
        // press that is released outside the label.
        QTest::mouseClick(link, Qt::RightButton);
        QTest::mousePress(link, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::mouseRelease(link, Qt::LeftButton, {}, QPoint(5, link->height() + 20));
        // Still one after the right click and after a press released 20 px below the label, so
        // neither opened anything.
        QCOMPARE(Messages::opened().size(), 1);
        QTest::mouseClick(link, Qt::LeftButton);
        QCOMPARE(Messages::opened().size(), 2);
        // The link opens the same address as the button did.
        QCOMPARE(Messages::opened().at(0), Messages::opened().at(1));
        QCOMPARE(Messages::opened().at(0).scheme(), QStringLiteral("https"));
    }

    void exitQuestion_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<bool>("byButton");
        QTest::newRow("yes, by 退出") << true << true;
        QTest::newRow("no, by 退出") << false << true;
        QTest::newRow("yes, by the close box") << true << false;
        QTest::newRow("no, by the close box") << false << false;
    }
    // The question is the same whether it comes from BitBtn3 or from closing the window.
    void exitQuestion() {
        QFETCH(bool, answer);
        QFETCH(bool, byButton);
        m_program->start();
        Messages::queueAnswer(answer);
        if (byButton) {
            click("BitBtn3");
        } else {
            frmMain->close();
        }
        const Messages::Shown question = Messages::shown().last();
        QCOMPARE(question.text, QStringLiteral("您确认要退出 Orvane名片管理 吗？ ^_^ "));
        QCOMPARE(question.caption, QStringLiteral("Orvane名片管理"));
        // Yes is the default button here, the opposite of the delete question.
        QVERIFY(question.yesIsDefault);
        // The window stays visible only when the answer was No.
        QCOMPARE(frmMain->isVisible(), !answer);
    }

    // The pop-up of the card list opens from a row, from the title row and from the keys.
    void popupOpensFromRowsTitlesAndKeys_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("right click on a row") << "row";
        QTest::newRow("right click on the title row") << "titles";
        QTest::newRow("Menu key") << "menu key";
        QTest::newRow("Shift+F10") << "shift f10";
    }
    void popupOpensFromRowsTitlesAndKeys() {
        QFETCH(QString, how);
        insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        DataGrid* grid = frmMain->DBGrid1;
        auto* menu = frmMain->findChild<QMenu*>("PopupMenu1");
        // The context-menu event is sent straight to the target with reason Mouse and the global
        // point mapped from the local one, as a right click would send it.
        auto rightClick = [](QWidget* target, const QPoint& at) {
            QContextMenuEvent request(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
            QApplication::sendEvent(target, &request);
        };
        // The grid takes the focus first so that the Menu key and Shift+F10 reach it.
        grid->setFocus();
        if (how == "row") {
            // The point is the centre of row 0, column 2, of the single card.
            rightClick(grid->viewport(), grid->visualRect(grid->model()->index(0, 2)).center());
        } else if (how == "titles") {
            // A point 5 px down in the header's viewport lies in the title row.
            rightClick(grid->horizontalHeader()->viewport(), QPoint(30, 5));
        } else if (how == "menu key") {
            QTest::keyClick(grid, Qt::Key_Menu);
        } else {
            QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
        }
        // QTRY waits for the menu to appear, and close() removes it so it does not stay over later
        // steps.
        QTRY_VERIFY(menu->isVisible());
        menu->close();
    }

    // The wheel over a filter drop-down that does not have the focus leaves its value (and
    // its box unticked).
    void wheelOverAnUnfocusedFilterLeavesItsValue() {
        m_program->start();
        auto* category = frmMain->findChild<QComboBox*>("DBLookupComboBox1");
        auto* box = frmMain->findChild<QCheckBox*>("CheckBox2");
        // The focus goes to Edit3 so that the drop-down under the wheel is not focused.
        frmMain->findChild<QLineEdit*>("Edit3")->setFocus();
        const QPoint at = category->rect().center();
        // An angle delta of −120 is one notch of the wheel toward the user.
        QWheelEvent wheel(at, category->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(category, &wheel);
        // The index stays −1, meaning nothing is chosen, and the box keeps no focus and no tick.
        QCOMPARE(category->currentIndex(), -1);
        QVERIFY(!category->hasFocus());
        QVERIFY(!box->isChecked());
    }

    void shrunkWindowStillShowsEveryControl() {
        m_program->start();
        checkEveryControlShowsAtMinimumSize(frmMain);
    }

    // Each command's key opens what its button opens, on the current card.
    void commandKeys_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<QString>("caption");
        QTest::newRow("Ctrl+N") << QKeySequence(Qt::CTRL | Qt::Key_N) << "新增 名片";
        QTest::newRow("Ctrl+E") << QKeySequence(Qt::CTRL | Qt::Key_E) << "修改 名片";
        QTest::newRow("F2") << QKeySequence(Qt::Key_F2) << "修改 名片";
        // The visit window's caption names 乙, the card that is current after start among the two
        // cards.
        QTest::newRow("Ctrl+R") << QKeySequence(Qt::CTRL | Qt::Key_R) << "乙 拜访记录";
        QTest::newRow("Ctrl+I") << QKeySequence(Qt::CTRL | Qt::Key_I) << "导入名片";
    }
    void commandKeys() {
        QFETCH(QKeySequence, keys);
        QFETCH(QString, caption);
        insertCard(m_program->sql(), "客户", "甲", "男");
        insertCard(m_program->sql(), "客户", "乙", "女");
        m_program->start();
        // The window must be active before the key sequence, or its shortcuts would not receive
        // the keys.
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        QString shownCaption;
        whenModalShown([&shownCaption](QWidget* window) {
            shownCaption = window->windowTitle();
            window->close();
        });
        QTest::keySequence(frmMain, keys);
        QCOMPARE(shownCaption, caption);
    }

    // F6 or Ctrl+L puts the focus into the list, where the arrow keys move the current card
    // and Delete deletes it (after the question); a double-click on a row changes that card.
    void theListByKeys_data() {
        QTest::addColumn<QKeySequence>("keys");
        QTest::newRow("F6") << QKeySequence(Qt::Key_F6);
        QTest::newRow("Ctrl+L") << QKeySequence(Qt::CTRL | Qt::Key_L);
    }
    void theListByKeys() {
        QFETCH(QKeySequence, keys);
        for (const char* name : {"甲", "乙", "丙"}) {
            insertCard(m_program->sql(), "客户", name, "男");
        }
        m_program->start();
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        Query* list = frmMain->cardList;
        // Either key sequence must leave DBGrid1 as the focus widget before the arrow keys are
        // sent.
        QTest::keySequence(frmMain, keys);
        QCOMPARE(QApplication::focusWidget(), frmMain->DBGrid1);
        // Two Downs from record 1 reach record 3; one Up returns to 2, which is 乙.
        QTest::keyClick(frmMain->DBGrid1, Qt::Key_Down);
        QTest::keyClick(frmMain->DBGrid1, Qt::Key_Down);
        QCOMPARE(list->recNo(), 3);
        QTest::keyClick(frmMain->DBGrid1, Qt::Key_Up);
        QCOMPARE(list->fieldByName("姓名"), QStringLiteral("乙"));

        Messages::queueAnswer(true);
        // Delete in the grid asks the same 删除名片 question, shown once, and with Yes queued it flags
        // 乙.
        QTest::keyClick(frmMain->DBGrid1, Qt::Key_Delete);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().last().caption, QStringLiteral("删除名片"));
        QCOMPARE(m_program->sql().scalar("select theDel from D_B where BName='乙'"),
                 QStringLiteral("是"));

        QString caption;
        QString loadedName;
        whenModalShown([&](QWidget* window) {
            caption = window->windowTitle();
            loadedName = window->findChild<QLineEdit*>("EditB1")->text();
            window->close();
        });
        DataGrid* grid = frmMain->DBGrid1;
        // After 乙 is gone the list shows 丙 then 甲, so row 1 is 甲, the name the editor must load.
        const QRect secondRow = grid->visualRect(grid->model()->index(1, 3));
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, secondRow.center());
        QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, secondRow.center());
        QCOMPARE(caption, QStringLiteral("修改 名片"));
        QCOMPARE(loadedName, QStringLiteral("甲"));
    }

    // In an edit box Delete deletes text, never the card; Enter still runs "查询".
    void editBoxesKeepTheirKeys() {
        insertCard(m_program->sql(), "客户", "甲", "男");
        m_program->start();
        QVERIFY(QTest::qWaitForWindowActive(frmMain));
        auto* name = frmMain->findChild<QLineEdit*>("Edit3");
        name->setFocus();
        // Home then Delete removes the x of xyz, leaving yz, and shows no delete question.
        typeText(name, "xyz");
        QTest::keyClick(name, Qt::Key_Home);
        QTest::keyClick(name, Qt::Key_Delete);
        QCOMPARE(name->text(), QStringLiteral("yz"));
        QVERIFY(Messages::shown().isEmpty());
        QTest::keyClick(name, Qt::Key_Return);
        // Enter applies the filter yz, which matches no card, so 0 cards are shown while the card
        // itself keeps 否.
        QCOMPARE(label("Label1"), QStringLiteral("名片数量：0")); // the name filter applied
        QCOMPARE(m_program->sql().scalar("select theDel from D_B"), QStringLiteral("否"));
    }

    void popupMenuItems() {
        m_program->start();
        auto* menu = frmMain->findChild<QMenu*>("PopupMenu1");
        QStringList captions;
        for (QAction* action : menu->actions()) {
            // Separators are written as "-" so the expected list shows where the menu's groups
            // break.
            captions << (action->isSeparator() ? QStringLiteral("-") : action->text());
        }
        QCOMPARE(captions,
                 QStringList({"新增名片 &N", "拜访记录 &B", "待拜访 &W", "-", "导入名片 &I",
                              "修改名片 &M", "-", "删除名片 &D", "-", "查找 &F", "已删除名片 &R",
                              "导出vCard &V", "-", "设置密码 &P"}));
    }

private:
    // Finds a button by object name, fails with that name when it is missing, and left-clicks its
    // centre.
    void click(const char* name) {
        QAbstractButton* button = frmMain->findChild<QAbstractButton*>(name);
        QVERIFY2(button, name);
        QTest::mouseClick(button, Qt::LeftButton);
    }
    QString label(const char* name) { return frmMain->findChild<QLabel*>(name)->text(); }

    std::unique_ptr<ProgramFixture> m_program;
};

// QTEST_MAIN supplies main(), which creates the application and runs each private slot in order.
QTEST_MAIN(TestCommands)
#include "tst_commands.moc"
