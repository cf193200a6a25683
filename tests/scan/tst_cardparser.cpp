/*
 * Checks that parseCardLines turns recognised text lines into a card's fields. A data table pairs
 * lists of lines with the exact field hash expected. Further checks cover three cases: the largest
 * print height chooses BName, lines that give no field are kept in unusedLines, and every province
 * stored in D_P of a scratch database lands in DArea. The last pair builds a CardScan by hand and
 * checks that uncertainColumns marks the fields read from low-confidence lines, or fields whose
 * value no line holds as read.
 */
#include "scan/cardparser.h"
#include "scan/cardscanner.h"
#include "testsupport.h"

#include <QTest>

// The field rules as a table: lines as the recogniser reads them → the card's fields.
class TestCardParser : public QObject {
    Q_OBJECT

private slots:
    void fields_data();
    void fields();
    void largestPrintIsTheName();
    void unusedLinesAreKept();
    void everyProvinceOfTheList();
    void fieldsToCheck_data();
    void fieldsToCheck();
};

using Fields = QHash<QString, QString>;
// Lets addColumn<Fields> and QFETCH carry the hash through the data table; without it those calls
// do not compile for this type.
Q_DECLARE_METATYPE(Fields)

void TestCardParser::fields_data() {
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<Fields>("expected");

    // DArea and DCity appear in no line and are worked out from the address. One line with two
    // labels yields both DPho and DFax, and the spaces in the mobile number are dropped.
    QTest::newRow("chinese card, labels on one line")
        << QStringList{"张伟 销售总监",
                       "深圳市华创科技有限公司",
                       "地址：广东省深圳市南山区科技园路88号",
                       "电话：0755-86001234传真：0755-86001235",
                       "手机：138 1234 5678",
                       "邮箱：zhangwei@huachuang.com",
                       "网址：www.huachuang.com"}
        << Fields{{"BName", "张伟"},
                  {"DJob", "销售总监"},
                  {"DName", "深圳市华创科技有限公司"},
                  {"DAdd", "广东省深圳市南山区科技园路88号"},
                  {"DArea", "广东"},
                  {"DCity", "深圳"},
                  {"DPho", "0755-86001234"},
                  {"DFax", "0755-86001235"},
                  {"BMob", "13812345678"},
                  {"BMail", "zhangwei@huachuang.com"},
                  {"DWWW", "www.huachuang.com"}};
    // The spaces between the characters of the name are removed. Since the hash is compared whole,
    // the 项目经理 on the third line must not become a field of its own; only 研发中心 is taken from that
    // line.
    QTest::newRow("compound surname, name spaced, title never a surname")
        << QStringList{"欧 阳 娜 娜", "高级工程师", "研发中心 项目经理"}
        << Fields{{"BName", "欧阳娜娜"}, {"DJob", "高级工程师"}, {"DPart", "研发中心"}};
    // The line starts with a character the name rules could take as a surname, yet it must give
    // DJob alone and no BName.
    QTest::newRow("a title starting with a surname")
        << QStringList{"项目经理"} << Fields{{"DJob", "项目经理"}};
    QTest::newRow("name and title run together")
        << QStringList{"司马光总经理"} << Fields{{"BName", "司马光"}, {"DJob", "总经理"}};
    QTest::newRow("department and title run together")
        << QStringList{"李娜", "市场部经理"}
        << Fields{{"BName", "李娜"}, {"DPart", "市场部"}, {"DJob", "经理"}};
    // The 市 that starts the first line must not make it an address; the real address on the next
    // line still yields DArea and DCity.
    QTest::newRow("a department of the market is no address")
        << QStringList{"市场部销售经理", "湖北省武汉市洪山区长江路65号创新大厦2702室"}
        << Fields{{"DPart", "市场部"},
                  {"DJob", "销售经理"},
                  {"DAdd", "湖北省武汉市洪山区长江路65号创新大厦2702室"},
                  {"DArea", "湖北"},
                  {"DCity", "武汉"}};
    // The trailing six digits are split off into DPos and removed from DAdd. A municipality gives
    // the same value for DArea and DCity.
    QTest::newRow("municipality, postcode at the address's end")
        << QStringList{"北京市朝阳区建国路88号SOHO现代城 100022"}
        << Fields{{"DAdd", "北京市朝阳区建国路88号SOHO现代城"},
                  {"DPos", "100022"},
                  {"DArea", "北京"},
                  {"DCity", "北京"}};
    // The label has an ASCII colon, and DArea is filled from the city although the line names no
    // province.
    QTest::newRow("city without province")
        << QStringList{"地址:杭州市西湖区文三路90号"}
        << Fields{{"DAdd", "杭州市西湖区文三路90号"}, {"DArea", "浙江"}, {"DCity", "杭州"}};
    QTest::newRow("autonomous region")
        << QStringList{"广西壮族自治区南宁市青秀区民族大道100号"}
        << Fields{{"DAdd", "广西壮族自治区南宁市青秀区民族大道100号"},
                  {"DArea", "广西"},
                  {"DCity", "南宁"}};
    // The misread fax label still leads to DFax. The extension stays joined to the number with 转
    // and no spaces, and +86 is dropped from the mobile.
    QTest::newRow("misread fax label, extension, mobile with +86")
        << QStringList{"传眞:010-6552 8899", "Tel: (010) 6552 8888 转 8001", "M: +86 139-0101-2345"}
        << Fields{
               {"DFax", "010-65528899"}, {"DPho", "010-65528888转8001"}, {"BMob", "13901012345"}};
    // With +86 the area code is written without its leading 0, so 21 must come back as 021.
    QTest::newRow("+86 with area code without its 0")
        << QStringList{"T: +86 21 6888 1234", "F: +86 21 6888 1235"}
        << Fields{{"DPho", "021-68881234"}, {"DFax", "021-68881235"}};
    // The area code's length is not fixed: 0256848 6133 splits as 025-68486133, while 07558600
    // 1234 splits as 0755-86001234. The third line adds no field to the expected hash.
    QTest::newRow("area codes of three and four digits, spaces lost")
        << QStringList{"T: 0256848 6133", "F: 07558600 1234", "(010)52086834"}
        << Fields{{"DPho", "025-68486133"}, {"DFax", "0755-86001234"}};
    // Blanks are put back between words and after commas and No., and Qingda0, with a digit zero,
    // still gives Qingdao and its province and city.
    QTest::newRow("english read without spaces")
        << QStringList{"MarketingDirector", "Room1608,InternationalCenter,No.140RenminRoad,Qingda0"}
        << Fields{{"DJob", "Marketing Director"},
                  {"DAdd", "Room 1608, International Center, No. 140 Renmin Road, Qingdao"},
                  {"DArea", "山东"},
                  {"DCity", "青岛"}};
    QTest::newRow("a capital of a name read small")
        << QStringList{"Grace wilson", "Product Manager"}
        << Fields{{"BName", "Grace Wilson"}, {"DJob", "Product Manager"}};
    // A number shaped like a mobile goes to BMob even though the label says 电话.
    QTest::newRow("mobile on the phone label goes to the mobile")
        << QStringList{"电话：13512345678"} << Fields{{"BMob", "13512345678"}};
    QTest::newRow("unlabelled numbers")
        << QStringList{"0571-88886666", "186 0000 1111"}
        << Fields{{"DPho", "0571-88886666"}, {"BMob", "18600001111"}};
    QTest::newRow("QQ and postcode") << QStringList{"QQ：12345678  邮编：310012"}
                                     << Fields{{"BQQ", "12345678"}, {"DPos", "310012"}};
    QTest::newRow("full-width signs")
        << QStringList{"Ｅ－ｍａｉｌ：ｌｉ＠ａｂｃ．ｃｎ"} << Fields{{"BMail", "li@abc.cn"}};
    // Only one place for the @ gives a valid address, so that place is taken.
    QTest::newRow("@ read as o, one valid place")
        << QStringList{"邮箱：wangfangoabc-tech.cn"} << Fields{{"BMail", "wangfang@abc-tech.cn"}};
    QTest::newRow("@ read as o, chosen by the website")
        << QStringList{"E-mail: tom.lioexample.com", "www.example.com"}
        << Fields{{"BMail", "tom.li@example.com"}, {"DWWW", "www.example.com"}};
    // Without a website to choose between the places, the address is stored exactly as read.
    QTest::newRow("@ read as o, ambiguous: left as read")
        << QStringList{"E-mail: tom.lioexample.com"} << Fields{{"BMail", "tom.lioexample.com"}};
    // Only the first line gives DName; the second line yields no field at all.
    QTest::newRow("company word inside a name is no label")
        << QStringList{"中国移动通信集团广东有限公司", "星光传媒有限公司"}
        << Fields{{"DName", "中国移动通信集团广东有限公司"}};
    QTest::newRow("english card")
        << QStringList{"John Smith",
                       "Sales Manager",
                       "Acme Trading Co., Ltd.",
                       "Room 1203, Tower A, No. 88 Jianguo Road, Chaoyang District, Beijing",
                       "Tel: +86 10 6500 1234",
                       "Mobile: +86 138 0013 8000",
                       "Email: john.smith@acme.com",
                       "www.acme.com"}
        << Fields{{"BName", "John Smith"},
                  {"DJob", "Sales Manager"},
                  {"DName", "Acme Trading Co., Ltd."},
                  {"DAdd", "Room 1203, Tower A, No. 88 Jianguo Road, Chaoyang District, Beijing"},
                  {"DArea", "北京"},
                  {"DCity", "北京"},
                  {"DPho", "010-65001234"},
                  {"BMob", "13800138000"},
                  {"BMail", "john.smith@acme.com"},
                  {"DWWW", "www.acme.com"}};
    // The English lines give no fields; each Chinese line fills its field.
    QTest::newRow("bilingual card: the chinese side wins")
        << QStringList{"王芳",
                       "Wang Fang",
                       "人力资源部",
                       "Human Resources Department",
                       "上海新图信息技术有限公司",
                       "Shanghai Xintu Information Technology Co., Ltd."}
        << Fields{
               {"BName", "王芳"}, {"DPart", "人力资源部"}, {"DName", "上海新图信息技术有限公司"}};
}

// Each data row lists every field of the card, so any extra or missing key fails the comparison.
void TestCardParser::fields() {
    QFETCH(QStringList, lines);
    QFETCH(Fields, expected);
    const ParsedCard card = parseCardLines(lines);
    QCOMPARE(card.fields, expected);
}

void TestCardParser::largestPrintIsTheName() {
    // Each CardLine pairs a text with a print size; 陈静 has the largest size (48) and must win over
    // 刘洋, who is listed first.
    const ParsedCard card =
        parseCardLines(std::vector<CardLine>{{"刘洋", 20}, {"陈静", 48}, {"总经理", 20}});
    QCOMPARE(card.fields.value("BName"), "陈静");
    QVERIFY(card.unusedLines.contains("刘洋"));
}

void TestCardParser::unusedLinesAreKept() {
    // The motto line is expected back split at its blank as two entries, in the order read.
    const ParsedCard card = parseCardLines(QStringList{"张伟", "诚信 共赢", "扫码关注"});
    QCOMPARE(card.fields.value("BName"), "张伟");
    QCOMPARE(card.unusedLines, (QStringList{"诚信", "共赢", "扫码关注"}));
}

// Each province of the delivered province list, at the start of an address, is put into 省份
// spelt as the list spells it.
void TestCardParser::everyProvinceOfTheList() {
    ScratchDatabase database;
    DirectSql sql(database.connectionString());
    // The provinces are joined into one string by group_concat with | and then split again, so
    // each name must be free of |.
    const QStringList provinces =
        sql.scalar("SELECT group_concat(theName, '|') FROM D_P").split(u'|');
    // The stored list must hold 34 provinces.
    QCOMPARE(provinces.size(), 34);
    for (const QString& province : provinces) {
        // The province is followed directly by a street with no city, so only the province list
        // can fill DArea.
        const ParsedCard card = parseCardLines(QStringList{province + "人民路1号创新大厦"});
        QCOMPARE(card.fields.value("DArea"), province);
    }
}

void TestCardParser::fieldsToCheck_data() {
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QList<float>>("confidences");
    QTest::addColumn<QStringList>("uncertain");

    // The four lines line up with the four confidences of each row below, by index.
    const QStringList card{"张伟", "地址：广东省深圳市南山区科技园路88号", "电话：(0755) 8600 1234",
                           "邮箱：zhangwei@huachuang.com"};
    // Here the phone number is reformatted from how it was read and still is not marked, so a sure
    // line alone is enough to leave its field unmarked.
    QTest::newRow("every line sure")
        << card << QList<float>{0.99F, 0.98F, 0.97F, 0.99F} << QStringList{};
    QTest::newRow("an unsure name")
        << card << QList<float>{0.6F, 0.98F, 0.97F, 0.99F} << QStringList{"BName"};
    // 省份 and 城市 come from the address and follow it.
    QTest::newRow("an unsure address")
        << card << QList<float>{0.99F, 0.7F, 0.97F, 0.99F} << QStringList{"DArea", "DCity", "DAdd"};
    QTest::newRow("a number written otherwise, unsure")
        << card << QList<float>{0.99F, 0.98F, 0.5F, 0.99F} << QStringList{"DPho"};
    // The "@" read as "o" is put back by the rules: no line holds the address as it stands.
    QTest::newRow("an e-mail address mended")
        << QStringList{"张伟", "邮箱：zhangweiohuachuang.com", "www.huachuang.com"}
        << QList<float>{0.99F, 0.99F, 0.99F} << QStringList{"BMail"};
}

// The fields a scan marks for checking: read from an unsure line, or held by no line as read.
void TestCardParser::fieldsToCheck() {
    QFETCH(QStringList, texts);
    QFETCH(QList<float>, confidences);
    QFETCH(QStringList, uncertain);
    CardScan scan;
    // confidences is read at the same index as texts, so each row needs at least as many
    // confidences as lines.
    for (qsizetype i = 0; i < texts.size(); ++i) {
        TextBox box;
        box.text = texts[i];
        box.confidence = confidences[i];
        scan.reading.lines.push_back(box);
        // Every line gets print size 0, so size cannot decide the name here.
        scan.lines.push_back({texts[i], 0});
    }
    // Parsing uses scan.lines only; the confidences in scan.reading are used only by
    // uncertainColumns.
    scan.card = parseCardLines(scan.lines);
    // Each row must still produce a name.
    QVERIFY(!scan.card.fields.value("BName").isEmpty());
    // The lists are compared in order, so uncertainColumns must return DArea, DCity, DAdd in that
    // order for the address row.
    QCOMPARE(uncertainColumns(scan), uncertain);
}

QTEST_GUILESS_MAIN(TestCardParser)
#include "tst_cardparser.moc"
