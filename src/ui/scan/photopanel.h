#pragma once

#include "ui/scan/photoscan.h"

#include <QWidget>

class QLabel;
class QListWidget;

// Beside the card editor filled from a photo: the photo with the text boxes found on it drawn,
// and the lines of text no field took, each of which a click (or Enter) hands on to be put
// into a field.
class PhotoPanel : public QWidget {
    Q_OBJECT
public:
    PhotoPanel(QWidget* parent, const ScannedPhoto& scan);

signals:
    void lineChosen(const QString& line);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPhoto();

    QImage m_photo; // with its boxes drawn
    QLabel* m_photoLabel;
    QListWidget* m_lines;
};
