/*
 * Holds the static table of card fields and looks fields up by column. cardFieldIndex scans the
 * table and throws EngineError on a miss; cardField and requireCardColumns are built on it.
 * twinKey makes the key that the one-card-per-category, name and sex rule compares.
 */
#include "db/cardfields.h"

#include "db/engineerror.h"

const std::vector<CardField>& cardFields() {
    // clang-format off
    static const std::vector<CardField> fields = {
     // column      caption       bytes exported section              since vCard
        {"theType", "分类",     0,   true,  CardSection::Basic,  1, "CATEGORIES"},
        {"BName",   "姓名",     20,  true,  CardSection::Basic,  1, {}},
        {"BSex",    "性别",     0,   true,  CardSection::Basic,  1, "X-GENDER"},
        {"BPho",    "固定电话", 50,  true,  CardSection::Basic,  1, "TEL;TYPE=VOICE"},
        {"BMob",    "移动电话", 50,  true,  CardSection::Basic,  1, "TEL;TYPE=CELL"},
        {"BMail",   "电子邮箱", 50,  false, CardSection::Basic,  1, "EMAIL;TYPE=INTERNET"},
        {"BQQ",     "QQ号码",   50,  false, CardSection::Basic,  1, "X-QQ"},
        {"BWeChat", "微信",     50,  false, CardSection::Basic,  2, "X-WECHAT"},
        {"BMSN",    "MSN号码",  50,  false, CardSection::Basic,  1, "X-MSN"},
        {"BWW",     "阿里旺旺", 50,  false, CardSection::Basic,  1, "X-ALIWANGWANG"},
        {"BDes",    "描述",     200, false, CardSection::Basic,  1, "NOTE"},
        {"DArea",   "省份",     0,   true,  CardSection::Work,   1, {}},
        {"DCity",   "城市",     20,  true,  CardSection::Work,   1, {}},
        {"DName",   "单位名称", 50,  true,  CardSection::Work,   1, {}},
        {"DPart",   "所在部门", 20,  false, CardSection::Work,   1, {}},
        {"DJob",    "担任职务", 20,  false, CardSection::Work,   1, "TITLE"},
        {"DAdd",    "单位地址", 50,  false, CardSection::Work,   1, {}},
        {"DPho",    "单位电话", 50,  false, CardSection::Work,   1, "TEL;TYPE=WORK,VOICE"},
        {"DFax",    "单位传真", 50,  false, CardSection::Work,   1, "TEL;TYPE=WORK,FAX"},
        {"DPos",    "邮政编码", 10,  false, CardSection::Work,   1, {}},
        {"DWWW",    "单位网站", 50,  false, CardSection::Work,   1, "URL"},
        {"FAdd",    "家庭地址", 50,  false, CardSection::Family, 1, {}},
        {"FPho",    "家庭电话", 50,  false, CardSection::Family, 1, "TEL;TYPE=HOME,VOICE"},
        {"FPro",    "家属姓名", 20,  false, CardSection::Family, 1, "X-ORVANE-FAMILY"},
        {"FDes",    "补充信息", 200, false, CardSection::Family, 1, "X-ORVANE-NOTE"},
    };
    // clang-format on
    return fields;
}

int cardFieldIndex(const QString& column) {
    const std::vector<CardField>& fields = cardFields();
    for (size_t i = 0; i < fields.size(); ++i) {
        // The comparison ignores letter case, so "bname" finds BName at index 1 after a linear
        // scan of the 25 rows.
        if (fields[i].column.compare(column, Qt::CaseInsensitive) == 0) {
            return int(i);
        }
    }
    // A miss throws instead of returning a sentinel, so cardField can index the table without a
    // check.
    throw EngineError(QStringLiteral("名片没有字段“%1”").arg(column));
}

const CardField& cardField(const QString& column) {
    return cardFields()[size_t(cardFieldIndex(column))];
}

void requireCardColumns(const CardValues& card) {
    for (auto it = card.cbegin(); it != card.cend(); ++it) {
        // The result is discarded: the call is made only so that the first key naming no field
        // throws. An empty card passes.
        cardField(it.key());
    }
}

QString twinKey(const QString& category, const QString& name, const QString& sex) {
    // QChar(0) separates the three values, so category "ab" with name "c" and category "a" with
    // name "bc" give different keys.
    QString key = category + QChar(0) + name + QChar(0) + sex;
    for (QChar& c : key) {
        // Only ASCII A-Z are folded, by adding the distance from 'A' to 'a': "Li" becomes "li",
        // while full-width and other letters stay as they are.
        if (c >= u'A' && c <= u'Z') {
            c = QChar(c.unicode() + (u'a' - u'A'));
        }
    }
    return key;
}
