#pragma once
// The filming window as an empty window: the program creates it in its place in the start-up
// order; its contents arrive with the filming window.
#include <QWidget>

namespace qv {

class FilmWindow : public QWidget {
    Q_OBJECT
public:
    explicit FilmWindow(QWidget* parent = nullptr);
};

}  // namespace qv
