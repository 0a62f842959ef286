#pragma once
// Movies of a viewport: a 2D viewport's slices one after the other, or a 3D view turned once
// about the vertical axis, tilted once, or both. Each frame is rendered in the viewport, read
// back, stamped with the watermark and written into a private scratch folder; the frames then
// become an mp4 movie where the user chose. Input to the program is blocked by a modal
// progress dialog meanwhile, and the viewport is put back as it was on every path.
#include <QImage>
#include <QString>
#include <memory>

namespace qv {

class BmpFrameWriter;
class FileChooser;
class Prompter;
class ViewerHost;

class MovieExport {
public:
    // The save dialog is the real one, modal over the viewer, until another chooser is set.
    MovieExport(ViewerHost& viewer, Prompter& prompter, const QString& appFolder);
    ~MovieExport();

    void setFileChooser(FileChooser* chooser) { chooser_ = chooser; }

    // Slide movie of viewport index VPOS (0..7): every slice its slider can show.
    void picture2D(int VPOS);
    // Turntable of viewport index VPOS's 3D view: 359 one-degree steps in yaw, then in pitch.
    void Picture3D(int VPOS, bool yaw, bool pitch);

    // The movie name of the last choice in the save dialog: its path without the extension.
    const QString& movieName() const { return movieName_; }

private:
    // The save dialog; the chosen name without its extension, or empty when cancelled.
    QString chooseMovieName();

    ViewerHost& viewer_;
    Prompter& prompter_;
    QString appFolder_;
    std::unique_ptr<FileChooser> dialogs_;
    FileChooser* chooser_ = nullptr;
    QString movieName_;
};

// "Made with Marvolt Suite" in white, in the labels' bold font of round(height x 12 / 720)
// points, centred at the top of the frame with its top 15 pixels down.
void WaterMarkBmp(QImage& bitmap);

// A movie frame from a picture into file: the picture on black, grown to even sides (the
// encoder's 4:2:0 colour needs them), at the resolution of a new image, with the watermark, as
// a 24-bit BMP. Returns an empty text when written, else the message.
QString writeMovieFrame(const QImage& picture, const QString& file, BmpFrameWriter& writer);

}  // namespace qv
