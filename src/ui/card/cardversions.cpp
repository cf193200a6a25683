/*
 * Shows a card's two versions side by side in a read-only table: one row per card field in the
 * table's order, with its caption, the value the user typed and the value saved by the other
 * party. Rows where the two values differ are bold on a pink ground, so changes stand out.
 */
#include "ui/card/cardversions.h"

#include <QHeaderView>
#include <QTableWidget>

namespace {
// The ground of every cell in a row whose two versions differ.
const QColor DifferingGround(255, 228, 228);
} // namespace

TfrmCardVersions::TfrmCardVersions(QWidget* owner, const CardValues& typed, const CardValues& saved,
                                   const QString& savedBy)
    : ModalWindow(owner, QStringLiteral("frmCardVersions"), 640, 560) {
    setWindowTitle(QStringLiteral("两个版本"));
    const std::vector<CardField>& fields = cardFields();
    Versions = new QTableWidget(int(fields.size()), 3, this);
    Versions->setObjectName(QStringLiteral("Versions"));
    Versions->setAccessibleName(QStringLiteral("两个版本"));
    Versions->setGeometry(16, 16, 592, 456);
    // The table is only for comparing; the typed values stay in the editor.
    Versions->setEditTriggers(QAbstractItemView::NoEditTriggers);
    Versions->verticalHeader()->hide();
    // A known saver and time are shown in the saved column's header.
    Versions->setHorizontalHeaderLabels({QStringLiteral("项目"), QStringLiteral("您输入的"),
                                         savedBy.isEmpty()
                                             ? QStringLiteral("已保存的")
                                             : QStringLiteral("已保存的（%1）").arg(savedBy)});
    Versions->setColumnWidth(0, 90);
    Versions->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    Versions->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Stretch);
    for (int row = 0; row < int(fields.size()); ++row) {
        const QString& column = fields[size_t(row)].column;
        const QStringList values{fields[size_t(row)].caption, typed.value(column),
                                 saved.value(column)};
        // Compared as exact text: "张三" and "张三 " differ, so all three cells of that row are
        // marked.
        const bool differs = values[1] != values[2];
        for (int c = 0; c < 3; ++c) {
            auto* item = new QTableWidgetItem(values[c]);
            if (differs) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setBackground(DifferingGround);
            }
            Versions->setItem(row, c, item);
        }
    }
    placeExitButton(this, QStringLiteral("BitBtn1"), 520, 488);
    keepControlsShown();
}
