#pragma once
// The viewer window as the viewer benchmarks drive it: its state, controls and slice renderer,
// a silent prompter and a temporary application folder, with the 3D surfaces of the factory
// given (plain widgets offscreen, the program's own under Xvfb).
#include <QString>
#include <QTemporaryDir>

#include <memory>

#include "bench/SilentPrompter.h"
#include "viewer/render/SliceRenderer.h"
#include "viewer/VisualFrm.h"

namespace qv::bench {

template <class ViewFactory>
struct BenchViewer {
    QTemporaryDir folder;
    std::unique_ptr<ViewerState> state = std::make_unique<ViewerState>();
    SilentPrompter prompter;
    ViewFactory views;
    std::unique_ptr<SliceRenderer> renderer;
    std::unique_ptr<VisualFrm> viewer;

    // Makes the window, hidden, once the slots hold what the benchmark measures.
    void createViewer() {
        renderer = std::make_unique<SliceRenderer>(*state, QV_APP_DIR);
        const QString app = folder.path() + QStringLiteral("/");
        viewer = std::make_unique<VisualFrm>(*state, *renderer, prompter, views, app, app);
    }
};

}  // namespace qv::bench
