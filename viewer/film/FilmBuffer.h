#pragma once
// The film buffer: up to 999 pictures captured from the viewer, each with its zoom, rotation
// and pan on the page, its labels, its last place on the page and the identity of the series it
// came from. Slot i of every table belongs to picture i; slots at or above FILMPOS hold no
// picture, but what else they hold applies to the next picture added there.
#include <QImage>
#include <QPoint>
#include <QString>
#include <array>
#include <cstdint>

#include "viewer/FilmInterface.h"
#include "viewer/core/state/VolumeData.h"

namespace qv {

// Slot kFilmCapacity never receives a picture.
inline constexpr int kFilmSlots = 1000;
inline constexpr int kFilmLabelSlots = 256;
inline constexpr int kFilmLabelLimit = 255;
// Label points are pixels of the square on which a picture is laid out for its page.
inline constexpr int kFilmLabelSpace = 1024;

template <typename T>
using PerFilmSlot = std::array<T, kFilmSlots>;
template <typename T>
using PerFilmLabel = std::array<T, kFilmLabelSlots>;

struct FilmBuffer {
    PerFilmSlot<QImage> BGRAFILMBUFFER;
    int32_t FILMPOS = 0;    // pictures held, and the next free slot
    int32_t FILMIMGNB = 6;  // images per page
    PerFilmSlot<float> FILMZOOMBUFFER;
    PerFilmSlot<float> FILMROTBUFFER;  // degrees
    PerFilmSlot<QPoint> FILMPANBUFFER;  // screen page pixels
    PerFilmSlot<int32_t> FCURPOSX, FCURPOSY;  // last pointer position of a drag
    PerFilmSlot<PerFilmLabel<QString>> IMGLABELTXT;  // empty: a free or deleted label
    PerFilmSlot<uint8_t> IMGLABELCNT;
    PerFilmSlot<PerFilmLabel<QPoint>> OIMGLABELPT;  // label start
    PerFilmSlot<PerFilmLabel<QPoint>> EIMGLABELPT;  // label end, where the text is anchored
    PerFilmSlot<int32_t> IMGRPOS, IMGCPOS;  // 1-based page row and column
    // The series each picture came from, identity only: its patient and study go with the
    // page into the store.
    PerFilmSlot<VolumeData> sourceIdentity;

    // Every slot neutral.
    FilmBuffer();

    // Zoom 1, rotation 0, pan, pointer, place and labels cleared, picture and identity released.
    void neutralise(int slot);
    // Every field of slot `from` copied into slot `to`.
    void copySlot(int from, int to);
    // Zoom not 1, rotation not 0 or a pan.
    bool isTransformed(int slot) const;
    // A label with a text among the slot's used labels.
    bool hasLabels(int slot) const;
    int32_t lastPage() const;

    // Drops `count` pictures from `first` on: the pictures behind them move down with all they
    // hold, and the slots freed at the end become neutral.
    void removePictures(int first, int count);
    // No picture left, every slot neutral.
    void removeAll();
    // Every label text of slots `first` to `last` emptied and its points cleared; the label
    // counts stay, so the emptied slots are not used again.
    void clearLabels(int first, int last);
};

// The identity of a volume slot without its voxels, tables or drawing state.
VolumeData identityOf(const VolumeData& slot);
bool samePatient(const VolumeData& a, const VolumeData& b);

// Whose page it is: the identity its pictures share (null when no picture on it came from a
// loaded series), or the mark that they come from different patients.
struct FilmPageSource {
    const VolumeData* identity = nullptr;
    bool mixedPatients = false;
};
FilmPageSource filmPageSource(const FilmBuffer& film, int page);

}  // namespace qv
