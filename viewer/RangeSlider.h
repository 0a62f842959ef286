#pragma once
// A horizontal slider with two thumbs on a whole-number scale: the lower thumb (MinPosition)
// never passes the upper one (MaxPosition), though both may stand on one value. A press moves
// the nearer thumb to the pointer and a drag carries it; the slider reports every change of
// either thumb and every mouse move over it.
#include <QWidget>

namespace qv {

class RangeSlider : public QWidget {
    Q_OBJECT
public:
    static constexpr int kScaleMin = 1, kScaleMax = 99;
    static constexpr int kTrackThickness = 6;
    static constexpr int kThumbSize = 24;

    explicit RangeSlider(QWidget* parent = nullptr);

    int MinPosition() const { return lower_; }
    int MaxPosition() const { return upper_; }
    // Both thumbs at once, each clamped to the scale and the lower one to the upper one;
    // PositionChange when either moved.
    void setPositions(int lower, int upper);

signals:
    void PositionChange();
    // The pointer moved over the slider, with or without a button held.
    void mouseMoved();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Thumb { None, Lower, Upper };
    int valueAt(double x) const;
    double xOf(int value) const;
    // The one thumb moved to value, held between the scale's end and the other thumb.
    void moveThumb(Thumb thumb, int value);

    int lower_ = kScaleMin, upper_ = kScaleMax;
    Thumb dragging_ = Thumb::None;
};

}  // namespace qv
