#pragma once
// The 3D view of one viewport: an OpenGL 3.3 core surface whose paint sets the viewer's clear
// colour and lets its renderer draw the viewport's prepared volume at the viewport's pan. Its
// framebuffer keeps its picture between paints, so a paint that draws nothing leaves the last
// picture.
#include <QOpenGLWidget>

#include <array>

#include "gpu/GpuVolume.h"
#include "gpu/core/PixelTypes.h"

namespace qv::gpu {

class GpuView : public QOpenGLWidget {
public:
    // The 3.3 core format every view asks for.
    static QSurfaceFormat surfaceFormat();

    // clearColour and pan are read at every paint: their owner keeps them for the view's life.
    GpuView(const TRGBA& clearColour, const std::array<float, 2>& pan, TNIfTI& volume, QWidget* parent = nullptr);

    TGPUVolume& VOL() { return renderer_; }

protected:
    void paintGL() override;

private:
    const TRGBA& clearColour_;
    const std::array<float, 2>& pan_;
    TNIfTI& volume_;
    TGPUVolume renderer_;
};

}  // namespace qv::gpu
