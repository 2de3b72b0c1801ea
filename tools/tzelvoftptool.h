#pragma once

#include "panel/tzelvotool.h"

#include <QPointer>

#include <memory>

class TZelvoFTPToolFrame;
class TZelvoFile;
class TZelvoFolder;
class TZelvoPanel;

// The FTP tool: a frame at the bottom of a panel while it lists the FTP sites folder or a folder
// of an FTP site. In the sites folder the frame edits the focused site; inside a site it shows the
// site's log. Any other folder closes it. Stores "ShowFTPLog" (the log bar open) in the panel's
// tool state. Main thread only.
class TZelvoFTPTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoFTPTool, TZelvoTool)

public:
    explicit TZelvoFTPTool(TZelvoToolHost *host);
    ~TZelvoFTPTool() override;

    // The sites folder and the folders of FTP site storages bring this tool up.
    static bool IsFolderFrame(TZelvoFolder *folder);

    TZelvoFTPToolFrame *Frame() const;
    // The item of the FTP sites folder, made on first use.
    const TZelvoFile *SitesFolderItem();

    void ItemFocused(TZelvoFile *item) override;
    QWidget *GetFrame() const override;
    void FolderChanged(TZelvoFolder *folder) override;
    void FolderChanging(TZelvoFolder *folder, TZelvoListChangingStatus status) override;
    void SetColor(TColor value) override;
    bool WriteToFiler(TTreeFilerNode &filer) override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool OpenFrame() override;
    void SwitchTabStop(bool enableTab) override;

private:
    // For a folder of an FTP site: shows that site (a fresh item from its file unless it is the
    // one shown) and records its storage path. False for any other folder.
    bool showSiteOfFolder(TZelvoFolder *folder, bool copyUnsecure);

    QPointer<TZelvoFTPToolFrame> fFrame; // owned through SetFrame
    std::unique_ptr<TZelvoFile> fSitesFolderItem;
};

// Whether folder is the FTP sites folder.
bool IsFTPSitesFolder(const TZelvoFolder *folder);
// Whether folder is a folder of an FTP site storage.
bool IsFTPSiteFolder(TZelvoFolder *folder);

// The panel's FTP command: from the sites folder or a folder of an FTP site the panel goes back
// to the newest local folder of its history (the system root when there is none); from anywhere
// else it opens the sites folder.
void ToggleFTPFolder(TZelvoPanel *panel);

// Registers the FTP tool with the panels' tool classes (after the FTP sites folder's classes, in
// the sites module) and withdraws it.
void RegisterFTPTool();
void UnregisterFTPTool();
