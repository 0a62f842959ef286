#include "viewer/FilmCapture.h"

#include <cmath>

#include "dialogs/BusyCursor.h"
#include "viewer/FilmInterface.h"
#include "viewer/SliceSlider.h"
#include "viewer/ViewportImage.h"
#include "viewer/ViewerHost.h"
#include "viewer/ViewportPanel.h"
#include "viewer/core/state/ViewerState.h"

namespace qv {

bool captureView(ViewerHost& viewer, FilmInterface& film, int k) {
    const bool room = film.FILMPOS() < kFilmCapacity;
    // A full film shows its message and keeps nothing.
    film.FilmAddPicture(viewer.viewport(k).VisualImg->picture(), k);
    return room;
}

void captureSliceRun(ViewerHost& viewer, FilmInterface& film, int k) {
    BusyCursor busy;
    ViewportPanel& panel = viewer.viewport(k);
    ViewerState& state = viewer.state();
    const SliceRange& slider = state.viewports[k].VimgSld;
    // The current slice went to the film with the click; the run starts at the next one and
    // ends with the last.
    const double start = std::trunc(slider.Position);
    const double last = std::trunc(slider.Max);
    for (double p = start + 1; p <= last; ++p) {
        // The picture that filled the film has said so once; the rest would only repeat it.
        if (film.FILMPOS() >= kFilmCapacity) break;
        state.setSlicePosition(k, p);
        film.FilmAddPicture(panel.VisualImg->picture(), k);
    }
    state.setSlicePosition(k, start);
}

}  // namespace qv
