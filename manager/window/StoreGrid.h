#pragma once
// One of the main window's two grids over the image index (the patients, or the series of the
// chosen patient): read-only rows, movable and clickable column titles. The columns fit the
// grid's width; the user may resize and move them, and the periodic refresh keeps what they did.
// A row is chosen by a click or by Enter; a grid that lets its rows be dragged out says where
// they were let go.
#include <QByteArray>
#include <QPoint>
#include <QStringList>
#include <QTableView>

class QSqlQueryModel;

namespace qv {

class StoreGrid : public QTableView {
    Q_OBJECT
public:
    StoreGrid(const QString& objectName, QWidget* parent);

    QSqlQueryModel* rows() const { return rows_; }
    // Rows dragged with the left button: the copy cursor shows until the button is let go.
    void setDragOut(bool on) { dragOut_ = on; }
    // The texts that the column of that name shows, row by row, in place of the values until
    // the next query (the rows' values are read from the query, never from what is shown).
    void showInColumn(const QString& column, const QStringList& texts);

signals:
    void rowChosen(int row);
    void titleClicked(int column);
    void dragReleased(const QPoint& globalPos);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Scales the columns to fill the grid's width, keeping their proportions (equal at first).
    void fitColumns();

    QSqlQueryModel* rows_;
    // The column widths and order from before the last refresh.
    QByteArray columnLayout_;
    int layoutColumns_ = 0;
    bool dragOut_ = false;
    bool dragging_ = false;
};

}  // namespace qv
