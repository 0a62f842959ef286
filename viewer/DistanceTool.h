#pragma once
// The distance tool ("D"): a left drag on a viewport's picture measures a straight length in
// millimetres. The press keeps the start point (LOCPOINT) with the press-time picture; each move
// shows a copy of that picture with a dotted red line to the pointer, repainted at once; the
// release takes both ends back through the view to the plane shown and writes "d= ", the length
// and " mm" beside the release point. The marks last until the viewport is rendered again; a
// press with Ctrl keeps earlier ones under the new line.
#include <QImage>
#include <QString>
#include <functional>

#include "viewer/ViewportMouse.h"

namespace qv {

class SliceRenderer;

class DistanceTool : public PanelTool {
public:
    // Writes the label into a picture, with TextToBGRA's arguments.
    using LabelWriter = std::function<void(QImage& ABGRA, const QString& VALTEXT, const QString& LABELTXT1,
                                           const QString& LABELTXT2, int XTXT, int YTXT)>;
    // renderer: whose record of each viewport's own file scales the "O" view. writeLabel is
    // TextToBGRA unless a test listens in.
    DistanceTool(ViewerHost& viewer, SliceRenderer& renderer, LabelWriter writeLabel = {});

    bool press(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers) override;
    void move(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPoint picturePoint) override;
    void release(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPointF picturePoint) override;

private:
    ViewerHost& viewer_;
    SliceRenderer& renderer_;
    LabelWriter writeLabel_;
};

}  // namespace qv
