/*
 * Turns dropped, pasted or chosen photos into ScannedPhoto values and hands them to a window.
 * photosIn picks the sources out of mime data. scanPhotos reads them in a background task through
 * one shared CardScanner, gathers ScanError messages, and drops every result once a stop was
 * requested. scanCardPhotos then opens the card editor for a single result or the review window
 * for several. The keep-photo choice is stored in scan.conf in the user config folder, and
 * keptPhotoJpeg shrinks and encodes the photo a card stores.
 */
#include "ui/scan/photoscan.h"

#include "db/connectionsettings.h"
#include "scan/cardphoto.h"
#include "scan/cardscanner.h"
#include "scan/scanerror.h"
#include "ui/card/cardeditor.h"
#include "ui/common/backgroundtask.h"
#include "ui/common/messages.h"
#include "ui/scan/scanreviewwindow.h"

#include <QBuffer>
#include <QFileInfo>
#include <QMimeData>
#include <QSettings>
#include <QUrl>
#include <memory>
#include <stop_token>

namespace {
QString& modelFolder() {
    // Empty means scanner() loads from bundledModelFolder().
    static QString folder;
    return folder;
}

// One scanner for the whole run: its models are loaded at the first photo.
CardScanner& scanner() {
    // The scanner is built on the first call and built again whenever the folder changes, for
    // example after setScanModelFolder; otherwise its loaded models are reused.
    static std::unique_ptr<CardScanner> shared;
    static QString loadedFrom;
    const QString folder = modelFolder().isEmpty() ? bundledModelFolder() : modelFolder();
    if (!shared || loadedFrom != folder) {
        shared = std::make_unique<CardScanner>(folder);
        loadedFrom = folder;
    }
    return *shared;
}

bool isPhotoFile(const QString& path) {
    static const QStringList suffixes{QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                      QStringLiteral("png")};
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

QImage imageOf(const cv::Mat& bgr) {
    // The QImage only wraps the Mat's buffer, so copy() gives it pixels of its own that outlive
    // the scan.
    return QImage(bgr.data, bgr.cols, bgr.rows, int(bgr.step), QImage::Format_BGR888).copy();
}

// A pasted image as the reader takes it: 8-bit BGR, no larger than a photo file is read.
cv::Mat pixelsOf(const QImage& image) {
    QImage scaled = image;
    // Only an image whose longer side is over the limit is scaled, keeping its aspect ratio.
    if (std::max(image.width(), image.height()) > CardPhotoLongestSide) {
        scaled = image.scaled(CardPhotoLongestSide, CardPhotoLongestSide, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation);
    }
    const QImage bgr = scaled.convertToFormat(QImage::Format_BGR888);
    // The step is bytesPerLine because QImage pads each row to 4 bytes. clone() lets the Mat own
    // its pixels after bgr goes away.
    return cv::Mat(bgr.height(), bgr.width(), CV_8UC3, const_cast<uchar*>(bgr.constBits()),
                   size_t(bgr.bytesPerLine()))
        .clone();
}

ScannedPhoto scannedPhoto(const PhotoSource& source, std::stop_token stop) {
    // An empty file marks a pasted image, which is read from its pixels instead.
    const CardScan scan = source.file.isEmpty()
                              ? scanner().scanPhoto(pixelsOf(source.image), std::move(stop))
                              : scanner().scanFile(source.file, std::move(stop));
    // A scan with no text becomes a ScanError, which scanPhotos collects as a failure.
    if (!scan.hasText()) {
        throw ScanError(QStringLiteral("照片 %1 上没有找到文字").arg(source.name));
    }
    return ScannedPhoto{source.name,      imageOf(scan.reading.photo), scan.reading.lines,
                        scan.card.fields, uncertainColumns(scan),      scan.card.unusedLines};
}
} // namespace

std::vector<PhotoSource> photosIn(const QMimeData* data) {
    std::vector<PhotoSource> photos;
    for (const QUrl& url : data->urls()) {
        const QString path = url.toLocalFile();
        if (!path.isEmpty() && isPhotoFile(path)) {
            // The name is the file's name without its folder, for messages. The pixels are read
            // later, on the worker.
            photos.push_back({QFileInfo(path).fileName(), path, {}});
        }
    }
    // Image data counts only when no photo file was found: a drop with a PNG file and image data
    // yields just the file.
    if (photos.empty() && data->hasImage()) {
        photos.push_back(
            {QStringLiteral("剪贴板中的图片"), {}, qvariant_cast<QImage>(data->imageData())});
    }
    return photos;
}

QString photoFileFilter() {
    return QStringLiteral("名片照片 (*.jpg *.jpeg *.png *.JPG *.JPEG *.PNG)");
}

std::vector<ScannedPhoto> scanPhotos(QWidget* window, const std::vector<PhotoSource>& photos) {
    std::vector<ScannedPhoto> scanned;
    QStringList failures;
    std::stop_source stop;
    BackgroundTask::run(
        window, QStringLiteral("正在读取名片照片"),
        [&](TaskProgress& progress) {
            progress.beginStage(QStringLiteral("正在读取名片照片"), int(photos.size()));
            // Cancellation is checked before each photo, and progress advances after each one,
            // whether it was read or failed.
            for (size_t i = 0; i < photos.size() && !progress.cancelled(); ++i) {
                try {
                    scanned.push_back(scannedPhoto(photos[i], stop.get_token()));
                } catch (const ScanError& error) {
                    failures << error.message();
                }
                progress.advance(int(i) + 1);
            }
        },
        [&stop] { stop.request_stop(); });
    // Once a stop is requested, the result is empty and no errors are shown.
    if (stop.stop_requested()) {
        scanned.clear(); // a photo stopped midway holds only part of its lines
        return scanned;
    }
    if (!failures.isEmpty()) {
        // Identical messages are shown once.
        failures.removeDuplicates();
        Messages::error(window, failures.join(u'\n'));
    }
    return scanned;
}

void scanCardPhotos(QWidget* window, CardStore& store, LookupLists& lookups,
                    const std::vector<PhotoSource>& photos) {
    std::vector<ScannedPhoto> scanned = scanPhotos(window, photos);
    // With no photo read, nothing opens.
    if (scanned.size() == 1) {
        auto* editor = new TfrmD_D(window, store, lookups, TfrmD_D::NewCards);
        editor->showScan(scanned.front());
        editor->exec();
        editor->deleteLater();
    } else if (scanned.size() > 1) {
        auto* review = new TfrmScanReview(window, store, lookups, std::move(scanned));
        review->exec();
        review->deleteLater();
    }
}

namespace {
QSettings scanChoice() {
    return QSettings(userConfigFolder() + QStringLiteral("scan.conf"), QSettings::IniFormat);
}
} // namespace

bool keepsScannedPhotos() {
    // A missing key reads as true.
    return scanChoice().value(QStringLiteral("keepPhoto"), true).toBool();
}

void setKeepsScannedPhotos(bool keep) {
    // QSettings writes the value out when it is destroyed at the end of this function.
    QSettings settings = scanChoice();
    settings.setValue(QStringLiteral("keepPhoto"), keep);
}

QByteArray keptPhotoJpeg(const QImage& photo) {
    // For example, a 4000x3000 photo becomes 1600x1200, while a 1200x900 photo is kept as it is.
    const QImage kept = std::max(photo.width(), photo.height()) > KeptPhotoSide
                            ? photo.scaled(KeptPhotoSide, KeptPhotoSide, Qt::KeepAspectRatio,
                                           Qt::SmoothTransformation)
                            : photo;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // JPEG has no alpha, so the image is converted to RGB32 first. 85 is the JPEG quality.
    kept.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", 85);
    return jpeg;
}

void setScanModelFolder(const QString& folder) {
    modelFolder() = folder;
}
