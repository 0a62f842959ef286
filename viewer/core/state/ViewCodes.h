#pragma once
// The one-letter codes of a viewport: what it shows (its orientation) and how a slab is
// projected (DISPMODE). Each enumerator holds its letter, so the buttons' captions are written
// from here and a misspelt code does not compile. The captions are never parsed back: the
// viewport's record holds the codes.
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// "O": the stored image files one by one; "C", "S", "T": planes of the volume slot.
enum class ViewportOrientation : char { AsStored = 'O', Coronal = 'C', Sagittal = 'S', Transversal = 'T' };

// "M" mean (MPR), "I" maximum (MIP), "N" minimum (MinIP), "V" GPU volume.
enum class DisplayMode : char { Mean = 'M', Maximum = 'I', Minimum = 'N', Volume = 'V' };

// The caption of a code.
inline std::string codeOf(ViewportOrientation orientation) { return std::string(1, static_cast<char>(orientation)); }
inline std::string codeOf(DisplayMode mode) { return std::string(1, static_cast<char>(mode)); }

// The code of a letter; nothing for any other text.
inline std::optional<ViewportOrientation> viewportOrientationOf(std::string_view caption) {
    for (ViewportOrientation o : {ViewportOrientation::AsStored, ViewportOrientation::Coronal,
                                  ViewportOrientation::Sagittal, ViewportOrientation::Transversal})
        if (caption == codeOf(o)) return o;
    return std::nullopt;
}
inline std::optional<DisplayMode> displayModeOf(std::string_view caption) {
    for (DisplayMode m : {DisplayMode::Mean, DisplayMode::Maximum, DisplayMode::Minimum, DisplayMode::Volume})
        if (caption == codeOf(m)) return m;
    return std::nullopt;
}

}  // namespace qv
