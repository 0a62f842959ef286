/*
 * Shows the rows of an SQL query in a table and carries the column layout from one query to the
 * next. Each query run on the model resets it: the header's state is saved just before and
 * restored just after if the number of columns is the same, otherwise the columns are fitted to
 * the viewport. The same reset drops the texts given to showInColumn, so they must be set again
 * after each query. Clicks, Enter and the end of a left-button drag leave as signals for the owner
 * to act on.
 */
#include "manager/window/StoreGrid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSqlQueryModel>
#include <QSqlRecord>

#include <algorithm>

namespace qv {

namespace {

// The query's rows; one column may show texts of the grid's own in place of its values.
class GridRows : public QSqlQueryModel {
public:
    explicit GridRows(QObject* parent) : QSqlQueryModel(parent) {
        connect(this, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
            shownColumn = -1;
            shown.clear();
        });
    }
    int shownColumn = -1;
    QStringList shown;
    QVariant data(const QModelIndex& item, int role) const override {
        // Rows past the end of the list keep the query's value: with two texts for five rows, rows
        // 2 to 4 show their own. Roles other than display are not replaced.
        if (role == Qt::DisplayRole && item.column() == shownColumn && item.row() < shown.size())
            return shown.at(item.row());
        return QSqlQueryModel::data(item, role);
    }
};

}  // namespace

StoreGrid::StoreGrid(const QString& objectName, QWidget* parent)
    : QTableView(parent), rows_(new GridRows(this)) {
    setObjectName(objectName);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(true);
    // Slots run in the order of connection, so the model is set before the two connections below:
    // the header has rebuilt its sections by the time the modelReset slot counts them.
    setModel(rows_);
    // A new query resets the title row to equal default widths in the model's order; the grid's
    // refresh must not undo what the user resized or moved. Clearing passes through zero
    // columns, which keeps the layout from before.
    connect(rows_, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        if (horizontalHeader()->count() == 0) return;
        columnLayout_ = horizontalHeader()->saveState();
        layoutColumns_ = horizontalHeader()->count();
    });
    connect(rows_, &QAbstractItemModel::modelReset, this, [this] {
        const int columns = horizontalHeader()->count();
        if (columns == 0) return;
        // layoutColumns_ starts at 0, so the first query with columns goes on to the fit.
        if (columns == layoutColumns_ && horizontalHeader()->restoreState(columnLayout_)) return;
        fitColumns();
    });
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) { emit rowChosen(i.row()); });
    // The title's logical index is sent, so the number still names the query's column after the
    // user has moved it.
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &StoreGrid::titleClicked);
}

void StoreGrid::showInColumn(const QString& column, const QStringList& texts) {
    auto* rows = static_cast<GridRows*>(rows_);
    // An unknown column name gives -1, which matches no cell, and nothing is repainted.
    rows->shownColumn = rows->record().indexOf(column);
    rows->shown = texts;
    if (rows->shownColumn >= 0 && rows->rowCount() > 0)
        emit rows->dataChanged(rows->index(0, rows->shownColumn), rows->index(rows->rowCount() - 1, rows->shownColumn));
}

void StoreGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        // The row is -1 when the grid has no current cell; receivers must expect that.
        emit rowChosen(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

void StoreGrid::fitColumns() {
    QHeaderView* header = horizontalHeader();
    const int columns = header->count();
    const int width = viewport()->width();
    if (columns == 0 || width <= 0) return;
    int total = 0, shown = 0;
    for (int c = 0; c < columns; ++c) {
        if (header->isSectionHidden(c)) continue;
        total += header->sectionSize(c);
        ++shown;
    }
    int given = 0;
    // Goes in visual order so that the remainder lands on the rightmost shown column: three
    // columns of 100 in a width of 500 become 166, 166 and 168.
    for (int v = 0, placed = 0; v < columns; ++v) {
        const int c = header->logicalIndex(v);
        if (header->isSectionHidden(c)) continue;
        ++placed;
        // The last shown column takes what rounding left over.
        const int size = placed == shown ? width - given
                         : total > 0     ? static_cast<int>(static_cast<long long>(header->sectionSize(c)) * width / total)
                                         : width / shown;
        header->resizeSection(c, std::max(size, header->minimumSectionSize()));
        given += size;
    }
}

void StoreGrid::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    fitColumns();
}

bool StoreGrid::viewportEvent(QEvent* event) {
    // dragging_ pairs each override cursor with one restore, as Qt stacks them. The release that
    // ends a double click has no plain press before it, finds dragging_ false and sends nothing.
    if (dragOut_ && (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease)) {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (event->type() == QEvent::MouseButtonPress && mouse->button() == Qt::LeftButton && !dragging_) {
            dragging_ = true;
            QGuiApplication::setOverrideCursor(Qt::DragCopyCursor);
        } else if (event->type() == QEvent::MouseButtonRelease && mouse->button() == Qt::LeftButton && dragging_) {
            dragging_ = false;
            QGuiApplication::restoreOverrideCursor();
            emit dragReleased(mouse->globalPosition().toPoint());
        }
    }
    return QTableView::viewportEvent(event);
}

}  // namespace qv
