#pragma once
// The volume-tools button of the viewer's centre column and its menu: ticking an item makes it
// the one current tool and puts its picture on the button; pressing the button runs the tool
// on the volume of every selected viewport (DOTOOLTASK).
#include <QObject>
#include <QPixmap>
#include <memory>
#include <vector>

#include "tools/VolumeToolRun.h"
#include "viewer/MovieExport.h"

class QAction;
class QMenu;
class QToolButton;

namespace qv {

class FileChooser;
class Prompter;
class ViewerHost;

class VolumeTools : public QObject {
    Q_OBJECT
public:
    // The button's picture with no tool chosen.
    static constexpr int kNoToolPicture = 3;

    VolumeTools(ViewerHost& viewer, Prompter& prompter, const QString& appFolder, QToolButton* button);
    ~VolumeTools() override;

    QMenu* VisualToolsMn() const { return menu_; }
    // The menu item of that object name, submenus included; nullptr when there is none.
    QAction* item(const QString& name) const;
    // The picture on the button, an index into its list of 72-pixel pictures.
    int pictureIndex() const { return pictureIndex_; }
    // Each showing of the viewer: no tool, picture 3.
    void resetChoice();
    // The ticked tool; None when nothing is ticked.
    VolumeTool checkedTool() const;

    // Runs the ticked tool on every selected viewport, lowest first.
    void DOTOOLTASK();

    // The save dialog of the movies.
    void setFileChooser(FileChooser* chooser) { movies_.setFileChooser(chooser); }
    MovieExport& movies() { return movies_; }

private:
    struct Item {
        QAction* action;
        VolumeTool tool;
        int picture;
    };
    void buildMenu();
    void choose(const Item& chosen);
    void setPicture(int index);
    // Runs the tool on viewport v's slot and brings the viewport up to date.
    void runOn(int v, VolumeTool tool, std::optional<int>& earlierAnswer);
    // How many phases a cloning adds; nullopt when the user cancelled.
    std::optional<int> askPhases(int v, VolumeTool tool, std::optional<int>& earlierAnswer);

    ViewerHost& viewer_;
    Prompter& prompter_;
    QString appFolder_;
    QToolButton* button_;
    QMenu* menu_ = nullptr;
    QAction* movieSubmenu_ = nullptr;
    std::vector<Item> items_;
    std::vector<QPixmap> ImageList72;
    int pictureIndex_ = kNoToolPicture;
    MovieExport movies_;
};

}  // namespace qv
