/*
 * Keeps the film's parallel tables in step, so that a picture is moved, cleared or removed
 * together with its settings, labels and identity. Removal closes the gap through copySlot and
 * resets the tail through neutralise, so a field added to the tables needs a line in both. The
 * free functions at the end cut a series down to its identity and compare patients across a page.
 */
#include "viewer/film/FilmBuffer.h"

#include <algorithm>

namespace qv {

FilmBuffer::FilmBuffer() { removeAll(); }

void FilmBuffer::neutralise(int i) {
    BGRAFILMBUFFER[i] = QImage();
    FILMZOOMBUFFER[i] = 1.0f;
    FILMROTBUFFER[i] = 0.0f;
    FILMPANBUFFER[i] = QPoint(0, 0);
    FCURPOSX[i] = FCURPOSY[i] = 0;
    IMGRPOS[i] = IMGCPOS[i] = 0;
    IMGLABELCNT[i] = 0;
    IMGLABELTXT[i].fill(QString());
    OIMGLABELPT[i].fill(QPoint(0, 0));
    EIMGLABELPT[i].fill(QPoint(0, 0));
    sourceIdentity[i] = VolumeData();
}

void FilmBuffer::copySlot(int from, int to) {
    BGRAFILMBUFFER[to] = BGRAFILMBUFFER[from];
    FILMZOOMBUFFER[to] = FILMZOOMBUFFER[from];
    FILMROTBUFFER[to] = FILMROTBUFFER[from];
    FILMPANBUFFER[to] = FILMPANBUFFER[from];
    FCURPOSX[to] = FCURPOSX[from];
    FCURPOSY[to] = FCURPOSY[from];
    IMGRPOS[to] = IMGRPOS[from];
    IMGCPOS[to] = IMGCPOS[from];
    IMGLABELCNT[to] = IMGLABELCNT[from];
    IMGLABELTXT[to] = IMGLABELTXT[from];
    OIMGLABELPT[to] = OIMGLABELPT[from];
    EIMGLABELPT[to] = EIMGLABELPT[from];
    sourceIdentity[to] = sourceIdentity[from];
}

// The comparison is exact: a zoom off by a rounding error counts as transformed, so code that
// changes these values must bring near-neutral ones back to exactly 1 and 0.
bool FilmBuffer::isTransformed(int i) const {
    return FILMZOOMBUFFER[i] != 1.0f || FILMROTBUFFER[i] != 0.0f || FILMPANBUFFER[i] != QPoint(0, 0);
}

bool FilmBuffer::hasLabels(int i) const {
    const auto& texts = IMGLABELTXT[i];
    return std::any_of(texts.begin(), texts.begin() + IMGLABELCNT[i], [](const QString& t) { return !t.isEmpty(); });
}

// With 6 per page, 6 pictures give 5 / 6 = 0 and 7 give page 1; an empty film gives page 0.
int32_t FilmBuffer::lastPage() const { return std::max(0, (FILMPOS - 1) / FILMIMGNB); }

void FilmBuffer::removePictures(int first, int count) {
    first = std::clamp(first, 0, static_cast<int>(FILMPOS));
    count = std::clamp(count, 0, FILMPOS - first);
    if (count == 0) return;
    // Runs upwards so that no source is overwritten before it is copied: removing 2 from slot 1 of
    // 5 copies 3 to 1, then 4 to 2.
    for (int i = first; i + count < FILMPOS; ++i) copySlot(i + count, i);
    FILMPOS -= count;
    for (int i = FILMPOS; i < kFilmSlots; ++i) neutralise(i);
}

void FilmBuffer::removeAll() {
    FILMPOS = 0;
    for (int i = 0; i < kFilmSlots; ++i) neutralise(i);
}

void FilmBuffer::clearLabels(int first, int last) {
    for (int i = std::max(0, first); i <= std::min(last, kFilmSlots - 1); ++i) {
        IMGLABELTXT[i].fill(QString());
        OIMGLABELPT[i].fill(QPoint(0, 0));
        EIMGLABELPT[i].fill(QPoint(0, 0));
    }
}

VolumeData identityOf(const VolumeData& s) {
    VolumeData id;
    id.LOADEDSTATE = s.LOADEDSTATE;
    id.identity() = s.identity();
    id.MODALITY = s.MODALITY;
    id.MANUFACTURER = s.MANUFACTURER;
    id.FILEPATH = s.FILEPATH;
    id.XORI = s.XORI;
    id.YORI = s.YORI;
    id.ZORI = s.ZORI;
    return id;
}

bool samePatient(const VolumeData& a, const VolumeData& b) { return a.PATID == b.PATID && a.PNAME == b.PNAME; }

// The identity returned points into the film's own table, so it changes with that slot and must
// not outlive the film.
FilmPageSource filmPageSource(const FilmBuffer& film, int page) {
    FilmPageSource source;
    const int first = page * film.FILMIMGNB;
    const int end = std::min(film.FILMPOS, first + film.FILMIMGNB);
    for (int i = first; i < end; ++i) {
        const VolumeData& id = film.sourceIdentity[i];
        if (!id.LOADEDSTATE) continue;
        if (!source.identity)
            source.identity = &id;
        else if (!samePatient(*source.identity, id))
            source.mixedPatients = true;
    }
    return source;
}

}  // namespace qv
