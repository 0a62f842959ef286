#include "viewer/VisualFrm.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QSlider>
#include <QToolButton>
#include <cmath>

#include "gpu/GpuView.h"
#include "gpu/core/ResourceFolder.h"
#include "manager/dialogs/BusyCursor.h"
#include "manager/dialogs/Prompter.h"
#include "manager/loading/SeriesLoader.h"
#include "manager/render/SliceRenderer.h"
#include "manager/store/SeriesOrdering.h"
#include "tools/ProcessorCount.h"
#include "viewer/GeometryServices.h"
#include "viewer/GpuViewFactory.h"
#include "manager/dialogs/MenuMarks.h"
#include "viewer/SharedMenu.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/state/SliceSliderRules.h"
#include "viewer/state/ViewCodes.h"
#include "viewer/state/ViewerLayout.h"

namespace qv {

namespace {

// At most this many series open at once, one per viewport.
constexpr int kMaxOpenedSeries = kViewports;

GeometryServices& noGeometry() {
    static GeometryServices none;
    return none;
}

QString captionOf(ViewportOrientation orientation) { return QString::fromStdString(codeOf(orientation)); }
QString captionOf(DisplayMode mode) { return QString::fromStdString(codeOf(mode)); }

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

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
    return 0;
}

}  // namespace

VisualFrm::VisualFrm(ViewerState& state, ViewportControls& controls, SliceRenderer& renderer, Prompter& prompter,
                     GpuViewFactory& gpuViews, const QString& appFolder, const QString& homeDir, QWidget* parent)
    : QWidget(parent, Qt::Window),
      state_(state),
      controls_(controls),
      renderer_(renderer),
      prompter_(prompter),
      appFolder_(appFolder),
      homeDir_(homeDir),
      geometry_(&noGeometry()),
      processorCount_([] { return static_cast<int>(TNumCPULib::GETLOGICALCPUCOUNT()); }),
      NIFTIVOL_(state, controls) {
    setObjectName(QStringLiteral("VisualFrm"));
    setWindowTitle(QStringLiteral("Marvolt Suite: Visualize"));
    setAutoFillBackground(true);
    QPalette dark = palette();
    dark.setColor(QPalette::Window, QColor(32, 32, 32));
    setPalette(dark);

    // The creation's viewer values (slot states, zoom, thickness, mode, GPU drags) are the
    // viewer state's own start values.
    state_.ICONST = 384;
    state_.PCONST = state_.ICONST + 64;
    buildViewports();
    buildCentreColumn();
    buildMenus();
    placeDesignLayout();
    resize(4 * state_.PCONST + 104, 2 * state_.PCONST);
    createGpuViews(gpuViews);
    setWindowState(Qt::WindowMaximized);
}

VisualFrm::~VisualFrm() = default;

void VisualFrm::buildViewports() {
    for (int k = 0; k < kViewports; ++k) {
        panels_[k] = new ViewportPanel(k + 1, this);
        connectViewport(k);
    }
}

void VisualFrm::connectViewport(int k) {
    ViewportPanel& p = *panels_[k];
    SliceSlider* slider = p.VimgSld;
    connect(slider, &SliceSlider::positionChanged, this, [this, k] { VimgSldChange(k); });
    connect(slider, &SliceSlider::pressed, this, [this, k](Qt::MouseButton b) { VimgSldMouseDown(k, b); });
    connect(slider, &SliceSlider::released, this, [this, k](Qt::MouseButton b) { VimgSldMouseUp(k, b); });
    connect(slider, &SliceSlider::wheelTurned, this,
            [this, k](int delta, Qt::KeyboardModifiers m) { VimgSldMouseWheel(k, delta, m); });
    connect(slider, &SliceSlider::rangeChanged, this, [this, k] { clampSlabToRange(k); });
    // The rendering reads these controls through the plain controls record.
    connect(p.VPLut, &QComboBox::currentTextChanged, this,
            [this, k](const QString& text) { controls_.VPLut[k] = text.toStdString(); });
    connect(p.VPOpac, &QSlider::valueChanged, this, [this, k](int v) { controls_.VPOpac[k] = v; });
    connect(p.VPOpac, &QSlider::rangeChanged, this, [this, k](int, int max) { controls_.VPOpacMax[k] = max; });
    connect(p.VPTrack, &QSlider::valueChanged, this, [this, k](int v) { controls_.VPTrack[k] = v; });
    controls_.VPLut[k] = p.VPLut->currentText().toStdString();
    controls_.VPOpac[k] = p.VPOpac->value();
    controls_.VPOpacMax[k] = p.VPOpac->maximum();
    controls_.VPTrack[k] = p.VPTrack->value();
    controls_.VimgSld[k] = slider->position();
}

void VisualFrm::buildCentreColumn() {
    CenterPanel = new QWidget(this);
    CenterPanel->setObjectName(QStringLiteral("CenterPanel"));
    auto button = [this](const char* name, const char* caption, const char* hint) {
        auto* b = new QToolButton(CenterPanel);
        b->setObjectName(QLatin1String(name));
        b->setText(QLatin1String(caption));
        if (*hint) b->setToolTip(QLatin1String(hint));
        return b;
    };
    VisualDisp1Btn = button("VisualDisp1Btn", "Layout", "");
    VisualSyncBtn = button("VisualSyncBtn", "Sync", "");
    VisualRefBtn = button("VisualRefBtn", "Ref. Lines", "");
    VisualCursorBtn = button("VisualCursorBtn", "Cursor", "");
    VisualFilmBtn = button("VisualFilmBtn", "Film", "Filming");
    QVImg = new QLabel(QStringLiteral("Marvolt"), CenterPanel);
    QVImg->setObjectName(QStringLiteral("QVImg"));
    QVImg->setAlignment(Qt::AlignCenter);
    visualtoolbtn = button("visualtoolbtn", "Tools", "Volume Tools");
    VisualLst = new QListWidget(CenterPanel);
    VisualLst->setObjectName(QStringLiteral("VisualLst"));
    VCloseBtn = button("VCloseBtn", "Close", "Close Visualize");
    connect(VCloseBtn, &QToolButton::clicked, this, &VisualFrm::VCloseBtnClick);
}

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

    Anotatemn = new SharedMenu(QStringLiteral("Anotatemn"), this);
    FullAnotateMn = Anotatemn->addItem(QStringLiteral("Full Annotations"), QStringLiteral("FullAnotateMn"),
                                       [this] { annotationLevelChosen(2); });
    PartialAnotateMn = Anotatemn->addItem(QStringLiteral("Partial Annotations"), QStringLiteral("PartialAnotateMn"),
                                          [this] { annotationLevelChosen(1); });
    NoneAnotateMn = Anotatemn->addItem(QStringLiteral("No Annotations"), QStringLiteral("NoneAnotateMn"),
                                       [this] { annotationLevelChosen(0); });
    Anotatemn->addSeparator();
    DspFastMn = Anotatemn->addItem(QStringLiteral("Fast Display"), QStringLiteral("DspFastMn"), [this] { DspFastMnClick(); });

    for (ViewportPanel* p : panels_) {
        OrientMn->attach(p->VPOrientBtn);
        MIPMINMPRMn->attach(p->VPModeBtn);
        Anotatemn->attach(p->VPDispBtn);
    }
}

std::vector<QObject*> VisualFrm::controlsOf(QToolButton* ViewportPanel::*member) const {
    std::vector<QObject*> controls;
    for (const ViewportPanel* p : panels_) controls.push_back(p->*member);
    return controls;
}

void VisualFrm::setGpuViews(GpuViews* views) { gpuViews_ = views ? views : &ownGpuViews_; }

void VisualFrm::orientationChosen(ViewportOrientation orientation) {
    SharedMenu::clearMarks({OrigOrientMn, CorOrientMn, TraOrientMn, SagOrientMn});
    const int k = OrientMn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPOrientBtn));
    if (k >= 0) {
        ViewportPanel& p = *panels_[k];
        p.VPTrack->setEnabled(orientation != ViewportOrientation::AsStored);
        p.VPOrientBtn->setText(captionOf(orientation));
        const SliderRange range = orientationRange(orientation, state_.VFRMFILESLST[k].size(), state_.VISUALVOL[k]);
        p.VimgSld->setMinimum(0);
        p.VimgSld->setMaximum(range.max);
        p.VimgSld->setPosition(range.position);
    }
    refreshvisualfrm();
}

void VisualFrm::displayModeChosen(DisplayMode mode) {
    MIPMINMPRMn->clearAllMarks();
    const int k = MIPMINMPRMn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPModeBtn));
    if (k >= 0) {
        ViewportPanel& p = *panels_[k];
        p.VPModeBtn->setText(captionOf(mode));
        state_.DISPMODE[k] = mode;
        // Back to the 2D view; the GPU volume, its window and colour table stay as they were.
        p.VisualImg->show();
        p.VimgSld->show();
        if (views_[k]) views_[k]->hide();
        p.VRPanel->hide();
    }
    refreshvisualfrm();
}

void VisualFrm::annotationLevelChosen(int32_t level) {
    QAction* chosen = level == 2 ? FullAnotateMn : level == 1 ? PartialAnotateMn : NoneAnotateMn;
    for (QAction* item : {FullAnotateMn, PartialAnotateMn, NoneAnotateMn}) setMenuMarks(item, item == chosen);
    state_.ANOTATESTATE = level;
    state_.BAKANOTSTATE = state_.ANOTATESTATE;
    refreshvisualfrm();
}

void VisualFrm::DspFastMnClick() {
    const bool on = !DspFastMn->isChecked();
    setMenuMarks(DspFastMn, on);
    state_.DSPFASTSTATE = on;
    state_.BAKDSPFASTSTATE = state_.DSPFASTSTATE;
    refreshvisualfrm();
    // A GPU viewport whose button showed the menu builds its volume at the new resolution.
    const int k = Anotatemn->indexOfPopupComponent(controlsOf(&ViewportPanel::VPDispBtn));
    if (k < 0 || panels_[k]->VPModeBtn->text() != captionOf(DisplayMode::Volume)) return;
    UpdateVRMem(*gpuViews_, state_, k);
}

void VisualFrm::placeDesignLayout() {
    // The "2x2 - 2x2" arrangement at the design sizes: two columns of two panels each side of
    // the centre column.
    const int side = state_.PCONST;
    const int centreWidth = 104;
    const PanelControlsLayout inner = panelControls(side, side, state_.ICONST, state_.PCONST);
    for (int k = 0; k < kViewports; ++k) {
        const int block = k / 4, inBlock = k % 4;
        const int left = block * (2 * side + centreWidth) + (inBlock % 2) * side;
        panels_[k]->setGeometry(left, (inBlock / 2) * side, side, side);
        panels_[k]->placeControls(inner);
    }
    CenterPanel->setGeometry(2 * side, 0, centreWidth, 2 * side);
    const CentreColumnLayout c = centreColumn(2 * side);
    const auto place = placeAt;
    place(VisualDisp1Btn, c.layoutButton);
    place(VisualSyncBtn, c.syncButton);
    place(VisualRefBtn, c.refButton);
    place(VisualCursorBtn, c.cursorButton);
    place(VisualFilmBtn, c.filmButton);
    place(QVImg, c.logo);
    place(visualtoolbtn, c.toolsButton);
    place(VisualLst, c.seriesList);
    place(VCloseBtn, c.closeButton);
}

void VisualFrm::createGpuViews(GpuViewFactory& factory) {
    for (int k = 0; k < kViewports; ++k) {
        views_[k] = factory.makeView(k, panels_[k]->VRPanel, state_, NIFTIVOL_[k]);
        if (gpu::TGPUVolume* renderer = VOL(k))
            renderer->showMessage = [this](const std::string& text) {
                prompter_.showMessage(QString::fromStdString(text));
            };
        if (!factory.loadCoreEntryPoints(views_[k])) {
            prompter_.showMessage(QStringLiteral("Unable to load OpenGL 3.3 Core"));
            openGlAvailable_ = false;
            return;
        }
    }
    state_.SHADERPATH = gpu::RESOURCEDIR();
    // Without the resource folder the renderers keep their built-in ray caster.
    if (QFileInfo(QString::fromStdString(state_.SHADERPATH)).isDir()) {
        state_.SHADERNAME = state_.SHADERPATH + "/Render.glsl";
        for (int k = 0; k < kViewports; ++k) {
            if (gpu::TGPUVolume* renderer = VOL(k)) renderer->SETSHADER(state_.SHADERNAME);
            views_[k]->update();
        }
    }
    for (QWidget* view : views_) view->hide();
}

gpu::TGPUVolume* VisualFrm::VOL(int k) const {
    auto* view = dynamic_cast<gpu::GpuView*>(views_.at(k));
    return view ? &view->VOL() : nullptr;
}

void VisualFrm::setGeometryServices(GeometryServices* geometry) { geometry_ = geometry ? geometry : &noGeometry(); }

void VisualFrm::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (event->spontaneous()) return;
    state_.NBCPU = processorCount_();
    saveDialogFolder_ = homeDir_ + QStringLiteral("Documents");
    for (ViewportPanel* p : panels_) p->setBevelColour(kBevelGrey);
}

void VisualFrm::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (!event->isAccepted()) return;
    ClearVFrmVar();
}

void VisualFrm::VCloseBtnClick() {
    hide();
    if (strippingWindow_) strippingWindow_->close();
    ClearVFrmVar();
}

void VisualFrm::ClearVFrmVar() {
    state_.ClearVFrmVar();
    for (ViewportPanel* p : panels_) {
        p->VisualImg->clearPicture();
        p->VPOpac->setEnabled(false);
        p->VPTrack->setEnabled(false);
        p->VPLut->setEnabled(false);
    }
    // The sliders render with the captions they still have and the emptied slots.
    for (ViewportPanel* p : panels_) p->VimgSld->setPosition(0);
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = *panels_[k];
        p.VPOrientBtn->setText(captionOf(ViewportOrientation::AsStored));
        p.VPModeBtn->setText(captionOf(DisplayMode::Mean));
        p.VPFuncBtn->setText(QStringLiteral("U"));
        p.VPDispBtn->setText(QStringLiteral("D"));
        p.VRPanel->hide();
        if (views_[k]) views_[k]->hide();
        p.VisualImg->show();
        p.VimgSld->show();
        // The knob follows the emptied slab.
        p.VimgSld->setKnobLength(sliderKnobLength(state_.SLDTHICK[k]));
    }
    state_.ICONST = 384;
    state_.PCONST = 448;
    placeDesignLayout();
    if (!isMaximized()) resize(4 * state_.PCONST + 104, 2 * state_.PCONST);
}

void VisualFrm::refreshvisualfrm() {
    for (int k = 0; k < kViewports; ++k) {
        ViewportPanel& p = *panels_[k];
        const bool asStored = p.VPOrientBtn->text() == captionOf(ViewportOrientation::AsStored);
        const bool volumeMode = p.VPModeBtn->text() == captionOf(DisplayMode::Volume);
        if (asStored) {
            p.VPOpac->setEnabled(false);
            if (!volumeMode) {
                p.VPLut->setEnabled(false);
                p.VPTrack->setEnabled(false);
            }
        } else {
            if (state_.FUSEDVOL[k].LOADEDSTATE) p.VPOpac->setEnabled(true);
            p.VPTrack->setEnabled(true);
            p.VPLut->setEnabled(true);
        }
        p.VPOpac->setEnabled(volumeMode || state_.FUSEDVOL[k].LOADEDSTATE);
    }
    for (int k = 0; k < kViewports; ++k) VimgSldChange(k);
}

void VisualFrm::VimgSldChange(int k) {
    ViewportPanel& p = *panels_.at(k);
    const double position = p.VimgSld->position();
    controls_.VimgSld[k] = position;
    const std::optional<ViewportOrientation> orientation =
        viewportOrientationOf(p.VPOrientBtn->text().toStdString());
    if (orientation == ViewportOrientation::AsStored)
        renderStoredFile(k, position);
    else if (orientation)
        renderPlane(k, position);
    if (state_.REFLINESTATE) geometry_->showreflines();
    if (state_.SYNCSERSTATE) geometry_->SyncSer(k);
    VolumeData& slot = state_.VISUALVOL[k];
    if (slot.VOISLICENB > -1 && slot.VOISLICENB != position) ClearVoi(slot);
    p.VisualImg->repaint();
    emit rendered(k);
}

void VisualFrm::renderStoredFile(int k, double position) {
    // A position past the list, an empty entry or a file that cannot be drawn leaves the
    // picture as it was.
    const std::vector<std::string>& files = state_.VFRMFILESLST[k];
    const double index = std::trunc(position);
    if (index < 0 || index >= static_cast<double>(files.size())) return;
    const std::string& name = files[static_cast<size_t>(index)];
    if (name.empty()) return;
    QImage picture;
    const std::string message = renderer_.dcmfiletobgra(name, picture, k);
    if (!message.empty()) {
        prompter_.showMessage(QString::fromStdString(message));
        return;
    }
    panels_[k]->VisualImg->setPicture(std::move(picture));
}

void VisualFrm::renderPlane(int k, double position) {
    ViewportPanel& p = *panels_[k];
    const ViewportOrientation orientation = *viewportOrientationOf(p.VPOrientBtn->text().toStdString());
    const VolumeData& slot = state_.VISUALVOL[k];
    // An empty slot, or a slice the volume does not have, leaves the picture as it was.
    if (!slot.LOADEDSTATE || slot.DATA.empty()) return;
    const int32_t slice = slabRenderSlice(position, state_.SLDTHICK[k], p.VimgSld->maximum());
    if (slice < 0 || slice >= axisSize(slot, orientation)) return;
    QImage picture;
    renderer_.DisplayVol(k, orientation, slice, picture, state_.DSPFASTSTATE);
    p.VisualImg->setPicture(std::move(picture));
}

void VisualFrm::VimgSldMouseDown(int k, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    state_.DSPFASTSTATE = true;
    state_.ANOTATESTATE = 0;
    VimgSldChange(k);
}

void VisualFrm::VimgSldMouseUp(int k, Qt::MouseButton button) {
    if (button != Qt::LeftButton) return;
    state_.ANOTATESTATE = state_.BAKANOTSTATE;
    state_.DSPFASTSTATE = state_.BAKDSPFASTSTATE;
    VimgSldChange(k);
}

void VisualFrm::VimgSldMouseWheel(int k, int delta, Qt::KeyboardModifiers modifiers) {
    if (modifiers & Qt::AltModifier) {
        state_.DSPFASTSTATE = true;
        state_.ANOTATESTATE = 0;
        stepSlabThickness(k, delta);
    } else {
        state_.DSPFASTSTATE = state_.BAKDSPFASTSTATE;
        state_.ANOTATESTATE = state_.BAKANOTSTATE;
    }
}

void VisualFrm::stepSlabThickness(int k, int wheelDelta) {
    SliceSlider& slider = *panels_.at(k)->VimgSld;
    const int32_t thick = qv::stepSlabThickness(state_.SLDTHICK[k], wheelDelta, slider.maximum());
    if (thick == state_.SLDTHICK[k]) return;
    state_.SLDTHICK[k] = thick;
    slider.setKnobLength(sliderKnobLength(thick));
}

void VisualFrm::clampSlabToRange(int k) {
    SliceSlider& slider = *panels_[k]->VimgSld;
    const int32_t thick = clampSlabThickness(state_.SLDTHICK[k], slider.maximum());
    if (thick == state_.SLDTHICK[k]) return;
    state_.SLDTHICK[k] = thick;
    slider.setKnobLength(sliderKnobLength(thick));
}

void VisualFrm::openSeries(const QStringList& selectedFiles) {
    BusyCursor busy;
    ClearVFrmVar();
    QStringList folders;
    for (const QString& file : selectedFiles) folders << folderOf(file);
    folders.removeDuplicates();
    folders.sort(Qt::CaseInsensitive);
    const int count = std::min<int>(static_cast<int>(folders.size()), kMaxOpenedSeries);
    for (int i = 0; i < count; ++i)
        if (!loadSeriesFolder(i, folders[i])) return;
    refreshvisualfrm();
    show();
}

bool VisualFrm::loadSeriesFolder(int slot, const QString& folder) {
    const QStringList ordered = folderFilesInDisplayOrder(folder, appFolder_);
    std::vector<std::string> list;
    list.reserve(static_cast<size_t>(ordered.size()));
    for (const QString& file : ordered) list.push_back(localPath(file));
    state_.VFRMFILESLST[slot] = list;
    const int n = static_cast<int>(list.size());
    SliceSlider& slider = *panels_[slot]->VimgSld;
    slider.setMinimum(0);
    slider.setMaximum(std::max(n - 1, 0));
    slider.setPosition(std::trunc(n * 0.5));
    // Nothing to load from a folder without image files.
    if (list.empty() || state_.VISUALVOL[slot].FILEPATH == localPath(folder)) return true;

    LoadHooks hooks;
    hooks.showMessage = [this](const std::string& text) { prompter_.showMessage(QString::fromStdString(text)); };
    hooks.appFolder = localPath(appFolder_);
    hooks.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    hooks.loadGpuCopy = NIFTIVOL_.loadGpuCopyHook();
    const LoadOutcome outcome = loadvolume(state_, slot, list, true, hooks);
    ViewportPanel& p = *panels_[slot];
    p.VPOpac->setEnabled(false);  // the load emptied the overlay
    if (!outcome.loaded()) return outcome.status == LoadOutcome::Status::Refused;
    p.VPTrack->setMinimum(1);
    p.VPTrack->setMaximum(std::max(outcome.timePhases, 1));
    p.VPTrack->setValue(1);
    if (p.VPOrientBtn->text() != captionOf(ViewportOrientation::AsStored)) {
        slider.setMinimum(0);
        slider.setMaximum(outcome.sliceSliderMax);
        slider.setPosition(outcome.sliceSliderMax * 0.5);
    }
    return true;
}

}  // namespace qv
