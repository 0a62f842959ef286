#pragma once
// The filming and 3D-stripping windows as empty windows: the program creates them in their
// place in the start-up order; their contents arrive with the filming and stripping windows.
#include <QWidget>

namespace qv {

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
