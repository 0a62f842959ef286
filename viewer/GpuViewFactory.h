#pragma once
// The seam between the viewer window and the GPU views: the window asks a factory for each
// viewport's drawing surface and for the OpenGL 3.3 core probe of their format. The program
// passes the factory that makes the 3D views (OpenGL 3.3 core surfaces with their renderers);
// tests on Qt's offscreen platform, which has no OpenGL, pass the plain-widget factory.
class QWidget;

namespace qv {

struct ViewerState;

namespace gpu {
class TNIfTI;
}

class GpuViewFactory {
public:
    virtual ~GpuViewFactory() = default;
    // The drawing surface of viewport index `viewport` (0..7), a child of its VRPanel, showing
    // the viewport's GPU volume.
    virtual QWidget* makeView(int viewport, QWidget* panel, const ViewerState& viewer, gpu::TNIfTI& volume) = 0;
    // Makes a context of the surface's format current, loads the OpenGL 3.3 core entry points
    // and releases the context; false when they cannot all be loaded. The surface itself makes
    // its context when it is first drawn.
    virtual bool loadCoreEntryPoints(QWidget* view) = 0;
};

// The 3D views (gpu::GpuView): OpenGL 3.3 core-profile surfaces, each with its renderer.
class CoreProfileViewFactory : public GpuViewFactory {
public:
    QWidget* makeView(int viewport, QWidget* panel, const ViewerState& viewer, gpu::TNIfTI& volume) override;
    bool loadCoreEntryPoints(QWidget* view) override;
};

// Plain widgets in place of the surfaces; the probe answers as told.
class StubGpuViewFactory : public GpuViewFactory {
public:
    explicit StubGpuViewFactory(bool coreAvailable = true) : coreAvailable_(coreAvailable) {}
    QWidget* makeView(int viewport, QWidget* panel, const ViewerState& viewer, gpu::TNIfTI& volume) override;
    bool loadCoreEntryPoints(QWidget*) override { return coreAvailable_; }

private:
    bool coreAvailable_;
};

}  // namespace qv
