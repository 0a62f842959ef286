#include "viewer/GpuViewFactory.h"

#include <QLayout>
#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QOpenGLWidget>
#include <QSurfaceFormat>

#include "gpu/GpuView.h"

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
    return placed(new gpu::GpuView(viewer, volume, viewport, panel), viewport, panel);
}

bool CoreProfileViewFactory::loadCoreEntryPoints(QWidget* widget) {
    auto* view = qobject_cast<QOpenGLWidget*>(widget);
    if (!view) return false;
    // A hidden surface has no context until it is first drawn; reading it back draws it once
    // off screen and so creates the context.
    if (!view->isValid()) view->grabFramebuffer();
    if (!view->isValid() || !view->context()) return false;
    view->makeCurrent();
    const QSurfaceFormat format = view->context()->format();
    bool loaded = format.version() >= qMakePair(3, 3) && format.profile() == QSurfaceFormat::CoreProfile;
    if (loaded) {
        auto* functions = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(view->context());
        loaded = functions && functions->initializeOpenGLFunctions();
    }
    view->doneCurrent();
    return loaded;
}

QWidget* StubGpuViewFactory::makeView(int viewport, QWidget* panel, const ViewerState&, gpu::TNIfTI&) {
    return placed(new QWidget(panel), viewport, panel);
}

}  // namespace qv
