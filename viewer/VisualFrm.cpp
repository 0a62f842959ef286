/*
 * Runs the viewer window with its eight viewports: it builds the panels, centre column, shared
 * menus and GPU views, loads series into slots and renders slices. Widgets write to the shared
 * ViewerState, whose viewportChanged callback shows the field on the widgets with their signals
 * blocked and then runs the follow-up for that field. Drawing goes through renderViewport, where a
 * draft pass draws the picture alone and a final pass adds reference lines and synchronisation. A
 * border or slider drag holds a DraftRendering while it lasts. ClearVFrmVar ends running gestures
 * before it resets the state.
 */
#include "viewer/VisualFrm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QResizeEvent>
#include <QScreen>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <cmath>
#include <system_error>

#include "common/ConsoleDialogs.h"
#include "gpu/GpuView.h"
#include "gpu/core/ResourceFolder.h"
#include "dialogs/BusyCursor.h"
#include "dialogs/MenuMarks.h"
#include "dialogs/Prompter.h"
#include "viewer/core/loading/SeriesLoader.h"
#include "viewer/render/SliceColouring.h"
#include "viewer/render/SliceRenderer.h"
#include "manager/store/SeriesOrdering.h"
#include "tools/ProcessorCount.h"
#include "viewer/CurvePlot.h"
#include "viewer/GeometryServices.h"
#include "viewer/GpuViewFactory.h"
#include "viewer/GpuViewHandler.h"
#include "viewer/GpuViewports.h"
#include "viewer/SeriesList.h"
#include "viewer/SeriesSource.h"
#include "viewer/SharedMenu.h"
#include "viewer/MultiSeriesGeometry.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportFusion.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportMouse.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewportWheel.h"
#include "viewer/VolumeTools.h"
#include "viewer/FilmInterface.h"
#include "viewer/core/state/SliceSliderRules.h"
#include "viewer/core/state/ThresholdEstimate.h"
#include "viewer/core/state/ViewCodes.h"
#include "viewer/core/state/ViewerLayout.h"

namespace qv {

namespace {

// At most this many series open at once, one per viewport.
constexpr int kMaxOpenedSeries = kViewports;

QString captionOf(ViewportOrientation orientation) { return QString::fromStdString(codeOf(orientation)); }
QString captionOf(DisplayMode mode) { return QString::fromStdString(codeOf(mode)); }

// The smallest zoom a border drag leaves.
constexpr float kMinimumZoom = 0.05f;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Keeps the order of the list, because an as-stored viewport uses its slider position as the index
// into it.
std::vector<std::string> localPaths(const QStringList& paths) {
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(paths.size()));
    for (const QString& path : paths) list.push_back(localPath(path));
    return list;
}

// The folder part of a file path, up to and including the last "/".
QString folderOf(const QString& file) { return file.left(file.lastIndexOf(QLatin1Char('/')) + 1); }

// The size of the volume along the axis a plane's slider walks.
int32_t axisSize(const VolumeData& slot, ViewportOrientation orientation) {
    switch (orientation) {
        case ViewportOrientation::Transversal: return slot.ZDIM;
        case ViewportOrientation::Sagittal: return slot.XDIM;
        case ViewportOrientation::Coronal: return slot.YDIM;
        case ViewportOrientation::AsStored: break;
    }
    // The stored orientation walks the file list and has no volume axis. With a size of 0, the
    // range test in renderPicture would refuse whatever slice is asked for.
    return 0;
}

}  // namespace

// The build order matters: the menus attach to buttons of the panels, resizevfrm places the panels
// and the centre column and reads the layout items, and the GPU views are created inside the
// panels' VRPanel.
VisualFrm::VisualFrm(ViewerState& state, SliceRenderer& renderer, Prompter& prompter, GpuViewFactory& gpuViews,
                     const QString& appFolder, const QString& homeDir, QWidget* parent)
    : QWidget(parent, Qt::Window),
      state_(state),
      renderer_(renderer),
      prompter_(prompter),
      appFolder_(appFolder),
      homeDir_(homeDir),
      ownGeometry_(std::make_unique<MultiSeriesGeometry>(*this, renderer)),
      geometry_(ownGeometry_.get()),
      processorCount_([] { return static_cast<int>(TNumCPULib::GETLOGICALCPUCOUNT()); }),
      NIFTIVOL_(state) {
    setObjectName(QStringLiteral("VisualFrm"));
    setWindowTitle(QStringLiteral("Marvolt Suite: Visualize"));
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    // Text written straight on that background, such as the centre column's name, must be light.
    dark.setColor(QPalette::WindowText, QColor(220, 220, 220));
    setPalette(dark);

    // The creation's viewer values (slot states, zoom, thickness, mode, GPU drags) are the
    // viewer state's own start values.
    state_.ICONST = 384;
    // A panel is its square image plus 64 pixels for the controls and border around it: 384 gives
    // 448.
    state_.PCONST = state_.ICONST + 64;
    mouse_ = std::make_unique<ViewportMouse>(*this);
    wheel_ = std::make_unique<ViewportWheel>(*this);
    curvePlot_ = std::make_unique<CurvePlot>(*this, appFolder_);
    buildViewports();
    buildCentreColumn();
    buildMenus();
    fusion_ = new ViewportFusion(*this, appFolder_);
    buildLayoutMenu();
    gpuViewports_ = std::make_unique<GpuViewports>(*this);
    // Four columns of design-size panels and the centre column, in "2x2 - 2x2".
    setMenuMarks(layoutItems_[static_cast<size_t>(LayoutChoice::Dual2x2And2x2)], true);
    // At the design size this is 4 * 448 = 1792 pixels plus the centre column wide and 2 * 448 =
    // 896 high.
    resize(4 * state_.PCONST + kCentreColumnWidth, 2 * state_.PCONST);
    // Called directly because Qt holds back the resize event of a window that is not shown yet.
    resizevfrm();
    createGpuViews(gpuViews);
    setWindowState(Qt::WindowMaximized);
}

// The callback captures this window and the state is owned elsewhere, so a later change of the
// state would otherwise call into a destroyed object.
VisualFrm::~VisualFrm() { state_.viewportChanged = nullptr; }

void VisualFrm::buildViewports() {
    for (int k = 0; k < kViewports; ++k) {
        // Indices run from 0 and control names from 1: index 0 is "VPanel1".
        panels_[k] = new ViewportPanel(k + 1, this);
        connectViewport(k);
        showRecord(k);
    }
    // Installed after the loop, since a reported change looks up its panel by index and needs that
    // panel to exist.
    state_.viewportChanged = [this](int k, ViewportField field) { viewportChanged(k, field); };
}

// The range fields stand for their values too: showField handles OpacityRange with Opacity,
// PhaseRange with Phase and SliceRange with SlicePosition, so listing the ranges is enough to show
// the whole record.
void VisualFrm::showRecord(int k) {
    for (ViewportField field :
         {ViewportField::Orientation, ViewportField::Tool, ViewportField::DisplayMode, ViewportField::ColourTable,
          ViewportField::OpacityRange, ViewportField::PhaseRange, ViewportField::SliceRange, ViewportField::Slab})
        showField(k, field);
}

void VisualFrm::showField(int k, ViewportField field) {
    ViewportPanel& p = *panels_.at(k);
    const ViewportRecord& r = state_.viewports[k];
    // The widgets show the record; what they would announce has been done already.
    const QSignalBlocker quietLut(p.VPLut), quietOpacity(p.VPOpac), quietTrack(p.VPTrack), quietSlider(p.VimgSld);
    switch (field) {
        case ViewportField::Orientation: p.VPOrientBtn->setText(captionOf(r.orientation)); break;
        case ViewportField::Tool: p.VPFuncBtn->setText(QString(QLatin1Char(r.tool))); break;
        case ViewportField::DisplayMode: p.VPModeBtn->setText(captionOf(r.DISPMODE)); break;
        case ViewportField::ColourTable: p.VPLut->setCurrentText(QString::fromStdString(r.VPLut)); break;
        case ViewportField::OpacityRange:
        case ViewportField::Opacity:
            // The range goes before the value because QSlider clamps a value to the range it has.
            // With the maximum still at 100, a value of 200 would end up as 100.
            p.VPOpac->setRange(0, r.VPOpacMax);
            p.VPOpac->setValue(r.VPOpac);
            break;
        case ViewportField::PhaseRange:
        case ViewportField::Phase:
            p.VPTrack->setRange(1, r.VPTrackMax);
            p.VPTrack->setValue(r.VPTrack);
            break;
        case ViewportField::SliceRange:
        case ViewportField::SlicePosition:
            p.VimgSld->setMinimum(r.VimgSld.Min);
            p.VimgSld->setMaximum(r.VimgSld.Max);
            p.VimgSld->setPosition(r.VimgSld.Position);
            break;
        case ViewportField::Slab: p.VimgSld->setKnobLength(sliderKnobLength(r.SLDTHICK)); break;
    }
}

// The widgets are brought up to date before the follow-up runs. A new slice range clamps the slab
// thickness; the Slab field has no follow-up of its own here, so that chain ends with the knob's
// length.
void VisualFrm::viewportChanged(int k, ViewportField field) {
    showField(k, field);
    switch (field) {
        case ViewportField::SliceRange: clampSlabToRange(k); break;
        case ViewportField::SlicePosition: VimgSldChange(k); break;
        case ViewportField::Opacity:
            // The callback is live from buildViewports on, before fusion_ and gpuViewports_ are
            // created, so both are tested before use.
            if (fusion_) fusion_->VPOpacChange(k);
            break;
        case ViewportField::Phase:
            if (gpuViewports_) gpuViewports_->VPTrackChange(k);
            break;
        default: break;
    }
}

// The lambdas capture k by value, which gives the shared handlers the viewport index. With this
// window as context object, Qt drops the connections when the window goes.
void VisualFrm::connectViewport(int k) {
    ViewportPanel& p = *panels_[k];
    connect(&p, &ViewportPanel::clicked, this, [this, k] { VPanelClick(k); });
    connect(&p, &ViewportPanel::mousePressed, this,
            [this, k](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) { VPanelMouseDown(k, b, m, pos); });
    connect(&p, &ViewportPanel::mouseMoved, this,
            [this, k](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPoint pos) { VPanelMouseMove(k, b, m, pos); });
    connect(&p, &ViewportPanel::mouseReleased, this,
            [this, k](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) { VPanelMouseUp(k, b, m, pos); });
    ViewportImage* image = p.VisualImg;
    connect(image, &ViewportImage::mousePressed, this,
            [this, k](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) { mouse_->press(k, b, m, pos); });
    connect(image, &ViewportImage::mouseMoved, this,
            [this, k](Qt::MouseButtons b, Qt::KeyboardModifiers m, QPoint pos) { mouse_->move(k, b, m, pos); });
    connect(image, &ViewportImage::mouseReleased, this,
            [this, k](Qt::MouseButton b, Qt::KeyboardModifiers m, QPoint pos) { mouse_->release(k, b, m, pos); });
    connect(image, &ViewportImage::doubleClicked, this, [this, k] { VisualImgDblClick(k); });
    connect(image, &ViewportImage::seriesDropped, this, [this, k] { dropSeries(k); });
    connect(image, &ViewportImage::wheelTurned, this,
            [this, k](int delta, Qt::KeyboardModifiers m) { wheel_->turn(k, delta, m); });
    SliceSlider* slider = p.VimgSld;
    // The widgets write through the state, which tells viewportChanged; an error out of the
    // render a knob drag causes ends the drag's draft.
    connect(slider, &SliceSlider::positionChanged, this, [this, k](double position) {
        endDraftOnThrow(sliderDraft_, [&] { state_.setSlicePosition(k, position); });
    });
    connect(slider, &SliceSlider::pressed, this, [this, k](Qt::MouseButton b) { VimgSldMouseDown(k, b); });
    connect(slider, &SliceSlider::released, this, [this, k](Qt::MouseButton b) { VimgSldMouseUp(k, b); });
    connect(slider, &SliceSlider::wheelTurned, this,
            [this, k](int delta, Qt::KeyboardModifiers m) { VimgSldMouseWheel(k, delta, m); });
    connect(slider, &SliceSlider::rangeChanged, this, [this, k, slider] {
        // This does not loop back: when the state reports the change, showField sets the slider
        // under a signal blocker.
        state_.setSliceRange(k, slider->minimum(), slider->maximum());
    });
    connect(p.VPLut, &QComboBox::currentTextChanged, this,
            [this, k](const QString& text) { state_.setColourTable(k, text.toStdString()); });
    // Only the upper end is passed on; the lower end is fixed, at 0 for the opacity here and at 1
    // for the time frames below.
    connect(p.VPOpac, &QSlider::rangeChanged, this, [this, k](int, int max) { state_.setOpacityRange(k, max); });
    connect(p.VPOpac, &QSlider::valueChanged, this, [this, k](int v) { state_.setOpacity(k, v); });
    connect(p.VPTrack, &QSlider::rangeChanged, this, [this, k](int, int max) { state_.setPhaseRange(k, max); });
    connect(p.VPTrack, &QSlider::valueChanged, this, [this, k](int v) { state_.setPhase(k, v); });
}

void VisualFrm::buildCentreColumn() {
    CenterPanel = new QWidget(this);
    CenterPanel->setObjectName(QStringLiteral("CenterPanel"));
    CenterPanel->resize(kCentreColumnWidth, 2 * state_.PCONST);
    auto button = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QToolButton(CenterPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(caption));
        // An empty hint leaves the button without a tooltip.
        if (*hint) b->setToolTip(QLatin1String(hint));
        return b;
    };
    VisualDisp1Btn = button("VisualDisp1Btn", "Layout", "");
    VisualSyncBtn = button("VisualSyncBtn", "Sync", "");
    VisualRefBtn = button("VisualRefBtn", "Ref. Lines", "");
    VisualCursorBtn = button("VisualCursorBtn", "Cursor", "");
    VisualFilmBtn = button("VisualFilmBtn", "Film", "Filming");
    connect(VisualFilmBtn, &QToolButton::clicked, this, &VisualFrm::VisualFilmBtnClick);
    QVImg = new QLabel(QStringLiteral("Marvolt"), CenterPanel);
    QVImg->setObjectName(QStringLiteral("QVImg"));
    QVImg->setAlignment(Qt::AlignCenter);
    visualtoolbtn = button("visualtoolbtn", "", "Volume Tools");
    // VolumeTools works on visualtoolbtn, so the button has to be created first.
    volumeTools_ = new VolumeTools(*this, prompter_, appFolder_, visualtoolbtn);
    VisualLst = new SeriesList(state_.VISUALLSTIND, CenterPanel);
    connect(VisualLst, &SeriesList::linePressed, this, &VisualFrm::VisualLstMouseDown);
    VCloseBtn = button("VCloseBtn", "Close", "Close Visualize");
    connect(VCloseBtn, &QToolButton::clicked, this, &VisualFrm::VCloseBtnClick);
    VisualSyncBtn->setIcon(MultiSeriesGeometry::glyph(GeometryToggle::Synchronisation, false));
    VisualRefBtn->setIcon(MultiSeriesGeometry::glyph(GeometryToggle::ReferenceLines, false));
    VisualCursorBtn->setIcon(MultiSeriesGeometry::glyph(GeometryToggle::Cursor, false));
    connect(VisualSyncBtn, &QToolButton::clicked, this, &VisualFrm::VisualSyncBtnClick);
    connect(VisualRefBtn, &QToolButton::clicked, this, &VisualFrm::VisualRefBtnClick);
    connect(VisualCursorBtn, &QToolButton::clicked, this, &VisualFrm::VisualCursorBtnClick);
}

// One menu of each kind serves the eight viewports. An entry's handler therefore does not know its
// viewport and asks the menu which button opened it, through indexOfPopupComponent and the list
// from controlsOf.
void VisualFrm::buildMenus() {
    OrientMn = new SharedMenu(QStringLiteral("OrientMn"), this);
    auto orientationItem = [this](const char* caption, const char* name, ViewportOrientation orientation) {
        return OrientMn->addItem(QLatin1String(caption), QLatin1String(name),
                                 [this, orientation] { orientationChosen(orientation); });
    };
    OrigOrientMn = orientationItem("Original", "OrigOrientMn", ViewportOrientation::AsStored);
    OrientMn->addSeparator();
    CorOrientMn = orientationItem("Coronal", "CorOrientMn", ViewportOrientation::Coronal);
    SagOrientMn = orientationItem("Sagittal", "SagOrientMn", ViewportOrientation::Sagittal);
    TraOrientMn = orientationItem("Transversal", "TraOrientMn", ViewportOrientation::Transversal);
    setMenuMarks(OrigOrientMn, true);

    MIPMINMPRMn = new SharedMenu(QStringLiteral("MIPMINMPRMn"), this);
    MIPMINMPRMn->addItem(QStringLiteral("MPR"), QStringLiteral("MPRMn"), [this] { displayModeChosen(DisplayMode::Mean); });
    MIPMINMPRMn->addItem(QStringLiteral("MIP"), QStringLiteral("MIPMn"), [this] { displayModeChosen(DisplayMode::Maximum); });
    MIPMINMPRMn->addItem(QStringLiteral("MinIP"), QStringLiteral("MinMn"),
                         [this] { displayModeChosen(DisplayMode::Minimum); });
    // "VR" and "3D VR" only open their submenus.
    auto* VRMn = new SharedMenu(QStringLiteral("VRMn"), MIPMINMPRMn);
    VRMn->setTitle(QStringLiteral("VR"));
    MIPMINMPRMn->addMenu(VRMn);
    auto* VRVRMn = new SharedMenu(QStringLiteral("VRVRMn"), VRMn);
    VRVRMn->setTitle(QStringLiteral("3D VR"));
    VRMn->addMenu(VRVRMn);
    // VRVRMn is a local pointer, so it is captured by value along with the window.
    auto presetItem = [this, VRVRMn](const char* caption, const char* name, VrPreset preset) {
        VRVRMn->addItem(QLatin1String(caption), QLatin1String(name), [this, preset] { vrPresetChosen(preset); });
    };
    presetItem("CT Angio VR", "CTAVRMn", VrPreset::CtAngio);
    presetItem("CT MSk VR", "CTSBMMn", VrPreset::CtMsk);
    presetItem("MR Angio VR", "MRAVRMn", VrPreset::MrAngio);
    presetItem("Regular VR", "ResetVRMn", VrPreset::Regular);
    VRMn->addItem(QStringLiteral("3D MIP"), QStringLiteral("MIPVRMn"), [this] { MIPVRMnClick(); });

    Anotatemn = new SharedMenu(QStringLiteral("Anotatemn"), this);
    FullAnotateMn = Anotatemn->addItem(QStringLiteral("Full Annotations"), QStringLiteral("FullAnotateMn"),
                                       [this] { annotationLevelChosen(2); });
    PartialAnotateMn = Anotatemn->addItem(QStringLiteral("Partial Annotations"), QStringLiteral("PartialAnotateMn"),
                                          [this] { annotationLevelChosen(1); });
    NoneAnotateMn = Anotatemn->addItem(QStringLiteral("No Annotations"), QStringLiteral("NoneAnotateMn"),
                                       [this] { annotationLevelChosen(0); });
    Anotatemn->addSeparator();
    DspFastMn = Anotatemn->addItem(QStringLiteral("Fast Display"), QStringLiteral("DspFastMn"), [this] { DspFastMnClick(); });

    FuncMn = new SharedMenu(QStringLiteral("FuncMn"), this);
    QAction* cursor = FuncMn->addItem(QStringLiteral("Cursor"), QStringLiteral("CursorFuncMn"),
                                      [this] { panelFunctionChosen(u'U', true); });
    FuncMn->addItem(QStringLiteral("Distance"), QStringLiteral("DistFuncMn"), [this] { panelFunctionChosen(u'D', true); });
    FuncMn->addItem(QStringLiteral("VOI"), QStringLiteral("ROIFuncMn"), [this] { panelFunctionChosen(u'V', true); });
    // The one entry that passes false: choosing the zoom glass keeps the current 3D angles, while
    // the other three tools set them back to zero.
    FuncMn->addItem(QStringLiteral("Zoom Glass"), QStringLiteral("ZoomGlassFuncMn"),
                    [this] { panelFunctionChosen(u'G', false); });
    setMenuMarks(cursor, true);

    // Comes last because it needs both the finished menus and the panels from buildViewports.
    for (ViewportPanel* p : panels_) {
        FuncMn->attach(p->VPFuncBtn);
        OrientMn->attach(p->VPOrientBtn);
        MIPMINMPRMn->attach(p->VPModeBtn);
        Anotatemn->attach(p->VPDispBtn);
    }
}

// Takes a pointer to a button member, such as &ViewportPanel::VPModeBtn, and collects that button
// from the panels in order. The position in the list is thus the viewport index, which the menu
// handlers rely on.
std::vector<QObject*> VisualFrm::controlsOf(QToolButton* ViewportPanel::*member) const {
    std::vector<QObject*> controls;
    for (const ViewportPanel* p : panels_) controls.push_back(p->*member);
    return controls;
}

void VisualFrm::Fusion(int TGTVPOS, int SRCVPOS) { fusion_->Fusion(TGTVPOS, SRCVPOS); }

// Null puts the window's own object back, so gpuViews_ can be used without a test elsewhere.
void VisualFrm::setGpuViews(GpuViews* views) { gpuViews_ = views ? views : &ownGpuViews_; }

// An index below 0 means that no orientation button opened the menu; no viewport changes then,
// though the marks are cleared and the viewports are still refreshed.
void VisualFrm::orientationChosen(ViewportOrientation orientation) {
    SharedMenu::clearMarks({OrigOrientMn, CorOrientMn, TraOrientMn, SagOrientMn});
    const int k = OrientMn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPOrientBtn));
    if (k >= 0) {
        ViewportPanel& p = *panels_[k];
        // The time slider steps frames of a loaded volume, so it goes with the planes and is
        // switched off for stored files.
        p.VPTrack->setEnabled(orientation != ViewportOrientation::AsStored);
        // The orientation is set before range and position, because a render started by the new
        // position reads it. The range in turn comes before the position, which has to fit inside
        // it.
        state_.setOrientation(k, orientation);
        const SliderRange range = orientationRange(orientation, state_.VFRMFILESLST[k].size(), state_.VISUALVOL[k]);
        state_.setSliceRange(k, 0, range.max);
        state_.setSlicePosition(k, range.position);
    }
    refreshvisualfrm();
}

void VisualFrm::displayModeChosen(DisplayMode mode) {
    MIPMINMPRMn->clearAllMarks();
    const int k = MIPMINMPRMn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPModeBtn));
    if (k >= 0) {
        ViewportPanel& p = *panels_[k];
        state_.setDisplayMode(k, mode);
        // Back to the 2D view; the GPU volume, its window and colour table stay as they were.
        p.VisualImg->show();
        p.VimgSld->show();
        // A view can be null: createGpuViews stops after the first one when OpenGL cannot be
        // loaded.
        if (views_[k]) views_[k]->hide();
        p.VRPanel->hide();
    }
    refreshvisualfrm();
}

std::vector<QObject*> VisualFrm::functionButtons() const { return controlsOf(&ViewportPanel::VPFuncBtn); }

// The letter is both the tool code in the state and the caption that showField puts on the button.
// If no function button opened the menu, only the marks are cleared.
void VisualFrm::panelFunctionChosen(QChar letter, bool resetAngles) {
    FuncMn->clearAllMarks();
    const int k = FuncMn->indexOfPopupComponent(functionButtons());
    if (k < 0) return;
    state_.setTool(k, letter.toLatin1());
    if (resetAngles) Reset3DAngle(k);
}

// Zeroes the three tilt angles that a border drag with Shift, Ctrl or Alt builds up, then draws
// the viewport in full.
void VisualFrm::Reset3DAngle(int k) {
    state_.VISUALVOL[k].ANGLE3D = {0, 0, 0};
    renderViewport(k, RenderPass::Final);
}

// Level 2 is full, 1 is partial, and other values count as none. Exactly one of the three entries
// ends up marked.
void VisualFrm::annotationLevelChosen(int32_t level) {
    QAction* chosen = level == 2 ? FullAnotateMn : level == 1 ? PartialAnotateMn : NoneAnotateMn;
    for (QAction* item : {FullAnotateMn, PartialAnotateMn, NoneAnotateMn}) setMenuMarks(item, item == chosen);
    state_.ANOTATESTATE = level;
    // The level is held in two fields; setting just one would leave the other with the earlier
    // choice.
    state_.BAKANOTSTATE = state_.ANOTATESTATE;
    refreshvisualfrm();
}

void VisualFrm::vrPresetChosen(VrPreset preset) {
    gpuViewports_->applyPreset(preset, MIPMINMPRMn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPModeBtn)));
    MIPMINMPRMn->clearAllMarks();
}

void VisualFrm::MIPVRMnClick() {
    MIPMINMPRMn->clearAllMarks();
    gpuViewports_->MIPVRMnClick(MIPMINMPRMn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPModeBtn)));
}

void VisualFrm::DspFastMnClick() {
    // The menu mark doubles as the current setting, so the new state is the opposite of what is
    // marked.
    const bool on = !DspFastMn->isChecked();
    setMenuMarks(DspFastMn, on);
    state_.DSPFASTSTATE = on;
    state_.BAKDSPFASTSTATE = state_.DSPFASTSTATE;
    refreshvisualfrm();
    // A GPU viewport whose button showed the menu builds its volume at the new resolution.
    const int k = Anotatemn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPDispBtn));
    // The menu may have been opened elsewhere, giving an index below 0, and a 2D viewport has no
    // GPU volume to rebuild; refreshvisualfrm has already drawn those.
    if (k < 0 || state_.DISPMODE[k] != DisplayMode::Volume) return;
    UpdateVRMem(k);
}

void VisualFrm::buildLayoutMenu() {
    ViewsMn = new QMenu(this);
    ViewsMn->setObjectName(QStringLiteral("ViewsMn"));
    QMenu* dual = ViewsMn->addMenu(QStringLiteral("Dual Screen"));
    QMenu* single = ViewsMn->addMenu(QStringLiteral("Single Screen"));
    DualScreenMn = dual->menuAction();
    DualScreenMn->setObjectName(QStringLiteral("DualScreenMn"));
    SingleScreenMn = single->menuAction();
    SingleScreenMn->setObjectName(QStringLiteral("SingleScreenMn"));
    setMenuMarks(DualScreenMn, true);
    struct Item {
        QMenu* menu;
        const char* caption;
        const char* name;
        LayoutChoice choice;
    };
    const Item items[] = {
        {dual, "2x2 - 2x2", "DualScreen4x4Mn", LayoutChoice::Dual2x2And2x2},
        {dual, "2x1 - 2x2", "DualScreen2x4Mn", LayoutChoice::Dual2x1And2x2},
        {dual, "2x1 - 2x1", "DualScreen2x2mn", LayoutChoice::Dual2x1And2x1},
        {single, "2x2", "SingleScreen4mn", LayoutChoice::Single2x2},
        {single, "1x2", "SingleScreen2Mn", LayoutChoice::Single1x2},
    };
    for (const Item& item : items) {
        QAction* action = item.menu->addAction(QLatin1String(item.caption));
        action->setObjectName(QLatin1String(item.name));
        const LayoutChoice choice = item.choice;
        connect(action, &QAction::triggered, this, [this, choice] { layoutChosen(choice); });
        // The choice itself is the index. layoutChosen looks up its rows with the same number, and
        // resizevfrm takes items 0 to 2 as the dual-screen ones, so a new layout has to keep these
        // three places in step.
        layoutItems_[static_cast<size_t>(choice)] = action;
    }
    // The layouts open on the right button; a plain click does nothing.
    VisualDisp1Btn->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(VisualDisp1Btn, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { ViewsMn->popup(VisualDisp1Btn->mapToGlobal(at)); });
}

void VisualFrm::layoutChosen(LayoutChoice choice) {
    struct Row {
        int32_t W1, W2, H1, H2;
        PerViewport<int32_t> states;
    };
    // The rows are indexed by LayoutChoice. States 1 and 0 show or hide a viewport, the first four
    // belonging to screen 1 and the last four to screen 2. The third row, "2x1 - 2x1", thus shows
    // viewports 1, 2, 5 and 6.
    static constexpr Row rows[] = {
        {4, 4, 2, 2, {1, 1, 1, 1, 1, 1, 1, 1}}, {4, 4, 1, 2, {1, 1, 0, 0, 1, 1, 1, 1}},
        {4, 4, 1, 1, {1, 1, 0, 0, 1, 1, 0, 0}}, {2, 4, 2, 2, {1, 1, 1, 1, 0, 0, 0, 0}},
        {2, 4, 1, 2, {1, 1, 0, 0, 0, 0, 0, 0}},
    };
    const auto index = static_cast<size_t>(choice);
    for (QAction* item : layoutItems_) setMenuMarks(item, item == layoutItems_[index]);
    const Row& row = rows[index];
    state_.W1RESIZEFACT = row.W1;
    state_.W2RESIZEFACT = row.W2;
    state_.H1RESIZEFACT = row.H1;
    state_.H2RESIZEFACT = row.H2;
    // W1RESIZEFACT counts panel columns across the window. With an element size of 448, a dual
    // layout becomes 1792 pixels plus the centre column wide and a single one 896 plus that
    // column; the height stays.
    resize(state_.VELEMENTSIZE * state_.W1RESIZEFACT + CenterPanel->width(), height());
    state_.VPSTATE = row.states;
    // The resize above may have run a layout with the old VPSTATE, or sent no event because the
    // size did not change, so the new states are laid out here.
    resizevfrm();
}

// Collects the window, monitor and layout factors in one input, lets viewerLayout compute the
// rectangles and then only places widgets. The arithmetic is in viewerLayout; this method holds
// none of it.
void VisualFrm::resizevfrm() {
    // Painting is held back so that the panels do not appear one by one at half-updated places.
    setUpdatesEnabled(false);
    ViewerLayoutInput in;
    in.windowWidth = width();
    in.windowHeight = height();
    // Without a screen the monitor size keeps the defaults of ViewerLayoutInput.
    if (const QScreen* monitor = screen()) {
        in.monitorWidth = monitor->geometry().width();
        in.monitorHeight = monitor->geometry().height();
    }
    in.centreWidth = kCentreColumnWidth;
    in.centreLeft = CenterPanel->x();
    in.W1RESIZEFACT = state_.W1RESIZEFACT;
    in.W2RESIZEFACT = state_.W2RESIZEFACT;
    in.H1RESIZEFACT = state_.H1RESIZEFACT;
    in.H2RESIZEFACT = state_.H2RESIZEFACT;
    in.VPSTATE = state_.VPSTATE;
    in.dualScreen = false;
    // Dual screen is on when one of the first three layout items is marked, so the marks must be
    // set before this method runs, as layoutChosen does.
    for (size_t i = 0; i < 3; ++i) in.dualScreen = in.dualScreen || layoutItems_[i]->isChecked();
    in.ICONST = state_.ICONST;
    in.PCONST = state_.PCONST;
    const ViewerLayoutResult layout = viewerLayout(in);
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = *panels_[k];
        p.setVisible(layout.shown[k]);
        placeAt(&p, layout.panels[k]);
        p.placeControls(layout.inner[k]);
    }
    placeAt(CenterPanel, layout.centre);
    const CentreColumnLayout& c = layout.column;
    placeAt(VisualDisp1Btn, c.layoutButton);
    placeAt(VisualSyncBtn, c.syncButton);
    placeAt(VisualRefBtn, c.refButton);
    placeAt(VisualCursorBtn, c.cursorButton);
    placeAt(VisualFilmBtn, c.filmButton);
    placeAt(QVImg, c.logo);
    placeAt(visualtoolbtn, c.toolsButton);
    placeAt(VisualLst, c.seriesList);
    placeAt(VCloseBtn, c.closeButton);
    // Kept for the next layoutChosen, which multiplies it by the number of columns to get the
    // window width.
    state_.VELEMENTSIZE = layout.VELEMENTSIZE;
    setUpdatesEnabled(true);
    update();
}

void VisualFrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A gesture whose release may go to another window ends here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) mouse_->endGesture();
}

void VisualFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    resizevfrm();
}

// Toggles a viewport between its place in the grid, state 1, and filling its screen's half alone,
// state 2. Viewports 0 to 3 form screen 1 and 4 to 7 screen 2; the states of the other screen are
// not touched. A viewport in state 0 is hidden, and nothing happens.
void VisualFrm::VisualImgDblClick(int k) {
    const bool screen1 = k < 4;
    const int first = screen1 ? 0 : 4;
    int32_t& S = state_.VPSTATE[k];
    bool otherScreenShown = false;
    // Walks the other screen's four viewports: first = 0 gives indices 4 to 7, and first = 4 gives
    // 0 to 3.
    for (int i = 4 - first; i < 8 - first; ++i) otherScreenShown = otherScreenShown || state_.VPSTATE[i] > 0;
    if (S == 1) {
        // The window size is remembered once for the whole window, the layout factors per
        // viewport; the way back reads them under the same k.
        state_.VFRMMEMWIDTH = width();
        state_.VFRMMEMHEIGHT = height();
        state_.BCKH1RESIZEFACT[k] = state_.H1RESIZEFACT;
        state_.BCKH2RESIZEFACT[k] = state_.H2RESIZEFACT;
        state_.BCKW1RESIZEFACT[k] = state_.W1RESIZEFACT;
        state_.BCKW2RESIZEFACT[k] = state_.W2RESIZEFACT;
        if (screen1) {
            // Enlarged, screen 1 holds a single column. With screen 2 also shown that makes two
            // columns across the window, otherwise one. The way back uses 4 and 2 by the same
            // test.
            state_.W1RESIZEFACT = otherScreenShown ? 2 : 1;
            state_.H1RESIZEFACT = 1;
        } else {
            state_.W2RESIZEFACT = 2;
            state_.H2RESIZEFACT = 1;
        }
        for (int i = first; i < first + 4; ++i) state_.VPSTATE[i] = 0;
        // S refers to this viewport's entry in VPSTATE, which the loop has just set to 0 with its
        // neighbours, so the 2 has to be written after the loop.
        S = 2;
        resizevfrm();
    } else if (S == 2) {
        if (screen1) {
            state_.W1RESIZEFACT = otherScreenShown ? 4 : 2;
            state_.H1RESIZEFACT = state_.BCKH1RESIZEFACT[k];
        } else {
            state_.W2RESIZEFACT = state_.BCKW2RESIZEFACT[k];
            state_.H2RESIZEFACT = state_.BCKH2RESIZEFACT[k];
        }
        for (int i = first; i < first + 4; ++i) state_.VPSTATE[i] = 1;
        resizevfrm();
        // The height is only ever reduced to the remembered value here; a window that is lower by
        // now keeps its height.
        if (height() > state_.VFRMMEMHEIGHT) resize(width(), state_.VFRMMEMHEIGHT);
        if (!screen1 && width() != state_.VFRMMEMWIDTH) resize(state_.VFRMMEMWIDTH, height());
    }
}

// The bevel colour is itself the record of the selection: copyPreview fills the viewports whose
// bevel is blue.
void VisualFrm::VPanelClick(int k) {
    ViewportPanel& p = *panels_[k];
    // Any other colour is a drag's: the selection is left alone.
    if (p.bevelColour() == kBevelGrey)
        p.setBevelColour(kBevelBlue);
    else if (p.bevelColour() == kBevelBlue)
        p.setBevelColour(kBevelGrey);
}

namespace {

// The border strips of a panel, in panel pixels; column 0 and row 0 belong to neither.
bool inLeftStrip(QPoint pos) { return pos.x() >= 1 && pos.x() <= 31; }
bool inTopStrip(QPoint pos) { return pos.y() >= 1 && pos.y() <= 31; }

}  // namespace

// Qt stacks override cursors, and one restore removes one entry. dragCursor_ makes sure that a
// single cursor is pushed, so endDragLook and ClearVFrmVar can balance it with one restore.
void VisualFrm::beginDragLook(int k) {
    if (!dragCursor_) QApplication::setOverrideCursor(Qt::SizeAllCursor);
    dragCursor_ = true;
    // The colour is saved so that a selected viewport turns blue again after the drag.
    // VPanelMouseDown refuses a press while a draft exists; a second call would save yellow as the
    // colour to return to.
    state_.VPCOLORBUFF[k] = panels_[k]->bevelColour();
    panels_[k]->setBevelColour(kBevelYellow);
}

void VisualFrm::endDragLook(int k) {
    if (dragCursor_) QApplication::restoreOverrideCursor();
    dragCursor_ = false;
    panels_[k]->setBevelColour(state_.VPCOLORBUFF[k]);
}

// Starts a border drag on a right press within the left or top strip, 1 to 31 pixels in. The draft
// in borderDrafts_[k] marks the drag as running: the move handler steps only while it exists, and
// the release ends it.
void VisualFrm::VPanelMouseDown(int k, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
    if (button != Qt::RightButton || borderDrafts_[k]) return;
    if (!inLeftStrip(pos) && !inTopStrip(pos)) return;
    borderDrafts_[k].emplace(state_);
    // If the first render throws, the draft ends with it, so the moves that follow find no drag to
    // continue.
    endDraftOnThrow(borderDrafts_[k], [&] {
        beginDragLook(k);
        // The press position is the base against which the first move is compared.
        state_.CURPOSX[k] = pos.x();
        state_.CURPOSY[k] = pos.y();
        renderViewport(k, RenderPass::Draft);
    });
}

// The left strip zooms and the top strip rotates or tilts. The step size is fixed per move event,
// so the number of events counts and not the distance covered.
void VisualFrm::VPanelMouseMove(int k, Qt::MouseButtons held, Qt::KeyboardModifiers modifiers, QPoint pos) {
    state_.VFRMPOS = k;
    // Only a drag that a right press in a strip prepared steps.
    if (!borderDrafts_[k] || !(held & Qt::RightButton)) return;
    ViewportPanel& p = *panels_[k];
    auto moved = [&] {
        state_.CURPOSX[k] = pos.x();
        state_.CURPOSY[k] = pos.y();
    };
    // Moving down shrinks by 0.05 and moving up enlarges by 0.05. From a zoom of 0.08, a step down
    // gives 0.05 and not 0.03.
    if (inLeftStrip(pos)) {
        p.setBevelColour(kBevelYellow);
        float& zoom = state_.VARZOOMVAL[k];
        // The mouse tools divide by the zoom: it stays at 0.05 or above.
        if (pos.y() > state_.CURPOSY[k]) zoom = std::max(zoom - 0.05f, kMinimumZoom);
        if (pos.y() < state_.CURPOSY[k]) zoom += 0.05f;
        renderViewport(k, RenderPass::Draft);
        moved();
    }
    if (inTopStrip(pos)) {
        p.setBevelColour(kBevelYellow);
        // In the corner both strips match. The zoom branch has already moved CURPOSX to the
        // pointer, so dx is 0 here and the drag zooms without rotating.
        const int dx = pos.x() - state_.CURPOSX[k];
        const Qt::KeyboardModifiers tilt = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
        if (tilt) {
            const bool cursorTool = state_.viewports[k].tool == 'U';
            const bool plane = state_.viewports[k].orientation != ViewportOrientation::AsStored;
            // Tilting needs the cursor tool and a plane of the volume. If either is missing, a
            // drag with a modifier key changes no angle, and it does not fall back to the plain
            // rotation either.
            if (cursorTool && plane && dx != 0) {
                const float step = dx > 0 ? -0.25f : 0.25f;
                std::array<float, 3>& angles = state_.VISUALVOL[k].ANGLE3D;
                // The keys add up: Shift and Ctrl together, with the pointer moving right, take
                // 0.25 from both angles[0] and angles[1].
                if (tilt & Qt::ShiftModifier) angles[0] += step;
                if (tilt & Qt::ControlModifier) angles[1] += step;
                if (tilt & Qt::AltModifier) angles[2] += step;
            }
        } else if (dx != 0) {
            state_.VARROTVAL[k] += dx > 0 ? 1.0f : -1.0f;
        }
        renderViewport(k, RenderPass::Draft);
        moved();
    }
}

void VisualFrm::VPanelMouseUp(int k, Qt::MouseButton button, Qt::KeyboardModifiers, QPoint pos) {
    // A middle release also ends a running drag, although only the right button can start one.
    if (button != Qt::RightButton && button != Qt::MiddleButton) return;
    // A release that no border drag prepared leaves the viewport alone.
    if (!borderDrafts_[k]) return;
    // The draft ends before the final render, which would otherwise still be drawn with the
    // draft's settings.
    borderDrafts_[k].reset();
    state_.CURPOSX[k] = pos.x();
    state_.CURPOSY[k] = pos.y();
    endDragLook(k);
    renderViewport(k, RenderPass::Final);
}

// Puts a preview and its file list into the selected viewports, those with a blue bevel. Nothing
// is loaded into the volume slots, and a hidden window or an empty picture changes nothing.
void VisualFrm::copyPreview(const QImage& picture, const QStringList& files) {
    if (!isVisible() || picture.isNull()) return;
    // One square copy, stretched without keeping the aspect ratio, serves the selected viewports.
    const QImage copy =
        picture.scaled(state_.ICONST, state_.ICONST, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const std::vector<std::string> list = localPaths(files);
    const int n = static_cast<int>(list.size());
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = *panels_[k];
        if (p.bevelColour() != kBevelBlue) continue;
        state_.VFRMFILESLST[k] = list;
        failureNotes_[k] = {};
        // An "O" slider walks the new list; a plane's slider keeps walking its slot.
        if (state_.viewports[k].orientation == ViewportOrientation::AsStored) {
            // Five files give a range of 0 to 4 and the position trunc(2.5) = 2, the third file.
            // An empty list gives the range 0 to 0 and position 0, where renderStoredFile finds no
            // file.
            state_.setSliceRange(k, 0, std::max(n - 1, 0));
            state_.setSlicePosition(k, std::trunc(n * 0.5));
        }
        // Set after the slider, because a render started by the new position may have put its own
        // picture in the image.
        p.VisualImg->setPicture(copy);
    }
}

// Creates the GPU views in index order and tests OpenGL with the first one. The shader and the
// handlers are set up only after all eight views exist.
void VisualFrm::createGpuViews(GpuViewFactory& factory) {
    for (int k = 0; k < kViewports; ++k) {
        views_[k] = factory.makeView(k, panels_[k]->VRPanel, state_, NIFTIVOL_[k]);
        if (gpu::TGPUVolume* renderer = VOL(k)) {
            renderer->showMessage = [this](const std::string& text) {
                prompter_.showMessage(QString::fromStdString(text));
            };
            // The failure arrives as an exception_ptr. Rethrowing it inside renderGuarded sends it
            // through the same handlers and the same failure note as a 2D render.
            renderer->volumeFailure = [this, k](std::exception_ptr failure) {
                renderGuarded(k, RenderPass::Final, [&] { std::rethrow_exception(failure); });
            };
        }
        // Every surface has the one format, so the first one's probe answers for all.
        if (k == 0 && !factory.loadCoreEntryPoints(views_[k])) {
            prompter_.showMessage(QStringLiteral("Unable to load OpenGL 3.3 Core"));
            openGlAvailable_ = false;
            // The views after the first are left uncreated, which is why other methods test
            // views_[k] before they use it.
            return;
        }
    }
    state_.SHADERPATH = gpu::RESOURCEDIR();
    // Without the resource folder the renderers keep their built-in ray caster.
    if (QFileInfo(QString::fromStdString(state_.SHADERPATH)).isDir()) {
        state_.SHADERNAME = state_.SHADERPATH + "/Render.glsl";
        for (int k = 0; k < kViewports; ++k) {
            // VOL is tested because the factory may supply a view that is not a GpuView; the view
            // itself needs no test once the loop above has run to its end.
            if (gpu::TGPUVolume* renderer = VOL(k)) renderer->SETSHADER(state_.SHADERNAME);
            views_[k]->update();
        }
    }
    for (QWidget* view : views_) view->hide();
    for (int k = 0; k < kViewports; ++k) new GpuViewHandler(*this, k);
}

// Gives null both for a view that was never created and for one of another type, since
// dynamic_cast of a null pointer is null.
gpu::TGPUVolume* VisualFrm::VOL(int k) const {
    auto* view = dynamic_cast<gpu::GpuView*>(views_.at(k));
    return view ? &view->VOL() : nullptr;
}

// Null brings the window's own geometry back, so renderViewport can use geometry_ without a test.
void VisualFrm::setGeometryServices(GeometryServices* geometry) { geometry_ = geometry ? geometry : ownGeometry_.get(); }

// The three toggle buttons go to ownGeometry_ even while another GeometryServices is set; that one
// is used by the renders only.
void VisualFrm::VisualCursorBtnClick() { ownGeometry_->toggle(GeometryToggle::Cursor, *VisualCursorBtn); }
void VisualFrm::VisualRefBtnClick() { ownGeometry_->toggle(GeometryToggle::ReferenceLines, *VisualRefBtn); }
void VisualFrm::VisualSyncBtnClick() { ownGeometry_->toggle(GeometryToggle::Synchronisation, *VisualSyncBtn); }

void VisualFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. It must not clear the selection or the tool choice.
    if (event->spontaneous()) return;
    state_.NBCPU = processorCount_();
    // No separator is added, so homeDir_ has to end with "/".
    saveDialogFolder_ = homeDir_ + QStringLiteral("Documents");
    volumeTools_->resetChoice();
    for (ViewportPanel* p : panels_) p->setBevelColour(kBevelGrey);
}

void VisualFrm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    // A close that was refused leaves the window open, so its series must stay.
    if (!event->isAccepted()) return;
    ClearVFrmVar();
}

void VisualFrm::VisualFilmBtnClick() {
    if (film_) film_->showOrHideFilming();
}

// Hiding a window sends it no close event, so the clean-up of closeEvent is called here as well.
void VisualFrm::VCloseBtnClick() {
    hide();
    if (strippingWindow_) strippingWindow_->close();
    ClearVFrmVar();
}

// VPOS is a viewport index from 0; at() throws for one outside the eight. The zoom goes back to 1
// and the viewport is drawn in full, so the caller finds it already updated.
void VisualFrm::resetzoom(int VPOS) {
    prompter_.showWarning(QStringLiteral("Can not perform process with these Zoom settings! Resetting Zoom..."));
    state_.VARZOOMVAL.at(VPOS) = 1.0f;
    renderViewport(VPOS, RenderPass::Final);
}

int32_t VisualFrm::MaskCompute(int AVPOS) {
    BusyCursor busy;
    // The qv:: prefix picks the free function; without it, the name would find this method. The
    // result is also shown in the window title.
    const int32_t threshold = qv::MaskCompute(state_.VISUALVOL.at(AVPOS));
    setWindowTitle(QString::number(threshold));
    return threshold;
}

// Empties the viewer before a new series is opened and when the window closes. Gestures go first,
// then the state, then the widgets that show it. The layout comes last, as it works with the sizes
// reset just before it.
void VisualFrm::ClearVFrmVar() {
    // Every gesture ends without its release, and its draft with it, before the reset sets the
    // annotation level of its own.
    for (std::optional<DraftRendering>& draft : borderDrafts_) draft.reset();
    sliderDraft_.reset();
    mouse_->forgetDrags();
    fusion_->forgetDrag();
    failureNotes_ = {};
    state_.ClearVFrmVar();
    for (ViewportPanel* p : panels_) {
        p->VisualImg->clearPicture();
        p->VPOpac->setEnabled(false);
        p->VPTrack->setEnabled(false);
        p->VPLut->setEnabled(false);
    }
    // The sliders render the emptied slots.
    for (int k = 0; k < kViewports; ++k) state_.setSlicePosition(k, 0);
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = *panels_[k];
        // The letters and the knob follow the record's reset.
        showRecord(k);
        p.VPDispBtn->setText(QStringLiteral("D"));
        p.VRPanel->hide();
        if (views_[k]) views_[k]->hide();
        p.VisualImg->show();
        p.VimgSld->show();
    }
    // The same 384 and 384 + 64 as in the constructor.
    state_.ICONST = 384;
    state_.PCONST = 448;
    // A drag cut off by this reset gets no release that would restore the cursor.
    if (dragCursor_) QApplication::restoreOverrideCursor();
    dragCursor_ = false;
    layoutChosen(LayoutChoice::Dual2x2And2x2);
}

// Sets which sliders and colour boxes can be used and then draws the eight viewports in full.
// Called after changes that may concern more than one viewport, such as the annotation level.
void VisualFrm::refreshvisualfrm() {
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = *panels_[k];
        const bool asStored = state_.viewports[k].orientation == ViewportOrientation::AsStored;
        const bool volumeMode = state_.DISPMODE[k] == DisplayMode::Volume;
        if (asStored) {
            p.VPOpac->setEnabled(false);
            // A GPU volume uses the colour table and the time slider as well, so they stay as they
            // are in volume mode.
            if (!volumeMode) {
                p.VPLut->setEnabled(false);
                p.VPTrack->setEnabled(false);
            }
        } else {
            if (state_.FUSEDVOL[k].LOADEDSTATE) p.VPOpac->setEnabled(true);
            p.VPTrack->setEnabled(true);
            p.VPLut->setEnabled(true);
        }
        // This has the last word on the opacity slider, whatever the orientation: it is usable in
        // volume mode or with a loaded overlay.
        p.VPOpac->setEnabled(volumeMode || state_.FUSEDVOL[k].LOADEDSTATE);
    }
    for (int k = 0; k < kViewports; ++k) renderViewport(k, RenderPass::Final);
}

// The common entry for drawing a viewport. A draft stops after the picture and emits rendered only
// if one was drawn. A final pass goes through its further steps and emits rendered even if the
// picture stayed as it was.
void VisualFrm::renderViewport(int k, RenderPass pass) {
    ViewportPanel& p = *panels_.at(k);
    const double position = state_.viewports[k].VimgSld.Position;
    if (pass == RenderPass::Draft) {
        // A gesture's step: the picture alone, repainted at once when there is one.
        if (!renderPicture(k, pass, position)) return;
        p.VisualImg->repaint();
        emit rendered(k);
        return;
    }
    renderPicture(k, pass, position);
    // The reference lines and the synchronisation follow the viewport's own picture and run only
    // in a final pass, which keeps the steps of a drag short.
    if (state_.REFLINESTATE) geometry_->showreflines();
    if (state_.SYNCSERSTATE) geometry_->SyncSer(k);
    VolumeData& slot = state_.VISUALVOL[k];
    // A VOI belongs to the slice it was drawn on, and -1 means there is none. One on slice 12 is
    // cleared once a final pass finds the slider at 13; the drafts of a drag leave it alone.
    if (slot.VOISLICENB > -1 && slot.VOISLICENB != position) ClearVoi(slot);
    p.VisualImg->repaint();
    emit rendered(k);
}

// Returns true only if a new picture was put in the image. Stored files are looked up in the file
// list by position, planes are cut from the loaded volume.
bool VisualFrm::renderPicture(int k, RenderPass pass, double position) {
    const ViewportOrientation orientation = state_.viewports[k].orientation;
    // Cuts the fraction off: a slider at 12.9 shows index 12.
    const double index = std::trunc(position);
    if (orientation == ViewportOrientation::AsStored) {
        bool drawn = false;
        std::string message;
        // A stored file can fail in two ways: by an exception, which renderGuarded reports, or by
        // a returned text, which is reported on the next line.
        renderGuarded(k, pass, [&] { drawn = renderStoredFile(k, index, message); });
        if (!message.empty()) tellRenderFailure(k, pass, QString::fromStdString(message));
        return drawn;
    }
    // A plane walks the slot, not the file list: an empty slot, or a slice the volume does not
    // have, leaves the picture as it was. A draft shows the position itself, without the slab's
    // limits.
    const VolumeData& slot = state_.VISUALVOL[k];
    // Returning false without a message is intended: an empty slot is a normal state and not a
    // failure.
    if (!slot.LOADEDSTATE || slot.DATA.empty()) return false;
    const double slice =
        pass == RenderPass::Draft ? index : slabRenderSlice(position, state_.SLDTHICK[k], state_.viewports[k].VimgSld.Max);
    // On an axis of 100 slices, 99 is drawn and 100 is refused.
    if (slice < 0 || slice >= axisSize(slot, orientation)) return false;
    return renderGuarded(k, pass, [&] { renderPlane(k, orientation, static_cast<int32_t>(slice)); });
}

// Runs one render step and turns its exceptions into a message for the viewport. The first
// matching handler wins, so the specific types stand before std::exception, which would take them
// all. An exception not derived from std::exception passes through.
bool VisualFrm::renderGuarded(int k, RenderPass pass, const std::function<void()>& step) {
    try {
        step();
        return true;
    } catch (const ImageTooLargeToDraw& e) {
        tellRenderFailure(k, pass, QString::fromUtf8(e.what()));
    } catch (const std::bad_alloc&) {
        // A vector asked for more than its largest possible size throws length_error instead of
        // bad_alloc, so the next handler gives the same message.
        tellRenderFailure(k, pass, QString::fromUtf8(kNoMemoryToDraw));
    } catch (const std::length_error&) {
        tellRenderFailure(k, pass, QString::fromUtf8(kNoMemoryToDraw));
    } catch (const std::system_error& e) {
        // A worker thread that could not be started: the system is short of resources. Any
        // other system error says what it is.
        QString text = QString::fromLocal8Bit(e.what());
        if (e.code() == std::errc::resource_unavailable_try_again)
            text = QString::fromUtf8(kNoMemoryToDraw) + QStringLiteral(" (") + text + QStringLiteral(")");
        tellRenderFailure(k, pass, text);
    } catch (const std::exception& e) {
        tellRenderFailure(k, pass, QString::fromUtf8(e.what()));
    }
    return false;
}

// Keeps a repeated failure from flooding the user. If ten draft steps fail with one text, the
// console gets one line; the release then shows one box, and later renders with that text stay
// quiet.
void VisualFrm::tellRenderFailure(int k, RenderPass pass, const QString& text) {
    RenderFailureNote& note = failureNotes_.at(k);
    // A silent note suppresses both outputs. showSeriesFiles sets it while the loader reports on
    // the same files.
    if (note.silent) return;
    if (note.text != text) {
        // A different text starts afresh, so it may show a box of its own.
        note = {false, text, false};
        MSG(text.toStdString());
    }
    // A drag's steps only write the console; its release, a final render, shows the box.
    if (pass == RenderPass::Final && !note.boxShown) {
        note.boxShown = true;
        prompter_.showMessage(text);
    }
}

bool VisualFrm::UpdateVRMem(int k) {
    // Calls the free function of the same name. A failure while building the GPU volume is
    // reported like that of a final render and gives false.
    return renderGuarded(k, RenderPass::Final, [&] { qv::UpdateVRMem(*gpuViews_, state_, k); });
}

bool VisualFrm::renderStoredFile(int k, double index, std::string& message) {
    // A position past the list or an empty entry leaves the picture as it was.
    const std::vector<std::string>& files = state_.VFRMFILESLST[k];
    // The range is tested on the double before the cast, since converting a negative or too large
    // double to size_t is undefined.
    if (index < 0 || index >= static_cast<double>(files.size())) return false;
    const std::string& name = files[static_cast<size_t>(index)];
    if (name.empty()) return false;
    QImage picture;
    message = renderer_.dcmfiletobgra(name, picture, k);
    // The renderer reports a failure by its text. The picture is left unused then, and the
    // previous one stays visible.
    if (!message.empty()) return false;
    panels_[k]->VisualImg->setPicture(std::move(picture));
    return true;
}

// The picture is handed over only after DisplayVol has returned, so an exception leaves the
// previous one in place.
void VisualFrm::renderPlane(int k, ViewportOrientation orientation, int32_t slice) {
    QImage picture;
    renderer_.DisplayVol(k, orientation, slice, picture, state_.DSPFASTSTATE);
    panels_[k]->VisualImg->setPicture(std::move(picture));
}

// A left press on the slider starts the draft before it renders, so the press itself is already
// drawn as a draft. There is one sliderDraft_ for the eight sliders.
void VisualFrm::VimgSldMouseDown(int k, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    sliderDraft_.emplace(state_);
    endDraftOnThrow(sliderDraft_, [&] { VimgSldChange(k); });
}

void VisualFrm::VimgSldMouseUp(int k, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    // The draft is ended first, so the handler after it draws the final picture.
    sliderDraft_.reset();
    VimgSldChange(k);
}

// With Alt the wheel changes the slab thickness inside a draft; emplace replaces a draft that is
// still there. A turn without Alt ends the draft. The slice is not stepped here in either case.
void VisualFrm::VimgSldMouseWheel(int k, int delta, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::AltModifier) {
        sliderDraft_.emplace(state_);
        endDraftOnThrow(sliderDraft_, [&] { state_.stepSlabThickness(k, delta); });
    } else {
        sliderDraft_.reset();
    }
}

// Runs whenever the slice range changes, because a slab that fitted the old series may be too
// thick for a shorter one.
void VisualFrm::clampSlabToRange(int k) {
    state_.setSlabThickness(k, clampSlabThickness(state_.SLDTHICK[k], state_.viewports[k].VimgSld.Max));
}

// Opens the folders of the selected files, one folder to a viewport from index 0 on. The viewer is
// emptied first, so series opened earlier do not remain.
void VisualFrm::openSeries(const QStringList& selectedFiles) {
    BusyCursor busy;
    ClearVFrmVar();
    QStringList folders;
    // Files of one folder count as one series. "/s/B/1", "/s/B/2" and "/s/a/1" become "/s/B/" and
    // "/s/a/", and the sort without regard to case puts "/s/a/" in viewport 0 and "/s/B/" in
    // viewport 1.
    for (const QString& file : selectedFiles) folders << folderOf(file);
    folders.removeDuplicates();
    folders.sort(Qt::CaseInsensitive);
    // Folders beyond the eighth are left out.
    const int count = std::min<int>(static_cast<int>(folders.size()), kMaxOpenedSeries);
    for (int i = 0; i < count; ++i)
        if (!loadSeriesFolder(i, folders[i])) return;
    // Not reached when a folder fails to load: the method returns from the loop without showing or
    // raising the window.
    refreshvisualfrm();
    show();
    // An open viewer behind the main window comes to the front with its new series.
    raise();
    activateWindow();
}

bool VisualFrm::loadSeriesFolder(int slot, const QString& folder) {
    return showSeriesFiles(slot, folderFilesInDisplayOrder(folder, appFolder_));
}

// Loads the source's current file list into the viewport the user dropped on. Returns false only
// when there is no such list; true says that the drop was taken, even if the load failed.
bool VisualFrm::dropSeries(int k) {
    if (!seriesSource_ || !seriesSource_->SERFILELST() || seriesSource_->SERFILELST()->isEmpty()) return false;
    // A copy: the main window may choose another series while this one loads.
    const QStringList files = *seriesSource_->SERFILELST();
    {
        BusyCursor busy;
        // The result is not needed: the file list and the slider range have changed in either
        // case, so the refresh below has to run.
        showSeriesFiles(k, files);
    }
    refreshvisualfrm();
    gpuViews_->invalidate(k);
    return true;
}

// Fills a viewport with a file list and loads its volume unless the slot already holds that
// folder. False tells openSeries to stop with the remaining folders.
bool VisualFrm::showSeriesFiles(int slot, const QStringList& ordered) {
    const std::vector<std::string> list = localPaths(ordered);
    // The list is stored before the slider moves, as a render started by the new position reads
    // its file from it.
    state_.VFRMFILESLST[slot] = list;
    mouse_->endGesture(slot);  // the viewport is emptied and filled again
    const int n = static_cast<int>(list.size());
    // Nothing to load without image files, nor when the slot holds their folder in the form
    // the loader keeps as FILEPATH: the first file's folder, ending with "/".
    const bool nothingToLoad =
        list.empty() || state_.VISUALVOL[slot].FILEPATH == list.front().substr(0, list.front().rfind('/') + 1);
    // A series the loader reads says what is wrong with it itself, with the file and the reason;
    // the drawing of its files waits for that.
    failureNotes_[slot] = RenderFailureNote{!nothingToLoad, {}, false};
    state_.setSliceRange(slot, 0, std::max(n - 1, 0));
    state_.setSlicePosition(slot, std::trunc(n * 0.5));
    // The list and the slider are set by now, so a folder that is already loaded just returns to
    // its middle file.
    if (nothingToLoad) return true;

    LoadHooks hooks;
    hooks.showMessage = [this](const std::string& text) { prompter_.showMessage(QString::fromStdString(text)); };
    hooks.appFolder = localPath(appFolder_);
    // Lets the window repaint during a long load but keeps clicks and keys waiting, so the user
    // cannot start another action on a half-filled slot.
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    hooks.loadGpuCopy = NIFTIVOL_.loadGpuCopyHook();
    const LoadOutcome outcome = loadvolume(state_, slot, list, true, hooks);
    ViewportPanel& p = *panels_[slot];
    p.VPOpac->setEnabled(false);  // the load emptied the overlay
    // A series that did not load has been told of once; a loaded one tells of a file it cannot draw.
    failureNotes_[slot] = RenderFailureNote{!outcome.loaded(), {}, false};
    // A refused series counts as handled, so openSeries goes on with the next folder; a failure of
    // another kind stops it.
    if (!outcome.loaded()) return outcome.status == LoadOutcome::Status::Refused;
    // The loader has made the GPU copy of frame 1 with its 3D window: a frame change would
    // replace that window.
    state_.showFirstPhase(slot, outcome.timePhases);
    if (state_.viewports[slot].orientation != ViewportOrientation::AsStored) {
        // A plane's slider walks the volume and not the files, so the range set from the file
        // count is replaced. The middle is not rounded: a maximum of 99 gives 49.5.
        state_.setSliceRange(slot, 0, outcome.sliceSliderMax);
        state_.setSlicePosition(slot, outcome.sliceSliderMax * 0.5);
    }
    return true;
}

void VisualFrm::queryforvisuallst() {
    if (!seriesSource_) return;
    const std::optional<QStringList> lines = seriesSource_->seriesListLines();
    // No value means that the source has no answer, and the shown lines stay. An empty list is an
    // answer and clears them.
    if (!lines) return;
    // Held back so that the emptied list is not painted before the new lines are in.
    VisualLst->setUpdatesEnabled(false);
    VisualLst->clear();
    VisualLst->addItems(*lines);
    VisualLst->setUpdatesEnabled(true);
}

// Pressing a line prepares a drop: the folder of that line's file becomes the source's file list,
// which dropSeries then loads into the viewport it lands on.
void VisualFrm::VisualLstMouseDown(int item) {
    if (!seriesSource_) return;
    const QString file = seriesSource_->seriesListFile(item);
    // No file for this line leaves the current file list as it was.
    if (file.isEmpty()) return;
    seriesSource_->setSERFILELST(folderFilesInDisplayOrder(folderOf(file), appFolder_));
}

}  // namespace qv
