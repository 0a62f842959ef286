#pragma once
// The viewer's multi-series geometry: reference lines, the shared cursor and series
// synchronisation over the selected viewports (blue bevel), and the point under the mouse. The
// geometry itself (frames, planes in patient space, segments, slices) is the Qt-free
// viewer/core/geometry; this class reads the viewports, moves their sliders and draws on copies of
// their pictures.
//
// REFLINESTATE, CURSORLOCSTATE and SYNCSERSTATE are off while their own operation runs, so the
// change events it fires do not call it back, and are given back on every path. The renders
// each operation needs (the reset views, the refresh, the lines) run once per call.
#include <QIcon>
#include <optional>
#include <vector>

#include "viewer/GeometryServices.h"
#include "viewer/core/geometry/PatientPlanes.h"

class QAbstractButton;

namespace qv {

class SliceRenderer;
class ViewerHost;

enum class GeometryToggle { Cursor, ReferenceLines, Synchronisation };

class MultiSeriesGeometry : public GeometryServices {
public:
    MultiSeriesGeometry(ViewerHost& viewer, SliceRenderer& renderer);

    void showreflines() override;
    void SyncSer(int AVPOS) override;
    void VolCoord(int AVPOS, int X, int Y) override;
    void showcursoratpos(int AVPOS, float APOSX, float APOSY, float APOSZ) override;

    // A toggle's click: switched on, its "on" picture and viewport 1 rendered (which draws the
    // lines or synchronises from it; the cursor waits for a click); switched off, its "off"
    // picture and every viewport rendered again. Synchronisation switched off zeroes GAPSLICE.
    void toggle(GeometryToggle which, QAbstractButton& button);
    // The toggle's picture, drawn here: yellow when on, grey when off.
    static QIcon glyph(GeometryToggle which, bool on);

private:
    struct Shown {
        int k = 0;
        ViewportPlane plane;
        PictureFrame frame;
    };
    std::vector<int> selectedViewports() const;
    Shown shown(int k) const;
    void resetViewsAndRefresh(const std::vector<int>& viewports);
    void refreshOnce();
    void drawLines(const std::vector<int>& viewports);

    ViewerHost& viewer_;
    SliceRenderer& renderer_;
};

}  // namespace qv
