/*
 * Builds the menu behind a tool button and runs the picked volume tool. Each tool item is recorded
 * with its tool and picture in one list; picking an item clears the marks over that list and ticks
 * the picked one. A click on the button reads the tool back from the ticks, so these, not the
 * picture, decide what runs. The run walks the viewports that have a blue bevel and a loaded
 * volume: movie tools go to the movie exporter, the others work on the slot's data, and a changed
 * slot is then uploaded and drawn again.
 */
#include "viewer/VolumeTools.h"

#include <QCoreApplication>
#include <QFile>
#include <QMenu>
#include <QPainter>
#include <QSlider>
#include <QToolButton>
#include <algorithm>
#include <exception>
#include <optional>

#include "dialogs/BusyCursor.h"
#include "dialogs/MenuMarks.h"
#include "dialogs/Prompter.h"
#include "viewer/ViewportPanel.h"
#include "viewer/GpuViewports.h"
#include "viewer/ViewerHost.h"
#include "tools/ContactAddress.h"
#include "viewer/core/state/SlotToolRun.h"

namespace qv {

namespace {

constexpr int kPictureSide = 72;

// The button's pictures by index: a short sign of each tool on a dark tile.
const char* const kPictureSigns[] = {"B+",  "E+",  "BET",  "Tools", "Med", "MoCo", "Close", "Dil", "Ero", "Open",
                                     "Exp", "Pitch", "T<>", "X<>",  "Y<>", "Z<>",  "Gauss", "2D",  "Yaw", "P+Y"};

QPixmap toolPicture(const char* sign) {
    QPixmap picture(kPictureSide, kPictureSide);
    // A new pixmap holds undefined pixels, so without this fill the corners outside the rounded
    // tile could show rubbish.
    picture.fill(Qt::transparent);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setBrush(QColor(48, 56, 72));
    p.setPen(QPen(QColor(140, 160, 200), 2));
    // The inset leaves room for the outline: the rectangle spans 3 to 69, and a pen 2 wide reaches
    // 1 further on each side, still within 72.
    p.drawRoundedRect(QRectF(3, 3, kPictureSide - 6, kPictureSide - 6), 10, 10);
    QFont font = p.font();
    font.setBold(true);
    font.setPixelSize(18);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kPictureSide, kPictureSide), Qt::AlignCenter, QLatin1String(sign));
    return picture;
}

}  // namespace

VolumeTools::VolumeTools(ViewerHost& viewer, Prompter& prompter, const QString& appFolder, QToolButton* button)
    : QObject(button),
      viewer_(viewer),
      prompter_(prompter),
      appFolder_(appFolder),
      button_(button),
      movies_(viewer, prompter, appFolder) {
    // The pictures keep the order of kPictureSigns, so a position in that table is the picture
    // number used in buildMenu. The list must be full before setPicture is called below.
    for (const char* sign : kPictureSigns) ImageList72.push_back(toolPicture(sign));
    button_->setIconSize(QSize(kPictureSide, kPictureSide));
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    buildMenu();
    button_->setContextMenuPolicy(Qt::CustomContextMenu);
    // The signal gives the point in the button's own coordinates, while popup wants screen
    // coordinates.
    connect(button_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(button_->mapToGlobal(at)); });
    connect(button_, &QToolButton::clicked, this, &VolumeTools::DOTOOLTASK);
    setPicture(kNoToolPicture);
}

// The menu is a child of the button, so it would stay there if this object went first. Deleting it
// also takes it off the button's list of children, so it is not deleted twice.
VolumeTools::~VolumeTools() { delete menu_; }

void VolumeTools::buildMenu() {
    menu_ = new QMenu(button_);
    menu_->setObjectName(QStringLiteral("VisualToolsMn"));
    auto submenu = [this](const char* name, const char* caption) {
        QMenu* sub = menu_->addMenu(QLatin1String(caption));
        sub->menuAction()->setObjectName(QLatin1String(name));
        return sub;
    };
    auto add = [this](QMenu* parent, const char* name, const char* caption, int picture, VolumeTool tool) {
        QAction* action = parent->addAction(QLatin1String(caption));
        action->setObjectName(QLatin1String(name));
        // checkedTool finds the current tool through isChecked, which needs a checkable action.
        action->setCheckable(true);
        items_.push_back({action, tool, picture});
        // The handler keeps its own copy of the item, because a later push_back can move the
        // vector's elements and leave a reference dangling.
        const Item chosen = items_.back();
        connect(action, &QAction::triggered, this, [this, chosen] { choose(chosen); });
    };
    add(menu_, "extracttoolmn", "Brain Extraction", 2, VolumeTool::BrainExtraction);
    QMenu* clone = submenu("CloneToolMn", "Dynamic Cloning");
    add(clone, "startclonetoolmn", "Baseline Cloning", 0, VolumeTool::BaselineCloning);
    add(clone, "endclonetoolmn", "Endline Cloning", 1, VolumeTool::EndlineCloning);
    add(menu_, "smoothtoolmn", "Gaussian Smoothing", 16, VolumeTool::GaussianSmoothing);
    QMenu* movie = submenu("movietoolmn", "Make Movie");
    // The submenu's own entry is not in items_, so choose needs this pointer to clear its marks
    // too.
    movieSubmenu_ = movie->menuAction();
    add(movie, "SlideMovieToolMn", "2D Slide", 17, VolumeTool::Movie2D);
    // The three 3D items share one tool value; DOTOOLTASK tells them apart by which item is
    // ticked.
    add(movie, "pitchmovietoolmn", "3D Pitch", 11, VolumeTool::Movie3D);
    add(movie, "yawmovietoolmn", "3D Yaw", 18, VolumeTool::Movie3D);
    // "&&" is one literal ampersand in a menu caption.
    add(movie, "yawpitchmovietoolmn", "3D Pitch && Yaw", 19, VolumeTool::Movie3D);
    add(menu_, "mediantoolmn", "Median Filter", 4, VolumeTool::MedianFilter);
    QMenu* morpho = submenu("MorphoToolMn", "Morpho Maths");
    add(morpho, "dilatemorphotoolmn", "Dilate", 7, VolumeTool::Dilate);
    add(morpho, "erodemorphotoolmn", "Erode", 8, VolumeTool::Erode);
    add(morpho, "expandmorphotoolmn", "Expand", 10, VolumeTool::Expand);
    add(morpho, "closemorphotoolmn", "Close", 6, VolumeTool::Close);
    add(morpho, "openmorphotoolmn", "Open", 9, VolumeTool::Open);
    add(menu_, "mocotoolmn", "Motion Correction", 5, VolumeTool::MotionCorrection);
    QMenu* revert = submenu("RevertToolMn", "Revert Volume");
    add(revert, "xreverttoolmn", "Revert in X", 13, VolumeTool::RevertX);
    add(revert, "yreverttoolmn", "Revert in Y", 14, VolumeTool::RevertY);
    add(revert, "zreverttoolmn", "Revert in Z", 15, VolumeTool::RevertZ);
    add(revert, "treverttoolmn", "Revert in T", 12, VolumeTool::RevertT);
}

// The search goes through nested menus because findChildren is recursive by default. The match is
// exact, including upper and lower case, and a submenu's own entry can be found as well.
QAction* VolumeTools::item(const QString& name) const {
    for (QAction* a : menu_->findChildren<QAction*>())
        if (a->objectName() == name) return a;
    return nullptr;
}

void VolumeTools::setPicture(int index) {
    pictureIndex_ = index;
    // An index outside the list makes at() throw; a negative one turns into a huge size_t and ends
    // the same way.
    button_->setIcon(QIcon(ImageList72.at(static_cast<size_t>(index))));
}

void VolumeTools::choose(const Item& chosen) {
    setPicture(chosen.picture);
    // The chosen item is cleared here along with the rest, so its own mark has to be set last.
    for (const Item& i : items_) setMenuMarks(i.action, false);
    setMenuMarks(movieSubmenu_, false);
    movieSubmenu_->setCheckable(false);
    setMenuMarks(chosen.action, true);
}

void VolumeTools::resetChoice() {
    for (const Item& i : items_) setMenuMarks(i.action, false);
    setPicture(kNoToolPicture);
}

VolumeTool VolumeTools::checkedTool() const {
    for (const Item& i : items_)
        if (i.action->isChecked()) return i.tool;
    return VolumeTool::None;
}

void VolumeTools::DOTOOLTASK() {
    BusyCursor busy;
    // The selection is gathered before the first tool runs, so a bevel that changes during the run
    // does not alter which viewports are visited.
    std::vector<int> selected;
    for (int v = 0; v < kViewports; ++v)
        if (viewer_.viewport(v).bevelColour() == kBevelBlue) selected.push_back(v);
    if (selected.empty()) {
        prompter_.showMessage(QStringLiteral("First select a Serie to be processed!"));
        return;
    }
    const VolumeTool tool = checkedTool();
    std::optional<int> earlierAnswer;  // offered again by the next cloning question of this run
    for (int v : selected) {
        if (!viewer_.state().VISUALVOL[v].LOADEDSTATE) continue;
        if (tool == VolumeTool::Movie2D) {
            movies_.picture2D(v);
        } else if (tool == VolumeTool::Movie3D) {
            // The first flag stands for yaw and the second for pitch; the combined item sets both.
            // These names must match the ones in buildMenu, since item gives nullptr for an
            // unknown name and the result is used directly.
            movies_.Picture3D(v, item(QStringLiteral("yawmovietoolmn"))->isChecked() ||
                                     item(QStringLiteral("yawpitchmovietoolmn"))->isChecked(),
                              item(QStringLiteral("pitchmovietoolmn"))->isChecked() ||
                                  item(QStringLiteral("yawpitchmovietoolmn"))->isChecked());
        } else if (tool != VolumeTool::None) {
            runOn(v, tool, earlierAnswer);
        }
    }
}

std::optional<int> VolumeTools::askPhases(int v, VolumeTool tool, std::optional<int>& earlierAnswer) {
    const VolumeData& slot = viewer_.state().VISUALVOL[v];
    const int most = maxAddedPhases(slot.XDIM, slot.YDIM, slot.ZDIM, slot.TDIM);
    const QString prompt = tool == VolumeTool::BaselineCloning ? QStringLiteral("Baseline Dynamic Phases Cloning")
                                                                : QStringLiteral("Endline Dynamic Phases Cloning");
    // The offer is the earlier answer cut to what this volume can take: after an answer of 30, a
    // slot with room for 20 offers 20. The first question offers 0.
    const std::optional<int> answer = prompter_.askInteger(QStringLiteral("Please Type in the number of phases"),
                                                           prompt, std::min(earlierAnswer.value_or(0), most), 0, most);
    // A cancelled question leaves the earlier answer in place for the next viewport.
    if (answer) earlierAnswer = answer;
    return answer;
}

void VolumeTools::runOn(int v, VolumeTool tool, std::optional<int>& earlierAnswer) {
    ViewerState& state = viewer_.state();
    VolumeData& slot = state.VISUALVOL[v];
    VolumeToolValues values;
    values.XMM = slot.XMM, values.YMM = slot.YMM, values.ZMM = slot.ZMM;
    values.ct = slot.MODALITY == "CT";
    values.LOWDISPTHR = state.LOWDISPTHR[v];
    values.NBCPU = state.NBCPU;
    values.fsl.appFolder = QFile::encodeName(appFolder_).toStdString();
    values.fsl.contactAddress = contactAddress(values.fsl.appFolder);
    values.fsl.NBCPU = state.NBCPU;
    // Windows can repaint while an outside program runs, but clicks and keys wait in the queue, so
    // the user cannot start a second tool in the middle of this one.
    values.fsl.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
    if (tool == VolumeTool::BaselineCloning || tool == VolumeTool::EndlineCloning) {
        const std::optional<int> added = askPhases(v, tool, earlierAnswer);
        // Cancelling or typing 0 ends this viewport's turn with its slot untouched; the caller
        // still goes on to the next one.
        if (!added || *added == 0) return;
        values.addedPhases = *added;
    }
    VolumeToolOutcome outcome;
    // An exception becomes a message here, so one failing volume does not stop the remaining
    // viewports.
    try {
        outcome = runToolOnSlot(slot, tool, values);
    } catch (const std::exception& e) {
        outcome.message = QStringLiteral("The volume tool could not run: %1").arg(QString::fromUtf8(e.what())).toStdString();
    }
    if (!outcome.message.empty()) prompter_.showMessage(QString::fromStdString(outcome.message));
    // The message and the change are judged separately, so a tool may both report something and
    // have its new volume shown.
    if (!outcome.changed) return;

    // slot refers to the live record, so TDIM is read after the tool has run and includes any
    // phases it added. The range and the video memory are updated before the render that follows
    // them.
    state.setPhaseRange(v, slot.TDIM);
    viewer_.UpdateVRMem(v);
    viewer_.renderViewport(v, RenderPass::Final);
    viewer_.gpuViewports().AllViewGPUInvalidate();
}

}  // namespace qv
