#pragma once
// The viewer's series list's own connection to the image index (the main window's second
// one) and VISUALLSTBUFF, the image file behind each line of the list.
#include <QString>
#include <QStringList>
#include <optional>

#include "manager/store/ImageIndex.h"

namespace qv {

class SeriesListQuery {
public:
    SeriesListQuery(const QString& dbFile, const QString& connectionName);

    // The patient's series, one line "<number>: <name>" per series in its folder (the name as
    // seriesRowNames shows it), by series number; VISUALLSTBUFF then holds one image file per
    // line. nullopt when the index could not be read: VISUALLSTBUFF keeps what it held. The
    // connection is open only meanwhile.
    std::optional<QStringList> refill(const PatientKey& patient);

    const QStringList& VISUALLSTBUFF() const { return VISUALLSTBUFF_; }

private:
    ImageIndex index_;
    QStringList VISUALLSTBUFF_;
};

}  // namespace qv
