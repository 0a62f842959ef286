#pragma once
// The viewer window: eight viewports side by side around a centre column, shown and hidden for
// the whole run. Each viewport renders through renderViewport, the one entry that every change
// of what a 2D viewport shows goes through; the slider's change event is its final render.
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "viewer/DraftRendering.h"
#include "viewer/ViewerGpuVolumes.h"
#include "viewer/ViewerHost.h"
#include "viewer/GpuViewports.h"
#include "viewer/GpuViews.h"
#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/ViewerState.h"

class QAction;
class QImage;
class QLabel;
class QMenu;
class QToolButton;

namespace qv {

namespace gpu {
class TGPUVolume;
}

class CurvePlot;
class FilmInterface;
class GeometryServices;
class MultiSeriesGeometry;
class GpuViewFactory;
class GpuViews;
class SharedMenu;
class Prompter;
class ViewportMouse;
class ViewportWheel;
class SliceRenderer;
class SeriesList;
class SeriesSource;
class ViewportFusion;
class ViewportPanel;
class VolumeTools;

class VisualFrm : public QWidget, public ViewerHost {
    Q_OBJECT
public:
    // The creation: the viewports and the centre column, then one GPU surface per viewport
    // from the factory with its OpenGL 3.3 core probe. appFolder and homeDir end with "/".
    VisualFrm(ViewerState& state, SliceRenderer& renderer, Prompter& prompter, GpuViewFactory& gpuViews,
              const QString& appFolder, const QString& homeDir, QWidget* parent = nullptr);
    ~VisualFrm() override;

    // False when a surface could not load the OpenGL 3.3 core entry points; the message has
    // been shown and the program must end.
    bool openGlAvailable() const { return openGlAvailable_; }

    ViewerState& state() override { return state_; }
    SliceRenderer& renderer() override { return renderer_; }
    ViewportPanel& viewport(int k) override { return *panels_.at(k); }
    QWidget* VIEWGPU(int k) const override { return views_.at(k); }
    // The ray-casting renderer of viewport k's 3D view; none for plain-widget surfaces.
    gpu::TGPUVolume* VOL(int k) const override;
    // The GPU-side volume of each viewport, made with the window.
    gpu::ViewerGpuVolumes& NIFTIVOL() override { return NIFTIVOL_; }

    // The reset of every viewport and switch.
    void ClearVFrmVar();
    // Enables each viewport's trackbars and colour-table box for its orientation, mode and
    // overlay, then renders viewports 1 to 8.
    void refreshvisualfrm() override;
    // The one render entry of viewport index k, for every part of the window. A picture that
    // cannot be drawn (a file without its data, no memory, an image too large) is told once
    // and the viewport keeps the picture it had; a final render's later steps run regardless.
    void renderViewport(int k, RenderPass pass) override;
    // The slider's change event (VimgSldNChange): the final render.
    void VimgSldChange(int k) { renderViewport(k, RenderPass::Final); }
    // One step of viewport k's rendering under the render's error policy: an allocation or
    // other standard error is told once (on the console; also in a box for a final render) and
    // gives false, and what the viewport shows stays.
    bool renderGuarded(int k, RenderPass pass, const std::function<void()>& step) override;
    // UpdateVRMem of viewport k under that policy: a volume that cannot be built leaves its view
    // showing the volume it had.
    bool UpdateVRMem(int k) override;
    void VCloseBtnClick();
    // The zoom member of the view resets: a warning, zoom 1, and viewport VPOS rendered again.
    void resetzoom(int VPOS);
    // The lower masking threshold of slot AVPOS, estimated under the busy cursor and shown as
    // the window's caption.
    int32_t MaskCompute(int AVPOS);

    // Opens up to eight series from the selected image files: the reset, then one series folder
    // per viewport in sorted order, its files in display order (index.ind), shown at the middle
    // file and loaded into its slot; then the refresh and the window shown. A load that fails
    // on a file it cannot read ends the opening there, unshown.
    void openSeries(const QStringList& selectedFiles);
    // The series of one folder into viewport slot: its files in display order, the slider at
    // the middle file, and the load unless the slot holds that folder already (a load empties
    // the slot's overlay and disables its opacity trackbar). False when a file cannot be read.
    bool loadSeriesFolder(int slot, const QString& folder);
    // The one entry of a series dropped on viewport k, from the series list, the main window's
    // grid or a 3D view: SERFILELST becomes the viewport's file list at its middle file and is
    // loaded unless the slot holds its folder already; then every viewport is drawn again, and
    // the viewport's 3D view too.
    // False, changing nothing, without a SERFILELST or with an empty one.
    bool dropSeries(int k) override;

    // The fusion of viewport index SRCVPOS over TGTVPOS, asked for by a left gesture released
    // over another viewport: the question, then the overlay and both viewports' controls.
    void Fusion(int TGTVPOS, int SRCVPOS) override;

    // The 3D views' modes and rebuilds; made with the views.
    GpuViewports& gpuViewports() override { return *gpuViewports_; }

    // Lays the whole window out from its size and the layout state.
    void resizevfrm();
    // Enlarges viewport index k to fill its block, or gives the block back its four viewports.
    void VisualImgDblClick(int k) override;

    // The border of viewport index k: a left click selects or deselects it; a right drag in
    // its left strip zooms, in its top strip turns the view or, with Shift, Ctrl or Alt, tilts
    // the plane. Positions are panel pixels.
    void VPanelClick(int k);
    void VPanelMouseDown(int k, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void VPanelMouseMove(int k, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos);
    void VPanelMouseUp(int k, Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);

    // While the window is shown, each selected viewport shows the main window's preview and
    // takes its series' file list.
    void copyPreview(const QImage& picture, const QStringList& files);

    // The panel-tool menu (FuncMn) on the eight VPFuncBtn.
    SharedMenu* funcMenu() const { return FuncMn; }
    // VPFuncBtn1 .. VPFuncBtn8, which open it.
    std::vector<QObject*> functionButtons() const;
    // The mouse on the viewport images, where the panel tools plug in.
    ViewportMouse& mouse() override { return *mouse_; }
    // The curve plot the tools draw over a viewport's picture.
    CurvePlot& curvePlot() override { return *curvePlot_; }
    // Viewport index k's oblique angles back to 0, then its render.
    void Reset3DAngle(int k) override;

    // A drag's look on viewport index k: its bevel kept and turned yellow, the size-all
    // cursor; and back.
    void beginDragLook(int k) override;
    void endDragLook(int k) override;

    // The 3D side of the viewports; the viewer's own GPU volumes and surfaces unless set.
    void setGpuViews(GpuViews* views);
    GpuViews& gpuViews() override { return *gpuViews_; }
    // The reference lines, series synchronisation, shared cursor and the point under the mouse:
    // the viewer's own unless others are set (nullptr gives back its own).
    void setGeometryServices(GeometryServices* geometry);
    GeometryServices& geometry() override { return *geometry_; }
    // The processor count taken each time the window is shown.
    void setProcessorCount(std::function<int()> count) { processorCount_ = std::move(count); }
    // The main window's side of the series list; none until set.
    void setSeriesSource(SeriesSource* source) { seriesSource_ = source; }
    // Refills the series list with the selected patient's series; a query that fails keeps
    // the list as it was.
    void queryforvisuallst();
    // The 3D-stripping window, closed with the viewer's close button.
    void setStrippingWindow(QWidget* window) { strippingWindow_ = window; }
    // The volume-tools button's menu and its tools.
    VolumeTools& volumeTools() { return *volumeTools_; }
    // The film that the "Filming" button shows and hides and the captures go to.
    void setFilm(FilmInterface* film) { film_ = film; }
    FilmInterface* film() const override { return film_; }
    Prompter& prompter() override { return prompter_; }
    QWidget& window() override { return *this; }
    // The folder the window's save dialog starts in.
    const QString& saveDialogFolder() const override { return saveDialogFolder_; }

signals:
    // The change event of viewport index k has run.
    void rendered(int k);

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    // The handlers of the viewports' shared menus: the orientation menu, the display-mode
    // menu, and the display-options menu's annotation levels and fast display.
    void orientationChosen(ViewportOrientation orientation);
    void displayModeChosen(DisplayMode mode);
    void annotationLevelChosen(int32_t level);
    void DspFastMnClick();
    // The display-mode menu's "3D VR" presets and "3D MIP".
    void vrPresetChosen(VrPreset preset);
    void MIPVRMnClick();
    // The layout menu's five arrangements, in menu order: "2x2 - 2x2", "2x1 - 2x2", "2x1 - 2x1"
    // on both screens, "2x2" and "1x2" on one.
    enum class LayoutChoice { Dual2x2And2x2, Dual2x1And2x2, Dual2x1And2x1, Single2x2, Single1x2 };
    // A layout item: its marks, the factors, the window width and every viewport's state.
    void layoutChosen(LayoutChoice choice);
    // The panel-tool menu's choice: the chosen letter goes on the button that opened it; every
    // choice but the zoom glass clears that viewport's oblique angles. No item keeps a mark.
    void panelFunctionChosen(QChar letter, bool resetAngles);
    // The three toggles of the centre column, and the "Filming" button.
    void VisualCursorBtnClick();
    void VisualRefBtnClick();
    void VisualSyncBtnClick();
    void VisualFilmBtnClick();

    void buildViewports();
    void buildCentreColumn();
    void buildMenus();
    // The viewport controls of one kind, viewport 1 first, as a shared menu compares them.
    std::vector<QObject*> controlsOf(QToolButton* ViewportPanel::*member) const;
    void buildLayoutMenu();
    void createGpuViews(GpuViewFactory& factory);
    void connectViewport(int k);
    // Viewport k's widgets from its record, with their signals blocked: all of them, or the
    // ones that show one field.
    void showRecord(int k);
    void showField(int k, ViewportField field);
    // A setter of the state changed viewport k: the widget follows, then what the change
    // means (a new slice position renders, a new range limits the slab, a new opacity
    // rewindows and renders, a new frame rebuilds the 3D volume).
    void viewportChanged(int k, ViewportField field);
    // The picture at the slider position; false when nothing was drawn.
    bool renderPicture(int k, RenderPass pass, double position);
    // The file of the list at `index`; false when nothing was drawn, with the message of a file
    // that cannot be drawn.
    bool renderStoredFile(int k, double index, std::string& message);
    void renderPlane(int k, ViewportOrientation orientation, int32_t slice);
    void tellRenderFailure(int k, RenderPass pass, const QString& text);
    void VimgSldMouseDown(int k, Qt::MouseButton button);
    void VimgSldMouseUp(int k, Qt::MouseButton button);
    void VimgSldMouseWheel(int k, int delta, Qt::KeyboardModifiers modifiers);
    void clampSlabToRange(int k);
    // A left press on line `item` of the series list: SERFILELST becomes that series' files
    // in display order, from its folder's index.ind, which is written when missing.
    void VisualLstMouseDown(int item);
    // Files in display order into viewport `slot`: its list, the slider at the middle file, and
    // the load unless the slot holds their folder. False when a file cannot be read.
    bool showSeriesFiles(int slot, const QStringList& ordered);

    ViewerState& state_;
    SliceRenderer& renderer_;
    Prompter& prompter_;
    QString appFolder_, homeDir_;
    std::unique_ptr<MultiSeriesGeometry> ownGeometry_;
    GeometryServices* geometry_;
    std::function<int()> processorCount_;
    QWidget* strippingWindow_ = nullptr;
    SeriesSource* seriesSource_ = nullptr;
    FilmInterface* film_ = nullptr;
    QString saveDialogFolder_;
    bool openGlAvailable_ = true;
    gpu::ViewerGpuVolumes NIFTIVOL_;

    std::array<ViewportPanel*, kViewports> panels_{};
    std::array<QWidget*, kViewports> views_{};
    ViewportGpuViews ownGpuViews_{NIFTIVOL_, views_};
    GpuViews* gpuViews_ = &ownGpuViews_;
    std::unique_ptr<GpuViewports> gpuViewports_;
    ViewportFusion* fusion_ = nullptr;  // a child of the window
    QWidget* CenterPanel = nullptr;
    QToolButton* VisualDisp1Btn = nullptr;
    QToolButton* VisualSyncBtn = nullptr;
    QToolButton* VisualRefBtn = nullptr;
    QToolButton* VisualCursorBtn = nullptr;
    QToolButton* VisualFilmBtn = nullptr;
    QLabel* QVImg = nullptr;
    QToolButton* visualtoolbtn = nullptr;
    VolumeTools* volumeTools_ = nullptr;
    SeriesList* VisualLst = nullptr;
    QToolButton* VCloseBtn = nullptr;

    QMenu* ViewsMn = nullptr;
    QAction* DualScreenMn = nullptr;
    QAction* SingleScreenMn = nullptr;
    std::array<QAction*, 5> layoutItems_{};
    // A right press in a border strip prepared a drag that its release ends.
    std::array<std::optional<DraftRendering>, kViewports> borderDrafts_{};
    // A left press on a slider or Alt with the wheel over one, until the left release or a wheel
    // turn without Alt.
    std::optional<DraftRendering> sliderDraft_;
    // What a viewport could not draw has been told of: a text once on the console and once in
    // a box, not at every render, until the viewport takes another series. `silent`: the loader
    // has told of its series itself.
    struct RenderFailureNote {
        bool silent = false;
        QString text;
        bool boxShown = false;
    };
    std::array<RenderFailureNote, kViewports> failureNotes_{};
    bool dragCursor_ = false;

    SharedMenu* OrientMn = nullptr;
    QAction* OrigOrientMn = nullptr;
    QAction* CorOrientMn = nullptr;
    QAction* SagOrientMn = nullptr;
    QAction* TraOrientMn = nullptr;
    SharedMenu* MIPMINMPRMn = nullptr;
    SharedMenu* Anotatemn = nullptr;
    QAction* FullAnotateMn = nullptr;
    QAction* PartialAnotateMn = nullptr;
    QAction* NoneAnotateMn = nullptr;
    QAction* DspFastMn = nullptr;
    SharedMenu* FuncMn = nullptr;
    std::unique_ptr<ViewportMouse> mouse_;
    std::unique_ptr<ViewportWheel> wheel_;
    std::unique_ptr<CurvePlot> curvePlot_;
};

}  // namespace qv
