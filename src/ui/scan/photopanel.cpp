/*
 * Builds the panel that sits beside a card editor. One constructor takes a scan: it draws the
 * scan's text boxes onto a copy of the photo, crops that copy to the text area, and adds a legend,
 * a keep-photo box and the list of unused lines, where each click or activation emits lineChosen.
 * The other constructor shows a kept photo with a caption. Both constructors call placePhoto
 * first, because it creates the layout and the photo label that the later steps rely on. The
 * picture itself is set only in showPhoto, on each resize, scaled from m_photo.
 */
#include "ui/scan/photopanel.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPolygonF>
#include <QVBoxLayout>

namespace {
// The part of the photo that holds the text, with a margin: the card, rather than the table
// it lies on.
QRect textArea(const ScannedPhoto& scan) {
    // Starts null and grows by a 1x1 rect at each corner, so it ends as the bounds of every box.
    // With no boxes it stays empty, and withBoxes then keeps the whole photo.
    QRectF area;
    for (const TextBox& box : scan.boxes) {
        for (const cv::Point2f& corner : box.corners) {
            area |= QRectF(corner.x, corner.y, 1, 1);
        }
    }
    // The margin is 8% of the longer side of the text area. For example, text spanning 500x300 px
    // gets 40 px on each side. The intersection with the photo's rect keeps the crop inside the
    // image.
    const qreal margin = 0.08 * std::max(area.width(), area.height());
    return area.adjusted(-margin, -margin, margin, margin).toAlignedRect() & scan.photo.rect();
}

QImage withBoxes(const ScannedPhoto& scan) {
    // Converting to RGB32 lets QPainter draw whatever the source format is. Painting detaches the
    // image, so scan.photo is left as it was.
    QImage photo = scan.photo.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&photo);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen grows with the photo: a photo 1600 px wide gets 4 px lines, and anything narrower
    // than 800 px stays at 2 px.
    const qreal width = std::max(2.0, photo.width() / 400.0);
    painter.setPen(QPen(QColor(0, 120, 215), width));
    for (const TextBox& box : scan.boxes) {
        QPolygonF corners;
        for (const cv::Point2f& corner : box.corners) {
            corners << QPointF(corner.x, corner.y);
        }
        painter.drawPolygon(corners);
    }
    const QRect area = textArea(scan);
    // The boxes are drawn before cropping, so the corners stay in full-photo coordinates.
    return area.isEmpty() ? photo : photo.copy(area);
}
} // namespace

PhotoPanel::PhotoPanel(QWidget* parent, const ScannedPhoto& scan)
    : QWidget(parent), m_photo(withBoxes(scan)) {
    placePhoto(QStringLiteral("名片照片 %1").arg(scan.name));
    // The cast holds because placePhoto has just installed a QVBoxLayout.
    auto* layout = static_cast<QVBoxLayout*>(this->layout());

    // What the marks of the fields mean.
    auto* legend = new QLabel(
        QStringLiteral(
            "<span style=\"background-color:#fff6cc\">&nbsp;浅黄&nbsp;</span> 从照片读取　"
            "<span style=\"background-color:#ffe0c2; color:#e8590c\">&nbsp;橙色&nbsp;</span> "
            "需要检查"),
        this);
    legend->setObjectName(QStringLiteral("MarkLegend"));
    legend->setWordWrap(true);
    layout->addWidget(legend);

    m_keep = new QCheckBox(QStringLiteral("随名片保存这张照片"), this);
    m_keep->setObjectName(QStringLiteral("KeepPhoto"));
    // The box starts from the stored choice, and each toggle writes it back at once. The review
    // window's box reads and writes the same setting.
    m_keep->setChecked(keepsScannedPhotos());
    connect(m_keep, &QCheckBox::toggled, this, [](bool keep) { setKeepsScannedPhotos(keep); });
    layout->addWidget(m_keep);

    auto* caption = new QLabel(QStringLiteral("未使用的文字（单击放入当前输入框）："), this);
    caption->setWordWrap(true);
    layout->addWidget(caption);
    auto* lines = new QListWidget(this);
    lines->setObjectName(QStringLiteral("UnusedLines"));
    lines->setAccessibleName(QStringLiteral("未使用的文字"));
    lines->addItems(scan.unusedLines);
    caption->setBuddy(lines);
    // A stretch factor of 1 gives the list the height left under the photo.
    layout->addWidget(lines, 1);
    connect(lines, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { emit lineChosen(item->text()); });
    // Activation lets Enter choose a line from the keyboard.
    connect(lines, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { emit lineChosen(item->text()); });
}

// m_keep stays null here, so keepsPhoto returns false for a kept photo.
PhotoPanel::PhotoPanel(QWidget* parent, const QImage& kept) : QWidget(parent), m_photo(kept) {
    placePhoto(QStringLiteral("随名片保存的照片"));
    layout()->addWidget(new QLabel(QStringLiteral("随名片保存的照片"), this));
    static_cast<QVBoxLayout*>(layout())->addStretch(1);
}

void PhotoPanel::placePhoto(const QString& accessibleName) {
    setObjectName(QStringLiteral("PhotoPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_photoLabel = new QLabel(this);
    m_photoLabel->setObjectName(QStringLiteral("ScannedPhoto"));
    m_photoLabel->setAccessibleName(accessibleName);
    m_photoLabel->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
    // Without a 1x1 minimum, the label's pixmap would set its minimum size and stop the panel from
    // shrinking.
    m_photoLabel->setMinimumSize(1, 1);
    layout->addWidget(m_photoLabel);
}

bool PhotoPanel::keepsPhoto() const {
    // The null check covers the kept-photo panel, which has no check box.
    return m_keep && m_keep->isChecked();
}

void PhotoPanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showPhoto();
}

// The photo as wide as the panel, at most half its height.
void PhotoPanel::showPhoto() {
    // For example, a panel 300x800 gives room 300x400, and a 1200x900 photo scales to 300x225. The
    // height is kept at 1 or more so the scale target is never zero.
    const QSize room(width(), std::max(1, height() / 2));
    // A fixed height reserves half the panel even when the scaled photo is shorter, so the widgets
    // below do not move as it rescales.
    m_photoLabel->setFixedHeight(room.height());
    m_photoLabel->setPixmap(
        QPixmap::fromImage(m_photo.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}
