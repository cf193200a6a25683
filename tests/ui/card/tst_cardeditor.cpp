// The card editor driven through the main window on the real engine: new cards one after
// another, the refusals (empty name, live duplicate, a card gone, deleted or saved meanwhile
// by another program), edit mode, the byte limits of the boxes, hostile values, keys, and
// errors of the engine.

#include "cardtest.h"
#include "db/query.h"
#include "sqltext.h"
#include "ui/card/cardeditor.h"
#include "ui/common/gbklineedit.h"

#include <QAccessible>
#include <QLabel>
#include <QTableWidget>

namespace {
// The columns of D_B as the card list selects them, without ID.
const QStringList CardColumns = [] {
    // theDate comes first, the card fields follow, and theDel comes last. insertFullCard, cardRow
    // and sampleCard all use this order. sampleCard and the edit tests rely on positions 1 to 3
    // being theType, BName and BSex.
    QStringList columns{QStringLiteral("theDate")};
    for (const CardField& field : cardFields()) {
        columns << field.column;
    }
    return columns << QStringLiteral("theDel");
}();

// One typed box of the editor: its object name, the D_B column it saves to, and its byte limit.
struct Box {
    QByteArray name;
    QByteArray column;
    int limit;
};
// The edit box of every field typed into, with its byte limit.
const QList<Box> Boxes = [] {
    QList<Box> boxes;
    for (const CardField& field : cardFields()) {
        // Lookup fields are drop-downs, not typed boxes, so they are left out. Boxes[0] is
        // therefore the name box, which several tests index directly.
        if (!field.isLookup()) {
            boxes.append(
                {editorControlName(field).toLatin1(), field.column.toLatin1(), field.maxBytes});
        }
    }
    return boxes;
}();

// The values must line up one for one with CardColumns. Each is quoted through sqlText, and the
// new ID is returned via max(ID).
QString insertFullCard(DirectSql& sql, const QStringList& values) {
    QStringList literals;
    for (const QString& value : values) {
        literals << QLatin1Char('\'') + sqlText(value) + QLatin1Char('\'');
    }
    sql.exec(QStringLiteral("INSERT INTO D_B (%1) VALUES (%2)")
                 .arg(CardColumns.join(QLatin1Char(',')), literals.join(QLatin1Char(','))));
    return sql.scalar(QStringLiteral("SELECT max(ID) FROM D_B"));
}

// Reads each column with its own query, in CardColumns order, so the result compares directly
// against a list built for insertFullCard. A missing card yields all empty strings.
QStringList cardRow(DirectSql& sql, const QString& id) {
    QStringList values;
    for (const QString& column : CardColumns) {
        values << sql.scalar(QStringLiteral("SELECT %1 FROM D_B WHERE ID=%2").arg(column, id));
    }
    return values;
}

QString cardValue(DirectSql& sql, const QString& id, const QString& column) {
    return sql.scalar(QStringLiteral("SELECT %1 FROM D_B WHERE ID=%2").arg(column, id));
}

int cardCount(DirectSql& sql) {
    return sql.scalar(QStringLiteral("SELECT count(*) FROM D_B")).toInt();
}

// A stored card with a different value in every column.
QStringList sampleCard() {
    QStringList values;
    for (const QString& column : CardColumns) {
        values << column.toLower() + QStringLiteral("值");
    }
    values[0] = QStringLiteral("2007-01-02");
    values[1] = QStringLiteral("同事");
    values[2] = QStringLiteral("王五");
    values[3] = QStringLiteral("女");
    values[CardColumns.indexOf("DArea")] = QStringLiteral("上海");
    values[CardColumns.indexOf("theDel")] = QStringLiteral("否");
    return values;
}

// Texts of all typed boxes in Boxes order, so the whole editor can be compared in one step.
QStringList allBoxTexts(QWidget* editor) {
    QStringList texts;
    for (const Box& box : Boxes) {
        texts << textOf(editor, box.name.constData());
    }
    return texts;
}

QString lastMessage() {
    // Text of the newest recorded message, or empty when none has been shown.
    return Messages::shown().isEmpty() ? QString() : Messages::shown().last().text;
}
} // namespace

class TestCardEditor : public QObject {
    Q_OBJECT

private slots:
    // QTest calls init and cleanup around every test function and every data row, so each gets its
    // own copy of the database.
    void init() { m_program = std::make_unique<ProgramFixture>(); }
    void cleanup() { m_program.reset(); }

    void newCardsOneAfterAnotherFromTheDefaults() {
        DirectSql& sql = m_program->sql();
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            auto* form = qobject_cast<TfrmD_D*>(editor);
            QVERIFY(form);
            QCOMPARE(editor->windowTitle(), QStringLiteral("新增 名片"));
            // A new card opens on the default category, sex and province, with the focus in the
            // name box.
            QCOMPARE(lookupsShown(editor), QStringList({"客户", "男", "北京"}));
            QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("EditB1"));

            choose(editor, "DBLookupComboBox1", "同事");
            retype(editor, "EditB1", "张三");
            retype(editor, "EditB3", "13800000000");
            retype(editor, "EditD2", "Orvane 软件");
            click(editor, "BitBtn1");
            QCOMPARE(lastMessage(), QStringLiteral("恭喜！恭喜！名片 新增 保存成功！"));
            const QString first = sql.scalar("SELECT max(ID) FROM D_B");
            // Columns the form did not fill stay empty. theDate takes the fixture's fixed today
            // and theDel the live flag.
            QStringList expected(CardColumns.size(), QString());
            expected[CardColumns.indexOf("theDate")] = "2008-03-07";
            expected[CardColumns.indexOf("theType")] = "同事";
            expected[CardColumns.indexOf("BName")] = "张三";
            expected[CardColumns.indexOf("BSex")] = "男";
            expected[CardColumns.indexOf("BMob")] = "13800000000";
            expected[CardColumns.indexOf("DArea")] = "北京";
            expected[CardColumns.indexOf("DName")] = "Orvane 软件";
            expected[CardColumns.indexOf("theDel")] = "否";
            QCOMPARE(cardRow(sql, first), expected);
            // The list behind is refreshed; the editor is blank again with the defaults.
            QCOMPARE(frmMain->cardList->recordCount(), 1);
            QCOMPARE(frmMain->findChild<QLabel*>("Label1")->text(), QStringLiteral("名片数量：1"));
            QVERIFY(editor->isVisible());
            QCOMPARE(editor->windowTitle(), QStringLiteral("新增 名片"));
            // After a save the editor stays in new-card mode, with cardId back at NewCards, ready
            // for the next card.
            QCOMPARE(form->cardId(), TfrmD_D::NewCards);
            QCOMPARE(allBoxTexts(editor), QStringList(Boxes.size(), QString()));
            QCOMPARE(lookupsShown(editor), QStringList({"客户", "男", "北京"}));
            QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("EditB1"));

            choose(editor, "DBLookupComboBox2", "女");
            retype(editor, "EditB1", "李四");
            click(editor, "BitBtn1");
            QCOMPARE(cardCount(sql), 2);
            const QString second = sql.scalar("SELECT max(ID) FROM D_B");
            QCOMPARE(cardValue(sql, second, "BName"), QStringLiteral("李四"));
            QCOMPARE(cardValue(sql, second, "BSex"), QStringLiteral("女"));
            QCOMPARE(frmMain->cardList->recordCount(), 2);

            retype(editor, "EditB1", "王五"); // dropped by "退出", answering 否
            // Discard answers the save question that the unsaved name raises, so 退出 closes without
            // storing 王五.
            Messages::queueSaveAnswer(Messages::SaveAnswer::Discard);
            click(editor, "BitBtn2");
            QVERIFY(!editor->isVisible());
        }));
        // Still two cards. The two plain messages are the two successes, and the save question was
        // recorded last.
        QCOMPARE(cardCount(sql), 2);
        QCOMPARE(plainMessages().size(), 2);
        QCOMPARE(Messages::shown().last().text, QStringLiteral("名片已修改，要保存吗？"));
    }

    // Every field of the table has its control where the table places it, and a save stores
    // what each control shows in that field's column: no field is left out of the card.
    void everyFieldHasAControlThatSaves() {
        DirectSql& sql = m_program->sql();
        m_program->start();
        const QHash<QString, QString> listed{
            {"theType", "同事"}, {"BSex", "女"}, {"DArea", "上海"}};
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            for (const CardField& field : cardFields()) {
                const QByteArray name = editorControlName(field).toLatin1();
                QWidget* control = editor->findChild<QWidget*>(editorControlName(field));
                QVERIFY2(control, name.constData());
                if (field.isLookup()) {
                    // Lookups take a listed name, and boxes take v plus the column (BMob gets
                    // vBMob), so each stored value shows which control it came from.
                    choose(editor, name.constData(), listed.value(field.column));
                } else {
                    retype(editor, name.constData(), u'v' + field.column);
                }
            }
            click(editor, "BitBtn1");
        }));
        const QString id = sql.scalar("SELECT max(ID) FROM D_B");
        for (const CardField& field : cardFields()) {
            QCOMPARE(cardValue(sql, id, field.column),
                     field.isLookup() ? listed.value(field.column) : u'v' + field.column);
        }
    }

    // The boxes keep the names the editor has always given them, whatever fields come in
    // between; a field added since is named after its column.
    void boxesKeepTheirNames_data() {
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("name");
        // Maps each column to the object name expected for it. The last row is a column with no
        // older name, which gets Edit plus its column.
        for (const auto& [column, name] : {std::pair{"theType", "DBLookupComboBox1"},
                                           {"DArea", "DBLookupComboBox3"},
                                           {"BName", "EditB1"},
                                           {"BQQ", "EditB5"},
                                           {"BMSN", "EditB6"},
                                           {"BWW", "EditB7"},
                                           {"BDes", "EditB8"},
                                           {"DWWW", "EditD9"},
                                           {"FDes", "EditF4"},
                                           {"BWeChat", "EditBWeChat"}}) {
            QTest::newRow(column) << QString::fromLatin1(column) << QString::fromLatin1(name);
        }
    }
    void boxesKeepTheirNames() {
        QFETCH(QString, column);
        QFETCH(QString, name);
        // editorControlName is checked on its own, without starting the program.
        QCOMPARE(editorControlName(cardField(column)), name);
    }

    // 微信 stands beside QQ号码, in the frame's grid.
    void weChatStandsBesideQq() {
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            const QRect qq = control<QWidget>(editor, "EditB5")->geometry();
            const QRect weChat = control<QWidget>(editor, "EditBWeChat")->geometry();
            QCOMPARE(weChat.top(), qq.top());
            // Same top and same parent frame, 200 pixels to the right of the QQ box.
            QCOMPARE(weChat.left() - qq.left(), 200);
            QCOMPARE(control<QWidget>(editor, "EditBWeChat")->parentWidget(),
                     control<QWidget>(editor, "EditB5")->parentWidget());
            click(editor, "BitBtn2");
        }));
    }

    void nameMustNotBeEmpty_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("saved");
        QTest::newRow("empty") << QString() << false;
        // Blanks only counts as a name: the check is for an empty name, and the value is stored
        // untrimmed.
        QTest::newRow("blanks only") << QStringLiteral("   ") << true;
    }
    void nameMustNotBeEmpty() {
        QFETCH(QString, name);
        QFETCH(bool, saved);
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            // A phone number typed first shows that the other boxes keep their text through a
            // refusal.
            retype(editor, "EditB2", "010-1234567");
            retype(editor, "EditB1", name);
            click(editor, "BitBtn1");
            if (saved) {
                // ID 1 is the first card, because the scratch copy's D_B starts empty.
                QCOMPARE(cardValue(m_program->sql(), "1", "BName"), name); // not trimmed
                return;
            }
            QCOMPARE(plainMessages(), QStringList({"姓名 不能为空！"}));
            QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("EditB1"));
            QCOMPARE(textOf(editor, "EditB2"), QStringLiteral("010-1234567"));
        }));
        QCOMPARE(cardCount(m_program->sql()), saved ? 1 : 0);
    }

    void liveDuplicateIsRefusedInNewMode_data() {
        QTest::addColumn<QString>("storedType");
        QTest::addColumn<QString>("storedName");
        QTest::addColumn<QString>("storedSex");
        QTest::addColumn<bool>("storedDeleted");
        QTest::addColumn<QString>("type"); // "" leaves the drop-down without a selection
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("refusal"); // "" when the card is inserted

        // A duplicate is a live card with the same category, name and sex. The name is compared
        // without letter case, and the refusal echoes the typed name.
        QTest::newRow("same live card") << "客户"
                                        << "张三"
                                        << "男" << false << "客户"
                                        << "张三"
                                        << "客户 张三 男 已经存在！";
        QTest::newRow("only a deleted one") << "客户"
                                            << "张三"
                                            << "男" << true << "客户"
                                            << "张三"
                                            << "";
        QTest::newRow("other category") << "同事"
                                        << "张三"
                                        << "男" << false << "客户"
                                        << "张三"
                                        << "";
        QTest::newRow("letter case aside") << "客户"
                                           << "Alice"
                                           << "男" << false << "客户"
                                           << "ALICE"
                                           << "客户 ALICE 男 已经存在！";
        QTest::newRow("quote in the name") << "客户"
                                           << "O'Neil"
                                           << "男" << false << "客户"
                                           << "O'Neil"
                                           << "客户 O'Neil 男 已经存在！";
        // With the default category cleared, both the stored card and the new one have an empty
        // category. They still match, so the refusal starts with a blank.
        QTest::newRow("no category chosen") << ""
                                            << "张三"
                                            << "男" << false << ""
                                            << "张三"
                                            << " 张三 男 已经存在！";
    }
    void liveDuplicateIsRefusedInNewMode() {
        QFETCH(QString, storedType);
        QFETCH(QString, storedName);
        QFETCH(QString, storedSex);
        QFETCH(bool, storedDeleted);
        QFETCH(QString, type);
        QFETCH(QString, name);
        QFETCH(QString, refusal);
        DirectSql& sql = m_program->sql();
        // insertCard fills in its own date and province. Only category, name and sex matter for
        // the duplicate check.
        const QString id = insertCard(sql, storedType, storedName, storedSex);
        if (storedDeleted) {
            sql.exec("UPDATE D_B SET theDel='是' WHERE ID=" + id);
        }
        if (type.isEmpty()) {
            // Clearing the default category in D_Mr makes the new editor open with no category
            // selected.
            sql.exec("UPDATE D_Mr SET theType=''");
        }
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            if (!type.isEmpty()) {
                choose(editor, "DBLookupComboBox1", type);
            }
            retype(editor, "EditB1", name);
            // An e-mail typed in another box shows that a refusal keeps the rest of the form.
            retype(editor, "EditB4", "a@b.cn");
            click(editor, "BitBtn1");
            if (refusal.isEmpty()) {
                QCOMPARE(lastMessage(), QStringLiteral("恭喜！恭喜！名片 新增 保存成功！"));
                return;
            }
            QCOMPARE(plainMessages(), QStringList({refusal}));
            QCOMPARE(editor->focusWidget()->objectName(), QStringLiteral("EditB1"));
            QCOMPARE(textOf(editor, "EditB4"), QStringLiteral("a@b.cn")); // kept for a retry
        }));
        // The stored card plus the new one after a save, or only the stored card after a refusal.
        QCOMPARE(cardCount(sql), refusal.isEmpty() ? 2 : 1);
    }

    void theSameCardTwiceIsRefusedTheSecondTime() {
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            retype(editor, "EditB1", "张三");
            click(editor, "BitBtn1");
            QCOMPARE(textOf(editor, "EditB1"), QString());
            // After the save the form is blank with the focus back in the name box, so the same
            // name goes in again.
            typeText(editor->focusWidget(), "张三");
            click(editor, "BitBtn1");
            QCOMPARE(plainMessages(),
                     QStringList({"恭喜！恭喜！名片 新增 保存成功！", "客户 张三 男 已经存在！"}));
        }));
        QCOMPARE(cardCount(m_program->sql()), 1);
    }

    // A change is saved over the card, its entry date and live flag kept; a change that would
    // make it equal to another live card is refused like a new duplicate, and nothing is
    // written until the user changes it again.
    void editModeChangesTheCardButNotItsDateOrLiveFlag() {
        DirectSql& sql = m_program->sql();
        insertCard(sql, "客户", "李四", "男"); // a live card the first change would equal
        const QStringList stored = sampleCard();
        // The editor below opens on this card, as its title, ID and loaded fields check.
        const QString id = insertFullCard(sql, stored);
        m_program->start();
        QVERIFY(withCardEditorOnCurrentCard([&](QWidget* editor) {
            QCOMPARE(editor->windowTitle(), QStringLiteral("修改 名片"));
            QCOMPARE(qobject_cast<TfrmD_D*>(editor)->cardId(), id.toLongLong());
            QCOMPARE(lookupsShown(editor), QStringList({"同事", "女", "上海"}));
            QStringList boxes;
            for (const Box& box : Boxes) {
                boxes << QString::fromLatin1(box.column).toLower() + QStringLiteral("值");
            }
            // The name box shows 王五 from the sample rather than bname值.
            boxes[0] = "王五";
            QCOMPARE(allBoxTexts(editor), boxes);
            // The cursor starts at 0, so a long value shows from its beginning.
            QCOMPARE(control<QLineEdit>(editor, "EditB4")->cursorPosition(), 0);

            choose(editor, "DBLookupComboBox1", "客户");
            choose(editor, "DBLookupComboBox2", "男");
            retype(editor, "EditB1", "李四");
            // Emptying FDes checks that a cleared box is saved as empty.
            retype(editor, "EditF4", QString());
            click(editor, "BitBtn1");
            // Category 客户, name 李四 and sex 男 now equal the other live card, so the save is refused
            // and the stored row stays untouched.
            QCOMPARE(plainMessages(), QStringList({"客户 李四 男 已经存在！"}));
            QVERIFY(editor->isVisible());
            QCOMPARE(cardRow(sql, id), stored);

            // Cleared so that the next check sees only the success message.
            Messages::clearRecord();
            retype(editor, "EditB1", "李五");
            click(editor, "BitBtn1");
            QCOMPARE(plainMessages(), QStringList({"恭喜！恭喜！名片 修改 保存成功！"}));
            QVERIFY(!editor->isVisible());
        }));
        // Positions 1 to 3 are theType, BName and BSex. theDate, theDel and every other field keep
        // their stored values, except the emptied FDes.
        QStringList expected = stored;
        expected[1] = "客户";
        expected[2] = "李五";
        expected[3] = "男";
        expected[CardColumns.indexOf("FDes")] = QString();
        QCOMPARE(cardRow(sql, id), expected); // theDate and theDel as they were
        QCOMPARE(cardCount(sql), 2);
        // The main list's current row shows the new name through its 姓名 field.
        QCOMPARE(frmMain->cardList->fieldByName("姓名"), QStringLiteral("李五"));
    }

    // A card whose category, sex or province is not in the lookup lists (an imported card)
    // opens with that drop-down showing the stored text; an edit of another field keeps it,
    // and picking a listed name replaces it.
    void unlistedLookupValuesSurviveAnEdit_data() {
        QTest::addColumn<int>("column"); // position in CardColumns
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("unlisted");
        QTest::addColumn<QString>("picked"); // empty: nothing picked
        // Each row stores one lookup column with text missing from its list. When picked is empty
        // only BMob changes, so the check is whether that text is written back as it was.
        QTest::newRow("category kept") << CardColumns.indexOf("theType") << "DBLookupComboBox1"
                                       << "VIP客户"
                                       << "";
        QTest::newRow("sex kept") << CardColumns.indexOf("BSex") << "DBLookupComboBox2"
                                  << "未知"
                                  << "";
        QTest::newRow("province kept") << CardColumns.indexOf("DArea") << "DBLookupComboBox3"
                                       << "广东省"
                                       << "";
        QTest::newRow("category replaced") << CardColumns.indexOf("theType") << "DBLookupComboBox1"
                                           << "VIP客户"
                                           << "朋友";
        QTest::newRow("sex replaced") << CardColumns.indexOf("BSex") << "DBLookupComboBox2"
                                      << "未知"
                                      << "女";
        QTest::newRow("province replaced") << CardColumns.indexOf("DArea") << "DBLookupComboBox3"
                                           << "广东省"
                                           << "广东";
    }
    void unlistedLookupValuesSurviveAnEdit() {
        QFETCH(int, column);
        QFETCH(QString, combo);
        QFETCH(QString, unlisted);
        QFETCH(QString, picked);
        DirectSql& sql = m_program->sql();
        QStringList stored = sampleCard();
        stored[column] = unlisted;
        const QString id = insertFullCard(sql, stored);
        m_program->start();
        const QByteArray comboName = combo.toLatin1();
        QVERIFY(withCardEditorOnCurrentCard([&](QWidget* editor) {
            QCOMPARE(shownIn(editor, comboName.constData()), unlisted);
            if (!picked.isEmpty()) {
                choose(editor, comboName.constData(), picked);
            }
            retype(editor, "EditB3", "13900000000");
            click(editor, "BitBtn1");
            QCOMPARE(plainMessages(), QStringList({"恭喜！恭喜！名片 修改 保存成功！"}));
        }));
        QStringList expected = stored;
        // Expected: the unlisted text survives the save unless a listed name was picked over it.
        expected[column] = picked.isEmpty() ? unlisted : picked;
        expected[CardColumns.indexOf("BMob")] = QStringLiteral("13900000000");
        QCOMPARE(cardRow(sql, id), expected);
    }

    void editModeRefusesTheEmptyName() {
        DirectSql& sql = m_program->sql();
        const QString id = insertFullCard(sql, sampleCard());
        m_program->start();
        QVERIFY(withCardEditorOnCurrentCard([&](QWidget* editor) {
            retype(editor, "EditB1", QString());
            click(editor, "BitBtn1");
            QCOMPARE(plainMessages(), QStringList({"姓名 不能为空！"}));
            QVERIFY(editor->isVisible());
        }));
        // sampleCard is deterministic, so a fresh call equals the stored row.
        QCOMPARE(cardRow(sql, id), sampleCard());
    }

    // The list offered the card, but it is gone or deleted by the time it is loaded or saved:
    // nothing is written and no success is reported.
    void editModeRefusesACardThatIsNoLongerLive_data() {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("beforeOpening");
        QTest::addColumn<bool>("loads");
        // loads says whether the editor still finds the card when it opens. A removed card leaves
        // the boxes empty, while a card only flagged as deleted still loads.
        QTest::newRow("removed before opening") << "DELETE FROM D_B WHERE ID=%1" << true << false;
        QTest::newRow("deleted before opening")
            << "UPDATE D_B SET theDel='是' WHERE ID=%1" << true << true;
        QTest::newRow("removed while open") << "DELETE FROM D_B WHERE ID=%1" << false << true;
        QTest::newRow("deleted while open")
            << "UPDATE D_B SET theDel='是' WHERE ID=%1" << false << true;
    }
    void editModeRefusesACardThatIsNoLongerLive() {
        QFETCH(QString, change);
        QFETCH(bool, beforeOpening);
        QFETCH(bool, loads);
        DirectSql& sql = m_program->sql();
        const QString id = insertFullCard(sql, sampleCard());
        m_program->start();
        // When beforeOpening is set, the change lands after the list has shown the card but before
        // the editor reads it.
        if (beforeOpening) {
            sql.exec(change.arg(id));
        }
        QVERIFY(withCardEditorOnCurrentCard([&](QWidget* editor) {
            QCOMPARE(textOf(editor, "EditB1"), loads ? QStringLiteral("王五") : QString());
            if (!beforeOpening) {
                sql.exec(change.arg(id));
            }
            retype(editor, "EditB1", "赵六");
            click(editor, "BitBtn1");
            // Whatever the timing, the save is refused with the same message and the typed name
            // stays in the box.
            QCOMPARE(plainMessages(), QStringList({"该名片已不存在或已被删除，修改没有保存！"}));
            QVERIFY(editor->isVisible());
            QCOMPARE(textOf(editor, "EditB1"), QStringLiteral("赵六"));
        }));
        QCOMPARE(sql.count("SELECT ID FROM D_B WHERE BName='赵六'"), 0);
        // DELETE leaves no card. The flagged card remains, still with its old name.
        QCOMPARE(cardCount(sql), change.startsWith("DELETE") ? 0 : 1);
    }

    // Another program saves the card while it is open here: 保存 overwrites nothing and says
    // so, the window stays open with what the user typed, the other save stays. Asked, the
    // two versions show side by side, the fields that differ marked.
    void editModeKeepsACardSavedMeanwhile_data() {
        QTest::addColumn<bool>("compare");
        QTest::newRow("two versions shown") << true;
        QTest::newRow("not shown") << false;
    }
    void editModeKeepsACardSavedMeanwhile() {
        QFETCH(bool, compare);
        DirectSql& sql = m_program->sql();
        const QString id = insertFullCard(sql, sampleCard());
        m_program->start();
        QStringList differing; // field, typed, saved
        bool versionsShown = false;
        QVERIFY(withCardEditorOnCurrentCard([&](QWidget* editor) {
            retype(editor, "EditB2", "我的电话");
            // The other save happens after the editor has loaded the card, so at 保存 the editor's
            // copy is stale.
            sql.exec("UPDATE D_B SET FDes='别人的备注' WHERE ID=" + id);
            retype(editor, "EditF4", "我的备注");
            // Answers the side-by-side question that 保存 will ask, so it is queued before the
            // click.
            Messages::queueAnswer(compare);
            if (compare) {
                // Registered before the click, because the versions window is modal and the click
                // blocks in it. A bold entry in the typed column marks a differing field. Each is
                // recorded as field/typed/saved, and Esc then closes the window.
                whenModalShown([&](QWidget* versions) {
                    versionsShown = true;
                    auto* table = versions->findChild<QTableWidget*>("Versions");
                    for (int row = 0; row < table->rowCount(); ++row) {
                        if (table->item(row, 1)->font().bold()) {
                            differing << table->item(row, 0)->text() + u'/' +
                                             table->item(row, 1)->text() + u'/' +
                                             table->item(row, 2)->text();
                        }
                    }
                    QTest::keyClick(versions, Qt::Key_Escape);
                });
            }
            click(editor, "BitBtn1");
            // Only the question is recorded: no success and no error.
            QCOMPARE(Messages::shown().size(), 1);
            const Messages::Shown question = Messages::shown().first();
            QCOMPARE(question.kind, Messages::Kind::Question);
            QCOMPARE(question.text,
                     QStringLiteral("这张名片在您打开之后已被其他用户（或其他程序）修改，"
                                    "本次修改没有保存，以免覆盖对方的修改。您输入的内容仍在窗口中。"
                                    "要把对方保存的内容和您输入的内容并排显示吗？"));
            QVERIFY(editor->isVisible());
            QCOMPARE(textOf(editor, "EditB2"), QStringLiteral("我的电话"));
            QCOMPARE(textOf(editor, "EditF4"), QStringLiteral("我的备注"));
        }));
        QCOMPARE(versionsShown, compare);
        if (compare) {
            const QStringList sample = sampleCard();
            // Exactly two fields differ: the phone typed here against the sample value, and the
            // note typed here against the other program's note.
            QCOMPARE(differing,
                     (QStringList{"固定电话/我的电话/" + sample[CardColumns.indexOf("BPho")],
                                  "补充信息/我的备注/别人的备注"}));
        }
        QStringList expected = sampleCard();
        expected[CardColumns.indexOf("FDes")] = QStringLiteral("别人的备注");
        // The table holds the other program's note, and the typed phone was not written.
        QCOMPARE(cardRow(sql, id), expected);
    }

    void boxesTakeNoMoreBytesThanTheirLimit_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("column");
        QTest::addColumn<int>("limit");
        for (const Box& box : Boxes) {
            // One data row per typed box, named after its control.
            QTest::newRow(box.name.constData())
                << QString::fromLatin1(box.name) << QString::fromLatin1(box.column) << box.limit;
        }
    }
    void boxesTakeNoMoreBytesThanTheirLimit() {
        QFETCH(QString, box);
        QFETCH(QString, column);
        QFETCH(int, limit);
        m_program->start();
        const QByteArray name = box.toLatin1();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            // Every box except the name box needs a name as well, or the save would be refused for
            // an empty name.
            if (box != QLatin1String("EditB1")) {
                retype(editor, "EditB1", "张三");
            }
            // Latin letters on the keyboard, then Chinese through the input method.
            retype(editor, name.constData(), QString(limit + 3, QChar(u'9')));
            // Digits take one byte each, so limit + 3 are typed and limit are kept. For a 20-byte
            // box, 23 are typed and 20 stay.
            QCOMPARE(textOf(editor, name.constData()), QString(limit, QChar(u'9')));
            retype(editor, name.constData(), QString(limit, QChar(u'长')));
            // Each 长 takes two bytes here, so limit / 2 of them fit, rounded down. A 20-byte box
            // takes 10, and an 11-byte box takes 5.
            QCOMPARE(textOf(editor, name.constData()), QString(limit / 2, QChar(u'长')));
            click(editor, "BitBtn1");
        }));
        // The save stores exactly what the box shows, in card 1.
        QCOMPARE(cardValue(m_program->sql(), "1", column), QString(limit / 2, QChar(u'长')));
    }

    void aLongerStoredValueLoadsWholeAndSavesAsShown() {
        DirectSql& sql = m_program->sql();
        QStringList stored = sampleCard();
        stored[2] = QString(15, QChar(u'名')); // BName: 30 bytes, the box takes 20
        stored[CardColumns.indexOf("DPos")] = QStringLiteral("100000-1234"); // 11 bytes, the box 10
        const QString id = insertFullCard(sql, stored);
        m_program->start();
        QVERIFY(withCardEditorOnCurrentCard([&](QWidget* editor) {
            // Loaded whole although it is over the box's limit: the limit applies to typing, not
            // to loading.
            QCOMPARE(textOf(editor, "EditB1"), stored[2]);
            QCOMPARE(textOf(editor, "EditD8"), stored[CardColumns.indexOf("DPos")]);
            auto* nameBox = control<QLineEdit>(editor, "EditB1");
            QTest::mouseClick(nameBox, Qt::LeftButton);
            QTest::keyClick(nameBox, Qt::Key_End);
            QTest::keyClick(nameBox, Qt::Key_Backspace);
            // After Backspace the name is 14 characters, 28 bytes, still over the 20-byte limit,
            // so neither x nor 名 is accepted.
            typeText(nameBox, "x名"); // shortened, but not lengthened again
            QCOMPARE(nameBox->text(), QString(14, QChar(u'名')));
            click(editor, "BitBtn1");
        }));
        QCOMPARE(cardValue(sql, id, "BName"), QString(14, QChar(u'名')));
        // DPos was never touched, so all 11 of its bytes are saved back.
        QCOMPARE(cardValue(sql, id, "DPos"), QStringLiteral("100000-1234"));
    }

    // Quotes, SQL wildcards and comment marks, characters outside GBK: typed into every box,
    // they are stored exactly, and the duplicate check still finds the card.
    void hostileTypedValuesAreStoredExactly() {
        DirectSql& sql = m_program->sql();
        m_program->start();
        QStringList typed;
        for (int i = 0; i < Boxes.size(); ++i) {
            // Each box gets its own value made of a quote, a two-digit index, SQL wildcards, an
            // emoji outside the BMP and a Hangul syllable. Box 3, for example, gets '03%_😀한.
            typed << QStringLiteral("'%1%_😀한").arg(i, 2, 10, QChar(u'0')); // 10 bytes
        }
        typed[0] = QStringLiteral("O'Neil'--; %");             // the name
        typed[1] = QChar(0xFEFF) + QStringLiteral("010-1234"); // a leading byte order mark
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            for (int i = 0; i < Boxes.size(); ++i) {
                retype(editor, Boxes[i].name.constData(), typed[i]);
            }
            QCOMPARE(allBoxTexts(editor), typed);
            click(editor, "BitBtn1");
            QCOMPARE(lastMessage(), QStringLiteral("恭喜！恭喜！名片 新增 保存成功！"));
            // After the save the other boxes are blank again. Typing only the same name checks
            // that the duplicate test finds a name holding a quote, a comment mark and %.
            retype(editor, "EditB1", typed[0]);
            click(editor, "BitBtn1");
            QCOMPARE(lastMessage(), QStringLiteral("客户 O'Neil'--; % 男 已经存在！"));
        }));
        QCOMPARE(cardCount(sql), 1);
        for (int i = 0; i < Boxes.size(); ++i) {
            QCOMPARE(cardValue(sql, "1", QString::fromLatin1(Boxes[i].column)), typed[i]);
        }
    }

    // Values that no keyboard gives (line breaks, a tab, a NUL, a leading byte order mark,
    // texts beyond the limits and beyond QLineEdit's own 32,767 characters), as an import
    // stores them, survive loading and saving back untouched.
    void hostileStoredValuesSurviveAnEdit() {
        DirectSql& sql = m_program->sql();
        const QStringList hostile = {"a'b''c",
                                     "line1\nline2",
                                     "line1\r\nline2",
                                     "tab\there",
                                     QString("nul") + QChar(0) + "x",
                                     "100%_",
                                     "\\'; DROP TABLE D_B; --",
                                     "😀😀",
                                     "한국어",
                                     QString(150, QChar(u'长')),
                                     QChar(0xFEFF) + QStringLiteral("前置BOM"),
                                     QString(40000, QChar(u'长'))};
        QStringList stored = sampleCard();
        // Columns 4 to 24 take the hostile values in turn, each with its column index appended.
        // Column 16 gets the NUL text plus 16, and column 23 gets the 40,000-character text.
        // Column 11 keeps its sample value.
        for (int i = 4; i < 25; ++i) {
            if (i != 11) { // DArea is a drop-down
                stored[i] = hostile[i % hostile.size()] + QString::number(i);
            }
        }
        // insertFullCard goes through sqlText, so the NUL arrives through char(0) and each value
        // reaches the table whole.
        const QString id = insertFullCard(sql, stored);
        m_program->start();
        QVERIFY(withCardEditorOnCurrentCard([&](QWidget* editor) {
            // Each box shows its stored value exactly, even past its byte limit or QLineEdit's own
            // length limit.
            for (int i = 0; i < Boxes.size(); ++i) {
                const QString column = QString::fromLatin1(Boxes[i].column);
                QCOMPARE(textOf(editor, Boxes[i].name.constData()),
                         stored[CardColumns.indexOf(column)]);
            }
            click(editor, "BitBtn1");
            QCOMPARE(lastMessage(), QStringLiteral("恭喜！恭喜！名片 修改 保存成功！"));
        }));
        // Saving without a change writes every value back unchanged.
        QCOMPARE(cardRow(sql, id), stored);
    }

    void shrunkWindowStillShowsEveryControl() {
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            checkEveryControlShowsAtMinimumSize(editor);
            QVERIFY(control<QPushButton>(editor, "BitBtn1")->isVisible()); // 保存
            QVERIFY(control<QPushButton>(editor, "BitBtn2")->isVisible()); // 退出
        }));
    }

    void tabOrderAndKeys() {
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            QStringList order;
            QWidget* widget = control<QWidget>(editor, "DBLookupComboBox1");
            // Walks the whole focus chain from the category drop-down until it returns there. Only
            // named widgets that take Tab focus and are visible within the editor are listed.
            do {
                if ((widget->focusPolicy() & Qt::TabFocus) && !widget->objectName().isEmpty() &&
                    widget->isVisibleTo(editor)) {
                    order << widget->objectName();
                }
                widget = widget->nextInFocusChain();
            } while (widget->objectName() != QLatin1String("DBLookupComboBox1"));
            QCOMPARE(order, QStringList({"DBLookupComboBox1",
                                         "Button1",
                                         "EditB1",
                                         "DBLookupComboBox2",
                                         "EditB2",
                                         "EditB3",
                                         "EditB4",
                                         "EditB5",
                                         "EditBWeChat",
                                         "EditB6",
                                         "EditB7",
                                         "EditB8",
                                         "DBLookupComboBox3",
                                         "EditD1",
                                         "EditD2",
                                         "EditD3",
                                         "EditD4",
                                         "EditD5",
                                         "EditD6",
                                         "EditD7",
                                         "EditD8",
                                         "EditD9",
                                         "EditF1",
                                         "EditF2",
                                         "EditF3",
                                         "EditF4",
                                         "BitBtn1",
                                         "BitBtn2",
                                         "WebBrowser1"}));

            // Enter in a box does not save.
            retype(editor, "EditB1", "张三");
            // Return in a line edit must not trigger a save: no message and no card.
            QTest::keyClick(editor->focusWidget(), Qt::Key_Return);
            QVERIFY(Messages::shown().isEmpty());
            QCOMPARE(cardCount(m_program->sql()), 0);
            // Ctrl+S saves from wherever the focus is.
            QTest::keyClick(editor->focusWidget(), Qt::Key_S, Qt::ControlModifier);
            QCOMPARE(Messages::shown().size(), 1);
            QCOMPARE(cardCount(m_program->sql()), 1);
            // Alt with a letter types nothing into the box.
            retype(editor, "EditB3", "13800138000");
            // With Alt held, the S key must not reach the box as text.
            QTest::keyClick(editor->focusWidget(), Qt::Key_S, Qt::AltModifier);
            QCOMPARE(control<QLineEdit>(editor, "EditB3")->text(), QStringLiteral("13800138000"));
            // Enter on the focused "保存" presses it, as on any focused button: the blank
            // card is refused.
            auto* save = control<QPushButton>(editor, "BitBtn1");
            control<QLineEdit>(editor, "EditB3")->clear();
            save->setFocus();
            QTest::keyClick(save, Qt::Key_Return);
            QCOMPARE(Messages::shown().size(), 2);
            QCOMPARE(Messages::shown().last().text, QStringLiteral("姓名 不能为空！"));
            // Esc closes the editor, as 退出 does.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
            QVERIFY(!editor->isVisible());
        }));
        // Only the card saved with Ctrl+S is stored. The blank card was refused.
        QCOMPARE(cardCount(m_program->sql()), 1);
    }

    // A screen reader names each drop-down by its label and reads the chosen name as its
    // value, not the value alone.
    void dropDownsAreAnnouncedByTheirLabel() {
        m_program->start();
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            const struct {
                const char* combo;
                QString label;
            } dropDowns[] = {{"DBLookupComboBox1", QStringLiteral("分类")},
                             {"DBLookupComboBox2", QStringLiteral("性别")},
                             {"DBLookupComboBox3", QStringLiteral("省份")}};
            for (const auto& dropDown : dropDowns) {
                auto* combo = control<LookupCombo>(editor, dropDown.combo);
                QVERIFY(combo->count() > 0);
                // The last listed item is chosen, so the announced value is a real, non-empty
                // name.
                choose(editor, dropDown.combo, combo->itemText(combo->count() - 1));
                QAccessibleInterface* announced = QAccessible::queryAccessibleInterface(combo);
                QVERIFY(announced);
                QCOMPARE(announced->role(), QAccessible::ComboBox);
                QCOMPARE(announced->text(QAccessible::Name), dropDown.label);
                QCOMPARE(announced->text(QAccessible::Value), combo->shownText());
                QVERIFY(!combo->shownText().isEmpty());
            }
        }));
    }

    void engineErrorsLeaveTheWindowOpen() {
        DirectSql& sql = m_program->sql();
        m_program->start();
        // The sex list cannot be read when the editor is created; the insert always fails.
        sql.exec("ALTER TABLE D_Sex RENAME TO D_Sex_gone");
        sql.exec("CREATE TRIGGER no_insert BEFORE INSERT ON D_B "
                 "BEGIN SELECT RAISE(FAIL, '磁盘已满'); END");
        QVERIFY(withNewCardEditor([&](QWidget* editor) {
            // Creating the editor reports an error that names D_Sex, yet the editor still opens:
            // the category list loads and shows its default, while the province list stays empty.
            QVERIFY(lastErrorText().contains("D_Sex"));
            QVERIFY(control<LookupCombo>(editor, "DBLookupComboBox1")->count() > 0);
            QCOMPARE(control<LookupCombo>(editor, "DBLookupComboBox3")->count(), 0);
            QCOMPARE(shownIn(editor, "DBLookupComboBox1"), QStringLiteral("客户"));

            Messages::clearRecord();
            retype(editor, "EditB1", "张三");
            click(editor, "BitBtn1");
            // The trigger's RAISE text reaches the error message. No plain message reports a
            // success, and the typed name stays for a retry.
            QVERIFY(lastErrorText().contains("磁盘已满"));
            QVERIFY(plainMessages().isEmpty());
            QVERIFY(editor->isVisible());
            QCOMPARE(textOf(editor, "EditB1"), QStringLiteral("张三"));
        }));
        // The trigger refused the insert, so D_B is still empty.
        QCOMPARE(cardCount(sql), 0);
    }

private:
    std::unique_ptr<ProgramFixture> m_program;
};

QTEST_MAIN(TestCardEditor)
#include "tst_cardeditor.moc"
