#pragma once

#include "viewers/tzelvoviewer.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

class IZelvoFileActiveContainer;
class IZelvoFileContainer;
class QWidget;
class TTreeFilerNode;
class TViewerForm;
class TZelvoFile;
class TZelvoFolder;

// The remembered viewer-window rectangle: Left and Right from the main window's left edge, Top
// and Bottom from its top edge; -1 where nothing is remembered.
struct TZelvoFrameBounds
{
    qint32 Left = -1;
    qint32 Top = -1;
    qint32 Right = -1;
    qint32 Bottom = -1;
};

// The one registry of viewer classes (GlobalViewers). Classes register while the modules
// initialise and stay, sorted by priority (highest first; equal priorities keep their order).
// Opening an item for viewing or editing first honours a program the user associated with its
// extension, else picks the best class and shows the item in a viewer window (TViewerForm), a
// window of the viewer's own or another program. It also keeps the associations, the remembered
// window rectangle and the panels' adaptor the viewers step through.
//
// Main thread, except CanView, CreateViewer, CreateViewerGraphic and CreateViewerThumb, which a
// loader thread may call once registration is over (they read only the class list).
class TZelvoViewers
{
public:
    // Asks the user for a program: title, filter, start folder; empty when cancelled. Tests
    // answer through it; the default is a file-open dialog.
    using TChooseProgram = std::function<QString(
        QWidget *owner, const QString &title, const QString &filter, const QString &folder)>;
    // Starts program with the one argument localPath (ShellOpenAsync by default).
    using TStartProgram = std::function<void(const QString &program, const QString &localPath)>;

    TZelvoViewers();
    ~TZelvoViewers();

    TZelvoViewers(const TZelvoViewers &) = delete;
    TZelvoViewers &operator=(const TZelvoViewers &) = delete;

    // Inserts each class before the first registered one of strictly lower priority.
    void RegisterViewers(std::initializer_list<const TZelvoViewerClass *> classes);
    // Removes a class (tests and modules that go); nothing when it is not registered.
    void UnregisterViewer(const TZelvoViewerClass *viewerClass);
    const TZelvoViewerClass *GetViewer(int index) const;
    int ViewerCount() const;

    // The union of every class's answer for a file (ftFile) item; empty for anything else.
    TZelvoViewerCapabilities CanView(const TZelvoFile *item, TZelvoViewerCapabilities filter) const;
    // An instance of the first class offering capability for item, or null.
    std::unique_ptr<TZelvoViewer>
    CreateViewer(TZelvoFolder *folder, TZelvoFile *item, TZelvoViewerCapability capability) const;
    // A picture (thumbnail) of item from the first class that offers it; null image when none.
    QImage CreateViewerGraphic(TZelvoFolder *folder, TZelvoFile *item) const;
    QImage CreateViewerThumb(TZelvoFolder *folder,
                             TZelvoFile *item,
                             int &imageWidth,
                             int &imageHeight) const;

    // Opens item for viewing (editing); true when a viewer window shows it. container is the
    // view the command came from.
    bool OpenViewer(TZelvoFolder *folder, TZelvoFile *item, IZelvoFileContainer *container);
    bool OpenEditor(TZelvoFolder *folder, TZelvoFile *item);

    // The program associated with ext ("" when none): the first line of ExternalViewers whose
    // extension list holds it.
    QString ExternalViewer(const QString &ext) const;
    // Lets the user choose a program for the extension of a file item and records it in place
    // of earlier associations of that extension, in memory and in the settings node
    // "ExternalViewers".
    void SelectExternalViewer(const TZelvoFile *item);

    // Rebuilds the associations from the node "ExternalViewers" of settings.
    void LoadSettings(TTreeFilerNode &settings);
    // The remembered window rectangle in the main window's state node "Viewers".
    bool ReadFromFiler(TTreeFilerNode &filer);
    bool WriteToFiler(TTreeFilerNode &filer) const;

    // The main window's client size less 80 (a large default without a main window).
    int MaxWidth() const;
    int MaxHeight() const;

    // One line per association: ".ext1;.ext2=program".
    QStringList ExternalViewers() const { return fExternalViewers; }
    void SetExternalViewers(const QStringList &lines) { fExternalViewers = lines; }
    std::shared_ptr<IZelvoFileActiveContainer> ActiveContainer() const { return fActiveContainer; }
    void SetActiveContainer(std::shared_ptr<IZelvoFileActiveContainer> container);

    TZelvoFrameBounds FrameBounds() const { return fFrameBounds; }
    void SetFrameBounds(const TZelvoFrameBounds &bounds) { fFrameBounds = bounds; }
    // The window the viewer windows are placed against (the main window); null: none.
    QWidget *MainWindow() const { return fMainWindow; }
    void SetMainWindow(QWidget *window) { fMainWindow = window; }

    // The viewer windows open now, oldest first.
    std::vector<TViewerForm *> ViewerForms() const;
    // Closes every viewer window (each writes the rectangle as it closes).
    void CloseViewerForms();

    void SetChooseProgram(TChooseProgram hook) { fChooseProgram = std::move(hook); }
    // Asks for a program through the hook: the chosen file when it is one the user may run,
    // else empty (also when cancelled).
    QString ChooseProgram(QWidget *owner,
                          const QString &title,
                          const QString &filter,
                          const QString &folder) const;
    void SetStartProgram(TStartProgram hook) { fStartProgram = std::move(hook); }

private:
    friend class TViewerForm;

    bool open(TZelvoFolder *folder, TZelvoFile *item, bool editMode);
    void noViewerMessage(const TZelvoFile *item, bool editMode) const;
    void addForm(TViewerForm *form);
    void removeForm(TViewerForm *form);

    std::vector<const TZelvoViewerClass *> fList;
    TZelvoFrameBounds fFrameBounds;
    QStringList fExternalViewers;
    std::shared_ptr<IZelvoFileActiveContainer> fActiveContainer;
    QPointer<QWidget> fMainWindow;
    std::vector<TViewerForm *> fForms;
    TChooseProgram fChooseProgram;
    TStartProgram fStartProgram;
};

// The program's registry, made on first use.
TZelvoViewers &GlobalViewers();
