/*
 * A vertical slider that paints itself and turns mouse, wheel and key input into a position. Input
 * ends in setPosition, which clamps the value, repaints and emits the change. knobTop and valueAt
 * map between position and pixels in opposite directions, both on the basis of travel.
 */
#include "viewer/SliceSlider.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>

namespace qv {

SliceSlider::SliceSlider(QWidget* parent) : QWidget(parent) {
    setFocusPolicy(Qt::ClickFocus);
    setToolTip(QString::number(position_));
}

void SliceSlider::setMinimum(double value) {
    if (value == min_) return;
    min_ = value;
    // A minimum above the maximum pulls the maximum along, because std::clamp in setPosition needs
    // min_ <= max_.
    if (max_ < min_) max_ = min_;
    emit rangeChanged();
    setPosition(position_);
    update();
}

void SliceSlider::setMaximum(double value) {
    if (value == max_) return;
    max_ = value;
    if (min_ > max_) min_ = max_;
    emit rangeChanged();
    setPosition(position_);
    update();
}

void SliceSlider::setPosition(double value) {
    const double clamped = std::clamp(value, min_, max_);
    if (clamped == position_) return;
    position_ = clamped;
    setToolTip(QString::number(position_));
    update();
    emit positionChanged(position_);
}

void SliceSlider::setKnobLength(int pixels) {
    if (pixels == knobLength_) return;
    knobLength_ = pixels;
    update();
}

// A knob longer than the widget counts as the widget's height, so the travel is then 0 and not
// negative.
int SliceSlider::travel() const { return std::max(0, height() - std::min(knobLength_, height())); }

int SliceSlider::knobTop() const {
    if (max_ <= min_) return 0;
    // The 0.5 rounds to the nearest pixel. With a range of 0 to 10, position 5 and a travel of
    // 200, the top is at 100.
    return static_cast<int>((position_ - min_) / (max_ - min_) * travel() + 0.5);
}

double SliceSlider::valueAt(double y, double grab) const {
    // With an empty range or no travel a pixel stands for no particular value, and the division
    // below would be by zero.
    if (max_ <= min_ || travel() == 0) return min_;
    return std::clamp(min_ + (y - grab) / travel() * (max_ - min_), min_, max_);
}

void SliceSlider::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0));
    const int x = (width() - kKnobWidth) / 2;
    p.fillRect(width() / 2 - 1, 0, 3, height(), QColor(90, 90, 90));
    const QRect knob(x, knobTop(), kKnobWidth, std::min(knobLength_, height()));
    p.fillRect(knob, dragging_ ? QColor(230, 230, 230) : QColor(190, 190, 190));
    p.setPen(QColor(60, 60, 60));
    // A one-pixel outline falls one pixel beyond the rectangle at the right and bottom, hence the
    // smaller one.
    p.drawRect(knob.adjusted(0, 0, -1, -1));
}

void SliceSlider::mousePressEvent(QMouseEvent* event) {
    emit pressed(event->button(), event->modifiers());
    const double y = event->position().y();
    const int top = knobTop();
    const double half = std::min(knobLength_, height()) / 2.0;
    if (event->button() == Qt::LeftButton) {
        if (y >= top && y < top + std::min(knobLength_, height())) {
            dragging_ = true;
            // Keeping the point where the knob was caught stops it from jumping under the pointer
            // at the first move.
            grab_ = y - top;
            update();
        } else if (y < top) {
            // Pages toward the click but not past it: from 10, a click worth 9.5 gives max(8, 9.5)
            // = 9.5, while one worth 3 gives 8.
            setPosition(std::max(position_ - pageSize(), valueAt(y, half)));
        } else {
            setPosition(std::min(position_ + pageSize(), valueAt(y, half)));
        }
    } else if (event->button() == Qt::MiddleButton) {
        // The middle button centres the knob on the pointer at once, with no page limit.
        setPosition(valueAt(y, half));
    }
    event->accept();
}

void SliceSlider::mouseMoveEvent(QMouseEvent* event) {
    if (dragging_ && (event->buttons() & Qt::LeftButton)) setPosition(valueAt(event->position().y(), grab_));
    event->accept();
}

void SliceSlider::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && dragging_) {
        dragging_ = false;
        update();
    }
    emit released(event->button(), event->modifiers());
    event->accept();
}

void SliceSlider::wheelEvent(QWheelEvent* event) {
    // X11 delivers Alt with the wheel on the horizontal axis.
    const int delta = event->angleDelta().y() != 0 ? event->angleDelta().y() : event->angleDelta().x();
    emit wheelTurned(delta, event->modifiers());
    const double step = event->modifiers() & Qt::ControlModifier ? increment() : pageSize();
    // A negative delta goes down the groove to larger values; a delta of 0 is announced but moves
    // nothing.
    if (delta < 0) setPosition(position_ + step);
    if (delta > 0) setPosition(position_ - step);
    event->accept();
}

void SliceSlider::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Up: setPosition(position_ - increment()); break;
        case Qt::Key_Down: setPosition(position_ + increment()); break;
        case Qt::Key_PageUp: setPosition(position_ - pageSize()); break;
        case Qt::Key_PageDown: setPosition(position_ + pageSize()); break;
        // Returning here skips accept(), so the base class decides what becomes of other keys.
        default: QWidget::keyPressEvent(event); return;
    }
    event->accept();
}

}  // namespace qv
