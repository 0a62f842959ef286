#include "viewer/GpuViewports.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSlider>

#include <optional>

#include "gpu/GpuVolume.h"
#include "gpu/core/ResourceFolder.h"
#include "dialogs/BusyCursor.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewerGpuVolumes.h"
#include "viewer/ViewerHost.h"

namespace qv {

namespace {

struct PresetValues {
    int32_t low;
    std::optional<float> width;  // none: the rebuilt volume's own window
    const char* table;           // none: "Rainbow" over a fusion, else "GrayScale"
};

PresetValues valuesOf(VrPreset preset) {
    switch (preset) {
        case VrPreset::CtAngio: return {100, 585.0f, "Hot Metal"};
        case VrPreset::CtMsk: return {15, 575.0f, "Hot Metal"};
        case VrPreset::MrAngio: return {632, 1542.0f, nullptr};
        case VrPreset::Regular: break;
    }
    return {0, std::nullopt, nullptr};
}

float rayCastTop(int32_t low, float width) { return static_cast<float>(low) + width; }
float maximumProjectionTop(int32_t low, float width) { return 4 * width - static_cast<float>(low); }

void setOpacityRamp(ViewerState& state, int v, int position) {
    state.setOpacityRange(v, 255);
    state.setOpacity(v, position);
}

}  // namespace

GpuViewports::GpuViewports(ViewerHost& viewer) : viewer_(viewer) {
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = viewer_.viewport(k);
        // The user's choices only: a preset sets the colour table without running this. A new
        // frame comes through the window, which runs VPTrackChange.
        QObject::connect(p.VPLut, &QComboBox::activated, &p, [this, k] { VPLutChange(k); });
        if (QLineEdit* typed = p.VPLut->lineEdit())
            QObject::connect(typed, &QLineEdit::textEdited, &p, [this, k] { VPLutChange(k); });
    }
}

bool GpuViewports::hasSeries(int v) const {
    const VolumeData& slot = viewer_.state().VISUALVOL[v];
    return slot.LOADEDSTATE && !slot.DATA.empty();
}

void GpuViewports::invalidate(int v) {
    // No view when the program could not make them and is ending.
    if (QWidget* view = viewer_.VIEWGPU(v)) view->update();
}

std::optional<GpuDisplayRange> GpuViewports::SelectVRMode(const std::string& AVRTYPE, int AVPOS) {
    BusyCursor busy;
    return showGpuView(AVPOS, AVRTYPE, rayCastTop);
}

std::optional<GpuDisplayRange> GpuViewports::showGpuView(int v, const std::string& shaderFile,
                                                         float (*windowTop)(int32_t low, float width)) {
    ViewerState& state = viewer_.state();
    ViewportPanel& p = viewer_.viewport(v);
    state.setDisplayMode(v, DisplayMode::Volume);
    // Every entry restarts from the saved window.
    state.VRDISPMIN[v] = state.BKVRDISPMIN[v];
    state.VRDISPMAX[v] = state.BKVRDISPMAX[v];
    state.LOWDISPTHR[v] = 0;
    p.VRPanel->show();
    if (QWidget* view = viewer_.VIEWGPU(v)) view->show();
    p.VisualImg->hide();
    p.VimgSld->hide();
    p.VPTrack->setEnabled(true);
    p.VPLut->setEnabled(true);
    // The renderer keeps a shader chosen before its first paint, so the newly shown view
    // needs no event processing first.
    // An empty slot keeps the volume and window the view had.
    std::optional<GpuDisplayRange> ownWindow;
    gpu::ViewerGpuVolumes& volumes = viewer_.NIFTIVOL();
    const gpu::TNIfTI& volume = volumes[v];
    if (hasSeries(v) && viewer_.renderGuarded(v, RenderPass::Final, [&] { volumes.LOADMEM(v); }))
        ownWindow = GpuDisplayRange{volume.DISPLAYMIN(), volume.DISPLAYMAX()};
    if (gpu::TGPUVolume* renderer = viewer_.VOL(v)) renderer->SETSHADER(gpu::RESOURCEDIR() + "/" + shaderFile);
    if (ownWindow) {
        const int32_t low = state.LOWDISPTHR[v];
        volumes.SETDISPLAYMINMAX(static_cast<float>(low), windowTop(low, state.VRDISPMAX[v]), v);
    }
    invalidate(v);
    return ownWindow;
}

void GpuViewports::applyPreset(VrPreset preset, int v) {
    if (v >= 0) {
        ViewerState& state = viewer_.state();
        setOpacityRamp(state, v, 128);
        gpu::ViewerGpuVolumes& volumes = viewer_.NIFTIVOL();
        const gpu::TNIfTI& volume = volumes[v];
        // The window the rebuild computed, before the switch windowed the volume again.
        const GpuDisplayRange ownWindow = SelectVRMode("Render.glsl", v).value_or(
            GpuDisplayRange{volume.DISPLAYMIN(), volume.DISPLAYMAX()});
        const PresetValues values = valuesOf(preset);
        state.LOWDISPTHR[v] = values.low;
        if (values.width) {
            state.VRDISPMAX[v] = *values.width;
        } else {
            state.VRDISPMIN[v] = state.BKVRDISPMIN[v] = ownWindow.DisplayMin;
            state.VRDISPMAX[v] = state.BKVRDISPMAX[v] = ownWindow.DisplayMax;
        }
        const char* table = values.table ? values.table : state.FUSEDVOL[v].LOADEDSTATE ? "Rainbow" : "GrayScale";
        state.setColourTable(v, table);
        if (hasSeries(v)) {
            const auto low = static_cast<float>(state.LOWDISPTHR[v]);
            volumes.SETDISPLAYMINMAX(low, low + state.VRDISPMAX[v], v);
        }
        invalidate(v);
    }
    viewer_.refreshvisualfrm();
}

void GpuViewports::MIPVRMnClick(int v) {
    viewer_.refreshvisualfrm();
    if (v >= 0) {
        BusyCursor busy;
        setOpacityRamp(viewer_.state(), v, 255);
        showGpuView(v, "MIP.glsl", maximumProjectionTop);
    }
    viewer_.refreshvisualfrm();
}

void GpuViewports::VPLutChange(int v) {
    const ViewerState& state = viewer_.state();
    const auto low = static_cast<float>(state.LOWDISPTHR[v]);
    viewer_.NIFTIVOL().SETDISPLAYMINMAX(low, low + state.VRDISPMAX[v], v);
    invalidate(v);
    viewer_.refreshvisualfrm();
}

void GpuViewports::VPTrackChange(int v) {
    if (hasSeries(v)) {
        BusyCursor busy;
        ViewerState& state = viewer_.state();
        gpu::ViewerGpuVolumes& volumes = viewer_.NIFTIVOL();
        const gpu::TNIfTI& volume = volumes[v];
        // A frame that cannot be built leaves the view and its window as they were.
        if (viewer_.renderGuarded(v, RenderPass::Final, [&] { volumes.LOADMEM(v); })) {
            state.VRDISPMIN[v] = state.BKVRDISPMIN[v] = volume.DISPLAYMIN();
            state.VRDISPMAX[v] = state.BKVRDISPMAX[v] = volume.DISPLAYMAX();
            state.LOWDISPTHR[v] = 0;
            volumes.SETDISPLAYMINMAX(0, state.VRDISPMAX[v], v);
        }
    }
    invalidate(v);
    viewer_.refreshvisualfrm();
}

void GpuViewports::AllViewGPUInvalidate() {
    for (int k = 0; k < kViewports; ++k) invalidate(k);
}

}  // namespace qv
