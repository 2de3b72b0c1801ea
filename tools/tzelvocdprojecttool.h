#pragma once

#include "foundation/itranslatable.h"
#include "panel/tzelvotool.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QMenu;
class TAeroButton;
class TZelvoCDProject;
class TZelvoCDProjectFrame;
class TZelvoRollUp;

// The disc project's bar under a panel that shows a project: a new project for a disc size, open,
// save, record to a disc, record to an image, erase, and a button that leaves the project. Opened
// by the panel whenever it shows a project folder; any other folder closes it. Main thread only.
class TZelvoCDProjectTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoCDProjectTool, TZelvoTool)

public:
    // The disc sizes of the New menu, by tag.
    static constexpr int DiskSizeCount = 8;
    static qint64 DiskSizeOfTag(int tag);

    // The file dialogs of Open and Save (save: the name to write, else the one to open); tests
    // answer them. Empty: the platform's dialogs.
    using TFileQuery = std::function<bool(bool save, QString &fileName)>;
    static void SetFileQueryHook(TFileQuery hook);

    explicit TZelvoCDProjectTool(TZelvoToolHost *host);
    ~TZelvoCDProjectTool() override;

    static bool IsFolderFrame(TZelvoFolder *folder);

    TZelvoCDProjectFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    void FolderChanged(TZelvoFolder *folder) override;
    void SetColor(TColor value) override;
    bool OpenFrame() override;

    // The commands of the bar.
    void OpenProject();
    void SaveProject(TZelvoCDProject &project);
    // Empties the default project for the disc size of tag and shows it.
    void NewProject(int tag);
    // Starts the image (otCreateISO), the burn (otBurn) or the erase of the shown project.
    void RecordProject(TZelvoOperationType operation, bool erase);
    // Leaves the project for the system's root.
    void CloseProject();

private:
    QPointer<TZelvoCDProjectFrame> fFrame; // owned through SetFrame
};

// The bar itself.
class TZelvoCDProjectFrame : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    explicit TZelvoCDProjectFrame(QWidget *owner = nullptr);
    ~TZelvoCDProjectFrame() override;

    void Translate() override;
    void SetBarColor(TColor color);

    TZelvoCDProjectTool *Tool = nullptr;
    QWidget *Spacer = nullptr;
    TZelvoRollUp *ZelvoRollUp1 = nullptr;
    TAeroButton *btnNew = nullptr;
    TAeroButton *btnOpen = nullptr;
    TAeroButton *btnSave = nullptr;
    TAeroButton *btnRecord = nullptr;
    TAeroButton *btnRecordIso = nullptr;
    TAeroButton *btnErase = nullptr;
    TAeroButton *CloseButton = nullptr;
    QMenu *PopupMenu1 = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutBar();
};

void RegisterCDProjectTool();
void UnregisterCDProjectTool();
