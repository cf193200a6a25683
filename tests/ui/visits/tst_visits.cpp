// The visit window through the real engine, opened from the main window as a user opens it:
// the list of one card's visits, saving and removing visits, hostile input, the main
// window's visit counter after closing, and the title-click sort of the shared grid.

#include "db/clock.h"
#include "db/query.h"
#include "testsupport.h"
#include "ui/common/datagrid.h"
#include "ui/common/messages.h"
#include "ui/main/mainwindow.h"
#include "ui/visits/visitwindow.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QToolButton>

namespace {
// Each message is matched exactly against the Messages record, so any change to the wording the
// window shows must be made here too.
const QString Saved = QStringLiteral("恭喜！恭喜！ 拜访信息 保存成功！");
const QString Refused = QStringLiteral("拜访内容 不能为空！");
const QString RemoveQuestion = QStringLiteral("确认要注销拜访信息吗？该注销将不可恢复！");

// Controls are found by object name. Renaming a control in the window means renaming it here, and
// findChild returns null when no child has that name.
QLineEdit* edit(QWidget* window, const char* name) {
    return window->findChild<QLineEdit*>(name);
}
// The kind box is used as an editable combo. The tests type into its lineEdit(), which Qt gives
// only for an editable QComboBox.
QComboBox* kindBox(QWidget* window) {
    return window->findChild<QComboBox*>("ComboBox1");
}
QPushButton* button(QWidget* window, const char* name) {
    return window->findChild<QPushButton*>(name);
}
DataGrid* visitGrid(QWidget* window) {
    return window->findChild<DataGrid*>("DBGrid1");
}
// This label lives on the main window, not the visit window. It is read after the visit window
// closes, to check that the main window refreshed its count.
QLabel* visitCounter() {
    return frmMain->findChild<QLabel*>("Label5");
}

// Replaces the whole text of a box by typing, as a user selecting all and typing over it.
void typeOver(QLineEdit* box, const QString& text) {
    // selectAll makes the typed text replace the old text instead of adding to it.
    box->setFocus();
    box->selectAll();
    // Typing an empty string would leave the selection in place, so Delete clears it instead and
    // the box ends up empty.
    if (text.isEmpty()) {
        QTest::keyClick(box, Qt::Key_Delete);
    } else {
        typeText(box, text);
    }
}

// Replaces the whole text of a box by pasting from the clipboard.
void pasteOver(QLineEdit* box, const QString& text) {
    // The clipboard is filled first so Ctrl+V inserts exactly this text, including characters that
    // keystrokes may not carry, such as line breaks.
    QApplication::clipboard()->setText(text);
    box->setFocus();
    box->selectAll();
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
}

// The visits as the grid shows them, top to bottom: "date|kind|content", and the next visit
// after them where asked: "date|kind|content|next date|next note".
QStringList shownVisits(QWidget* window, bool withNext = false) {
    // Columns 0–2 are date, kind and content; columns 0–4 add the next date and next note,
    // following the header order checked in cardWithoutVisits. For example, a row reads
    // "2008-03-07|电话|见了面|2008-03-14|带合同".
    const QAbstractItemModel* model = visitGrid(window)->model();
    QStringList rows;
    for (int r = 0; r < model->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < (withNext ? 5 : 3); ++c) {
            cells << model->index(r, c).data().toString();
        }
        rows << cells.join(u'|');
    }
    return rows;
}

// Only Plain messages are kept, so a question or error box in the record does not upset
// comparisons with the saved and refused texts.
QStringList plainMessages() {
    QStringList texts;
    for (const Messages::Shown& shown : Messages::shown()) {
        if (shown.kind == Messages::Kind::Plain) {
            texts << shown.text;
        }
    }
    return texts;
}

// visualRect is in viewport coordinates, so every click at this point must be sent to the grid's
// viewport(), not to the grid itself.
QPoint cellCentre(QTableView* grid, int row, int column) {
    return grid->visualRect(grid->model()->index(row, column)).center();
}

// BitBtn1 is the button the tests treat as 保存. Its message lands in the Messages record.
void save(QWidget* window) {
    QTest::mouseClick(button(window, "BitBtn1"), Qt::LeftButton);
}

// Right-clicks the row of the visit grid and picks "注销拜访记录" from the menu that comes up.
void removeRowByMenu(QWidget* window, int row) {
    DataGrid* grid = visitGrid(window);
    // Column 2 is the content cell, which lies well inside the row whatever the column widths.
    const QPoint at = cellCentre(grid, row, 2);
    // A press and release first, as a real user would do; some platforms turn these into the menu
    // themselves.
    QTest::mousePress(grid->viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(grid->viewport(), Qt::RightButton, {}, at);
    auto* menu = window->findChild<QMenu*>("PopupMenu1");
    auto* item = window->findChild<QAction*>("D1");
    QVERIFY(menu && item);
    if (!menu->isVisible()) {
        // The platform sends no context-menu event for a synthetic click: ask as it would.
        QContextMenuEvent request(QContextMenuEvent::Mouse, at, grid->viewport()->mapToGlobal(at));
        QApplication::sendEvent(grid->viewport(), &request);
    }
    // The menu can open after the event returns, so the check polls the event loop instead of
    // testing once.
    QTRY_VERIFY(menu->isVisible());
    // Any answer to the removal question must be queued before this call, because the question
    // comes up during this click.
    QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
    // Waiting for the menu to close means the caller's checks see the outcome of the chosen item.
    QTRY_VERIFY(!menu->isVisible());
}
} // namespace

// A new ProgramFixture is made for each test and dropped after it. Rows inserted through its sql()
// before start() belong to that test alone.
class TestVisits : public QObject {
    Q_OBJECT

private slots:
    void init() { m_program = std::make_unique<ProgramFixture>(); }
    void cleanup() { m_program.reset(); }

    // Each row opens the same window, once from the toolbar button and once from the pop-up menu
    // item, so both paths are checked.
    void opensOnTheChosenCardWithItsVisitsNewestFirst_data() {
        QTest::addColumn<bool>("byMenu");
        QTest::newRow("toolbar button") << false;
        QTest::newRow("pop-up menu item") << true;
    }
    void opensOnTheChosenCardWithItsVisitsNewestFirst() {
        QFETCH(bool, byMenu);
        DirectSql& sql = m_program->sql();
        // The cards are inserted older first. Because the main list is newest first, row 1 passed
        // to openVisits is 张三.
        const QString older = insertCard(sql, "客户", "张三", "男");
        const QString newer = insertCard(sql, "同事", "李四", "女");
        insertVisit(sql, older, "2008-01-05", "电话", "初次联系");
        insertVisit(sql, older, "2008-02-20", "上门", "送样品");
        insertVisit(sql, newer, "2008-03-01", "吃饭", "李四的饭局");
        m_program->start();

        // The list is newest first: the older card "张三" is the second row.
        openVisits(1, byMenu, [](TfrmList* window) {
            const QString caption = QStringLiteral("张三 拜访记录");
            QCOMPARE(window->windowTitle(), caption);
            QCOMPARE(window->findChild<QGroupBox*>("GroupBox1")->title(), caption);
            QCOMPARE(window->findChild<QGroupBox*>("GroupBox2")->title(), caption);
            // Only 张三's two visits appear, with the newer first; 李四's visit on another card stays
            // out.
            QCOMPARE(shownVisits(window),
                     QStringList({"2008-02-20|上门|送样品", "2008-01-05|电话|初次联系"}));
            QCOMPARE(visitGrid(window)->shownColumn(0), -1); // the visit's key
            // Focus moves to the content box after the window shows, so the check polls.
            QTRY_COMPARE(QApplication::focusWidget(), edit(window, "Edit2"));
        });
    }

    void cardWithoutVisits() {
        const QString id = insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            DataGrid* grid = visitGrid(window);
            // The grid still shows its titles with no rows, so titles are read from headerData and
            // not from the cells.
            QCOMPARE(grid->model()->rowCount(), 0);
            QStringList titles;
            for (int c = 0; c < grid->model()->columnCount(); ++c) {
                titles << grid->model()->headerData(c, Qt::Horizontal).toString();
            }
            QCOMPARE(titles,
                     QStringList({"拜访日期", "拜访方式", "拜访内容", "下次拜访", "下次事项"}));
            QCOMPARE(edit(window, "Edit1")->text(), QStringLiteral("2008-03-07"));
            QCOMPARE(kindBox(window)->currentText(), QStringLiteral("电话"));
            QCOMPARE(edit(window, "Edit2")->text(), QString());

            // Nothing to remove: the item asks nothing and does nothing.
            window->findChild<QAction*>("D1")->trigger();
            QVERIFY(Messages::shown().isEmpty());

            typeOver(edit(window, "Edit2"), "第一次拜访");
            // Focus is put on the button, as a click there would leave it, so the check that focus
            // goes back to Edit2 measures the window's own move.
            button(window, "BitBtn1")->setFocus(); // where a click on "保存" leaves it
            save(window);
            QCOMPARE(shownVisits(window), QStringList({"2008-03-07|电话|第一次拜访"}));
            // Ready for the next visit.
            QTRY_COMPARE(QApplication::focusWidget(), edit(window, "Edit2"));

            // The minimum-size check runs after the save, so the grid holds a row when it is
            // measured.
            checkEveryControlShowsAtMinimumSize(window);
        });
        // This runs after the window has closed and counts rows in the store, proving the save
        // reached DList and not just the grid.
        QCOMPARE(m_program->sql().count("SELECT ID FROM DList WHERE DID=" + id), 1);
    }

    // The rows cover zero-padding: 3 and 5 become "03" and "05", while 11 and 15 are kept as they
    // are.
    void proposesTodayAsTheVisitDate_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<QString>("shown");
        QTest::newRow("single-digit month and day") << QDate(2008, 3, 5) << "2008-03-05";
        QTest::newRow("two-digit month and day") << QDate(2008, 11, 15) << "2008-11-15";
        QTest::newRow("new year's day") << QDate(2010, 1, 1) << "2010-01-01";
    }
    void proposesTodayAsTheVisitDate() {
        QFETCH(QDate, today);
        QFETCH(QString, shown);
        insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        // The fixed date is set after start() but before the window opens, so the proposed date is
        // read when the window opens.
        Clock::setFixedToday(today);
        openVisits(0, false, [&](TfrmList* window) {
            QCOMPARE(edit(window, "Edit1")->text(), shown);
            typeOver(edit(window, "Edit2"), "回访");
            save(window);
        });
        // LDate holds the same text the date box showed, e.g. "2008-03-05".
        QCOMPARE(m_program->sql().scalar("SELECT LDate FROM DList"), shown);
    }

    void savesSeveralVisitsOfOneDayInARow() {
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        insertVisit(sql, id, "2008-01-01", "电话", "元旦问候");
        insertVisit(sql, id, "2008-04-01", "上门", "已约好的拜访");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            QComboBox* kind = kindBox(window);
            kind->setFocus();
            // Down picks the next item in the combo's list. This relies on 上门 following 电话 in that
            // list.
            QTest::keyClick(kind, Qt::Key_Down); // the next listed kind, "上门"
            QCOMPARE(kind->currentText(), QStringLiteral("上门"));

            for (const QString& content : {QStringLiteral("谈合同"), QStringLiteral("送样品")}) {
                // The record is cleared on each pass, so the comparison sees only this save's
                // message.
                Messages::clearRecord();
                typeOver(edit(window, "Edit2"), content);
                save(window);
                QCOMPARE(plainMessages(), QStringList({Saved}));
                // After a save only the content is cleared; the date and kind stay, so another
                // visit on the same day needs only new content.
                QCOMPARE(edit(window, "Edit2")->text(), QString());
                QCOMPARE(edit(window, "Edit1")->text(), QStringLiteral("2008-03-07"));
                QCOMPARE(kind->currentText(), QStringLiteral("上门"));
            }
            // Each new visit stands in its place by date, newest first.
            const QStringList shown = shownVisits(window);
            QCOMPARE(shown.size(), 4);
            QCOMPARE(shown.first(), QStringLiteral("2008-04-01|上门|已约好的拜访"));
            // The two new visits share a date, so their order is not fixed. Only their count in
            // rows 1–2 is checked, between 2008-04-01 and 2008-01-01.
            QCOMPARE(QStringList(shown.mid(1, 2)).join(u',').count("2008-03-07|上门|"), 2);
            QCOMPARE(shown.last(), QStringLiteral("2008-01-01|电话|元旦问候"));
            QCOMPARE(visitGrid(window)->query()->recNo(), 1);
        });
        // The store must hold both same-day visits as separate rows.
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE DID=" + id +
                           " AND LDate='2008-03-07' AND LType='上门'"),
                 2);
    }

    void refusesOnlyEmptyContent_data() {
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("refused");
        // Only the truly empty string is refused. A blank, several blanks and the ideographic
        // blank U+3000 are all saved, so the check does not trim.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("one blank") << " " << false;
        QTest::newRow("blanks") << "   " << false;
        QTest::newRow("ideographic blank") << "　" << false;
    }
    void refusesOnlyEmptyContent() {
        QFETCH(QString, content);
        QFETCH(bool, refused);
        insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            QLineEdit* box = edit(window, "Edit2");
            typeOver(box, content);
            button(window, "BitBtn1")->setFocus();
            save(window);
            QCOMPARE(plainMessages(), QStringList({refused ? Refused : Saved}));
            if (refused) {
                // On refusal, focus goes back to the content box so the user can type at once.
                QCOMPARE(QApplication::focusWidget(), box);
            }
        });
        DirectSql& sql = m_program->sql();
        QCOMPARE(sql.count("SELECT ID FROM DList"), refused ? 0 : 1);
        if (!refused) {
            // Saved blanks come back unchanged from LMemo.
            QCOMPARE(sql.scalar("SELECT LMemo FROM DList"), content);
        }
    }

    // Every box takes any text: it is stored exactly as the box shows it, within its limit.
    void storesEachBoxExactlyAsShown_data() {
        // Each row types a date, kind and content and gives what should be stored. They differ
        // only where a byte limit cuts the text.
        QTest::addColumn<QString>("date");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("storedDate");
        QTest::addColumn<QString>("storedKind");
        QTest::addColumn<QString>("storedContent");
        QTest::newRow("empty date, kind typed by hand") << ""
                                                        << "视频会议"
                                                        << "线上"
                                                        << ""
                                                        << "视频会议"
                                                        << "线上";
        QTest::newRow("free-form date") << "三月初"
                                        << "e-mail"
                                        << "邮件往来"
                                        << "三月初"
                                        << "e-mail"
                                        << "邮件往来";
        QTest::newRow("quotes") << "'08'"
                                << "O'Neil"
                                << "他说'好' \"OK\" ''"
                                << "'08'"
                                << "O'Neil"
                                << "他说'好' \"OK\" ''";
        // Text shaped like statement ends is stored as text. The count at the end staying at 2
        // shows no typed DELETE ran.
        QTest::newRow("statement ends") << "');--"
                                        << "';--"
                                        << "x');DELETE FROM DList;--"
                                        << "');--"
                                        << "';--"
                                        << "x');DELETE FROM DList;--";
        QTest::newRow("wildcards and backslashes") << "%_\\"
                                                   << "100%\\_"
                                                   << "C:\\temp\\ 50% _x_ \\'"
                                                   << "%_\\"
                                                   << "100%\\_"
                                                   << "C:\\temp\\ 50% _x_ \\'";
        // In GBK each Chinese character is two bytes. 60 × 访 is cut to 50 (100 bytes), "视频会议电话" to
        // 5 characters (10 bytes), and "2008-03-07 星期五" to its first 10 ASCII bytes.
        QTest::newRow("limits in GBK bytes")
            << "2008-03-07 星期五"
            << "视频会议电话" << QString(60, QChar(u'访')) << "2008-03-07"
            << "视频会议电" << QString(50, QChar(u'访'));
        // Plain ASCII is one byte per character, giving the same limits: the date has 11
        // characters and keeps 10, the kind 11 keeps 10, and the content 101 keeps 100.
        QTest::newRow("ASCII fills the byte limit")
            << "2008-03-07Z"
            << "abcdefghijk" << QString(101, u'a') << "2008-03-07"
            << "abcdefghij" << QString(100, u'a');
    }
    void storesEachBoxExactlyAsShown() {
        QFETCH(QString, date);
        QFETCH(QString, kind);
        QFETCH(QString, content);
        QFETCH(QString, storedDate);
        QFETCH(QString, storedKind);
        QFETCH(QString, storedContent);
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        // A visit already on the card means the new one has to land beside it, and the count of 2
        // proves neither was removed.
        insertVisit(sql, id, "2008-01-01", "电话", "已有的拜访");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            typeOver(edit(window, "Edit1"), date);
            typeOver(kindBox(window)->lineEdit(), kind);
            typeOver(edit(window, "Edit2"), content);
            save(window);
            QCOMPARE(plainMessages(), QStringList({Saved}));
            // The grid must show the stored form, so the truncated text, not the typed text, is
            // looked up.
            QVERIFY(shownVisits(window).contains(storedDate + u'|' + storedKind + u'|' +
                                                 storedContent));
        });
        QCOMPARE(lastErrorText(), QString());
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE DID=" + id), 2);
        // The highest ID is the row just saved, since it was inserted after the existing visit.
        const QString newest = " FROM DList WHERE DID=" + id + " ORDER BY ID DESC LIMIT 1";
        QCOMPARE(sql.scalar("SELECT LDate" + newest), storedDate);
        QCOMPARE(sql.scalar("SELECT LType" + newest), storedKind);
        QCOMPARE(sql.scalar("SELECT LMemo" + newest), storedContent);
    }

    // Pasted text, line breaks and characters outside GBK included, arrives whole.
    void storesPastedTextExactlyAsShown_data() {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("line breaks") << "第一行\r\n第二行\n第三行";
        // The characters include an emoji, Hangul and others that have no GBK form, so a byte
        // conversion would lose them.
        QTest::newRow("outside GBK") << "😀 한국어 ẞ ﷺ";
        QTest::newRow("statement in lines") << "x');\nDELETE FROM DList;\n--";
    }
    void storesPastedTextExactlyAsShown() {
        QFETCH(QString, pasted);
        const QString id = insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        // The boxes' text is captured before saving, because the save clears the content box.
        QString shown[3];
        openVisits(0, false, [&](TfrmList* window) {
            pasteOver(edit(window, "Edit1"), pasted);
            pasteOver(kindBox(window)->lineEdit(), pasted);
            pasteOver(edit(window, "Edit2"), pasted);
            shown[0] = edit(window, "Edit1")->text();
            shown[1] = kindBox(window)->currentText();
            shown[2] = edit(window, "Edit2")->text();
            // Empty content would be refused, so the paste must have left text in the box.
            QVERIFY(!shown[2].isEmpty());
            save(window);
            QCOMPARE(plainMessages(), QStringList({Saved}));
        });
        DirectSql& sql = m_program->sql();
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE DID=" + id), 1);
        // The store is compared with what the boxes held after pasting, not with the pasted
        // string. Whatever the boxes did to line breaks is what must be stored.
        QCOMPARE(sql.scalar("SELECT LDate FROM DList"), shown[0]);
        QCOMPARE(sql.scalar("SELECT LType FROM DList"), shown[1]);
        QCOMPARE(sql.scalar("SELECT LMemo FROM DList"), shown[2]);
    }

    // The next visit: a date in one of the usual forms, stored as the register writes dates,
    // or nothing; anything else is refused with the reason and the visit is not stored. Its
    // note is stored as typed, within its byte limit.
    void savesTheNextVisit_data() {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("note");
        // The value "refused" marks rows where the save must be turned down and nothing stored.
        QTest::addColumn<QString>("storedNext"); // "refused": nothing stored
        QTest::addColumn<QString>("storedNote");
        QTest::newRow("date") << "2008-03-14"
                              << "带合同"
                              << "2008-03-14"
                              << "带合同";
        // Slashes and one-digit parts are rewritten to the register's form: 2008/4/1 becomes
        // 2008-04-01.
        QTest::newRow("slashes, one digit") << "2008/4/1"
                                            << ""
                                            << "2008-04-01"
                                            << "";
        QTest::newRow("dots") << "2008.12.31"
                              << "年底"
                              << "2008-12-31"
                              << "年底";
        QTest::newRow("none, note alone") << ""
                                          << "有空再约"
                                          << ""
                                          << "有空再约";
        // Blanks only count as no next visit and are stored empty, not refused.
        QTest::newRow("blanks") << "  "
                                << ""
                                << ""
                                << "";
        // The shape is right but there is no 30 February, so this date is refused.
        QTest::newRow("no such day") << "2008-02-30"
                                     << ""
                                     << "refused"
                                     << "";
        QTest::newRow("words") << "下周"
                               << ""
                               << "refused"
                               << "";
        // The note has the same 100-byte limit as the content: 60 × 约 keeps 50.
        QTest::newRow("note fills its bytes")
            << "" << QString(60, QChar(u'约')) << "" << QString(50, QChar(u'约'));
    }
    void savesTheNextVisit() {
        QFETCH(QString, next);
        QFETCH(QString, note);
        QFETCH(QString, storedNext);
        QFETCH(QString, storedNote);
        const QString id = insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        const bool refused = storedNext == u"refused";
        openVisits(0, false, [&](TfrmList* window) {
            QLineEdit* nextBox = edit(window, "EditNext");
            QLineEdit* noteBox = edit(window, "EditNextMemo");
            // The accessible names are what screen readers announce for the two next-visit boxes.
            QCOMPARE(nextBox->accessibleName(), QStringLiteral("下次拜访"));
            QCOMPARE(noteBox->accessibleName(), QStringLiteral("下次事项"));
            typeOver(edit(window, "Edit2"), "见了面");
            typeOver(nextBox, next);
            typeOver(noteBox, note);
            save(window);
            // On refusal, focus and text stay in the next box for correcting. The return skips the
            // saved checks, and the count below then expects 0 rows.
            if (refused) {
                QCOMPARE(
                    plainMessages(),
                    QStringList({"下次拜访 不是日期：请写成 2008-03-14 这样的日期，或者空着。"}));
                QCOMPARE(QApplication::focusWidget(), nextBox);
                QCOMPARE(nextBox->text(), next); // kept for correcting
                return;
            }
            QCOMPARE(plainMessages(), QStringList({Saved}));
            QCOMPARE(shownVisits(window, true),
                     QStringList({"2008-03-07|电话|见了面|" + storedNext + u'|' + storedNote}));
            // Both next-visit boxes are cleared after a save, like the content box.
            QCOMPARE(nextBox->text(), QString()); // ready for the next visit
            QCOMPARE(noteBox->text(), QString());
        });
        DirectSql& sql = m_program->sql();
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE DID=" + id), refused ? 0 : 1);
        if (!refused) {
            QCOMPARE(sql.scalar("SELECT LNext FROM DList"), storedNext);
            QCOMPARE(sql.scalar("SELECT LNextMemo FROM DList"), storedNote);
        }
    }

    // Esc with only the next visit typed asks as with any other unsaved input.
    void escapeAsksWhenTheNextVisitIsTyped() {
        insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            typeOver(edit(window, "EditNextMemo"), "带样品");
            // Cancel is queued before Esc, so the save question is answered Cancel: the window
            // stays open and the note is kept.
            Messages::queueSaveAnswer(Messages::SaveAnswer::Cancel);
            QTest::keyClick(edit(window, "EditNextMemo"), Qt::Key_Escape);
            QVERIFY(window->isVisible());
            QCOMPARE(Messages::shown().last().text, QStringLiteral("拜访记录已修改，要保存吗？"));
            QCOMPARE(edit(window, "EditNextMemo")->text(), QStringLiteral("带样品"));
        });
    }

    void removesThePointedVisitOnlyWhenConfirmed_data() {
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QStringList>("left");
        // Answering yes removes row 1, the middle visit 乙; the other two remain, newest first.
        QTest::newRow("yes") << true << QStringList({"2008-03-03|吃饭|丙", "2008-01-01|电话|甲"});
        QTest::newRow("no") << false
                            << QStringList({"2008-03-03|吃饭|丙", "2008-02-02|上门|乙",
                                            "2008-01-01|电话|甲"});
    }
    void removesThePointedVisitOnlyWhenConfirmed() {
        QFETCH(bool, answer);
        QFETCH(QStringList, left);
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        const QString other = insertCard(sql, "同事", "李四", "女");
        insertVisit(sql, id, "2008-01-01", "电话", "甲");
        insertVisit(sql, id, "2008-02-02", "上门", "乙");
        insertVisit(sql, id, "2008-03-03", "吃饭", "丙");
        // The other card has a visit with the same date and kind as 乙. Removal must act on the
        // pointed visit alone, which the check at the end confirms.
        insertVisit(sql, other, "2008-02-02", "上门", "李四的拜访");
        m_program->start();
        // Cards are listed newest first, so row 1 of the main list is 张三.
        openVisits(1, false, [&](TfrmList* window) {
            Messages::queueAnswer(answer);
            removeRowByMenu(window, 1);
            QCOMPARE(Messages::shown().size(), 1);
            const Messages::Shown& asked = Messages::shown().first();
            QCOMPARE(asked.kind, Messages::Kind::Question);
            QCOMPARE(asked.text, RemoveQuestion);
            QCOMPARE(asked.caption, QStringLiteral("注销名片"));
            // No is the default answer, so pressing Enter on the question removes nothing.
            QVERIFY(!asked.yesIsDefault);
            QCOMPARE(shownVisits(window), left);
        });
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE DID=" + id), left.size());
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE LMemo='乙'"), answer ? 0 : 1);
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE DID=" + other), 1);
        // Both cards are still live, so removing a visit never marks its card deleted.
        QCOMPARE(sql.count("SELECT ID FROM D_B WHERE theDel='否'"), 2);
    }

    // "注销拜访记录" acts only on a visit the menu was opened on: a right click on a row or
    // the keys at the current row enable it; below the last row or on the titles it is
    // disabled and removes nothing.
    void removeIsOfferedOnlyOnARow_data() {
        QTest::addColumn<QString>("where");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("on a row") << "row" << true;
        QTest::newRow("below the last row") << "below" << false;
        QTest::newRow("on the titles") << "titles" << false;
        QTest::newRow("Menu key") << "menu key" << true;
        QTest::newRow("Shift+F10") << "shift f10" << true;
    }
    void removeIsOfferedOnlyOnARow() {
        QFETCH(QString, where);
        QFETCH(bool, enabled);
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        insertVisit(sql, id, "2008-01-01", "电话", "甲");
        insertVisit(sql, id, "2008-02-02", "上门", "乙");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            DataGrid* grid = visitGrid(window);
            auto* menu = window->findChild<QMenu*>("PopupMenu1");
            QAction* remove = window->findChild<QAction*>("D1");
            // A context-menu event is sent directly, so each place is tested without depending on
            // the platform turning a click into a menu.
            auto rightClick = [](QWidget* target, const QPoint& at) {
                QContextMenuEvent request(QContextMenuEvent::Mouse, at, target->mapToGlobal(at));
                QApplication::sendEvent(target, &request);
            };
            grid->setFocus();
            if (where == "row") {
                rightClick(grid->viewport(), cellCentre(grid, 1, 2));
            } else if (where == "below") {
                // A point 5 pixels above the viewport's bottom lies below the two rows, as long as
                // the viewport is taller than them.
                rightClick(grid->viewport(), QPoint(20, grid->viewport()->height() - 5));
            } else if (where == "titles") {
                rightClick(grid->horizontalHeader()->viewport(), QPoint(20, 5));
            } else if (where == "menu key") {
                // The Menu key and Shift+F10 open the menu for the current row, so the item is
                // enabled.
                QTest::keyClick(grid, Qt::Key_Menu);
            } else {
                QTest::keyClick(grid, Qt::Key_F10, Qt::ShiftModifier);
            }
            QTRY_VERIFY(menu->isVisible());
            QCOMPARE(remove->isEnabled(), enabled);
            // Yes is queued so that, when the item is enabled, the removal goes through and
            // changes the count.
            Messages::queueAnswer(true);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(remove).center());
            if (menu->isVisible()) {
                menu->close(); // a click on a disabled item leaves the menu open
            }
            // A question appears only when the item was enabled; a disabled one asks nothing.
            QCOMPARE(Messages::shown().size(), enabled ? 1 : 0);
        });
        QCOMPARE(sql.count("SELECT ID FROM DList"), enabled ? 1 : 2);
    }

    void closingRefreshesTheMainVisitCounter_data() {
        QTest::addColumn<bool>("byCloseBox");
        QTest::newRow("退出") << false;
        QTest::newRow("title bar's close box") << true;
    }
    void closingRefreshesTheMainVisitCounter() {
        QFETCH(bool, byCloseBox);
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        insertVisit(sql, id, "2008-01-01", "电话", "甲");
        m_program->start();
        // The counter reads 1 before the window opens: the one inserted visit.
        QCOMPARE(visitCounter()->text(), QStringLiteral("拜访次数：1"));
        openVisits(0, false, [&](TfrmList* window) {
            // Two saves make three visits. Removing row 2, the oldest (甲 on 2008-01-01, below the
            // two new ones), brings the total back to 2.
            for (const QString& content : {QStringLiteral("乙"), QStringLiteral("丙")}) {
                typeOver(edit(window, "Edit2"), content);
                save(window);
            }
            Messages::queueAnswer(true);
            removeRowByMenu(window, 2);
            typeOver(edit(window, "Edit2"), "未保存的内容");
            // The close asks about the unsaved content. Discard closes without storing it, which
            // the check for 未保存的内容 confirms.
            Messages::queueSaveAnswer(Messages::SaveAnswer::Discard);
            if (byCloseBox) {
                window->close();
            } else {
                QTest::mouseClick(button(window, "BitBtn2"), Qt::LeftButton);
            }
            QVERIFY(!window->isVisible());
        });
        // Both ways of closing must refresh the counter to the stored total of 2.
        QCOMPARE(visitCounter()->text(), QStringLiteral("拜访次数：2"));
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE LMemo='甲'"), 0);
        QCOMPARE(sql.count("SELECT ID FROM DList WHERE LMemo='未保存的内容'"), 0);
        QCOMPARE(lastErrorText(), QString());
    }

    void onlyTheBannerFollowsTheWindowsWidth() {
        insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            auto* banner = window->findChild<QWidget*>(QStringLiteral("WebBrowser1"));
            // The banner fills the full width at the top and is 120 pixels high.
            QCOMPARE(banner->geometry(), QRect(0, 0, window->width(), 120));
            const QRect list = window->GroupBox1->geometry();
            window->resize(window->width() + 200, window->height());
            // The resize is laid out after the event loop runs, so the width is polled.
            QTRY_COMPARE(banner->width(), window->width());
            QCOMPARE(banner->height(), 120);
            // The list's group keeps its geometry: only the banner stretches.
            QCOMPARE(window->GroupBox1->geometry(), list);
            window->close();
        });
    }

    void keysAndTheTabOrder() {
        insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            // Return in a text box shows nothing, so no save was tried.
            QTest::keyClick(edit(window, "Edit2"), Qt::Key_Return);
            QVERIFY(Messages::shown().isEmpty()); // Enter in a box presses no button
            button(window, "BitBtn1")->setFocus();
            // Return on the focused 保存 button runs the save, which refuses the empty content.
            QTest::keyClick(button(window, "BitBtn1"), Qt::Key_Return);
            QCOMPARE(plainMessages(), QStringList({Refused})); // but presses a focused button

            // Tab also walks the grid's cells and the banner's links before it leaves them.
            edit(window, "Edit1")->setFocus();
            QStringList order;
            // At most 30 presses. The loop ends when focus comes back to Edit1, having gone once
            // round the window.
            for (int i = 0; i < 30 && !order.endsWith("Edit1"); ++i) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                QWidget* focus = QApplication::focusWidget();
                // The combo's inner line edit takes focus; it is mapped to the combo so the order
                // names one control.
                if (focus == kindBox(window)->lineEdit()) {
                    focus = kindBox(window);
                }
                // Back-to-back repeats are dropped, because Tab moves among the grid's cells and
                // the banner's links while focus stays on the same widget.
                if (!order.endsWith(focus->objectName())) {
                    order << focus->objectName();
                }
            }
            // As the window reads: the entry row, the buttons left to right, then round to the
            // banner and the list at the top.
            QCOMPARE(order,
                     QStringList({"EditNext", "ComboBox1", "EditNextMemo", "Edit2", "BitBtn1",
                                  "BitBtn3", "BitBtn2", "WebBrowser1", "DBGrid1", "Edit1"}));

            // Ctrl+S saves the visit; Esc closes the window as 退出 does.
            typeText(edit(window, "Edit2"), QStringLiteral("回访"));
            QTest::keyClick(edit(window, "Edit2"), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(plainMessages().last(), QStringLiteral("恭喜！恭喜！ 拜访信息 保存成功！"));
            // After the save there is no unsaved input, so Esc closes at once without a question.
            QTest::keyClick(edit(window, "Edit2"), Qt::Key_Escape);
            QVERIFY(!window->isVisible());
        });
    }

    void titleClickSortsByDateOldestFirstUntilTheNextRefresh() {
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        insertVisit(sql, id, "2008-02-01", "上门", "中间");
        insertVisit(sql, id, "2007-12-31", "电话", "最早");
        insertVisit(sql, id, "2008-03-01", "吃饭", "最近");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            DataGrid* grid = visitGrid(window);
            QHeaderView* titles = grid->horizontalHeader();
            auto clickDateTitle = [&] {
                const QPoint at(titles->sectionViewportPosition(0) + titles->sectionSize(0) / 2,
                                titles->height() / 2);
                QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, at);
            };
            auto titleColour = [&] {
                return grid->model()
                    ->headerData(0, Qt::Horizontal, Qt::ForegroundRole)
                    .value<QColor>();
            };

            // The first click sorts by date, oldest first, and marks the title red.
            clickDateTitle();
            QCOMPARE(shownVisits(window),
                     QStringList(
                         {"2007-12-31|电话|最早", "2008-02-01|上门|中间", "2008-03-01|吃饭|最近"}));
            QCOMPARE(titleColour(), QColor(255, 0, 0));
            // The oldest visit, first, is painted pale green (its content cell is not current).
            const QImage painted = grid->viewport()->grab().toImage();
            const QRect firstContent = grid->visualRect(grid->model()->index(0, 2));
            QCOMPARE(QColor(painted.pixel(firstContent.left() + 2, firstContent.center().y())),
                     DataGrid::oddRowColour());

            // A second click reverses the order, newest first, and the title turns blue.
            clickDateTitle();
            QCOMPARE(shownVisits(window).first(), QStringLiteral("2008-03-01|吃饭|最近"));
            QCOMPARE(titleColour(), QColor(0, 0, 255));

            // A save re-runs the list: the statement's order again, no title marked.
            clickDateTitle();
            typeOver(edit(window, "Edit2"), "新的");
            save(window);
            QCOMPARE(shownVisits(window).first(), QStringLiteral("2008-03-07|电话|新的"));
            // An empty sort() means the grid is back to the statement's own order.
            QCOMPARE(grid->query()->sort(), QString());
            QCOMPARE(grid->shownColumn(0), -1);
        });
    }

    // The entry pane and the remove item are the ways of changing visits: the grid only
    // shows them, so what it shows is always what is stored.
    void gridDoesNotEditVisitsInPlace() {
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        insertVisit(sql, id, "2008-01-01", "电话", "甲");
        m_program->start();
        openVisits(0, false, [&](TfrmList* window) {
            DataGrid* grid = visitGrid(window);
            // Column 3 is the next-visit cell. A click, a double-click and F2 are the usual ways
            // to open a cell editor.
            const QPoint cell = cellCentre(grid, 0, 3);
            QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell);
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell);
            QTest::keyClick(grid, Qt::Key_F2);
            QCOMPARE(QApplication::focusWidget(), grid); // no cell editor came up
            // Typing and Return on the grid must change neither the shown row nor the stored
            // LMemo.
            typeText(grid, "改过");
            QTest::keyClick(grid, Qt::Key_Return);
            QCOMPARE(shownVisits(window), QStringList({"2008-01-01|电话|甲"}));
        });
        QCOMPARE(sql.scalar("SELECT LMemo FROM DList"), QStringLiteral("甲"));
    }

    // A statement refused by the engine ends the command with the error box and loses
    // nothing: the typed content stays for another try, the stored visits stay.
    void engineErrorsKeepTheWindowAndTheData() {
        DirectSql& sql = m_program->sql();
        const QString id = insertCard(sql, "客户", "张三", "男");
        insertVisit(sql, id, "2008-01-01", "电话", "甲");
        m_program->start();
        // The triggers are created after start(). From then on, every insert and every delete on
        // DList fails with the given message.
        sql.exec("CREATE TRIGGER no_insert BEFORE INSERT ON DList "
                 "BEGIN SELECT RAISE(ABORT, '磁盘已满'); END");
        sql.exec("CREATE TRIGGER no_delete BEFORE DELETE ON DList "
                 "BEGIN SELECT RAISE(ABORT, '文件被锁定'); END");
        openVisits(0, false, [&](TfrmList* window) {
            // Yes is queued so the removal is actually tried and meets the delete trigger.
            Messages::queueAnswer(true);
            removeRowByMenu(window, 0);
            QVERIFY(lastErrorText().contains("文件被锁定"));
            QCOMPARE(shownVisits(window), QStringList({"2008-01-01|电话|甲"}));

            // The record is cleared so the saved-message check sees only this save.
            Messages::clearRecord();
            typeOver(edit(window, "Edit2"), "重要的内容");
            save(window);
            QVERIFY(lastErrorText().contains("磁盘已满"));
            QVERIFY(!plainMessages().contains(Saved));
            // The content stays in the box after the failure, so the user can try again.
            QCOMPARE(edit(window, "Edit2")->text(), QStringLiteral("重要的内容"));
            QVERIFY(window->isVisible());
        });
        // Only the original visit is left: neither the removal nor the insert took effect.
        QCOMPARE(sql.count("SELECT ID FROM DList"), 1);
    }

private:
    // Selects the card at a row of the main list and opens its visit window the way a user
    // does, runs action in it, and leaves it by "退出" unless the action closed it.
    void openVisits(int row, bool byMenu, const std::function<void(TfrmList*)>& action) {
        DataGrid* cards = frmMain->DBGrid1;
        // A click in column 1 makes the card on that row current in the main list before the visit
        // window opens.
        QTest::mouseClick(cards->viewport(), Qt::LeftButton, {}, cellCentre(cards, row, 1));
        // The record is cleared so each test sees only the messages raised inside the visit
        // window.
        Messages::clearRecord();
        bool opened = false;
        // The window is modal and blocks until closed, so the handler must be set up before the
        // window is opened.
        whenModalShown([&](QWidget* modal) {
            auto* window = qobject_cast<TfrmList*>(modal);
            opened = window != nullptr;
            if (window) {
                action(window);
            }
            // If the action left the window open, reject() closes it without the save question;
            // any other modal is simply closed.
            if (modal->isVisible()) {
                if (window) {
                    // Unsaved input left by a failed check: closed without the question.
                    window->reject();
                } else {
                    modal->close();
                }
            }
        });
        // B1 is the pop-up menu item and SpeedButton8 the toolbar button. The opensOnTheChosenCard
        // rows use both.
        if (byMenu) {
            frmMain->findChild<QAction*>("B1")->trigger();
        } else {
            QTest::mouseClick(frmMain->findChild<QToolButton*>("SpeedButton8"), Qt::LeftButton);
        }
        // Fails the test when the modal that came up was not a TfrmList, or none came up.
        QVERIFY(opened);
    }

    // Set by init and reset by cleanup, so each test runs against its own fixture.
    std::unique_ptr<ProgramFixture> m_program;
};

QTEST_MAIN(TestVisits)
#include "tst_visits.moc"
