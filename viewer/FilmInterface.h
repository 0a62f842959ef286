#pragma once
// What the viewer asks of the film: its capture paths hand over pictures, and its "Filming"
// button shows or hides the filming window.
#include <QImage>
#include <cstdint>

namespace qv {

// Pictures the film holds at most.
inline constexpr int kFilmCapacity = 999;

class FilmInterface {
public:
    virtual ~FilmInterface() = default;
    // Appends a copy of the picture shown by viewport VPOS (0 to 7), whose series gives the
    // picture its patient; a full film shows "No Film Left !" and keeps nothing.
    virtual void FilmAddPicture(const QImage& picture, int VPOS) = 0;
    // The number of pictures held.
    virtual int32_t FILMPOS() const = 0;
    // Shows the filming window when it is hidden, hides it otherwise, each with its audit line.
    virtual void showOrHideFilming() = 0;
};

}  // namespace qv
