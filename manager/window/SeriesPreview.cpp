/*
 * Ties a picture label to a scroll bar whose value is a file index. The wheel only moves the bar;
 * the bar's valueChanged signal tells a listener which file to load and pass to showPicture().
 */
#include "manager/window/SeriesPreview.h"

#include <QPixmap>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace qv {

SeriesPreview::SeriesPreview(QWidget* parent)
    : QLabel(parent), bar_(new QScrollBar(Qt::Vertical, parent)) {
    setObjectName(QStringLiteral("DispImg"));
    setStyleSheet(QStringLiteral("background: black"));
    setAlignment(Qt::AlignCenter);
    bar_->setObjectName(QStringLiteral("ImageScb"));
    bar_->setPageStep(0);
}

void SeriesPreview::setFileCount(int count) {
    bar_->setMinimum(0);
    bar_->setValue(0);
    bar_->setMaximum(std::max(0, count - 1));
    // By default nearbyint rounds halves to even: 5 files give 2.5 and index 2, 3 files give 1.5
    // and index 2, the last one.
    bar_->setValue(static_cast<int>(std::nearbyint(count * 0.5)));
}

void SeriesPreview::showPicture(const QImage& picture) {
    setPixmap(QPixmap::fromImage(picture.scaled(size(), Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}

void SeriesPreview::clearPicture() {
    // Shrinking the range can itself move the value and emit valueChanged, so the blocker has to
    // come first.
    const QSignalBlocker quiet(bar_);
    bar_->setRange(0, 0);
    bar_->setValue(0);
    clear();
}

void SeriesPreview::wheelEvent(QWheelEvent* event) {
    const int delta = event->angleDelta().y();
    if (delta < 0 && bar_->value() > bar_->minimum()) bar_->setValue(bar_->value() - 1);
    if (delta > 0 && bar_->value() < bar_->maximum()) bar_->setValue(bar_->value() + 1);
    event->accept();
}

}  // namespace qv
