#pragma once
// The viewport's slice slider: a vertical groove whose knob walks a real-valued position from
// Min (top) to Max (bottom). Its knob length shows the slab thickness. The viewer listens to
// the press, release and wheel before the slider acts on them itself, and to the change,
// which is the viewport's render entry.
#include <QWidget>

namespace qv {

class SliceSlider : public QWidget {
    Q_OBJECT
public:
    explicit SliceSlider(QWidget* parent = nullptr);

    double minimum() const { return min_; }
    double maximum() const { return max_; }
    double position() const { return position_; }
    // The range first (announced by rangeChanged), then a position outside it moved onto it.
    void setMinimum(double value);
    void setMaximum(double value);
    // Clamped to [Min, Max], fractions kept; positionChanged only when the value is new.
    void setPosition(double value);

    double increment() const { return 1.0; }  // wheel step with Ctrl
    double pageSize() const { return 2.0; }   // wheel and page step
    static constexpr int kKnobWidth = 12;
    int knobLength() const { return knobLength_; }
    void setKnobLength(int pixels);

signals:
    void positionChanged(double position);
    // A press, before the slider handles it.
    void pressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // A release, after the slider has handled it.
    void released(Qt::MouseButton button, Qt::KeyboardModifiers modifiers);
    // A wheel turn (delta > 0 away from the user), before the slider steps its position.
    void wheelTurned(int delta, Qt::KeyboardModifiers modifiers);
    // Min or Max changed; the position has not yet been moved into the new range.
    void rangeChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    int knobTop() const;
    int travel() const;  // pixels the knob's top can move
    double valueAt(double y, double grab) const;

    double min_ = 0, max_ = 0, position_ = 0;
    int knobLength_ = 32;
    bool dragging_ = false;
    double grab_ = 0;  // pointer offset inside the knob while dragging
};

}  // namespace qv
