/*
 * Makes a movie of a viewport, either by stepping through its slices or by turning its 3D camera.
 * Both ways ask for a name, put the viewport in its filming state, draw one picture at a time and
 * hand it to a FrameWriter, which stores numbered frames in a scratch folder and has them encoded
 * at the end. Errors travel as text: an empty message means success, and the first one that isn't
 * stops the frames and skips the encoding. The viewport's earlier state comes back when the
 * function is left, by an error too.
 */
#include "viewer/MovieExport.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QOpenGLWidget>
#include <QPainter>
#include <QProgressDialog>
#include <cmath>
#include <cstring>
#include <functional>

#include "gpu/GlUtilities.h"
#include "gpu/GpuVolume.h"
#include "dialogs/BusyCursor.h"
#include "dialogs/FileChooser.h"
#include "dialogs/Prompter.h"
#include "viewer/render/SliceAnnotation.h"
#include "tools/BmpFrame.h"
#include "tools/MovieEncoding.h"
#include "tools/ScratchFolder.h"
#include "viewer/GpuViews.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewportPanel.h"
#include "viewer/ViewerHost.h"

namespace qv {

namespace {

// The angles one sweep of a turntable passes: 0 to 358 degrees from the start.
constexpr int kSweepFrames = 359;

std::string localPath(const QString& path) { return QFile::encodeName(path).toStdString(); }

// Runs the action when the scope ends, however it ends.
class OnScopeEnd {
public:
    // The actions capture locals by reference, so the guard must be declared after all it uses.
    explicit OnScopeEnd(std::function<void()> action) : action_(std::move(action)) {}
    // A destructor is noexcept: an exception leaving the action would end the program.
    ~OnScopeEnd() { action_(); }
    // A copy would run the action a second time.
    OnScopeEnd(const OnScopeEnd&) = delete;
    OnScopeEnd& operator=(const OnScopeEnd&) = delete;

private:
    std::function<void()> action_;
};

// Writes the frames of one movie into a scratch folder and encodes them; a modal progress
// dialog keeps the user's input away from the viewer meanwhile.
class FrameWriter {
public:
    FrameWriter(const QString& appFolder, const QString& movieName, int frames, QWidget* parent)
        : appFolder_(appFolder),
          movieName_(movieName),
          name_(localPath(QFileInfo(movieName).fileName())),
          scratch_(localPath(appFolder)),
          progress_(QStringLiteral("Making the movie..."), QString(), 0, frames + 1, parent) {
        // The range has one step more than there are frames, kept for the encoding: with 10 frames
        // the bar stands at 10 of 11 after the last. It thus never reaches its maximum, where a
        // QProgressDialog resets itself.
        progress_.setWindowModality(Qt::ApplicationModal);
        progress_.setCancelButton(nullptr);
        progress_.setMinimumDuration(0);
        progress_.setValue(0);
    }

    // Empty when the frame was written, else why not.
    QString add(const QImage& frame) {
        if (!scratch_.valid()) return QString::fromStdString(scratch_.error());
        // Counted before the name is made, so the first frame is number 1. The count runs on
        // through both sweeps of a turntable: 1 to 359, then 360 to 718.
        ++count_;
        const QString file = QString::fromStdString(movieFrameFile(scratch_.path(), name_, count_).string());
        if (QString message = writeMovieFrame(frame, file, writer_); !message.isEmpty()) return message;
        // For a modal dialog setValue also processes events, which keeps the bar painted between
        // frames.
        progress_.setValue(count_);
        return {};
    }

    // Empty on success, else the message.
    QString encode() {
        // Checked here as well, because no frame may have been added before.
        if (!scratch_.valid()) return QString::fromStdString(scratch_.error());
        MovieSettings settings;
        settings.appFolder = localPath(appFolder_);
        // Handles pending events except the user's input, so the dialog can repaint during the
        // encoding.
        settings.pump = [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); };
        return QString::fromStdString(MAKEMOVIE(scratch_.path(), name_, localPath(movieName_), settings));
    }

private:
    QString appFolder_, movieName_;
    std::string name_;
    int count_ = 0;
    BmpFrameWriter writer_;
    ScratchFolder scratch_;
    QProgressDialog progress_;
};

}  // namespace

void WaterMarkBmp(QImage& bitmap) {
    if (bitmap.isNull()) return;
    // The size follows the height: 720 rows give 12 points, 512 give 9 (from 8.53). Half rounds to
    // even, so 30 rows give 0 and stay unmarked.
    const double points = std::nearbyint(bitmap.height() * 12.0 / 720.0);
    if (points < 1) return;  // no font that small
    QPainter p(&bitmap);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    p.setFont(annotationFont(points));
    p.setPen(QColor(255, 255, 255));
    p.setBackgroundMode(Qt::TransparentMode);
    const QString text = QStringLiteral("Made with Marvolt Suite");
    // Centred: a text 200 pixels wide on a 640 pixel image starts at 220. drawText takes the
    // baseline, so the ascent is added to keep the text's top 15 pixels down.
    const int x = static_cast<int>(std::nearbyint(bitmap.width() * 0.5 - p.fontMetrics().horizontalAdvance(text) * 0.5));
    p.drawText(QPointF(x, 15 + p.fontMetrics().ascent()), text);
}

namespace {

// The opaque ARGB32 picture as an RGB32 image of the same pixels, copied in one pass; a null
// image when a pixel is not opaque.
QImage opaqueCopy(const QImage& picture) {
    const int width = picture.width(), height = picture.height();
    QImage copy(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(copy.scanLine(y));
        // Copied row by row, and only the pixels, since each image has its own row stride.
        std::memcpy(row, picture.constScanLine(y), static_cast<size_t>(width) * sizeof(QRgb));
        QRgb all = 0xFF000000;
        // The AND keeps an alpha of 255 only when every pixel of the row has it; a single 254
        // leaves 254. The test after each row gives up early.
        for (int x = 0; x < width; ++x) all &= row[x];
        if (qAlpha(all) != 255) return {};
    }
    return copy;
}

}  // namespace

QString writeMovieFrame(const QImage& picture, const QString& file, BmpFrameWriter& writer) {
    // Only a source of the default resolution.
    const QImage fresh(1, 1, QImage::Format_RGB32);
    // Drawn on black, an opaque picture of even sides stays as it is: then its own pixels.
    QImage frame;
    if (picture.width() % 2 == 0 && picture.height() % 2 == 0) {
        // QImage shares its pixels until one side is written to, so the watermark detaches the
        // frame and the caller's picture stays unmarked.
        if (picture.format() == QImage::Format_RGB32)
            frame = picture;
        else if (picture.format() == QImage::Format_ARGB32)
            frame = opaqueCopy(picture);
    }
    if (frame.isNull()) {
        // Odd sides grow by one: 513 becomes 514, while 512 stays. The added column or row, and
        // whatever shows through transparent pixels, is black.
        frame = QImage((picture.width() + 1) / 2 * 2, (picture.height() + 1) / 2 * 2, QImage::Format_RGB32);
        frame.fill(Qt::black);
        QPainter p(&frame);
        p.drawImage(0, 0, picture);
    }
    // The watermark's size in points, and the file's resolution, follow the image's resolution.
    frame.setDotsPerMeterX(fresh.dotsPerMeterX());
    frame.setDotsPerMeterY(fresh.dotsPerMeterY());
    WaterMarkBmp(frame);
    // Three bytes a pixel, blue first. Qt pads the rows to four bytes (514 pixels take 1544, not
    // 1542), hence the stride passed along.
    const QImage bgr = frame.convertToFormat(QImage::Format_BGR888);
    const std::string error = writer.write(localPath(file), bgr.constBits(), bgr.width(), bgr.height(),
                                           bgr.bytesPerLine(), frame.dotsPerMeterX(), frame.dotsPerMeterY());
    return error.empty() ? QString() : QStringLiteral("The frame %1 could not be written.").arg(file);
}

MovieExport::MovieExport(ViewerHost& viewer, Prompter& prompter, const QString& appFolder)
    : viewer_(viewer),
      prompter_(prompter),
      appFolder_(appFolder),
      dialogs_(std::make_unique<DialogFileChooser>(&viewer.window())),
      chooser_(dialogs_.get()) {}

MovieExport::~MovieExport() = default;

// A cancelled dialog gives an empty name and leaves the remembered one, which is where the next
// dialog starts. The name is kept without its last suffix and the dot: "scan.v2.mp4" becomes
// "scan.v2".
QString MovieExport::chooseMovieName() {
    const QString start = movieName_.isEmpty() ? viewer_.saveDialogFolder() : movieName_;
    const std::optional<QString> chosen = chooser_->chooseSaveFile(
        QStringLiteral("Save the movie"), start, QStringLiteral("mp4 (*.mp4)"), QStringLiteral("mp4 (*.mp4)"),
        QStringLiteral("mp4"));
    if (!chosen || QFileInfo(*chosen).fileName().isEmpty()) return {};
    const QFileInfo file(*chosen);
    const QString suffix = file.suffix();
    movieName_ = suffix.isEmpty() ? *chosen : chosen->left(chosen->size() - suffix.size() - 1);
    return movieName_;
}

void MovieExport::picture2D(int VPOS) {
    const QString name = chooseMovieName();
    if (name.isEmpty()) return;
    BusyCursor busy;
    ViewportPanel& panel = viewer_.viewport(VPOS);
    if (panel.VisualImg->isHidden()) {
        prompter_.showMessage(QStringLiteral("Enable the 2D mode to perform the filming process!"));
        return;
    }
    ViewerState& state = viewer_.state();
    const SliceRange& slider = state.viewports[VPOS].VimgSld;
    // The whole part is also where the slider ends up: from 12.7 it returns to 12.
    const double position = std::trunc(slider.Position);
    const int32_t annotation = state.ANOTATESTATE;
    state.ANOTATESTATE = 0;
    // The annotation state must be back before the render, or the slice would stay without labels.
    // A slider already in place is not moved but rendered directly; the loop below does the same.
    OnScopeEnd restore([&] {
        state.ANOTATESTATE = annotation;
        if (slider.Position == position)
            viewer_.renderViewport(VPOS, RenderPass::Final);
        else
            state.setSlicePosition(VPOS, position);
    });

    const int last = static_cast<int>(std::trunc(slider.Max));
    QString message;
    {
        // Slices count from 0, so a Max of 99 makes 100 frames. The writer's block ends before the
        // message, which takes the progress dialog away first; the slider returns only after the
        // message.
        FrameWriter frames(appFolder_, name, last + 1, &viewer_.window());
        for (int p = 0; p <= last && message.isEmpty(); ++p) {
            if (slider.Position == p)
                viewer_.renderViewport(VPOS, RenderPass::Final);
            else
                state.setSlicePosition(VPOS, p);
            message = frames.add(panel.VisualImg->picture());
        }
        if (message.isEmpty()) message = frames.encode();
    }
    prompter_.showMessage(message.isEmpty() ? QStringLiteral("2D Animated file: ") + name +
                                                  QStringLiteral(" successfully generated.")
                                            : message);
}

// Films a yaw sweep, a pitch sweep or both in one movie, yaw first. The camera's start is saved
// before the first turn and put back at the end.
void MovieExport::Picture3D(int VPOS, bool yaw, bool pitch) {
    const QString name = chooseMovieName();
    if (name.isEmpty()) return;
    BusyCursor busy;
    ViewportPanel& panel = viewer_.viewport(VPOS);
    if (panel.VRPanel->isHidden()) {
        prompter_.showMessage(QStringLiteral("Enable the VR rendering mode to perform the filming process!"));
        return;
    }
    // A plain widget in place of the surface gives null here.
    auto* view = qobject_cast<QOpenGLWidget*>(viewer_.VIEWGPU(VPOS));
    gpu::TGPUVolume* renderer = viewer_.VOL(VPOS);
    if (!view || !renderer) {
        prompter_.showMessage(QStringLiteral("This viewport has no 3D view to turn."));
        return;
    }
    gpu::TGPUVolume& camera = *renderer;
    const int a0 = camera.AZIMUTH(), e0 = camera.ELEVATION();
    const float d0 = camera.DISTANCE();
    ViewerState& state = viewer_.state();
    OnScopeEnd restore([&] {
        camera.setAzimuth(a0);
        camera.setElevation(e0);
        camera.setDistance(d0);
        const auto low = static_cast<float>(state.LOWDISPTHR[VPOS]);
        viewer_.gpuViews().SETDISPLAYMINMAX(low, low + state.VRDISPMAX[VPOS], VPOS);
        viewer_.gpuViews().invalidate(VPOS);
    });

    QString message;
    {
        FrameWriter frames(appFolder_, name, (yaw ? kSweepFrames : 0) + (pitch ? kSweepFrames : 0), &viewer_.window());
        // Shared by both sweeps: turn sets the angle of step j, then the view is drawn, read back
        // and stored. After a failure in the first sweep the loop of the second doesn't start.
        auto film = [&](const std::function<void(int)>& turn) {
            for (int j = 0; j < kSweepFrames && message.isEmpty(); ++j) {
                turn(j);
                view->repaint();  // draws now: the read-back below sees this angle
                QImage frame;
                gpu::SAVEGLTOBGRA(frame, *view);
                if (frame.isNull()) message = QStringLiteral("The 3D view could not be read back.");
                else message = frames.add(frame);
            }
        };
        // Each angle is counted from the start, not from the last frame: 90 runs from 90 to 448.
        if (yaw) film([&](int j) { camera.setAzimuth(a0 + j); });
        if (pitch) {
            // The yaw sweep leaves the camera at a0 + 358; the pitch sweep has to begin from the
            // original view.
            camera.setAzimuth(a0);
            film([&](int j) { camera.setElevation(e0 + j); });
        }
        if (message.isEmpty()) message = frames.encode();
    }
    prompter_.showMessage(message.isEmpty() ? QStringLiteral("3D Animated file: ") + name +
                                                  QStringLiteral(" successfully generated.")
                                            : message);
}

}  // namespace qv
