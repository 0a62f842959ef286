#include "manager/window/StoreGrid.h"

#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QSqlQueryModel>

namespace qv {

StoreGrid::StoreGrid(const QString& objectName, QWidget* parent)
    : QTableView(parent), rows_(new QSqlQueryModel(this)) {
    setObjectName(objectName);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAlternatingRowColors(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    horizontalHeader()->setSectionsClickable(true);
    setModel(rows_);
    connect(this, &QTableView::clicked, this, [this](const QModelIndex& i) { emit rowChosen(i.row()); });
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &StoreGrid::titleClicked);
}

void StoreGrid::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        emit rowChosen(currentIndex().row());
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool StoreGrid::viewportEvent(QEvent* event) {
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
