#pragma once
// The viewer's series list (VisualLst): one line per series of the patient selected in the
// main window, drawn in bands, each line of one fixed height. A left press on a line names
// that line and then starts its drag, which a viewport's image takes as a series drop.
#include <QListWidget>
#include <cstdint>

class QMimeData;

namespace qv {

// The drag of a series line; the series travels as the main window's SERFILELST.
inline constexpr const char* kSeriesDragMimeType = "application/x-qvmanager-series";
// Whether a drag carries a series line, the only drag the viewports take.
bool isSeriesDrag(const QMimeData* data);

class SeriesList : public QListWidget {
    Q_OBJECT
public:
    // VISUALLSTIND: the viewer state's line under the pointer, updated while no button is held.
    SeriesList(int32_t& VISUALLSTIND, QWidget* parent);

signals:
    // A left press on a line, before its drag starts: item is the line under the pointer.
    void linePressed(int item);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int32_t& VISUALLSTIND_;
};

}  // namespace qv
