// The vCard library: the file the writer gives (lines, folding, escapes, the name split), the
// round trip of every field with hostile values, the versions and encodings the reader takes,
// and the files it refuses.

#include "db/engineerror.h"
#include "vcard/vcard.h"
#include "vcard/vcardnames.h"

#include <QBuffer>
#include <QStringDecoder>
#include <QTest>

namespace {
// A card with every field set, each value distinct.
CardValues fullCard(const QString& name) {
    CardValues card;
    int i = 0;
    for (const CardField& field : cardFields()) {
        card.insert(field.column, QStringLiteral("%1-%2").arg(field.caption).arg(++i));
    }
    card.insert("BName", name);
    return card;
}

QString refusal(const QByteArray& file) {
    try {
        readVCards(file);
    } catch (const EngineError& e) {
        return e.message();
    }
    return QString();
}
} // namespace

class TestVCard : public QObject {
    Q_OBJECT

private slots:
    // Writes two full cards, the first with an FDes value long enough to need folding, and checks
    // the raw bytes: version 3.0 header, CRLF endings, a 75-octet line limit, and folds that never
    // split a UTF-8 character.
    void fileIsVersion3WithCrlfAndFoldedLines() {
        CardValues card = fullCard(QStringLiteral("张伟"));
        // Sixty CJK characters take 180 UTF-8 octets and the emoji takes four, so the value folds
        // several times, and a fold counted in octets could land inside a multibyte character.
        card.insert("FDes", QString(60, QChar(u'长')) + QStringLiteral("abc🙂") +
                                QString(40, QChar(u'x')));
        const QByteArray file = writeVCards({card, fullCard(QStringLiteral("李娜"))});
        QVERIFY(file.startsWith("BEGIN:VCARD\r\nVERSION:3.0\r\n"));
        QVERIFY(file.endsWith("END:VCARD\r\n"));
        QCOMPARE(file.count("BEGIN:VCARD\r\n"), 2);
        // When the two counts are equal, every line feed is preceded by a carriage return.
        QCOMPARE(file.count('\n'), file.count("\r\n")); // no bare line feed
        bool folded = false;
        for (const QByteArray& line : file.split('\n')) {
            // Splitting on the line feed leaves the CR on each line, hence 75 + 1; the empty piece
            // after the final line feed passes trivially.
            QVERIFY2(line.size() <= 75 + 1, line.constData()); // 75 octets and the CR
            folded = folded || line.startsWith(' ');
            // A fresh decoder for each line means an error belongs to that line alone, so a
            // continuation line that begins in the middle of a character is caught.
            QStringDecoder utf8(QStringDecoder::Utf8);
            const QString text = utf8(line);
            QVERIFY2(!utf8.hasError(), "a line ends inside a character");
        }
        // Proves that at least one continuation line exists, so the checks above covered real
        // folds.
        QVERIFY(folded);
        // Reading the file back must unfold the lines and restore the long value exactly.
        QCOMPARE(readVCards(file).front().value("FDes"), card.value("FDes"));
    }

    // A card's photo goes as PHOTO in base64, folded like any line, and only with its card.
    void photoOfItsCard() {
        // The bytes i*7 wrap through many byte values, and 3000 bytes make 4000 base64 characters,
        // so the photo line folds many times.
        QByteArray jpeg(3000, '\0');
        for (int i = 0; i < jpeg.size(); ++i) {
            jpeg[i] = char(i * 7);
        }
        // Photos pair with cards by position: the first card gets an empty one and the second gets
        // the JPEG, so exactly one PHOTO line is expected.
        const QByteArray file = writeVCards(
            {fullCard(QStringLiteral("张伟")), fullCard(QStringLiteral("李娜"))}, {{}, jpeg});
        QCOMPARE(file.count("PHOTO;ENCODING=b;TYPE=JPEG:"), 1);
        // Searching only from the second card's FN line shows that the photo sits inside that
        // card, after its name.
        const QByteArray second = file.mid(file.indexOf("FN:李娜"));
        const qsizetype start = second.indexOf("PHOTO;ENCODING=b;TYPE=JPEG:");
        QVERIFY(start > 0);
        // Takes everything from PHOTO up to END:VCARD and removes each CRLF-plus-space fold; the
        // base64 text starts after the first colon, because base64 contains none.
        const QByteArray unfolded =
            second.mid(start, second.indexOf("\r\nEND:VCARD") - start).replace("\r\n ", "");
        QCOMPARE(QByteArray::fromBase64(unfolded.mid(unfolded.indexOf(':') + 1)), jpeg);
        // The photo line must not disturb card boundaries when the file is read.
        QCOMPARE(readVCards(file).size(), size_t(2));
    }

    void fieldsAndEscapes() {
        CardValues card;
        card.insert("BName", QStringLiteral("欧阳修"));
        card.insert("theType", QStringLiteral("客户,老朋友"));
        card.insert("BMob", QStringLiteral("138 0000 1111"));
        card.insert("DName", QStringLiteral("北京华联;商贸"));
        card.insert("DPart", QStringLiteral("销售部"));
        card.insert("DAdd", QStringLiteral("长安街1号"));
        card.insert("DCity", QStringLiteral("北京"));
        card.insert("BDes", QStringLiteral("第一行\n第二行 C:\\dir"));
        const QString text = QString::fromUtf8(writeVCards({card}));
        QVERIFY(text.contains("\r\nFN:欧阳修\r\n"));
        // 欧阳修 splits into the compound surname 欧阳 and the given name 修, and the three remaining N
        // components stay empty.
        QVERIFY(text.contains("\r\nN:欧阳;修;;;\r\n"));
        // A comma inside a text value is escaped, because an unescaped comma would split
        // CATEGORIES into two values.
        QVERIFY(text.contains("\r\nCATEGORIES:客户\\,老朋友\r\n"));
        QVERIFY(text.contains("\r\nTEL;TYPE=CELL:138 0000 1111\r\n"));
        // The semicolon inside DName is escaped, and the unescaped semicolon separates the
        // organisation from the department DPart.
        QVERIFY(text.contains("\r\nORG:北京华联\\;商贸;销售部\r\n"));
        // ADR has seven components in the order post box, extended, street, city, region, postal
        // code, country; only the street and city are set here.
        QVERIFY(text.contains("\r\nADR;TYPE=WORK:;;长安街1号;北京;;;\r\n"));
        // A newline becomes backslash-n and a backslash is doubled; in the C++ literal, "\\n" is
        // two characters and "\\\\" is two backslashes.
        QVERIFY(text.contains("\r\nNOTE:第一行\\n第二行 C:\\\\dir\r\n"));
        // BQQ and BWeChat are unset, so neither X-QQ nor IMPP may appear.
        QVERIFY(!text.contains("X-QQ")); // an empty field is left out
        QVERIFY(!text.contains("IMPP"));
        // WeChat is written twice, as X-WECHAT and as an IMPP weixin: address, both escaped;
        // reading back must yield the identifier once, not joined with itself.
        card.insert("BWeChat", QStringLiteral("wxid_欧阳;修"));
        const QString withWeChat = QString::fromUtf8(writeVCards({card}));
        QVERIFY(withWeChat.contains("\r\nX-WECHAT:wxid_欧阳\\;修\r\n"));
        QVERIFY(withWeChat.contains("\r\nIMPP:weixin:wxid_欧阳\\;修\r\n"));
        QCOMPARE(readVCards(withWeChat.toUtf8()).front().value("BWeChat"),
                 QStringLiteral("wxid_欧阳;修"));
    }

    // The rows expect the first character as a Chinese surname unless the name starts with 欧阳, 司马
    // or 诸葛 and is longer than it; Latin names take the last word as the family name.
    void nameSplit_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("family");
        QTest::addColumn<QString>("given");
        QTest::newRow("one-character surname") << "张伟"
                                               << "张"
                                               << "伟";
        QTest::newRow("three characters") << "曾小贤"
                                          << "曾"
                                          << "小贤";
        QTest::newRow("欧阳") << "欧阳修"
                              << "欧阳"
                              << "修";
        QTest::newRow("司马") << "司马相如"
                              << "司马"
                              << "相如";
        QTest::newRow("诸葛") << "诸葛亮"
                              << "诸葛"
                              << "亮";
        // Two characters only, so the compound surname does not apply and the split is one
        // character each.
        QTest::newRow("a name that is a compound surname") << "欧阳"
                                                           << "欧"
                                                           << "阳";
        QTest::newRow("one character") << "张"
                                       << "张"
                                       << "";
        QTest::newRow("Latin, family name last") << "John Smith"
                                                 << "Smith"
                                                 << "John";
        QTest::newRow("Latin, one word") << "Alice"
                                         << ""
                                         << "Alice";
        QTest::newRow("empty") << ""
                               << ""
                               << "";
    }
    void nameSplit() {
        QFETCH(QString, name);
        QFETCH(QString, family);
        QFETCH(QString, given);
        const SplitName split = splitName(name);
        QCOMPARE(split.family, family);
        QCOMPARE(split.given, given);
    }

    // Whatever a field holds comes back exactly, in every field.
    void hostileValuesRoundTrip_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("quotes") << "O'Brien \"引号\"";
        // Backslash sequences that look like vCard escapes must not be unescaped on reading, since
        // the writer escapes them first.
        QTest::newRow("separators") << "a;b,c:d\\e\\\\f\\n";
        // All three line-break forms appear, and the round trip must keep CRLF, LF and CR apart.
        QTest::newRow("line breaks") << "一\n二\r\n三\r四";
        QTest::newRow("blanks at the ends") << "  中间  ";
        // A value that looks like the end of a card must not end it; the second card read at 173
        // would reveal a split.
        QTest::newRow("card syntax") << "x\nEND:VCARD\nBEGIN:VCARD\nFN:假";
        // Looks like quoted-printable with a soft break; a 3.0 value must not be decoded as one.
        QTest::newRow("quoted-printable look") << "=E4=B8=AD =\n";
        QTest::newRow("uri look") << "tel:+86-10-1234";
        QTest::newRow("emoji and rare characters") << "🙂𠀀〇々";
        // The literal is split so that \x01 is not read as the longer hex escape \x01c, and the
        // NUL is added as a QChar because a char* literal would stop there.
        QTest::newRow("control characters") << QString("a\tb\x01"
                                                       "c") +
                                                   QChar(0) + "d";
        QTest::newRow("long") << QString(500, QChar(u'长')) + QString(77, QChar(u'x'));
    }
    void hostileValuesRoundTrip() {
        QFETCH(QString, value);
        CardValues card;
        for (const CardField& field : cardFields()) {
            // Appending the column name makes each field's value distinct, so a value landing in
            // the wrong field fails.
            card.insert(field.column, value + field.column);
        }
        // A normal second card follows the hostile one, so leakage between cards or an extra card
        // shows up in the count and in its name.
        const std::vector<CardValues> back = readVCards(writeVCards({card, fullCard("李")}));
        QCOMPARE(back.size(), size_t(2));
        for (const CardField& field : cardFields()) {
            QCOMPARE(back[0].value(field.column), card.value(field.column));
        }
        QCOMPARE(back[1].value("BName"), QStringLiteral("李"));
    }

    // Files of other programs: vCard 2.1 from older phones, 4.0 from newer ones.
    void otherVersions_data() {
        QTest::addColumn<QByteArray>("file");
        // Each entry is split at its first '=', so a value may itself contain '='.
        QTest::addColumn<QStringList>("expected"); // column=value
        // Version 2.1 style: bare TEL types (CELL, WORK, HOME, FAX) map to four different fields,
        // soft line breaks join the FN value, and a NOTE backslash stays literal.
        QTest::newRow("2.1 quoted-printable UTF-8, soft line break")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                          "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0;=E4=BC=9F;;;\r\n"
                          "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=E5=BC=A0=\r\n"
                          "=E4=BC=9F\r\n"
                          "TEL;CELL;VOICE:13800001111\r\n"
                          "TEL;WORK:010-1\r\nTEL;HOME:010-2\r\nTEL;FAX:010-3\r\n"
                          "EMAIL;INTERNET:zw@example.com\r\n"
                          "NOTE;ENCODING=QUOTED-PRINTABLE;CHARSET=UTF-8:=E5=A4=87 C:\\dir\r\n"
                          "END:VCARD\r\n")
            << QStringList{"BName=张伟", "BMob=13800001111",     "DPho=010-1",     "FPho=010-2",
                           "DFax=010-3", "BMail=zw@example.com", "BDes=备 C:\\dir"};
        // Bare LF endings, two legacy charset names, and no FN, so BName must be built from N; ORG
        // fills DName.
        QTest::newRow("2.1 GB2312 without a name line")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nN;CHARSET=GB2312:") +
                   QByteArray("\xD5\xC5;\xCE\xB0") + QByteArray(";;;\nORG;CHARSET=GBK:") +
                   QByteArray("\xB1\xB1\xBE\xA9") + QByteArray("\nEND:VCARD\n")
            << QStringList{"BName=张伟", "DName=北京"};
        // No CHARSET is given, so the reader must choose GBK by itself; message 281 names UTF-8
        // and GBK as the two it tries.
        QTest::newRow("2.1 GBK without a character set")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\nFN:") + QByteArray("\xD5\xC5\xCE\xB0") +
                   QByteArray("\r\nEND:VCARD\r\n")
            << QStringList{"BName=张伟"};
        // GENDER F becomes 女, the tel: prefix is dropped, the group prefix item1. is ignored, and
        // the home ADR collapses into FAdd as country, city, street and postal code joined by
        // spaces.
        QTest::newRow("4.0 uri phones, gender, quoted types, groups")
            << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anna Li\r\nGENDER:F\r\n"
                          "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+86-138\r\n"
                          "item1.EMAIL;TYPE=work:anna@example.com\r\n"
                          "ADR;TYPE=home:;;1 Main St;Springfield;;12345;USA\r\n"
                          "ADR;TYPE=work:;;长安街1号;北京;北京;100000;\r\n"
                          "X-QQ:10001\r\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\r\nEND:VCARD\r\n")
            << QStringList{"BName=Anna Li",
                           "BSex=女",
                           "BMob=+86-138",
                           "BMail=anna@example.com",
                           "FAdd=USA Springfield 1 Main St 12345",
                           "DAdd=长安街1号",
                           "DCity=北京",
                           "DArea=北京",
                           "DPos=100000",
                           "BQQ=10001"};
        QTest::newRow("微信 as X-WECHAT")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张伟\r\nX-WECHAT:wxid_zw\r\n"
                          "END:VCARD\r\n")
            << QStringList{"BName=张伟", "BWeChat=wxid_zw"};
        // The IMPP scheme is matched without regard to case and the PREF parameter is ignored,
        // while the xmpp address maps to no field.
        QTest::newRow("微信 as an IM address, another service left out")
            << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:张伟\r\n"
                          "IMPP;PREF=1:WeiXin:wxid_zw\r\nIMPP:xmpp:zw@example.com\r\n"
                          "END:VCARD\r\n")
            << QStringList{"BName=张伟", "BWeChat=wxid_zw"};
        // A repeated identifier is kept once, and a different one is appended after ", ".
        QTest::newRow("微信 given both ways kept once, a second one added")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张伟\r\nX-WECHAT:wxid_zw\r\n"
                          "IMPP:weixin:wxid_zw\r\nIMPP:wechat:zw_work\r\nEND:VCARD\r\n")
            << QStringList{"BName=张伟", "BWeChat=wxid_zw, zw_work"};
        // Lower-case names and types are accepted, a tab-led continuation unfolds FN to 张伟, and
        // two CELL numbers join as "1, 2".
        QTest::newRow("two mobiles kept both, lower-case names, folded with a tab")
            << QByteArray("begin:vcard\nversion:3.0\nfn:张\n\t伟\ntel;type=CELL:1\n"
                          "tel;type=cell:2\nend:vcard\n")
            << QStringList{"BName=张伟", "BMob=1, 2"};
        // The byte-order mark is skipped, and the nested card under AGENT adds no card, yet the
        // outer TEL after the nested END is still read into BPho.
        QTest::newRow("UTF-8 byte-order mark and a card inside a card")
            << QByteArray("\xEF\xBB\xBF"
                          "BEGIN:VCARD\nVERSION:2.1\nFN:甲\n"
                          "AGENT:\nBEGIN:VCARD\nFN:乙\nEND:VCARD\nTEL:1\nEND:VCARD\n")
            << QStringList{"BName=甲", "BPho=1"};
    }
    void otherVersions() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, expected);
        const std::vector<CardValues> cards = readVCards(file);
        // Every field is compared, so a field the row does not list must come back empty.
        QCOMPARE(cards.size(), size_t(1));
        CardValues want;
        for (const QString& pair : expected) {
            want.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
        }
        for (const CardField& field : cardFields()) {
            QCOMPARE(cards.front().value(field.column), want.value(field.column));
        }
    }

    void badFilesAreRefused_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("message");
        const QString notVCard =
            QStringLiteral("这个文件不是 vCard 文件：vCard 文件以 BEGIN:VCARD 开始");
        QTest::newRow("empty") << QByteArray() << notVCard;
        QTest::newRow("text") << QByteArray("姓名,电话\n张伟,138\n") << notVCard;
        // The size 16 is passed because the literal holds NUL bytes, where a char* constructor
        // would stop.
        QTest::newRow("binary") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << notVCard;
        // One line before BEGIN:VCARD refuses the whole file even though a valid card follows.
        QTest::newRow("a workbook row before the card")
            << QByteArray("x:y\nBEGIN:VCARD\nFN:a\nEND:VCARD\n") << notVCard;
        QTest::newRow("END first") << QByteArray("END:VCARD\n") << notVCard;
        // A cut-off last card refuses the file, and the message says that not even the complete
        // first card was imported.
        QTest::newRow("cut short")
            << QByteArray("BEGIN:VCARD\r\nVERSION:3.0\r\nFN:张伟\r\nEND:VCARD\r\n"
                          "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:李")
            << QStringLiteral("vCard 文件不完整：最后一张名片缺少 END:VCARD，没有导入任何名片");
        QTest::newRow("a line that is no property")
            << QByteArray("BEGIN:VCARD\nFN:a\nthis is not a property\nEND:VCARD\n")
            << QStringLiteral("vCard 文件已损坏：有一行不是“名称:内容”的形式，没有导入任何名片");
        QTest::newRow("unknown character set")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=KLINGON-8:abc\nEND:VCARD\n")
            << QStringLiteral("vCard 文件使用了无法识别的字符集“KLINGON-8”");
        QTest::newRow("neither UTF-8 nor GBK, and no character set")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nFN:\xFF\xFF\nEND:VCARD\n")
            << QStringLiteral("vCard 文件中有既不是 UTF-8 也不是 GBK 的文字（文件没有声明字符集），"
                              "没有导入任何名片");
        // A declared charset that cannot decode its bytes refuses the file rather than trying
        // another charset.
        QTest::newRow("bytes the character set does not have")
            << QByteArray("BEGIN:VCARD\nVERSION:2.1\nFN;CHARSET=UTF-8:\xFF\xFE\nEND:VCARD\n")
            << QStringLiteral("vCard 文件中有不能按字符集“UTF-8”读取的文字");
    }
    void badFilesAreRefused() {
        QFETCH(QByteArray, file);
        QFETCH(QString, message);
        // refusal returns an empty string when the file is accepted, so a file that should fail
        // but is read makes this comparison fail.
        QCOMPARE(refusal(file), message);
    }

    // The reader takes a file a piece at a time: folded lines, soft line breaks and UTF-16
    // characters that straddle two pieces come back whole.
    void longValuesAcrossPieces_data() {
        QTest::addColumn<QString>("encoding");
        QTest::newRow("UTF-8") << "UTF-8";
        QTest::newRow("UTF-16LE with its mark") << "UTF-16LE";
        QTest::newRow("quoted-printable") << "QP";
    }
    void longValuesAcrossPieces() {
        QFETCH(QString, encoding);
        CardValues card = fullCard(QStringLiteral("张伟"));
        // Each repeat is 8 UTF-8 octets or 4 UTF-16 units, the emoji being a surrogate pair, so
        // 40,000 repeats give a value that folds many times and crosses any piece boundary.
        card.insert("FDes", QStringLiteral("长🙂x").repeated(40'000));
        QByteArray file = writeVCards({card, fullCard(QStringLiteral("李娜"))});
        if (encoding == u"UTF-16LE") {
            const QString text = QString::fromUtf8(file);
            // The FF FE mark declares little-endian UTF-16, and the QString's code units are
            // appended directly after it as raw bytes.
            file = QByteArray("\xFF\xFE") +
                   QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        } else if (encoding == u"QP") {
            QByteArray value;
            for (const char byte : card.value("FDes").toUtf8()) {
                // Each UTF-8 byte becomes =XX, three characters, so soft breaks fall between
                // bytes. The size is always a multiple of 3, so it first reaches a multiple of 74
                // at 222, after 74 bytes, nine repeats plus two of 长's three bytes, splitting that
                // character across a soft break.
                value += "=" + QByteArray::number(uchar(byte), 16).toUpper().rightJustified(2, '0');
                if (value.size() % 74 == 0) {
                    value += "=\r\n";
                }
            }
            file = "BEGIN:VCARD\r\nVERSION:2.1\r\nFN:张伟\r\n"
                   "X-ORVANE-NOTE;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:" +
                   value + "\r\nEND:VCARD\r\n";
        }
        // readVCardRows takes a device, not a byte array, so the file is wrapped in a read-only
        // QBuffer.
        QBuffer buffer(&file);
        QVERIFY(buffer.open(QIODevice::ReadOnly));
        const auto rows = readVCardRows(buffer);
        // Row 0 is the first card, and columns are found by their captions.
        QCOMPARE(rows->text(0, rows->columnIndex("姓名")), QStringLiteral("张伟"));
        QCOMPARE(rows->text(0, rows->columnIndex("补充信息")), card.value("FDes"));
    }

    void rowsUnderTheCaptions() {
        // One row per card and one column per field.
        const auto rows = cardRows({fullCard("甲"), fullCard("乙")});
        QCOMPARE(rows->rowCount(), 2);
        QCOMPARE(rows->columnCount(), int(cardFields().size()));
        QCOMPARE(rows->text(1, rows->columnIndex("姓名")), QStringLiteral("乙"));
        // fullCard numbers fields afresh on each call, so a second call with the same name gives
        // equal values.
        QCOMPARE(rows->text(0, rows->columnIndex("补充信息")), fullCard("甲").value("FDes"));
    }
};

QTEST_MAIN(TestVCard)
#include "tst_vcard.moc"
