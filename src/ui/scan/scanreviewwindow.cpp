/*
 * Lists several scan results in a table, one row per photo, with a check box in the first column.
 * From it one card can be opened in the card editor, or every ticked card saved at once. A row's
 * index is its index into m_photos throughout, so rows are never sorted or removed. A saved row
 * gets Saved in its check column and loses its check box. openCard compares that text to refuse a
 * second opening, and saveChecked passes the row over because it can no longer be ticked.
 */
#include "ui/scan/scanreviewwindow.h"

#include "db/cardstore.h"
#include "db/clock.h"
#include "ui/card/cardeditor.h"
#include "ui/common/messages.h"
#include "ui/common/storewait.h"
#include "ui/common/widgets.h"

#include <QCheckBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>

namespace {
// These values are column indices and follow the order of the header labels.
enum Column { PhotoColumn, NameColumn, CompanyColumn, CheckColumn };
// This text is both shown in a saved row and compared by openCard.
const QString Saved = QStringLiteral("已保存");
} // namespace

TfrmScanReview::TfrmScanReview(QWidget* owner, CardStore& store, LookupLists& lookups,
                               std::vector<ScannedPhoto> photos)
    : ModalWindow(owner, QStringLiteral("frmScanReview"), 700, 440), m_store(store),
      m_lookups(lookups), m_photos(std::move(photos)) {
    setWindowTitle(QStringLiteral("扫描名片"));
    placeLabel(this, QStringLiteral("读到的名片（勾选要保存的名片）："), 16, 12);
    // The table has one row per photo before fillRows runs, so every item looked up later by row
    // and column exists.
    photoList = new QTableWidget(int(m_photos.size()), 4, this);
    photoList->setObjectName(QStringLiteral("PhotoList"));
    photoList->setAccessibleName(QStringLiteral("读到的名片"));
    photoList->setGeometry(16, 32, 652, 300);
    photoList->setHorizontalHeaderLabels({QStringLiteral("照片"), QStringLiteral("姓名"),
                                          QStringLiteral("单位名称"), QStringLiteral("检查")});
    photoList->setSelectionBehavior(QAbstractItemView::SelectRows);
    photoList->setSelectionMode(QAbstractItemView::SingleSelection);
    photoList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    photoList->verticalHeader()->hide();
    // CheckColumn is the last column and takes the room left, so it gets no width of its own.
    photoList->horizontalHeader()->setStretchLastSection(true);
    for (const auto& [column, width] :
         {std::pair{PhotoColumn, 180}, {NameColumn, 120}, {CompanyColumn, 240}}) {
        photoList->setColumnWidth(column, width);
    }
    fillRows();

    keepPhotos = new QCheckBox(QStringLiteral("随名片保存照片"), this);
    keepPhotos->setObjectName(QStringLiteral("KeepPhotos"));
    keepPhotos->setGeometry(16, 354, 200, 22);
    keepPhotos->setChecked(keepsScannedPhotos());
    connect(keepPhotos, &QCheckBox::toggled, this, [](bool keep) { setKeepsScannedPhotos(keep); });

    openButton = placeButton(this, QStringLiteral("BitBtnOpen"), QStringLiteral("打开"), 360, 352);
    saveButton =
        placeButton(this, QStringLiteral("BitBtnSave"), QStringLiteral("保存勾选的名片"), 451, 352);
    saveButton->resize(110, saveButton->height());
    exitButton = placeExitButton(this, QStringLiteral("BitBtnExit"), 577, 352);
    connect(openButton, &QPushButton::clicked, this, &TfrmScanReview::openCard);
    connect(saveButton, &QPushButton::clicked, this, &TfrmScanReview::saveChecked);
    // A double click or Enter on a row opens it too.
    connect(photoList, &QAbstractItemView::activated, this, &TfrmScanReview::openCard);
    keepControlsShown();
}

void TfrmScanReview::fillRows() {
    for (int row = 0; row < int(m_photos.size()); ++row) {
        const ScannedPhoto& photo = m_photos[size_t(row)];
        auto* name = new QTableWidgetItem(photo.name);
        name->setFlags(name->flags() | Qt::ItemIsUserCheckable);
        // A row starts ticked only if a name was read and no column is uncertain. For example, a
        // photo with BName but uncertain DName starts unticked.
        const bool sure =
            !photo.fields.value(QStringLiteral("BName")).isEmpty() && !photo.needsCheck();
        name->setCheckState(sure ? Qt::Checked : Qt::Unchecked);
        photoList->setItem(row, PhotoColumn, name);
        photoList->setItem(row, NameColumn,
                           new QTableWidgetItem(photo.fields.value(QStringLiteral("BName"))));
        photoList->setItem(row, CompanyColumn,
                           new QTableWidgetItem(photo.fields.value(QStringLiteral("DName"))));
        auto* check =
            new QTableWidgetItem(photo.needsCheck() ? QStringLiteral("需要检查") : QString());
        check->setForeground(QColor(0xd9, 0x48, 0x0f));
        photoList->setItem(row, CheckColumn, check);
    }
    if (!m_photos.empty()) {
        photoList->selectRow(0);
    }
}

void TfrmScanReview::markSaved(int row) {
    QTableWidgetItem* photo = photoList->item(row, PhotoColumn);
    // Unticking before removing the checkable flag keeps a saved row out of saveChecked and stops
    // it from being ticked again.
    photo->setCheckState(Qt::Unchecked);
    photo->setFlags(photo->flags() & ~Qt::ItemIsUserCheckable);
    photoList->item(row, CheckColumn)->setText(Saved);
    // Sets the text back from orange to the palette's colour.
    photoList->item(row, CheckColumn)->setForeground(palette().text());
}

void TfrmScanReview::openCard() {
    const int row = photoList->currentRow();
    // row is negative when there is no current row. A saved row is not opened again.
    if (row < 0 || photoList->item(row, CheckColumn)->text() == Saved) {
        return;
    }
    auto* editor = new TfrmD_D(this, m_store, m_lookups, TfrmD_D::NewCards);
    editor->showScan(m_photos[size_t(row)]);
    editor->exec();
    // Only a save made in the editor marks the row.
    if (editor->scanSaved()) {
        markSaved(row);
    }
    editor->deleteLater();
}

// The card of a photo as the editor would save it untouched: the fields read, the stored
// defaults for category and sex (and province, where the address names none).
CardValues TfrmScanReview::cardOf(const ScannedPhoto& photo) const {
    CardValues card;
    // Every card field gets a value, empty where the scan read nothing.
    for (const CardField& field : cardFields()) {
        card.insert(field.column, photo.fields.value(field.column));
    }
    // Without stored defaults, the type, sex and province are left as read or empty.
    if (const std::optional<CardDefaults> defaults = m_store.defaults()) {
        card.insert(QStringLiteral("theType"), defaults->type);
        card.insert(QStringLiteral("BSex"), defaults->sex);
        // The default province only fills a DArea that is empty.
        if (card.value(QStringLiteral("DArea")).isEmpty()) {
            card.insert(QStringLiteral("DArea"), defaults->province);
        }
    }
    return card;
}

void TfrmScanReview::saveChecked() {
    runCommand(this, [this] {
        QList<int> rows;
        for (int row = 0; row < photoList->rowCount(); ++row) {
            if (photoList->item(row, PhotoColumn)->checkState() == Qt::Checked) {
                rows << row;
            }
        }
        if (rows.isEmpty()) {
            Messages::info(this, QStringLiteral("请先勾选要保存的名片。"));
            return;
        }
        QStringList stored;
        QStringList nameless;
        int added = 0;
        // One date serves for every card saved in this pass.
        const QString today = dateText(Clock::today());
        for (const int row : rows) {
            const ScannedPhoto& photo = m_photos[size_t(row)];
            const CardValues card = cardOf(photo);
            // A card without a name is skipped and its row stays ticked.
            if (card.value(QStringLiteral("BName")).isEmpty()) {
                nameless << photo.name;
                continue;
            }
            const bool keep = keepPhotos->isChecked();
            const CardStore::Inserted inserted = waitForStore(this, m_store, [&] {
                return m_store.insertCard(card, today,
                                          keep ? keptPhotoJpeg(photo.photo) : QByteArray());
            });
            // A duplicate stays ticked and unsaved, and only its name is reported.
            if (inserted.outcome == WriteOutcome::Duplicate) {
                stored << card.value(QStringLiteral("BName"));
                continue;
            }
            ++added;
            markSaved(row);
        }
        // For example, three ticked rows with one duplicate and one nameless give a count of 1 and
        // both extra lines.
        QString report = QStringLiteral("新增名片 %1 张。").arg(added);
        if (!stored.isEmpty()) {
            report += QStringLiteral("\n名片已存在，没有保存：%1").arg(stored.join(u'、'));
        }
        if (!nameless.isEmpty()) {
            report += QStringLiteral("\n没有读到姓名，没有保存：%1").arg(nameless.join(u'、'));
        }
        Messages::info(this, report);
    });
}
