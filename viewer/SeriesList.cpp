#include "viewer/SeriesList.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

namespace qv {

namespace {

constexpr int kLineHeight = 14;
const QColor kSelectedLine(0, 120, 215);

// Odd lines on the alternate band colour, even lines on the window colour, the selected line
// on blue in the highlighted-text colour; the text at the line's top-left corner.
class BandedLines : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QPalette& palette = option.palette;
        QColor colour = (index.row() % 2 == 1) ? palette.color(QPalette::AlternateBase) : palette.color(QPalette::Base);
        const bool selected = option.state & QStyle::State_Selected;
        if (selected) colour = kSelectedLine;
        painter->save();
        painter->setPen(colour);
        painter->setBrush(colour);
        painter->drawRect(option.rect.adjusted(0, 0, -1, -1));
        painter->setPen(palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->setFont(option.font);
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignTop, index.data().toString());
        painter->restore();
    }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        return {QStyledItemDelegate::sizeHint(option, index).width(), kLineHeight};
    }
};

}  // namespace

bool isSeriesDrag(const QMimeData* data) { return data && data->hasFormat(QLatin1String(kSeriesDragMimeType)); }

SeriesList::SeriesList(int32_t& VISUALLSTIND, QWidget* parent) : QListWidget(parent), VISUALLSTIND_(VISUALLSTIND) {
    setObjectName(QStringLiteral("VisualLst"));
    setItemDelegate(new BandedLines(this));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(11);
    setFont(font);
}

void SeriesList::mouseMoveEvent(QMouseEvent* event) {
    if (!(event->buttons() & Qt::LeftButton)) {
        VISUALLSTIND_ = indexAt(event->position().toPoint()).row();
    } else if (QListWidgetItem* held = item(VISUALLSTIND_)) {
        held->setSelected(true);
    }
}

void SeriesList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The line under the pointer now: a refill since the last move may have put another
    // series where the pointer was.
    const int line = indexAt(event->position().toPoint()).row();
    VISUALLSTIND_ = line;
    if (line < 0) return;
    item(line)->setSelected(true);
    emit linePressed(line);
    auto* drag = new QDrag(this);
    auto* data = new QMimeData;
    data->setData(QLatin1String(kSeriesDragMimeType), QByteArray());
    drag->setMimeData(data);
    drag->exec(Qt::CopyAction);
}

}  // namespace qv
