#include "gpu/GpuView.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace qv::gpu {

QSurfaceFormat GpuView::surfaceFormat() {
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    format.setDepthBufferSize(24);
    return format;
}

GpuView::GpuView(const ViewerState& viewer, TNIfTI& volume, int viewport, QWidget* parent)
    : QOpenGLWidget(parent), viewer_(viewer), volume_(volume), viewport_(viewport), renderer_(*this, viewer) {
    setFormat(surfaceFormat());
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

void GpuView::paintGL() {
    // The alpha byte of the clear colour is not used: the background is opaque.
    const TRGBA c = viewer_.GCLEARCOLOR;
    context()->functions()->glClearColor(c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, 1.0f);
    renderer_.PAINT(volume_, viewport_);
}

}  // namespace qv::gpu
