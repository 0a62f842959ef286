#include "viewer/GpuViewFactory.h"

#include <QLayout>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include "gpu/GpuView.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

namespace {

QString viewName(int viewport) { return QStringLiteral("VIEWGPU%1").arg(viewport + 1); }

// The surface fills its panel.
QWidget* placed(QWidget* view, int viewport, QWidget* panel) {
    view->setObjectName(viewName(viewport));
    if (panel && panel->layout()) panel->layout()->addWidget(view);
    return view;
}

}  // namespace

QWidget* CoreProfileViewFactory::makeView(int viewport, QWidget* panel, const ViewerState& viewer,
                                          gpu::TNIfTI& volume) {
    return placed(new gpu::GpuView(viewer.GCLEARCOLOR, viewer.PANPOS.at(viewport), volume, panel), viewport, panel);
}

bool CoreProfileViewFactory::loadCoreEntryPoints(QWidget* widget) {
    auto* view = qobject_cast<QOpenGLWidget*>(widget);
    if (!view) return false;
    // The probe runs on a context of its own, with the surface's format. A surface first drawn
    // while its window was never shown keeps a context that the window cannot compose: the view
    // would draw, and be read back, but show black.
    QOpenGLContext context;
    context.setFormat(view->format());
    QOffscreenSurface surface;
    surface.setFormat(view->format());
    surface.create();
    if (!context.create() || !surface.isValid() || !context.makeCurrent(&surface)) return false;
    const QSurfaceFormat format = context.format();
    bool loaded = format.version() >= qMakePair(3, 3) && format.profile() == QSurfaceFormat::CoreProfile;
    if (loaded) {
        auto* functions = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(&context);
        loaded = functions && functions->initializeOpenGLFunctions();
    }
    context.doneCurrent();
    return loaded;
}

QWidget* StubGpuViewFactory::makeView(int viewport, QWidget* panel, const ViewerState&, gpu::TNIfTI&) {
    return placed(new QWidget(panel), viewport, panel);
}

}  // namespace qv
