#pragma once

#include "db/cardfields.h"
#include "scan/textreader.h"

#include <QImage>
#include <QString>
#include <QStringList>
#include <vector>

class CardStore;
class LookupLists;
class QMimeData;
class QWidget;

// A photo to read: a file, or an image pasted from the clipboard.
struct PhotoSource {
    QString name; // what the user calls it: the file's name, or 剪贴板中的图片
    QString file; // empty for a pasted image
    QImage image;
};

// A card photo read for the windows: the photo upright with the text boxes found on it, the
// fields read, the fields to check and the lines no field took.
struct ScannedPhoto {
    QString name;
    QImage photo;
    std::vector<TextBox> boxes;
    CardValues fields;
    QStringList uncertain; // columns
    QStringList unusedLines;

    bool needsCheck() const { return !uncertain.isEmpty(); }
};

// The photos in dropped or pasted data: local JPEG and PNG files, or an image.
std::vector<PhotoSource> photosIn(const QMimeData* data);
// The file filter of 扫描名片's file dialog.
QString photoFileFilter();

// Reads photos on a worker while the window waits, with progress and 取消. A photo that cannot
// be read (no image, too large, no text on it) is told in the error box; the others are
// returned in their order, those read before 取消 when it was pressed.
std::vector<ScannedPhoto> scanPhotos(QWidget* window, const std::vector<PhotoSource>& photos);

// Reads the photos and shows what they hold: one photo in the 新增 名片 editor, filled, several
// in the review list. Nothing is saved before the user saves it.
void scanCardPhotos(QWidget* window, CardStore& store, LookupLists& lookups,
                    const std::vector<PhotoSource>& photos);

// Whether a card read from a photo keeps the photo when it is saved: the user's choice, on
// until turned off.
bool keepsScannedPhotos();
void setKeepsScannedPhotos(bool keep);
// The photo as a card keeps it: upright, at most KeptPhotoSide pixels on its longer side, as
// JPEG.
QByteArray keptPhotoJpeg(const QImage& photo);
constexpr int KeptPhotoSide = 1600;

// Tests: the folder of the text models (the one beside the program when empty).
void setScanModelFolder(const QString& folder);
