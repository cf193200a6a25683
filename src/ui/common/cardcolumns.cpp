#include "ui/common/cardcolumns.h"

#include "db/cardfields.h"

#include <QStringList>

namespace {
// A field's width in the card list: a long text or an address wider, a name from a lookup list
// and a few short fields at the grid's default (-1).
int listWidth(const CardField& field) {
    static const QStringList atDefault{QStringLiteral("DCity"), QStringLiteral("DPos"),
                                       QStringLiteral("FPro")};
    static const QStringList wide{QStringLiteral("DName"), QStringLiteral("DAdd"),
                                  QStringLiteral("FAdd")};
    if (field.isLookup() || atDefault.contains(field.column)) {
        return -1;
    }
    return field.maxBytes >= 200 ? 200 : wide.contains(field.column) ? 150 : 100;
}
} // namespace

const QList<int>& cardListWidths() {
    static const QList<int> widths = [] {
        QList<int> list{0, -1}; // the key hidden, the entry date at the grid's default
        for (const CardField& field : cardFields()) {
            list << listWidth(field);
        }
        return list;
    }();
    return widths;
}
