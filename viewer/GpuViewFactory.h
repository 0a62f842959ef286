#pragma once
// The seam between the viewer window and the GPU views: the window asks a factory for each
// viewport's drawing surface and for the OpenGL 3.3 core probe of that surface. The program
// passes the factory that makes OpenGL 3.3 core surfaces; tests on Qt's offscreen platform,
// which has no OpenGL, pass the plain-widget factory.
#include <memory>

class QWidget;

namespace qv {

class GpuViewFactory {
public:
    virtual ~GpuViewFactory() = default;
    // The drawing surface of viewport index `viewport` (0..7), a child of its VRPanel.
    virtual QWidget* makeView(int viewport, QWidget* panel) = 0;
    // Makes the surface's context current, loads the OpenGL 3.3 core entry points and releases
    // the context; false when they cannot all be loaded.
    virtual bool loadCoreEntryPoints(QWidget* view) = 0;
};

// OpenGL 3.3 core-profile surfaces (QOpenGLWidget).
class CoreProfileViewFactory : public GpuViewFactory {
public:
    QWidget* makeView(int viewport, QWidget* panel) override;
    bool loadCoreEntryPoints(QWidget* view) override;
};

// Plain widgets in place of the surfaces; the probe answers as told.
class StubGpuViewFactory : public GpuViewFactory {
public:
    explicit StubGpuViewFactory(bool coreAvailable = true) : coreAvailable_(coreAvailable) {}
    QWidget* makeView(int viewport, QWidget* panel) override;
    bool loadCoreEntryPoints(QWidget*) override { return coreAvailable_; }

private:
    bool coreAvailable_;
};

}  // namespace qv
