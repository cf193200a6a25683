// The card list of the main window through the real engine: start-up, the filters with
// their statements, the counters, the filter kept across refreshes, and hostile values.

#include "db/cardfields.h"
#include "db/cardlist.h"
#include "db/filedialect.h"
#include "db/query.h"
#include "testsupport.h"
#include "ui/common/datagrid.h"
#include "ui/common/lookupcombo.h"
#include "ui/common/messages.h"
#include "ui/main/mainwindow.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

// Checks the main window's card list against a real database, with a fresh ProgramFixture built in
// init and dropped in cleanup for each test. The statements test compares the filter SQL as text
// plus bound values. The other tests drive frmMain with simulated keys and clicks and read back
// cardList's rows, the counter labels, the check boxes and the drop-downs. The private helpers
// find controls on frmMain by object name, so a test must start or create the program before
// calling them. FilterInput is registered as a metatype so it can be a data column.
Q_DECLARE_METATYPE(FilterInput)

namespace {
// The select head every list statement must begin with: the key, the entry date, then one "column
// as caption" pair per card field in cardFields() order, limited to rows whose theDel is '否'. It
// is built once, from the same field table the code under test reads, so the expectation follows
// that table instead of a copied column list.
const QString ListHead = [] {
    QStringList columns{QStringLiteral("ID"), QStringLiteral("theDate as 录入日期")};
    for (const CardField& field : cardFields()) {
        columns << field.column + QStringLiteral(" as ") + field.caption;
    }
    return QStringLiteral("select ") + columns.join(u',') +
           QStringLiteral(" from D_B Where (theDel='否') ");
}();
}

class TestCardList : public QObject {
    Q_OBJECT

private slots:
    // The previous fixture is destroyed in cleanup before this builds the next one, so every test
    // starts from its own database and window.
    void init() { m_program = std::make_unique<ProgramFixture>(); }
    void cleanup() { m_program.reset(); }

    // Each row pairs a FilterInput with the exact clause and the values in placeholder order.
    void statements_data() {
        QTest::addColumn<FilterInput>("input");
        QTest::addColumn<QString>("clause");
        QTest::addColumn<QStringList>("values");
        FilterInput none;
        QTest::newRow("no filter") << none << QString() << QStringList();
        FilterInput date;
        date.byDate = true;
        date.dateFrom = "2008-03-01";
        date.dateTo = "2008-03-31";
        // A date range takes two placeholders, ?1 and ?2, and binds both strings unchanged.
        QTest::newRow("date") << date << " AND (theDate Between ?1 AND ?2)"
                              << QStringList{"2008-03-01", "2008-03-31"};
        FilterInput name;
        name.byName = true;
        name.name = "三";
        // The name is only wrapped in % for Like: "三" is bound as "%三%".
        QTest::newRow("name") << name << " AND (BName Like ?1)" << QStringList{"%三%"};
        FilterInput all;
        all.byDate = all.byType = all.byName = all.bySex = all.byProvince = true;
        all.dateFrom = "a";
        all.dateTo = "b";
        all.type = "客户";
        all.name = "O'Neil\\%_";
        all.sex = "男";
        all.province = "北京";
        // With every flag on, the parts follow a fixed order (date, type, name, sex, province) and
        // are numbered ?1 to ?6. The name's quote, backslash, % and _ are bound as typed, inside
        // the added % signs.
        QTest::newRow("all, in the fixed order")
            << all
            << " AND (theDate Between ?1 AND ?2) AND (theType = ?3) AND (BName Like ?4) AND "
               "(BSex = ?5) AND (DArea = ?6)"
            << QStringList{"a", "b", "客户", "%O'Neil\\%_%", "男", "北京"};
    }
    // The values go beside the text, as they are; each statement over the clause carries them.
    void statements() {
        QFETCH(FilterInput, input);
        QFETCH(QString, clause);
        QFETCH(QStringList, values);
        // The clause is built once. Every statement below must embed this same text and reuse its
        // value list unchanged, so the ?n numbers in the clause keep matching.
        const BoundSql filter = filterClause(fileDialect(), input);
        QCOMPARE(filter.text, clause);
        QStringList bound;
        // Values are byte arrays; decoding them as UTF-8 lets them be compared with the QString
        // rows.
        for (const QByteArray& value : filter.values) {
            bound << QString::fromUtf8(value);
        }
        QCOMPARE(bound, values);
        const auto expect = [&filter](const BoundSql& statement, const QString& text) {
            QCOMPARE(statement.text, text);
            QCOMPARE(statement.values, filter.values);
        };
        expect(cardListStatement(fileDialect(), filter), ListHead + clause + " Order by ID Desc");
        // The visit count puts the card condition in a subselect on D_B, so a visit counts only
        // when its did is a live card that passes the filter. The clause is followed by " )".
        expect(visitCountStatement(filter),
               "Select count(*) from DList Where did in (select id from D_B Where "
               "(theDel='否') " +
                   clause + " )");
        expect(cardCountStatement(filter),
               "select count(*) from D_B Where (theDel='否') " + clause);
        // The pages of the list: the newest first, then those below the last key read.
        expect(cardPageStatement(fileDialect(), filter, 0, 200),
               ListHead + clause + " Order by ID Desc Limit 200");
        // A last key of 0 adds no key condition. A key of 57 appends "AND (ID < 57)" after the
        // clause, and with ID Desc that reads the next, older page.
        expect(cardPageStatement(fileDialect(), filter, 57, 10000),
               ListHead + clause + " AND (ID < 57) Order by ID Desc Limit 10000");
    }

    // The program paints its window before it reads the first list: at the first paint the
    // dates are in place and the list and its counters are still empty; then the rest of the
    // start-up runs in its order.
    void windowIsPaintedBeforeTheFirstList() {
        insertCard(m_program->sql(), "客户", "张三", "男");
        // The window is built but its first list is left until after the first paint; the check
        // below confirms that no list has been read yet.
        m_program->create(TfrmMain::FirstList::AfterFirstPaint);
        // Records the state at the first Paint event only. Returning false lets the paint go on as
        // usual.
        struct AtFirstPaint : QObject {
            bool painted = false;
            bool listRead = false;
            QString cards;
            bool eventFilter(QObject*, QEvent* event) override {
                if (event->type() == QEvent::Paint && !painted) {
                    painted = true;
                    listRead = frmMain->cardList->active();
                    cards = frmMain->findChild<QLabel*>("Label1")->text();
                }
                return false;
            }
        } firstPaint;
        frmMain->installEventFilter(&firstPaint);
        QVERIFY(!frmMain->cardList->active());
        // The to-date is already filled in before the window is shown.
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("2008-03-07"));
        frmMain->show();
        // QTRY_VERIFY keeps processing events until startupDone, which lets the deferred list read
        // and the counters run.
        QTRY_VERIFY(frmMain->startupDone());
        frmMain->removeEventFilter(&firstPaint);

        QVERIFY(firstPaint.painted);
        QVERIFY(!firstPaint.listRead);
        QCOMPARE(firstPaint.cards, QString());
        QCOMPARE(names(), QStringList({"张三"}));
        QCOMPARE(label("Label1"), QStringLiteral("名片数量：1"));
        QCOMPARE(label("Label5"), QStringLiteral("拜访次数：0"));
        QVERIFY(!box("CheckBox1")->isChecked());
        QVERIFY(combo("DBLookupComboBox1")->count() > 0);
        QVERIFY(Messages::shown().isEmpty());
    }

    void startShowsLiveCardsNewestFirst() {
        DirectSql& sql = m_program->sql();
        const QString first = insertCard(sql, "客户", "张三", "男");
        insertCard(sql, "同事", "李四", "女");
        insertVisit(sql, first, "2008-01-01", "电话", "a");
        // This relies on the second insert getting key 2 in the fresh database. Its visit must be
        // left out, which is why the visit counter reads 1.
        sql.exec("update D_B set theDel='是' where ID=2");
        insertVisit(sql, "2", "2008-01-01", "电话", "visit of a deleted card");
        insertCard(sql, "朋友", "王五", "男");
        m_program->start();

        // The result holds two columns ahead of the card fields: ID and the entry date.
        QCOMPARE(frmMain->cardList->result()->columnCount(), 2 + int(cardFields().size()));
        QCOMPARE(names(), QStringList({"王五", "张三"}));
        QCOMPARE(frmMain->cardList->recNo(), 1);
        QCOMPARE(label("Label1"), QStringLiteral("名片数量：2"));
        QCOMPARE(label("Label5"), QStringLiteral("拜访次数：1"));
        QVERIFY(!box("CheckBox1")->isChecked());
        // The default range covers one month and ends at the date in Edit2.
        QCOMPARE(edit("Edit1")->text(), QStringLiteral("2008-02-07"));
        QCOMPARE(edit("Edit2")->text(), QStringLiteral("2008-03-07"));
        QVERIFY(Messages::shown().isEmpty());

        // Widths by position (the entry date, then the fields); the key is not shown.
        DataGrid* grid = frmMain->DBGrid1;
        // The grid leaves out the key column, so its column 0 is the entry date and field k of
        // cardFields() is grid column 1 + k. The shownColumn(0) result of -1 is what the test
        // takes as the hidden key.
        const auto position = [](const char* column) {
            return 1 + cardFieldIndex(QString::fromLatin1(column));
        };
        QCOMPARE(grid->shownColumn(0), -1);
        QCOMPARE(grid->columnWidth(position("BName")), 100);
        QCOMPARE(grid->columnWidth(position("BWeChat")), 100);
        QCOMPARE(grid->columnWidth(position("BDes")), 200);
        QCOMPARE(grid->columnWidth(position("DName")), 150);
        QCOMPARE(grid->columnWidth(0), DataGrid::DefaultColumnWidth);
        QCOMPARE(grid->model()->headerData(0, Qt::Horizontal).toString(),
                 QStringLiteral("录入日期"));
        QCOMPARE(grid->model()->headerData(2, Qt::Horizontal).toString(), QStringLiteral("姓名"));

        // The three drop-downs list their tables.
        QCOMPARE(combo("DBLookupComboBox2")->count(), 2);
        QCOMPARE(combo("DBLookupComboBox3")->count(), 34);
        QCOMPARE(combo("DBLookupComboBox1")->shownText(), QString());
    }

    void filters() {
        DirectSql& sql = m_program->sql();
        // 2008-02-29 and 2008-04-01 fall just outside the March range, while 03-01 and 03-31 sit
        // on its edges, so Between is tested as inclusive at both ends.
        const QString a = insertCard(sql, "客户", "张小三", "男", "2008-02-29", "北京");
        const QString b = insertCard(sql, "客户", "李四", "女", "2008-03-01", "上海");
        const QString c = insertCard(sql, "同事", "王三", "男", "2008-03-31", "北京");
        insertCard(sql, "同事", "赵六", "女", "2008-04-01", "北京");
        insertVisit(sql, a, "2008-01-01", "电话", "1");
        insertVisit(sql, b, "2008-01-01", "电话", "2");
        insertVisit(sql, b, "2008-01-02", "上门", "3");
        insertVisit(sql, c, "2008-01-02", "上门", "4");
        m_program->start();

        setText("Edit1", "2008-03-01");
        setText("Edit2", "2008-03-31");
        // Typing ticks CheckBox1, but the list keeps all 4 cards until BitBtn1 is clicked.
        QVERIFY(box("CheckBox1")->isChecked()); // typing ticks, nothing is applied yet
        QCOMPARE(names().size(), 4);
        query();
        QCOMPARE(names(), QStringList({"王三", "李四"}));
        // Only b and c fall in range, so the count is 2 visits plus 1 visit, giving 3.
        QCOMPARE(label("Label5"), QStringLiteral("拜访次数：3"));

        untick("CheckBox1");
        choose("DBLookupComboBox1", "客户");
        QVERIFY(box("CheckBox2")->isChecked());
        query();
        QCOMPARE(names(), QStringList({"李四", "张小三"}));

        untick("CheckBox2");
        setText("Edit3", "三");
        query();
        // Like '%三%' matches the 三 anywhere in the name: at the end of 王三 and of 张小三.
        QCOMPARE(names(), QStringList({"王三", "张小三"}));

        untick("CheckBox3");
        choose("DBLookupComboBox2", "女");
        query();
        QCOMPARE(names(), QStringList({"赵六", "李四"}));

        untick("CheckBox4");
        choose("DBLookupComboBox3", "北京");
        query();
        QCOMPARE(names(), QStringList({"赵六", "王三", "张小三"}));
        QCOMPARE(label("Label1"), QStringLiteral("名片数量：3"));
        // The Beijing cards are a, c and 赵六, with one visit each for a and c, giving 2.
        QCOMPARE(label("Label5"), QStringLiteral("拜访次数：2"));

        // Combined: Beijing colleagues with "三" in the name.
        choose("DBLookupComboBox1", "同事");
        // CheckBox3 has been unticked since the sex step, and retyping the name ticks it again.
        // CheckBox5 is still ticked from the province step, so category, name and province apply
        // together.
        setText("Edit3", "三");
        query();
        QCOMPARE(names(), QStringList({"王三"}));

        // A refresh from elsewhere keeps the filter last applied, whatever the boxes say now.
        untick("CheckBox2");
        untick("CheckBox3");
        untick("CheckBox5");
        // myRef rereads the list with the filter last applied by BitBtn1, not the one the boxes
        // now show. Only c remains, with 1 visit.
        frmMain->myRef();
        QCOMPARE(names(), QStringList({"王三"}));
        QCOMPARE(label("Label5"), QStringLiteral("拜访次数：1"));

        // No box ticked: every live card again.
        query();
        // CheckBox1, 2, 3, 4 and 5 have all been unticked by now, so this query applies no filter.
        QCOMPARE(names().size(), 4);
    }

    void tickingTheCategoryWithoutChoiceFindsEmptyCategories() {
        // The first card has an empty category. Ticking CheckBox2 with nothing chosen compares
        // theType with the empty choice, so only that card matches.
        insertCard(m_program->sql(), "", "无分类", "男");
        insertCard(m_program->sql(), "客户", "有分类", "男");
        m_program->start();
        QTest::mouseClick(box("CheckBox2"), Qt::LeftButton);
        query();
        QCOMPARE(names(), QStringList({"无分类"}));
    }

    void enterRunsTheQuery() {
        insertCard(m_program->sql(), "客户", "张三", "男");
        insertCard(m_program->sql(), "客户", "李四", "男");
        m_program->start();
        edit("Edit3")->setFocus();
        typeText(edit("Edit3"), "李");
        // Return in the name box applies the filter the same way BitBtn1 does.
        QTest::keyClick(edit("Edit3"), Qt::Key_Return);
        QCOMPARE(names(), QStringList({"李四"}));
    }

    // Values that would break a statement if spliced in as text: a quote, a closing quote with a
    // comment, a backslash before a quote, and characters outside the Basic Multilingual Plane.
    void hostileFilterValues_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("quote") << "O'Neil";
        QTest::newRow("comment") << "x') OR 1=1;--";
        QTest::newRow("backslash") << "a\\'";
        QTest::newRow("unicode") << "𠀋😀";
    }
    void hostileFilterValues() {
        QFETCH(QString, value);
        DirectSql& sql = m_program->sql();
        insertCard(sql, "客户", "plain", "男");
        // The value goes into category, sex, entry date and province, and into the name with an
        // "x" after it, so each filter can match this card but not "plain".
        insertCard(sql, value, value + "x", value, value, value);
        // The fixture's raw SQL doubles the quotes, so each lookup table offers the value for
        // choose to pick.
        sql.exec("insert into D_Type(theName) values('" + sqlTextForTest(value) + "')");
        sql.exec("insert into D_Sex(theName) values('" + sqlTextForTest(value) + "')");
        sql.exec("insert into D_P(theName) values('" + sqlTextForTest(value) + "')");
        m_program->start();

        // A range from the value to the value matches only the card whose theDate is exactly that
        // value.
        setText("Edit1", value);
        setText("Edit2", value);
        query();
        QCOMPARE(names(), QStringList({value + "x"}));
        untick("CheckBox1");
        for (const char* name : {"DBLookupComboBox1", "DBLookupComboBox2", "DBLookupComboBox3"}) {
            choose(name, value);
        }
        setText("Edit3", value);
        query();
        QCOMPARE(names(), QStringList({value + "x"}));
        QVERIFY(lastErrorText().isEmpty());
        // Still two rows in D_B: no value changed the table's contents.
        QCOMPARE(m_program->sql().count("select ID from D_B"), 2);
    }

    void valueControlsAreNamedByTheirLabels() {
        m_program->start();
        QCOMPARE(edit("Edit1")->accessibleName(), QStringLiteral("录入日期 从"));
        QCOMPARE(edit("Edit2")->accessibleName(), QStringLiteral("录入日期 至"));
        // Named by their check boxes' captions, without the access key and the padding.
        QCOMPARE(edit("Edit3")->accessibleName(), QStringLiteral("姓名"));
        // The caption carries padding spaces and the &N access key; the accessible name checked
        // above drops both.
        QCOMPARE(box("CheckBox3")->text(), QStringLiteral("姓    名(&N)"));
        QCOMPARE(combo("DBLookupComboBox1")->accessibleName(), QStringLiteral("分类"));
        QCOMPARE(box("CheckBox2")->text(), QStringLiteral("分    类(&L)"));
        QCOMPARE(combo("DBLookupComboBox2")->accessibleName(), QStringLiteral("性别"));
        QCOMPARE(box("CheckBox4")->text(), QStringLiteral("性    别(&X)"));
        QCOMPARE(combo("DBLookupComboBox3")->accessibleName(), QStringLiteral("省份"));
        QCOMPARE(box("CheckBox5")->text(), QStringLiteral("省    份(&P)"));
    }

    void missingDatabaseStart() {
        // With the database file removed, start must show exactly one error and still leave the
        // window visible, with no list, empty labels and empty drop-downs.
        QVERIFY(QFile::remove(m_program->database().databasePath()));
        m_program->start();
        QCOMPARE(Messages::shown().size(), 1);
        QCOMPARE(Messages::shown().first().kind, Messages::Kind::Error);
        QCOMPARE(Messages::shown().first().caption, QStringLiteral("Orvane名片管理"));
        QVERIFY(lastErrorText().startsWith(QStringLiteral("找不到数据库文件")));
        QVERIFY(lastErrorText().endsWith(u'.'));
        QVERIFY(!frmMain->cardList->active());
        QCOMPARE(frmMain->DBGrid1->model()->rowCount(), 0);
        QCOMPARE(label("Label1"), QString());
        QCOMPARE(label("Label5"), QString());
        QVERIFY(box("CheckBox1")->isChecked());
        QCOMPARE(combo("DBLookupComboBox1")->count(), 0);
        QVERIFY(frmMain->isVisible());

        // Every later refresh tries again and reports the same kind of error; nothing is created.
        query();
        QCOMPARE(Messages::shown().size(), 2);
        // Retrying the refresh must not create the database file.
        QVERIFY(!QFile::exists(m_program->database().databasePath()));
    }

private:
    // Doubles single quotes for the fixture's hand-written inserts. The code under test does not
    // go through this.
    static QString sqlTextForTest(QString value) { return value.replace("'", "''"); }
    QString label(const char* name) { return frmMain->findChild<QLabel*>(name)->text(); }
    QCheckBox* box(const char* name) { return frmMain->findChild<QCheckBox*>(name); }
    QLineEdit* edit(const char* name) { return frmMain->findChild<QLineEdit*>(name); }
    LookupCombo* combo(const char* name) { return frmMain->findChild<LookupCombo*>(name); }
    // Clears the box and then types through key events, the path that ticks the box beside it as
    // at 390.
    void setText(const char* name, const QString& text) {
        edit(name)->selectAll();
        QTest::keyClick(edit(name), Qt::Key_Delete);
        typeText(edit(name), text);
    }
    // Clicks only when the box is checked, since a click toggles it and would otherwise tick an
    // unticked box.
    void untick(const char* name) {
        if (box(name)->isChecked()) {
            QTest::mouseClick(box(name), Qt::LeftButton);
        }
    }
    // Picks a name the way a user does: focus the drop-down and step to it with the keys.
    void choose(const char* name, const QString& value) {
        LookupCombo* c = combo(name);
        const int index = c->findText(value);
        QVERIFY2(index >= 0, qPrintable(value));
        c->setFocus();
        // Home moves to the first item, and index presses of Down then reach the wanted one. The
        // final check fails if the keys did not get there.
        QTest::keyClick(c, Qt::Key_Home);
        for (int i = 0; i < index; ++i) {
            QTest::keyClick(c, Qt::Key_Down);
        }
        QCOMPARE(c->shownText(), value);
    }
    void query() { QTest::mouseClick(frmMain->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton); }
    // Reads the 姓名 column by name, in list order through rowAt. It returns an empty list when the
    // query is not active, as after a failed start.
    QStringList names() {
        QStringList result;
        Query* q = frmMain->cardList;
        if (!q->active()) {
            return result;
        }
        const int column = q->result()->columnIndex(QStringLiteral("姓名"));
        for (int i = 0; i < q->recordCount(); ++i) {
            result << q->result()->text(q->rowAt(i), column);
        }
        return result;
    }

    std::unique_ptr<ProgramFixture> m_program;
};

QTEST_MAIN(TestCardList)
#include "tst_cardlist.moc"
