#pragma once
// The 3D view of one viewport: an OpenGL 3.3 core surface whose paint sets the viewer's clear
// colour and lets its renderer draw the viewport's prepared volume. Its framebuffer keeps its
// picture between paints, so a paint that draws nothing leaves the last picture.
#include <QOpenGLWidget>

#include "gpu/GpuVolume.h"

namespace qv::gpu {

class GpuView : public QOpenGLWidget {
public:
    // The 3.3 core format every view asks for.
    static QSurfaceFormat surfaceFormat();

    GpuView(const ViewerState& viewer, TNIfTI& volume, int viewport, QWidget* parent = nullptr);

    TGPUVolume& VOL() { return renderer_; }

protected:
    void paintGL() override;

private:
    const ViewerState& viewer_;
    TNIfTI& volume_;
    int viewport_;
    TGPUVolume renderer_;
};

}  // namespace qv::gpu
