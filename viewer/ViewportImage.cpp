#include "viewer/ViewportImage.h"

#include <QMouseEvent>
#include <QPainter>

namespace qv {

ViewportImage::ViewportImage(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void ViewportImage::setPicture(QImage picture) {
    picture_ = std::move(picture);
    update();
}

void ViewportImage::clearPicture() {
    picture_ = QImage();
    update();
}

QRect ViewportImage::pictureRect() const {
    if (picture_.isNull() || picture_.width() <= 0 || picture_.height() <= 0) return {};
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void ViewportImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), Qt::black);
    if (picture_.isNull()) return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, picture_.size() != pictureRect().size());
    p.drawImage(pictureRect(), picture_);
}

void ViewportImage::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit doubleClicked();
}

}  // namespace qv
