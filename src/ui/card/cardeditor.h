#pragma once

#include "db/cardstore.h"
#include "ui/card/carddialog.h"
#include "ui/scan/photoscan.h"

#include <QList>
#include <QPointer>

class BannerPane;
class GbkLineEdit;
class PhotoPanel;
class QGroupBox;
class TfrmMRX;

// The object name of a field's control in the card editor: the names the editor has always
// given (DBLookupComboBox1…, EditB1…, EditD1…, EditF1…), a field added since named after its
// column (EditBWeChat).
QString editorControlName(const CardField& field);

// The card editor, for new cards (one blank card after another, each save inserts a card) or
// for changing the card with a given key (the card is loaded, saved back, the window closes).
// Closing it with the card changed and not saved asks whether to save it.
class TfrmD_D : public CardDialog {
    Q_OBJECT
public:
    static constexpr qint64 NewCards = 0; // the card key that opens the editor for new cards

    TfrmD_D(QWidget* owner, CardStore& store, LookupLists& lookups, qint64 cardId);

    qint64 cardId() const { return m_cardId; }
    // A new card read from a photo, before the window is shown: its fields filled and marked
    // (read from the photo, or 需要检查), the photo beside them with the lines no field took.
    // Nothing is saved before 保存, which then closes the window; the card keeps the photo
    // unless the user said otherwise. A card that kept its photo shows it when opened.
    void showScan(const ScannedPhoto& scan);
    bool scanSaved() const { return m_scanSaved; } // the card read from the photo was saved
    QPointer<TfrmMRX> defaultsWindow;              // the defaults window last opened

public slots:
    void save();         // 保存
    void showDefaults(); // 设置默认项

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int placeFields();
    int placeSection(QGroupBox* group, CardSection section);
    void prepareCard();
    void blankCard();
    void loadCard();
    void fillFromScan();
    void showPhotoPanel(PhotoPanel* panel);
    void placePhotoPanel(int width);
    void putIntoLastField(const QString& line);

    bool isNewMode() const { return m_cardId == NewCards; }
    CardValues cardValues() const;  // the values as shown
    QStringList shownInput() const; // the same, in the fields' order
    // Saves the card as shown; false when it was refused or failed (a box said why).
    bool saveCard();
    bool saveNewCard(const CardValues& values);
    bool saveChangedCard(const CardValues& values);
    // Someone saved the card since it was opened: says who and when (where the register
    // knows) and offers the two versions side by side.
    void showSavedMeanwhile(const CardValues& typed);
    void refuse(const QString& message);

    template <typename Control> Control* fieldControl(const char* column) const;

    qint64 m_cardId;
    std::optional<StoredCard> m_opened; // the card as loaded, which a save may replace
    BannerPane* WebBrowser1;
    QList<QGroupBox*> m_groups; // 基本信息, 工作信息, 家庭信息
    QPushButton* defaultsButton;
    QPushButton* saveButton;
    QPushButton* exitButton;
    GbkLineEdit* nameBox;

    QList<std::pair<QString, QWidget*>> m_card; // column and control, in the table's order
    bool m_shown = false;
    bool m_openFailed = false; // reading the lists failed when the window was created
    std::optional<ScannedPhoto> m_scan;
    PhotoPanel* m_photoPanel = nullptr;
    bool m_scanSaved = false;
    QPointer<QWidget> m_lastField; // the field that had the focus last, for the panel's lines
};
