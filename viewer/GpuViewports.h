#pragma once
// The viewports' 3D side as the viewer's menus and controls drive it: the switch of a viewport
// to its GPU view with a rendering preset or the maximum projection, and the rebuilds of a
// viewport's GPU volume when its colour table, time frame or voxels change. Every change ends
// with a repaint request; the view uploads and draws at its next paint. GUI thread.
#include <optional>
#include <string>

#include "viewer/core/loading/SeriesLoader.h"

namespace qv {

class ViewerHost;

// The "3D VR" items of the display-mode menu.
enum class VrPreset { CtAngio, CtMsk, MrAngio, Regular };

class GpuViewports {
public:
    // Binds the colour-table boxes of the viewer's eight viewports.
    explicit GpuViewports(ViewerHost& viewer);

    // Viewport AVPOS to its GPU view drawn through the shader file AVRTYPE (a bare name in the
    // resource folder), its volume rebuilt and windowed from 0 over the saved width. Gives the
    // rebuilt volume's own window; none when the slot is empty and the view keeps its volume.
    std::optional<GpuDisplayRange> SelectVRMode(const std::string& AVRTYPE, int AVPOS);
    // A preset on viewport v (-1: the menu came from no viewport), then the refresh.
    void applyPreset(VrPreset preset, int v);
    // "3D MIP" on viewport v (-1: none): the maximum projection over 0 .. 4 x the saved width.
    void MIPVRMnClick(int v);

    // The colour table of viewport v changed: recoloured at its window.
    void VPLutChange(int v);
    // The time frame of viewport v changed: rebuilt from that frame, windowed from 0 over the
    // frame's own maximum, which also becomes the saved width.
    void VPTrackChange(int v);
    // Repaints all eight views; nothing is rebuilt.
    void AllViewGPUInvalidate();

private:
    // The switch: mode "V" from the saved window, the view shown instead of the 2D image, the
    // volume rebuilt, the shader file, the window LOWDISPTHR .. windowTop(LOWDISPTHR, VRDISPMAX).
    std::optional<GpuDisplayRange> showGpuView(int v, const std::string& shaderFile,
                                               float (*windowTop)(int32_t low, float width));
    // Whether the viewport's slot holds voxels to build a GPU volume from.
    bool hasSeries(int v) const;
    void invalidate(int v);

    ViewerHost& viewer_;
};

}  // namespace qv
