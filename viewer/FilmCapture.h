#pragma once
// Capture of a viewport's picture for filming: Ctrl+click with the cursor tool hands a copy of
// the picture shown to the film, Ctrl+Shift+click then walks the following slices and hands
// each of them over too.
namespace qv {

class FilmInterface;
class ViewerHost;

// A copy of viewport index k's picture, as shown, to the film. False when the film was full
// already: it has said so and kept nothing, and the press ends.
bool captureView(ViewerHost& viewer, FilmInterface& film, int k);

// After captureView: every slice after the whole part of the slider's position up to the last
// one is shown and handed over once, under the busy cursor, until the film is full; then the
// slider stands on that whole part.
void captureSliceRun(ViewerHost& viewer, FilmInterface& film, int k);

}  // namespace qv
