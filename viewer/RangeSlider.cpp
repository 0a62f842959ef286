/*
 * Keeps two values in order on a fixed scale, paints them as thumbs on a track and lets the mouse
 * drag them. Mouse positions become values through valueAt(), the inverse of the xOf() used for
 * painting, and reach the fields through moveThumb() and setPositions(), which repaints and
 * signals. The thumb chosen at the press stays in dragging_ until release, so a drag stops at the
 * other thumb and does not swap to it.
 */
#include "viewer/RangeSlider.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

namespace qv {

RangeSlider::RangeSlider(QWidget* parent) : QWidget(parent) { setMouseTracking(true); }

void RangeSlider::setPositions(int lower, int upper) {
    const int newUpper = std::clamp(upper, kScaleMin, kScaleMax);
    // Clamped against the new upper value, so the lower thumb gives way: (80, 50) becomes 50 and
    // 50.
    const int newLower = std::clamp(lower, kScaleMin, newUpper);
    // No signal without a change, so a slot that sets the same positions again does not start a
    // loop.
    if (newLower == lower_ && newUpper == upper_) return;
    lower_ = newLower;
    upper_ = newUpper;
    update();
    emit PositionChange();
}

void RangeSlider::moveThumb(Thumb thumb, int value) {
    if (thumb == Thumb::Lower) setPositions(std::min(value, upper_), upper_);
    else if (thumb == Thumb::Upper) setPositions(lower_, std::max(value, lower_));
}

// The thumbs' centres travel between half a thumb from either end.
double RangeSlider::xOf(int value) const {
    // At width 220, left is 12 and span 196, so value 50 lands at 12 + 49 * 196 / 98 = 110. The
    // floor of 1 keeps valueAt() from dividing by zero in a very narrow widget.
    const double left = kThumbSize / 2.0, span = std::max(1.0, width() - 2.0 * left);
    return left + (value - kScaleMin) * span / (kScaleMax - kScaleMin);
}

int RangeSlider::valueAt(double x) const {
    const double left = kThumbSize / 2.0, span = std::max(1.0, width() - 2.0 * left);
    const double value = kScaleMin + (x - left) * (kScaleMax - kScaleMin) / span;
    return std::clamp(static_cast<int>(std::lround(value)), kScaleMin, kScaleMax);
}

void RangeSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double middle = height() / 2.0;
    const QRectF track(xOf(kScaleMin), middle - kTrackThickness / 2.0, xOf(kScaleMax) - xOf(kScaleMin),
                       kTrackThickness);
    p.fillRect(track, palette().color(QPalette::Mid));
    p.fillRect(QRectF(xOf(lower_), track.top(), xOf(upper_) - xOf(lower_), kTrackThickness),
               palette().color(QPalette::Highlight));
    const double half = kThumbSize / 2.0 - 1;
    for (const int value : {lower_, upper_}) {
        // 11 pixels wide and 22 high, centred on the value.
        const QRectF thumb(xOf(value) - half / 2, middle - half, half, 2 * half);
        p.setPen(palette().color(QPalette::Shadow));
        p.setBrush(palette().color(QPalette::Button));
        p.drawRoundedRect(thumb, 3, 3);
    }
}

void RangeSlider::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const double x = event->position().x();
    const double toLower = std::abs(x - xOf(lower_)), toUpper = std::abs(x - xOf(upper_));
    // Thumbs on one value part in the direction of the press.
    if (lower_ == upper_) dragging_ = x < xOf(lower_) ? Thumb::Lower : Thumb::Upper;
    else dragging_ = toLower <= toUpper ? Thumb::Lower : Thumb::Upper;
    moveThumb(dragging_, valueAt(x));
    event->accept();
}

void RangeSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ != Thumb::None && (event->buttons() & Qt::LeftButton)) moveThumb(dragging_, valueAt(event->position().x()));
    emit mouseMoved();
    event->accept();
}

void RangeSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) dragging_ = Thumb::None;
    event->accept();
}

}  // namespace qv
