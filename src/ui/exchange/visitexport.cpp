/*
 * Builds the visit-log sheet and passes it to runExport with the five visit fields. Row 1 holds
 * the merged title and row 2 the headings, both bold and centred. The bordered 9-point table runs
 * from row 2 down to lastRow.
 */
#include "ui/exchange/visitexport.h"

#include "excel/sheetwriter.h"
#include "ui/exchange/exportfile.h"

#include <QStringList>

namespace {
const QStringList Fields = {QStringLiteral("拜访日期"), QStringLiteral("拜访方式"),
                            QStringLiteral("拜访内容"), QStringLiteral("下次拜访"),
                            QStringLiteral("下次事项")};
// One running-number column plus the five Fields. The six widths set below follow the same count.
constexpr int LastColumn = 6; // the running number, then the fields

void layVisitLogSheet(SheetWriter& sheet, const QString& title, int lastRow) {
    sheet.setTitle(title);
    const CellRange titleRow{1, 1, 1, LastColumn};
    sheet.merge(titleRow);
    sheet.centre({1, 1, 2, LastColumn});
    sheet.setFontName(titleRow, QStringLiteral("宋体"));
    sheet.setFontSize(titleRow, 16);
    sheet.setBold({1, 1, 2, LastColumn});
    // The table starts at row 2, so the heading row gets the same borders and size as the data
    // rows.
    const CellRange table{2, 1, lastRow, LastColumn};
    sheet.setBorders(table);
    sheet.setFontSize(table, 9);
    sheet.setPortrait();
    sheet.setA4Paper();
    sheet.setCentreFooter(pageFooter(QStringLiteral(" ")));
    int column = 1;
    for (double width : {4, 10, 10, 34, 10, 24}) {
        sheet.setColumnWidth(column++, width);
    }

    sheet.setText(1, 1, title);
    sheet.setText(2, 1, QStringLiteral("序号"));
    for (int k = 0; k < Fields.size(); ++k) {
        sheet.setText(2, k + 2, Fields[k]);
    }
}
} // namespace

void exportVisitLog(QWidget* parent, const QString& title, Query* visits) {
    runExport(parent, title, visits, Fields,
              [&](SheetWriter& sheet, int lastRow) { layVisitLogSheet(sheet, title, lastRow); });
}
