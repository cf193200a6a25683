#pragma once

#include "ui/scan/photoscan.h"

#include <QWidget>

class QLabel;

class QCheckBox;

// Beside the card editor filled from a photo: the photo with the text boxes found on it drawn,
// whether the card keeps the photo, and the lines of text no field took, each of which a click
// (or Enter) hands on to be put into a field. Beside the editor of a card that kept its photo:
// that photo alone.
class PhotoPanel : public QWidget {
    Q_OBJECT
public:
    PhotoPanel(QWidget* parent, const ScannedPhoto& scan);
    explicit PhotoPanel(QWidget* parent, const QImage& kept);

    // Whether the card read from the photo is to keep it (the user's choice, remembered).
    bool keepsPhoto() const;

signals:
    void lineChosen(const QString& line);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void placePhoto(const QString& accessibleName);
    void showPhoto();

    QImage m_photo; // with its boxes drawn
    QLabel* m_photoLabel = nullptr;
    QCheckBox* m_keep = nullptr;
};
