#pragma once
// The 2D picture of a viewport: the last rendering, drawn stretched proportionally and centred
// in the control, on black. It takes the drag of a series line.
#include <QImage>
#include <QWidget>

namespace qv {

class ViewportImage : public QWidget {
    Q_OBJECT
public:
    explicit ViewportImage(QWidget* parent = nullptr);

    const QImage& picture() const { return picture_; }
    // Takes the picture; the control shows it at its next paint.
    void setPicture(QImage picture);
    // No picture: a blank view.
    void clearPicture();
    // Where the picture lies in the control.
    QRect pictureRect() const;

signals:
    // The mouse on the image, in control pixels (VisualImgNMouseDown, -Move, -Up).
    void mousePressed(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved(Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseReleased(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    // The second press of a double click, after its press (VisualImgNDblClick).
    void doubleClicked();
    // A series line let go over the image (VisualImgNDragDrop); the series is SERFILELST.
    void seriesDropped();
    // A wheel turn (VisualImgNMouseWheel), delta > 0 away from the user.
    void wheelTurned(int delta, Qt::KeyboardModifiers modifiers);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    QImage picture_;
};

}  // namespace qv
