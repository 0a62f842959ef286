#pragma once
// Recording stand-ins for the viewer's geometry services and film: what the mouse tools ask
// of them, with a voxel chosen by the test for the point under the mouse.
#include <QImage>
#include <optional>
#include <vector>

#include "viewer/FilmInterface.h"
#include "viewer/GeometryServices.h"
#include "viewer/core/state/ViewerState.h"

namespace qv::test {

struct RecordingGeometry : GeometryServices {
    struct Cursor {
        int viewport;
        Point3D at;
        friend bool operator==(const Cursor&, const Cursor&) = default;
    };
    explicit RecordingGeometry(ViewerState& s) : state(s) {}
    // VolCoord writes these into the slot when set; otherwise it writes nothing.
    std::optional<Point3D> VOLLOC, ABSLOC;
    std::vector<int> syncs;
    std::vector<QPoint> coords;  // control pixels VolCoord was asked for
    std::vector<Cursor> cursors;

    void SyncSer(int AVPOS) override { syncs.push_back(AVPOS); }
    void VolCoord(int AVPOS, int X, int Y) override {
        coords.emplace_back(X, Y);
        VolumeData& slot = state.VISUALVOL[static_cast<size_t>(AVPOS)];
        if (VOLLOC) slot.VOLLOC = *VOLLOC;
        if (ABSLOC) slot.ABSLOC = *ABSLOC;
    }
    void showcursoratpos(int AVPOS, float x, float y, float z) override { cursors.push_back({AVPOS, {x, y, z}}); }

    ViewerState& state;
};

// Keeps what it is handed, up to the film's capacity, and counts its "No Film Left !" messages
// as the filming window shows them.
struct RecordingFilm : FilmInterface {
    std::vector<QImage> pictures;
    std::vector<int> viewports;
    int32_t held = 0;
    int messages = 0;

    void FilmAddPicture(const QImage& picture, int VPOS) override {
        if (held >= kFilmCapacity) {
            ++messages;
            return;
        }
        pictures.push_back(picture.copy());
        viewports.push_back(VPOS);
        if (++held == kFilmCapacity) ++messages;
    }
    int32_t FILMPOS() const override { return held; }
    void showOrHideFilming() override {}
};

}  // namespace qv::test
