#pragma once
// The contour panel tools: "V" (volume of interest), "i" and "e" (stripping inside or outside
// the contour on the shown plane) and "I" and "E" (the same through the whole volume). The
// left button draws a freehand contour on a viewport's picture in dotted red; the release
// closes it, tints it over the picture and turns it into the voxels of the shown plane that it
// encloses, which "V" measures and the stripping letters set to 0 in every frame.
#include <QChar>
#include <QImage>

#include "viewer/ViewportMouse.h"
#include "viewer/core/state/ContourRegion.h"

namespace qv {

class SliceRenderer;
class ViewerHost;

class ContourTool : public PanelTool {
public:
    // renderer: whose record of each viewport's last stored file an as-stored view measures.
    ContourTool(ViewerHost& viewer, SliceRenderer& renderer);

    bool press(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers) override;
    void move(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPoint picturePoint) override;
    void release(ViewportGesture& gesture, Qt::KeyboardModifiers modifiers, QPointF picturePoint) override;

    // The label of the last region measured with "V".
    const VoiLabel& lastLabel() const { return lastLabel_; }

private:
    // "V": the label of the region's statistics and volume written into the tinted picture at
    // the release point, and with timeCurve the region's time curve plotted over it.
    void measure(int k, QImage& tinted, const PlaneMask& mask, ViewportOrientation orientation, QPointF at,
                 bool timeCurve);
    // "i", "e", "I", "E": the slot stripped by the mask, the viewport rendered again.
    void strip(int k, QChar letter, const PlaneMask& mask);

    ViewerHost& viewer_;
    SliceRenderer& renderer_;
    VoiLabel lastLabel_;
};

// Puts one contour tool behind each of the five contour letters of the viewer's mouse.
void installContourTools(ViewerHost& viewer, SliceRenderer& renderer);

}  // namespace qv
