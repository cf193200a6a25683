// The card-list export, driven from the main window's "Excel" button through the options
// window: the workbook read back cell by cell, the list's order and cursor, the file it
// goes to, failures, and the file opened by a real spreadsheet program.

#include "db/query.h"
#include "sqltext.h"
#include "testsupport.h"
#include "ui/common/datagrid.h"
#include "ui/common/messages.h"
#include "ui/common/workprogress.h"
#include "ui/exchange/exportfile.h"
#include "ui/exchange/exportoptions.h"
#include "ui/exchange/importwindow.h"
#include "ui/main/mainwindow.h"
#include "xlsxcontent.h"

#include <QCheckBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <QToolButton>

namespace {
// The boxes in order (the entry date, then every field), and the card table column behind
// each; the boxes ticked the first time (numbered from 1).
const QStringList Captions = [] {
    // The entry date comes first, ahead of the card fields in their own order, so box k always
    // shows Captions[k - 1].
    QStringList captions{QStringLiteral("录入日期")};
    for (const CardField& field : cardFields()) {
        captions << field.caption;
    }
    return captions;
}();
// Columns runs parallel to Captions index by index, so a caption's position also finds its table
// column; insertFullCard and storedCards both depend on that.
const QStringList Columns = [] {
    QStringList columns{QStringLiteral("theDate")};
    for (const CardField& field : cardFields()) {
        columns << field.column;
    }
    return columns;
}();
// Boxes are numbered from 1, and box 1 is the entry date, so field i stands in box i + 2: the
// first field (i = 0) is box 2.
const QList<int> TickedAtStart = [] {
    QList<int> boxes;
    for (size_t i = 0; i < cardFields().size(); ++i) {
        if (cardFields()[i].exportedByDefault) {
            boxes << int(i) + 2;
        }
    }
    return boxes;
}();
const int BoxCount = int(Captions.size());
// A caption not in the list gives indexOf -1, so the result is 0, which is no box.
int boxOf(const char* caption) {
    return int(Captions.indexOf(QString::fromUtf8(caption))) + 1;
}
// The boxes stand in rows of five below the frame's title; the buttons below the frame.
const int FrameHeight = 33 + 24 * ((BoxCount + 4) / 5);
// (BoxCount + 4) / 5 rounds the box rows up. For example, 16 boxes make 4 rows, so the frame is 33
// + 96 = 129 high and the buttons start at 8 + 129 + 15 = 152.
const int ButtonsTop = 8 + FrameHeight + 15;

using Card = QMap<QString, QString>; // caption -> stored value; a missing caption is NULL

// The captions come out in the order the boxes are given, and that is the order the expected
// header row is checked in.
QStringList captionsOf(const QList<int>& boxes) {
    QStringList captions;
    for (int box : boxes) {
        captions << Captions[box - 1];
    }
    return captions;
}

// Three cards: one with values a spreadsheet would like to convert, one plain, one almost
// empty (NULLs and empty texts). Listed newest first: 王五, 李四, 张三.
QList<Card> fixtureCards() {
    // Every caption is filled first, so no column of this card is empty. Then single fields get
    // values a spreadsheet might turn into numbers, formulas, booleans or escapes, or mangle:
    // leading zeros, a long digit run, padded spaces and XML specials.
    Card zhang;
    for (const QString& caption : Captions) {
        zhang[caption] = caption + QStringLiteral("甲");
    }
    zhang["录入日期"] = "2008-03-07";
    zhang["分类"] = "客户";
    zhang["姓名"] = "张三";
    zhang["性别"] = "男";
    zhang["固定电话"] = "007";
    zhang["移动电话"] = "13800138000123456789";
    zhang["QQ号码"] = "=1+1";
    zhang["描述"] = "=HYPERLINK(\"http://x\",\"点我\")";
    zhang["MSN号码"] = " 前后空格 ";
    zhang["阿里旺旺"] = "1E5";
    zhang["城市"] = "TRUE";
    zhang["单位名称"] = "<公司>&\"'";
    zhang["邮政编码"] = "000123";
    zhang["单位网站"] = "-1";
    zhang["家庭电话"] = "0";
    zhang["补充信息"] = "_x0041_";
    // Every field is filled with caption + 乙 except the entry date and name set below.
    Card li;
    for (const QString& caption : Captions) {
        li[caption] = caption + QStringLiteral("乙");
    }
    li["录入日期"] = "2008-03-01";
    li["姓名"] = "李四";
    // Only four captions are set, so every other column is stored as NULL. 分类 and 固定电话 are empty
    // texts, so the sheet shows both NULL and empty text as an empty cell.
    Card wang;
    wang["录入日期"] = "2008-03-05";
    wang["姓名"] = "王五";
    wang["分类"] = "";
    wang["固定电话"] = "";
    // The cards are returned in insert order. The list shows the last inserted card first, so the
    // tests expect the sheet rows as indices 2, 1, 0.
    return {zhang, li, wang};
}

// There is one INSERT per card, live (theDel '否'), with a column only for each caption present in
// the map; absent captions stay NULL. Every key must be one of Captions, because the column is
// looked up by the caption's index.
void insertFullCard(DirectSql& sql, const Card& card) {
    QStringList columns{"theDel"};
    QStringList values{"'否'"};
    for (auto it = card.begin(); it != card.end(); ++it) {
        columns << Columns[Captions.indexOf(it.key())];
        values << "'" + sqlText(it.value()) + "'";
    }
    sql.exec("INSERT INTO D_B (" + columns.join(',') + ") VALUES (" + values.join(',') + ")");
}

// The live cards by name, each as its fields (the entry date aside) joined by "|", a NULL
// read as empty.
QStringList storedCards(DirectSql& sql) {
    // Each column after the entry date is coalesced to '' and joined with '|'. A NULL and an empty
    // text therefore compare equal, and a card reads as a single string.
    QStringList fields;
    for (const QString& column : Columns.mid(1)) {
        fields << QStringLiteral("coalesce(%1, '')").arg(column);
    }
    // Ordering by BName makes the result independent of insert order or IDs, so the list taken
    // before a delete-and-import matches the one taken after.
    const QString query = QStringLiteral("SELECT %1 FROM D_B ORDER BY BName")
                              .arg(fields.join(QStringLiteral("||'|'||")));
    QStringList cards;
    const int count = sql.count(query);
    for (int row = 0; row < count; ++row) {
        // Rows are fetched one at a time with LIMIT 1 OFFSET row, each call returning that row's
        // one joined value; the row count is taken once first.
        cards << sql.scalar(QStringLiteral("%1 LIMIT 1 OFFSET %2").arg(query).arg(row));
    }
    return cards;
}

// The sheet expected from the list rows (each a card) and the chosen fields.
void checkCardSheet(const XlsxContent& book, const QStringList& fields, const QList<Card>& rows) {
    QVERIFY2(book.isValid(), qPrintable(book.error()));
    // One column holds the running number, and the field columns follow it. There is one row per
    // list row, plus the title and header rows. For example, three cards with nine fields give 10
    // columns and last row 5.
    const int columns = int(fields.size()) + 1;
    const int lastRow = int(rows.size()) + 2;
    // ZZ9999 lies far outside the written cells, so its font is the workbook's default. Rows 2 and
    // below must use it, and the title row must use something else.
    const QString defaultFont = book.cell("ZZ9999").fontName;
    const QStringList thin{"thin", "thin", "thin", "thin"};
    const QStringList none{"", "", "", ""};
    QVERIFY(!defaultFont.isEmpty() && defaultFont != "宋体");

    QCOMPARE(book.title, QStringLiteral("名片表"));
    QCOMPARE(book.lastRow(), lastRow);
    QCOMPARE(book.lastColumn(), columns);
    // With no field chosen only column A remains, so no title merge is expected.
    QCOMPARE(book.merges,
             columns > 1 ? QStringList{"A1:" + XlsxContent::address(1, columns)} : QStringList());
    for (int row = 1; row <= lastRow; ++row) {
        for (int column = 1; column <= columns; ++column) {
            const QString where = XlsxContent::address(row, column);
            const XlsxContent::Cell cell = book.cell(where);
            QString text;
            // The title sits in A1 alone, and the cells it is merged across are empty. Row 2 holds
            // 序号 and the field captions. Row 3 on is rows[row - 3], numbered from 1, and a caption
            // missing from the card reads as empty.
            if (row == 1) {
                text = column == 1 ? QStringLiteral("名片表") : QString();
            } else if (row == 2) {
                text = column == 1 ? QStringLiteral("序号") : fields[column - 2];
            } else {
                text = column == 1 ? QString::number(row - 2)
                                   : rows[row - 3].value(fields[column - 2]);
            }
            QVERIFY2(cell.text == text, qPrintable(where + ": " + cell.text + " != " + text));
            // Only the running numbers are numeric cells. Stored values such as "007", "1E5" or
            // "=1+1" must come out as the same text, never as numbers or formulas.
            QVERIFY2(cell.isNumber == (row > 2 && column == 1), qPrintable(where));
            QVERIFY2(!cell.isFormula, qPrintable(where));
            QVERIFY2(cell.fontName == (row == 1 ? "宋体" : defaultFont), qPrintable(where));
            QVERIFY2(cell.fontSize == (row == 1 ? 18 : 9), qPrintable(where));
            QVERIFY2(cell.bold == (row <= 2), qPrintable(where));
            QVERIFY2(cell.horizontal == (row <= 2 ? "center" : ""), qPrintable(where));
            QVERIFY2(cell.vertical == (row <= 2 ? "center" : ""), qPrintable(where));
            QVERIFY2(cell.edges == (row >= 2 ? thin : none), qPrintable(where));
        }
    }
    // Only the title row has an explicit height; every other row keeps the default.
    QCOMPARE(book.heights, (QMap<int, double>{{1, 23.25}})); // the title row fits its font
    QCOMPARE(book.widths.size(), columns);
    for (int column = 1; column <= columns; ++column) {
        QCOMPARE(book.widths.value(column), column == 1 ? 4.0 : 10.0);
    }
    // 360 / 7 / 72 is about 0.714 inches. A tolerance is used because the quotient is not exact in
    // binary.
    QVERIFY(qAbs(book.margins.value("bottom") - 360.0 / 7 / 72) < 1e-9);
    QCOMPARE(book.margins.value("top"), 0.75);
    QCOMPARE(book.margins.value("left"), 0.7);
    QVERIFY(book.orientation != "landscape");
    QCOMPARE(book.footer,
             QStringLiteral("&COrvane名片管理  https://www.orvane.cn/ 共&N页，第&P页"));
}
} // namespace

class TestCardExport : public QObject {
    Q_OBJECT

private slots:
    // Each test gets a fresh program and a fresh temporary folder. Exports go to a subfolder the
    // test does not create, so the export has to make it.
    void init() {
        m_program = std::make_unique<ProgramFixture>();
        m_exports = std::make_unique<QTemporaryDir>();
        setExportFolder(m_exports->filePath("导出"));
    }
    // The program is dropped before the folder setting is cleared. An empty setting means the
    // default folder, as theDocumentsFolderByDefault checks.
    void cleanup() {
        m_program.reset();
        setExportFolder(QString());
    }

    // The handler given to whenModalShown runs when clickExcel opens the options window. A failing
    // QVERIFY inside it only leaves the lambda, so currentTestFailed is checked afterwards.
    void optionsWindow() {
        m_program->start();
        whenModalShown([](QWidget* window) {
            QCOMPARE(window->objectName(), QStringLiteral("frmE"));
            QCOMPARE(window->windowTitle(), QStringLiteral("EXCEL导出选项"));
            QVERIFY(!(window->windowFlags() & Qt::WindowMinMaxButtonsHint));
            auto* group = window->findChild<QGroupBox*>("GroupBox1");
            QCOMPARE(group->title(), QStringLiteral("请选择要导出的名片项目"));
            QCOMPARE(group->geometry(), QRect(16, 8, 513, FrameHeight));
            QWidget* previous = nullptr;
            for (int k = 1; k <= BoxCount; ++k) {
                auto* box = group->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(k));
                QVERIFY(box);
                QCOMPARE(box->text(), Captions[k - 1]);
                QCOMPARE(box->isChecked(), TickedAtStart.contains(k));
                // Five boxes stand in a row, 100 apart, with rows 24 apart. For example, box 7 has
                // index 6, so it is column 1, row 1, at (116, 48).
                QCOMPARE(box->geometry(),
                         QRect(16 + 100 * ((k - 1) % 5), 24 + 24 * ((k - 1) / 5), 80, 17));
                // Tab order follows the box numbers, then 全选, 全不选 and 导出.
                if (previous) {
                    QCOMPARE(previous->nextInFocusChain(), box);
                }
                previous = box;
            }
            auto* exportButton = window->findChild<QPushButton*>("BitBtn2");
            auto* exitButton = window->findChild<QPushButton*>("BitBtn3");
            QCOMPARE(exportButton->text(), QStringLiteral("导出"));
            QCOMPARE(exportButton->geometry(), QRect(335, ButtonsTop, 75, 25));
            QVERIFY(!exportButton->icon().isNull());
            auto* selectAll = window->findChild<QPushButton*>("SelectAll");
            auto* selectNone = window->findChild<QPushButton*>("SelectNone");
            QCOMPARE(selectAll->text(), QStringLiteral("全选"));
            QCOMPARE(selectNone->text(), QStringLiteral("全不选"));
            QCOMPARE(previous->nextInFocusChain(), selectAll);
            QCOMPARE(selectAll->nextInFocusChain(), selectNone);
            QCOMPARE(selectNone->nextInFocusChain(), exportButton);
            QCOMPARE(exitButton->text(), QStringLiteral("退出"));
            QCOMPARE(exitButton->geometry(), QRect(439, ButtonsTop, 75, 25));
            QVERIFY(!exitButton->isDefault() && !exportButton->isDefault());

            // Escape closes the window as 退出 does, and no file is written; that is checked after
            // clickExcel returns.
            QTest::keyClick(window, Qt::Key_Escape); // as 退出
            QVERIFY(!window->isVisible());
        });
        clickExcel();
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(exportedFiles().isEmpty());
    }

    // The button is clicked first. Then each listed box is clicked, which ticks an unticked box
    // and unticks a ticked one. The fields column is the expected header order.
    void exportsTheTickedFields_data() {
        QTest::addColumn<QString>("button"); // 全选 or 全不选, clicked before the boxes
        QTest::addColumn<QList<int>>("clicks");
        QTest::addColumn<QStringList>("fields");
        QTest::newRow("the default nine columns")
            << QString() << QList<int>() << captionsOf(TickedAtStart);
        // Clicking every box ticked at start unticks them all, so the sheet holds only the
        // running-number column.
        QTest::newRow("no box ticked") << QString() << TickedAtStart << QStringList();
        QTest::newRow("全选") << "SelectAll" << QList<int>() << Captions;
        // Box 3 (姓名) is clicked before box 1 (录入日期), yet the header follows the box numbers.
        QTest::newRow("全不选, then two boxes")
            << "SelectNone" << QList<int>{3, 1} << QStringList{"录入日期", "姓名"};
        QTest::newRow("全选, then one box unticked")
            << "SelectAll" << QList<int>{1} << Captions.mid(1);
        // Ticking every box not ticked at start leaves all boxes ticked.
        QList<int> unticked;
        for (int k = 1; k <= BoxCount; ++k) {
            if (!TickedAtStart.contains(k)) {
                unticked << k;
            }
        }
        QTest::newRow("all boxes") << QString() << unticked << Captions;
        // These clicks add 录入日期 and 补充信息 and drop box 3 and 省份. The header still lists the fields
        // by box number.
        QTest::newRow("in box order, whatever the click order")
            << QString() << QList<int>{boxOf("补充信息"), 3, 1, boxOf("省份")}
            << QStringList{"录入日期", "分类", "性别",     "固定电话",
                           "移动电话", "城市", "单位名称", "补充信息"};
    }
    void exportsTheTickedFields() {
        QFETCH(QString, button);
        QFETCH(QList<int>, clicks);
        QFETCH(QStringList, fields);
        const QList<Card> cards = fixtureCards();
        for (const Card& card : cards) {
            insertFullCard(m_program->sql(), card);
        }
        m_program->start();
        Query* list = frmMain->cardList;
        // The list starts on its first record; the test checks it is still there after the export.
        QCOMPARE(list->recNo(), 1);

        whenModalShown([&](QWidget* window) {
            if (!button.isEmpty()) {
                QTest::mouseClick(window->findChild<QPushButton*>(button), Qt::LeftButton);
            }
            for (int box : clicks) {
                QTest::mouseClick(checkBox(window, box), Qt::LeftButton);
            }
            QTest::mouseClick(window->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
            // Exporting does not close the options window, so the same window can export again.
            QVERIFY(window->isVisible()); // the window stays open, the boxes as they were
            // The last box, 补充信息, is checked to show that exporting leaves the ticks as the user
            // set them.
            QCOMPARE(checkBox(window, BoxCount)->isChecked(), fields.contains("补充信息"));
            window->close();
        });
        clickExcel();
        QVERIFY(!QTest::currentTestFailed());

        QVERIFY2(Messages::shown().isEmpty(), qPrintable(lastErrorText()));
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        // The name is the title, then the date, then a six-digit time, then .xlsx.
        QVERIFY2(QRegularExpression("^名片表 \\d{4}-\\d{2}-\\d{2} \\d{6}\\.xlsx$")
                     .match(QFileInfo(files[0]).fileName())
                     .hasMatch(),
                 qPrintable(files[0]));
        // The new file is handed once to the system's opener, which Messages records instead of
        // launching anything.
        QCOMPARE(Messages::opened(), QList<QUrl>{QUrl::fromLocalFile(files[0])});
        // The sheet follows the list, the last inserted card first.
        checkCardSheet(XlsxContent(files[0]), fields, {cards[2], cards[1], cards[0]});
        QCOMPARE(list->recNo(), 1); // the current card stays
        QCOMPARE(frmMain->DBGrid1->currentIndex().row(), 0);
    }

    void emptyList() {
        // The list is not empty; only the filter leaves no card shown.
        insertCard(m_program->sql(), "客户", "张三", "男");
        m_program->start();
        filterByName("没有这个人");
        QCOMPARE(frmMain->cardList->recordCount(), 0);
        exportWithDefaults();
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        // An empty list still gives the title and header rows, so the last row is 2.
        checkCardSheet(XlsxContent(files[0]), captionsOf(TickedAtStart), {});
    }

    void filteredAndSortedList() {
        DirectSql& sql = m_program->sql();
        const QStringList names = {"张三", "李三", "赵六", "王三"};
        QList<Card> cards;
        for (const QString& name : names) {
            // The phone is "0" + name, e.g. "0张三", a value whose leading zero must survive as
            // text.
            Card card{{"姓名", name}, {"分类", "客户"}, {"性别", "男"}, {"固定电话", "0" + name}};
            insertFullCard(sql, card);
            cards << card;
        }
        m_program->start();
        // The filter keeps 张三, 李三 and 王三 and drops 赵六.
        filterByName("三");
        // In pinyin, 李 (li) sorts before 王 (wang) and 张 (zhang), which gives cards 1, 3 and 0
        // below.
        clickTitle("姓名"); // ascending by pinyin
        exportWithDefaults();
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        checkCardSheet(XlsxContent(files[0]), captionsOf(TickedAtStart),
                       {cards[1], cards[3], cards[0]});
        // The current card stays: the newest, wherever the sort put it.
        QCOMPARE(frmMain->cardList->recNo(), 2);
        // 王三 was inserted last, so it was current before the sort, and after the sort it is record
        // 2.
        QCOMPARE(frmMain->cardList->fieldByName("姓名"), QStringLiteral("王三"));
    }

    void severalExportsLeaveSeveralFiles() {
        insertFullCard(m_program->sql(), fixtureCards()[1]);
        m_program->start();
        // Three clicks in one window session each write a file of their own; none overwrites
        // another.
        whenModalShown([](QWidget* window) {
            auto* exportButton = window->findChild<QPushButton*>("BitBtn2");
            QTest::mouseClick(exportButton, Qt::LeftButton);
            QTest::mouseClick(exportButton, Qt::LeftButton);
            QTest::mouseClick(exportButton, Qt::LeftButton);
            window->close();
        });
        clickExcel();
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 3);
        QCOMPARE(Messages::opened().size(), 3);
        for (const QString& file : files) {
            checkCardSheet(XlsxContent(file), captionsOf(TickedAtStart), {fixtureCards()[1]});
        }
    }

    void withoutASpreadsheetProgramTheUserIsToldWhereTheFileIs() {
        m_program->start();
        // The opener now reports failure, so the user must get one plain message that names the
        // file's path.
        Messages::setExternalOpenResult(false);
        exportWithDefaults();
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown()[0].kind, Messages::Kind::Plain);
        QVERIFY2(Messages::shown()[0].text.contains(files[0]),
                 qPrintable(Messages::shown()[0].text));
    }

    void aFolderThatCannotBeWrittenIsReported() {
        insertCard(m_program->sql(), "客户", "张三", "男");
        insertCard(m_program->sql(), "客户", "李四", "男");
        // A plain file named "file" means no folder can be made beneath it.
        QFile blocker(m_exports->filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        setExportFolder(m_exports->filePath("file/导出")); // under a file: cannot be made
        m_program->start();
        bool stayedOpen = false;
        whenModalShown([&stayedOpen](QWidget* window) {
            QTest::mouseClick(window->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
            // The visibility is read before close(), because close() would hide the window anyway.
            stayedOpen = window->isVisible();
            window->close();
        });
        clickExcel();
        QVERIFY(stayedOpen);
        // The usual words, then the real cause with the folder.
        QCOMPARE(lastErrorText(),
                 QStringLiteral("无法创建Xls文件，请确认是否安装EXCEL.\n无法创建文件夹 ") +
                     QDir::toNativeSeparators(m_exports->filePath("file/导出")) + u'.');
        QVERIFY(Messages::opened().isEmpty());
        // The export fails before walking the list, so the cursor is still on record 1.
        QCOMPARE(frmMain->cardList->recNo(), 1); // the list was not walked
    }

    void aClosedListIsReportedAndLeavesNoFile() {
        m_program->start();
        // The list is closed on purpose, so the export runs against a closed list.
        frmMain->cardList->close();
        exportWithDefaults();
        // The message is the one about a closed dataset, and no file is left behind.
        QCOMPARE(lastErrorText(), QStringLiteral("无法在已关闭的数据集上执行此操作."));
        QVERIFY(exportedFiles().isEmpty());
        QVERIFY(Messages::opened().isEmpty());
    }

    // A list of more than 2,000 cards shows the progress dialog; 取消 while the rows are
    // written ends the export without a file or a message. A shorter list shows none.
    void progressAndCancel_data() {
        // 2001 and 2000 sit on either side of ProgressRows, the row count the dialog appears
        // above.
        QTest::addColumn<int>("cards");
        QTest::addColumn<QString>("stage"); // when 取消 is pressed; empty: never
        // In the first row 取消 is pressed while the label reads 正在导出. The other two never cancel
        // and must still produce their file.
        QTest::newRow("cancelled") << 2001 << QStringLiteral("正在导出");
        QTest::newRow("a long list") << 2001 << QString();
        QTest::newRow("a short list") << 2000 << QString();
    }
    void progressAndCancel() {
        QFETCH(int, cards);
        QFETCH(QString, stage);
        // A recursive CTE inserts N cards named 卡1 … 卡N in one statement, so a 2001-card list
        // costs only one query.
        m_program->sql().exec(
            QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                           "WHERE i < %1) INSERT INTO D_B (theDate, theType, BName, BSex, theDel) "
                           "SELECT '2008-03-07', '客户', '卡' || i, '男', '否' FROM n")
                .arg(cards));
        m_program->start();
        // The list is fully loaded first, so any progress the hook sees belongs to the export.
        QVERIFY(frmMain->cardList->waitForAllRows()); // the list's own progress aside
        bool dialogShown = false;
        // The hook runs on each progress report. It notes whether a dialog exists and, at the
        // report of 100, clicks the dialog's push button when its label starts with the stage.
        WorkProgress::setTestHook(0, [&](int done) {
            QProgressDialog* dialog = WorkProgress::dialog();
            dialogShown = dialogShown || dialog;
            if (dialog && done == 100 && !stage.isEmpty() &&
                dialog->labelText().startsWith(stage)) {
                QTest::mouseClick(dialog->findChild<QPushButton*>(), Qt::LeftButton);
            }
        });
        exportWithDefaults();
        // The hook is cleared so it cannot outlive this data row.
        WorkProgress::clearTestHook();

        QCOMPARE(dialogShown, cards > ProgressRows);
        QVERIFY2(Messages::shown().isEmpty(), qPrintable(lastErrorText()));
        // A cancelled export writes no file and opens nothing; an uncancelled one gives exactly
        // one of each.
        QCOMPARE(exportedFiles().size(), stage.isEmpty() ? 1 : 0);
        QCOMPARE(Messages::opened().size(), stage.isEmpty() ? 1 : 0);
    }

    void theDocumentsFolderByDefault() {
        // With an empty setting the export folder falls back to the user's documents folder.
        setExportFolder(QString());
        QCOMPARE(exportFolder(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
    }

    // The file as a real spreadsheet program reads it: every value as text, as stored.
    void opensInASpreadsheetProgram() {
        const QString office = officeProgram();
        // Without a spreadsheet program to convert the file the test cannot run, so it is skipped
        // rather than failed.
        if (office.isEmpty()) {
            QSKIP("LibreOffice (soffice) is not installed");
        }
        const QList<Card> cards = fixtureCards();
        for (const Card& card : cards) {
            insertFullCard(m_program->sql(), card);
        }
        m_program->start();
        whenModalShown([](QWidget* window) {
            // Every box not ticked at start is ticked, so all fields are exported.
            for (int k = 1; k <= BoxCount; ++k) {
                if (!TickedAtStart.contains(k)) {
                    QTest::mouseClick(checkBox(window, k), Qt::LeftButton);
                }
            }
            QTest::mouseClick(window->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
            window->close();
        });
        clickExcel();
        const QStringList files = exportedFiles();
        QCOMPARE(files.size(), 1);

        QString csv;
        QVERIFY(convertWithOffice(office, files[0], "csv:Text - txt - csv (StarCalc):44,34,76",
                                  m_exports->filePath("csv"), &csv));
        // The title row is the title followed by BoxCount empty cells, because the sheet has
        // BoxCount + 1 columns.
        QStringList expected = {"名片表" + QString(BoxCount, u','), "序号," + Captions.join(',')};
        int number = 1;
        for (const Card& card : {cards[2], cards[1], cards[0]}) {
            QStringList line{QString::number(number++)};
            for (const QString& caption : Captions) {
                QString value = card.value(caption);
                // CSV quoting: a value with a comma or quote is wrapped in quotes, with inner
                // quotes doubled. For example, <公司>&"' becomes "<公司>&""'".
                if (value.contains(u',') || value.contains(u'"')) {
                    value = '"' + value.replace("\"", "\"\"") + '"';
                }
                line << value;
            }
            expected << line.join(',');
        }
        // trimmed() drops the final newline, so the split gives exactly the title, header and
        // three card lines.
        QCOMPARE(csv.trimmed().split('\n'), expected);
    }

    // The program's own export imports again: its title row is no header, and every field
    // exported with 全选 comes back as it was. The fields chosen are ticked again next time.
    void theExportImportsAgainAndItsFieldsAreKept() {
        DirectSql& sql = m_program->sql();
        for (const Card& card : fixtureCards()) {
            insertFullCard(sql, card);
        }
        // The cards are captured before any export, to compare with what the import brings back.
        const QStringList before = storedCards(sql);
        m_program->start();
        whenModalShown([](QWidget* window) {
            QTest::mouseClick(button(window, "SelectAll"), Qt::LeftButton);
            QTest::mouseClick(button(window, "BitBtn2"), Qt::LeftButton);
            window->close();
        });
        clickExcel();
        QStringList tickedAgain;
        // The second opening of the options window reads which boxes are ticked; all must be,
        // because the 全选 choice was kept.
        whenModalShown([&tickedAgain](QWidget* window) {
            for (int box = 1; box <= BoxCount; ++box) {
                if (checkBox(window, box)->isChecked()) {
                    tickedAgain << checkBox(window, box)->text();
                }
            }
            window->close();
        });
        clickExcel();
        QCOMPARE(tickedAgain, Captions);

        QCOMPARE(exportedFiles().size(), 1);
        // The table is emptied so that only the imported cards remain.
        sql.exec("DELETE FROM D_B");
        // The import window asks for a file through Messages, so the export's path is queued
        // before 打开 is clicked. Then 导入 and 退出 are clicked.
        whenModalShown([this](QWidget* modal) {
            auto* window = qobject_cast<TfrmInData*>(modal);
            QVERIFY(window);
            Messages::queueFileName(exportedFiles().first());
            QTest::mouseClick(window->openButton, Qt::LeftButton);
            QTest::mouseClick(window->importButton, Qt::LeftButton);
            QTest::mouseClick(window->exitButton, Qt::LeftButton);
        });
        // SpeedButton7 opens the import window, which the handler above then drives.
        QTest::mouseClick(frmMain->findChild<QToolButton*>("SpeedButton7"), Qt::LeftButton);
        QCOMPARE(lastErrorText(), QString());
        // The cards after import must match those before, field by field, entry date aside.
        QCOMPARE(storedCards(sql), before);
    }

private:
    static QCheckBox* checkBox(QWidget* window, int number) {
        return window->findChild<QCheckBox*>(QStringLiteral("CheckBox%1").arg(number));
    }
    // This is the main window's BitBtn2. The options window has its own BitBtn2, and button() only
    // searches the window it is given.
    void clickExcel() { QTest::mouseClick(button(frmMain, "BitBtn2"), Qt::LeftButton); }
    static QPushButton* button(QWidget* window, const char* name) {
        return window->findChild<QPushButton*>(name);
    }
    // Exports once with whatever boxes the options window opens with, then closes it.
    void exportWithDefaults() {
        whenModalShown([](QWidget* window) {
            QTest::mouseClick(button(window, "BitBtn2"), Qt::LeftButton);
            window->close();
        });
        clickExcel();
    }
    // The name is typed into Edit3 and applied with BitBtn1.
    void filterByName(const QString& name) {
        auto* edit = frmMain->findChild<QLineEdit*>("Edit3");
        edit->setFocus();
        typeText(edit, name);
        QTest::mouseClick(button(frmMain, "BitBtn1"), Qt::LeftButton);
    }
    // The result column is mapped to the grid's shown section. The click lands mid-section on the
    // header, which is what sorts the list.
    void clickTitle(const QString& title) {
        QHeaderView* titles = frmMain->DBGrid1->horizontalHeader();
        const int section =
            frmMain->DBGrid1->shownColumn(frmMain->cardList->result()->columnIndex(title));
        const int x = titles->sectionViewportPosition(section) + titles->sectionSize(section) / 2;
        QTest::mouseClick(titles->viewport(), Qt::LeftButton, {}, QPoint(x, titles->height() / 2));
    }
    // Files are sorted by name. A folder that was never made yields no entries, which the failure
    // tests rely on.
    QStringList exportedFiles() const {
        QStringList files;
        const QDir folder(exportFolder());
        for (const QString& name : folder.entryList({"*"}, QDir::Files, QDir::Name)) {
            files << folder.filePath(name);
        }
        return files;
    }

    std::unique_ptr<ProgramFixture> m_program;
    std::unique_ptr<QTemporaryDir> m_exports;
};

QTEST_MAIN(TestCardExport)
#include "tst_export.moc"
