#pragma once

#include "foundation/tconfigbackup.h"
#include "options/toptionspages.h"

#include <QStringList>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QListWidget;
class QPainter;
class TAeroButton;
class TZelvoOptionPageLoadSave;

// Saves the settings files into a "*.config.zip" archive and restores one: a list of the
// archives in the settings folder (row 0 stands for a file dialog), Load and Save, and the
// groups a new archive holds. After a restore the main window and every built page read the
// restored files again, and the user is told which entries of the archive were left out. Every
// failure is shown, none leaves the page.
class TLoadSaveOptionsFrame : public QWidget
{
    Q_OBJECT
public:
    // The file dialogs: save or open, title, filter and the proposed name; the chosen name or
    // an empty text when cancelled. A seam for tests; unset, the platform's dialogs.
    using TFileDialog = std::function<QString(
        bool save, const QString &title, const QString &filter, const QString &fileName)>;
    static void SetFileDialog(TFileDialog dialog);

    explicit TLoadSaveOptionsFrame(QWidget *parent);

    // Pictures of the buttons and the list of archives (row 0 selected).
    void Initialize();
    void Translate();
    void LoadFromFiler(TTreeFilerNode &filer);
    void SaveToFiler(TTreeFilerNode &filer) const;
    void btnLoadClick();
    void btnSaveClick();
    // The click of each of the five boxes.
    void cbConfigClick();
    void lbFilesClick();
    void lbFilesDrawItem(QPainter &painter, int index, const QRect &rect, bool selected) const;
    void FrameResize();

    // The groups as the boxes show them.
    TIncludeRec Include() const;
    // The archives listed, full paths, in list order (row 0 left out).
    QStringList Archives() const;
    // The name a row shows for an archive: the file name without any ".config.zip".
    static QString ShownName(const QString &path);
    // The archives of a folder: regular files named "*.config.zip" in any letter case, sorted
    // without regard to case.
    static QStringList ListArchives(const QString &folder);

    TZelvoOptionPageLoadSave *Page = nullptr;
    QListWidget *lbFiles = nullptr;
    TAeroButton *btnLoad = nullptr;
    TAeroButton *btnSave = nullptr;
    QLabel *Label1 = nullptr;
    QLabel *Label2 = nullptr;
    QCheckBox *cbSettings = nullptr;
    QCheckBox *cbConfig = nullptr;
    QCheckBox *cbToolbars = nullptr;
    QCheckBox *cbFTPfiles = nullptr;
    QCheckBox *cbVirtualFolders = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void restore(const QString &fileName);
    QString fileDialog(bool save, const QString &title, const QString &fileName);
    void applyBoxRule();
};

// The configuration backup page on the "Tools" tab.
class TZelvoOptionPageLoadSave : public TOptionsPagesImageItem
{
    Q_OBJECT
public:
    explicit TZelvoOptionPageLoadSave(TOptionsPagesMain *owner);

    TLoadSaveOptionsFrame *Frame() const { return fFrame; }
    void CreateControls() override;
    void LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption) override;
    void RefreshTexts() override;

private:
    TLoadSaveOptionsFrame *fFrame = nullptr;
};
