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

GpuView::GpuView(const TRGBA& clearColour, const std::array<float, 2>& pan, TNIfTI& volume, QWidget* parent)
    : QOpenGLWidget(parent), clearColour_(clearColour), pan_(pan), volume_(volume), renderer_(*this) {
    setFormat(surfaceFormat());
    setUpdateBehavior(QOpenGLWidget::PartialUpdate);
}

void GpuView::paintGL() {
    // The alpha byte of the clear colour is not used: the background is opaque.
    const TRGBA c = clearColour_;
    context()->functions()->glClearColor(c.R / 255.0f, c.G / 255.0f, c.B / 255.0f, 1.0f);
    renderer_.PAINT(volume_, pan_);
}

}  // namespace qv::gpu
