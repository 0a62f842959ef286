#pragma once
// What the viewer's series list and its series drops need of the main window: the list's own
// query of the image index, the image file behind each line, and SERFILELST, the main window's
// slice-ordered file list of the series chosen last.
#include <QString>
#include <QStringList>
#include <optional>

namespace qv {

class SeriesSource {
public:
    virtual ~SeriesSource() = default;
    // The lines of the selected patient's series; nullopt when the index could not be read.
    virtual std::optional<QStringList> seriesListLines() = 0;
    // The image file behind line `item` (VISUALLSTBUFF); empty when there is no such line.
    virtual QString seriesListFile(int item) const = 0;
    // None until a series was chosen in the main window's grid or pressed in the list.
    virtual const std::optional<QStringList>& SERFILELST() const = 0;
    virtual void setSERFILELST(QStringList files) = 0;
};

}  // namespace qv
