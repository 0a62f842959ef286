#pragma once
// The viewer, filming and 3D-stripping windows as empty windows: the program creates them
// in their place in the start-up order; their contents arrive with the viewer.
#include <QWidget>

namespace qv {

class ViewerWindow : public QWidget {
    Q_OBJECT
public:
    explicit ViewerWindow(QWidget* parent = nullptr);
    // Fast display renders at 512 instead of 384 pixels while on; not stored.
    bool HRFASTDISPSTATE() const { return highResFastDisplay_; }
    void setHighResFastDisplay(bool on) { highResFastDisplay_ = on; }

private:
    bool highResFastDisplay_ = true;
};

class FilmWindow : public QWidget {
    Q_OBJECT
public:
    explicit FilmWindow(QWidget* parent = nullptr);
};

class StrippingWindow : public QWidget {
    Q_OBJECT
public:
    explicit StrippingWindow(QWidget* parent = nullptr);
};

}  // namespace qv
