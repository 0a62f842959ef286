#pragma once
// The main window's preview of the chosen series: the picture of one of its files and, beside
// it, the bar that picks the file. The mouse wheel over the picture steps one file, never
// beyond the series.
#include <QLabel>

class QScrollBar;

namespace qv {

class SeriesPreview : public QLabel {
    Q_OBJECT
public:
    // The bar is made beside the picture, in the same parent.
    explicit SeriesPreview(QWidget* parent);

    QScrollBar* bar() const { return bar_; }
    // A series of `count` files: the bar spans them and stops at the middle one.
    void setFileCount(int count);
    // Stretched to the preview's size.
    void showPicture(const QImage& picture);
    // No series: no picture, and the bar spans nothing without asking for a file.
    void clearPicture();

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    QScrollBar* bar_;
};

}  // namespace qv
