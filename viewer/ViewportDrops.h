#pragma once
// Releases that end over the viewer without a drag of the toolkit's: the main window's series
// grid let go over a viewport shows the grid's series there, and a left gesture on a viewport's
// image let go over another viewport's image fuses the first viewport into the second. A screen
// point lies over a control when it lies inside the control's shown rectangle.
#include <QPoint>

namespace qv {

class ViewerHost;

// The grid's release at a screen point: over a viewport's shown image or 3D view the series
// (SERFILELST) is dropped there. True when the point lies over the shown viewer at all.
bool seriesReleasedAt(ViewerHost& viewer, QPoint globalPos);

// The release of a left gesture that began on viewport index `source`: over the shown image of
// another viewport, Fusion(that viewport, source). A viewport without a loaded volume is
// neither fused nor fused into.
void viewportReleasedAt(ViewerHost& viewer, int source, QPoint globalPos);

}  // namespace qv
