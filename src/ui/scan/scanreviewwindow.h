#pragma once

#include "ui/common/modalwindow.h"
#include "ui/scan/photoscan.h"

#include <vector>

class CardStore;
class LookupLists;
class QCheckBox;
class QPushButton;
class QTableWidget;

// The cards read from several photos, one row per photo: its name, the name and company read,
// and 需要检查 where a field is unsure. 打开 (or a double click, or Enter) shows a photo's card in
// the 新增 名片 editor; 保存勾选的名片 saves the ticked ones at once, with the stored defaults for
// category and sex, and says which were already stored. Rows read without doubt start ticked.
class TfrmScanReview : public ModalWindow {
    Q_OBJECT
public:
    TfrmScanReview(QWidget* owner, CardStore& store, LookupLists& lookups,
                   std::vector<ScannedPhoto> photos);

public slots:
    void openCard();    // 打开
    void saveChecked(); // 保存勾选的名片

private:
    void fillRows();
    void markSaved(int row);
    CardValues cardOf(const ScannedPhoto& photo) const;

    CardStore& m_store;
    LookupLists& m_lookups;
    std::vector<ScannedPhoto> m_photos;
    QTableWidget* photoList;
    QCheckBox* keepPhotos; // the cards saved keep their photos
    QPushButton* openButton;
    QPushButton* saveButton;
    QPushButton* exitButton;
};
