/*
 * Holds the registered viewer classes in priority order and decides which class, or which
 * associated program, opens an item. Opening looks at the extension associations first, then asks
 * the classes through CanView, creates a viewer of the best one and carries out the capability it
 * won with. CreateViewer is the silent path, used for pictures and thumbnails too: it reports
 * nothing to the user. The one object from GlobalViewers also keeps the associations, the stored
 * window bounds, the active container and the list of open viewer windows, so those are shared by
 * all callers.
 */
#include "viewers/tzelvoviewers.h"

#include "filesystem/filemodelhelpers.h"
#include "filesystem/izelvofileactivecontainer.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/promptopenfilename.h"
#include "foundation/ui/widemessagedlg.h"
#include "viewers/itemfetch.h"
#include "viewers/tviewerform.h"

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>

namespace {

// SelectExternalViewer writes under this node and LoadSettings reads from it, so both must use the
// same name.
const QString kExternalViewersNode = QStringLiteral("ExternalViewers");

QString
defaultChooseProgram(QWidget *, const QString &title, const QString &filter, const QString &folder)
{
    // One string serves both ways: it enters the dialog as the starting folder and comes back as
    // the chosen file.
    QString fileName = folder;
    if (!PromptOpenFileName(title, filter, fileName))
        return QString();
    return fileName;
}

void defaultStartProgram(const QString &program, const QString &localPath)
{
    ShellOpenAsync(QFile::encodeName(program), QString(), {localPath});
}

// A chosen program must be one: a regular file the user may run.
bool isProgram(const QString &path)
{
    const QFileInfo info(path);
    return info.isFile() && info.isExecutable();
}

} // namespace

TZelvoViewers::TZelvoViewers()
    : fChooseProgram(defaultChooseProgram)
    , fStartProgram(defaultStartProgram)
{}

TZelvoViewers::~TZelvoViewers() = default;

TZelvoViewers &GlobalViewers()
{
    // Created at the first call, so classes can register without regard to the order in which
    // other static objects are set up.
    static TZelvoViewers viewers;
    return viewers;
}

void TZelvoViewers::RegisterViewers(std::initializer_list<const TZelvoViewerClass *> classes)
{
    for (const TZelvoViewerClass *viewerClass : classes) {
        const TZelvoViewerPriority priority = viewerClass->Priority();
        // The new class goes before the first one of lower priority and so behind its equals:
        // registration order breaks ties. With vpHighest, vpHigh and vpNormal listed, another
        // vpHigh lands third. CreateViewer relies on this order.
        const auto place = std::find_if(fList.begin(), fList.end(), [priority](auto *registered) {
            return registered->Priority() < priority;
        });
        fList.insert(place, viewerClass);
    }
}

void TZelvoViewers::UnregisterViewer(const TZelvoViewerClass *viewerClass)
{
    // A class that is not registered changes nothing; the class object itself is not freed.
    std::erase(fList, viewerClass);
}

const TZelvoViewerClass *TZelvoViewers::GetViewer(int index) const
{
    // An index outside the list, negative ones included, gives null.
    return index >= 0 && index < int(fList.size()) ? fList[size_t(index)] : nullptr;
}

int TZelvoViewers::ViewerCount() const
{
    return int(fList.size());
}

TZelvoViewerCapabilities TZelvoViewers::CanView(const TZelvoFile *item,
                                                TZelvoViewerCapabilities filter) const
{
    TZelvoViewerCapabilities answer;
    // Null items and anything but plain files get the empty set without a class being asked.
    // CreateViewer has no such test and leaves the decision to the classes.
    if (!item || item->GetFileType() != ftFile)
        return answer;
    // The answers are merged, so a set bit says that some class can do it, not which one.
    for (const TZelvoViewerClass *viewerClass : fList)
        answer |= viewerClass->CanView(item, filter);
    return answer;
}

std::unique_ptr<TZelvoViewer> TZelvoViewers::CreateViewer(TZelvoFolder *folder,
                                                          TZelvoFile *item,
                                                          TZelvoViewerCapability capability) const
{
    // The list runs from high to low priority, so the first class that agrees is the best one. No
    // other is tried after it, even if its fetch is cancelled; null therefore means either no
    // class or a cancelled fetch.
    for (const TZelvoViewerClass *viewerClass : fList) {
        if (!viewerClass->CanView(item, {capability}).Contains(capability))
            continue;
        std::unique_ptr<TZelvoViewer> viewer(viewerClass->Create(folder, item));
        // The user cancelled the fetch of the item: nothing is shown.
        if (viewer->FetchCancelled())
            return nullptr;
        // Next and Prev look for items by this capability, so it has to be set before the viewer
        // is handed out.
        viewer->SetSelectedCapability(capability);
        return viewer;
    }
    return nullptr;
}

QImage TZelvoViewers::CreateViewerGraphic(TZelvoFolder *folder, TZelvoFile *item) const
{
    const std::unique_ptr<TZelvoViewer> viewer = CreateViewer(folder, item, vcGraphic);
    return viewer ? viewer->CreateViewGraphic() : QImage();
}

QImage TZelvoViewers::CreateViewerThumb(TZelvoFolder *folder,
                                        TZelvoFile *item,
                                        int &imageWidth,
                                        int &imageHeight) const
{
    const std::unique_ptr<TZelvoViewer> viewer = CreateViewer(folder, item, vcThumb);
    // Without a viewer the image is empty and both sizes stay as the caller left them.
    return viewer ? viewer->CreateViewThumb(imageWidth, imageHeight) : QImage();
}

bool TZelvoViewers::OpenViewer(TZelvoFolder *folder,
                               TZelvoFile *item,
                               IZelvoFileContainer *container)
{
    return open(folder, item, false);
}

bool TZelvoViewers::OpenEditor(TZelvoFolder *folder, TZelvoFile *item)
{
    return open(folder, item, true);
}

void TZelvoViewers::noViewerMessage(const TZelvoFile *item, bool editMode) const
{
    WideMessageDlg(FormatLangText(GetLangText(editMode ? 40679 : 40544),
                                  {TZelvoViewer::ItemCaptionName(item)}),
                   TMsgDlgType::mtError,
                   {mbOK},
                   0);
}

// True means that a program was started or a viewer window was built. False covers failure and
// cancelling, but also a hand-over to OpenExternal or OpenForm, so callers cannot read it as an
// error.
bool TZelvoViewers::open(TZelvoFolder *folder, TZelvoFile *item, bool editMode)
{
    if (!item)
        return false;

    // An association goes before all classes, for editing as well as viewing.
    const QString program = ExternalViewer(item->GetExtension());
    if (!program.isEmpty()) {
        QString localPath;
        switch (FetchItemFile(item, localPath, nullptr, fMainWindow)) {
        // The user knows about a cancel, so only a failure brings a message.
        case TItemTransferResult::Cancelled:
            return false;
        case TItemTransferResult::Failed:
            WideMessageDlg(FetchFailedText(item), TMsgDlgType::mtError, {mbOK}, 0);
            return false;
        case TItemTransferResult::Done:
            break;
        }
        fStartProgram(program, localPath);
        return true;
    }

    // A dead network mount must not hang a class that reads the item: the bounded probe first
    // (the item's own, which asks with the name's bytes when its text cannot give them back).
    if (item->IsFileSystem() && !item->GetFileExists()) {
        noViewerMessage(item, editMode);
        return false;
    }

    const TZelvoViewerCapabilities filter = editMode ? kEditFilter : kViewFilter;
    const TZelvoViewerClass *best = nullptr;
    TZelvoViewerCapability bestCapability = vcFrame;
    for (const TZelvoViewerClass *viewerClass : fList) {
        const TZelvoViewerCapabilities answer = viewerClass->CanView(item, filter);
        TZelvoViewerCapability candidate;
        // Within one class the order is edit frame, edit form, external program, or for viewing
        // frame, then form. The mode is tested again with each bit because a class may answer with
        // more than the filter asked for.
        if (editMode && answer.Contains(vcEditFrame))
            candidate = vcEditFrame;
        else if (editMode && answer.Contains(vcEditForm))
            candidate = vcEditForm;
        else if (editMode && answer.Contains(vcEditExternal))
            candidate = vcEditExternal;
        else if (!editMode && answer.Contains(vcFrame))
            candidate = vcFrame;
        else if (!editMode && answer.Contains(vcViewForm))
            candidate = vcViewForm;
        else
            continue;
        // Strictly greater, so the earlier of two equal classes stays. Priority outweighs the kind
        // of capability: a vpHigh class with only vcViewForm beats a vpNormal class with vcFrame.
        if (!best || viewerClass->Priority() > best->Priority()) {
            best = viewerClass;
            bestCapability = candidate;
        }
    }
    if (!best) {
        noViewerMessage(item, editMode);
        return false;
    }

    // Only the winner is constructed, since the constructor may fetch the whole item.
    std::unique_ptr<TZelvoViewer> viewer(best->Create(folder, item));
    if (viewer->FetchCancelled())
        return false;
    viewer->SetSelectedCapability(bestCapability);
    switch (bestCapability) {
    case vcEditExternal:
        // The viewer is freed on return, so OpenExternal must have finished with it by then.
        viewer->OpenExternal();
        return false;
    case vcEditForm:
    case vcViewForm: {
        bool transferred = false;
        if (QWidget *window = viewer->OpenForm(transferred)) {
            window->show();
            // show() alone leaves a minimized window minimized.
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        }
        // The window owns the viewer from here on; without the release it would be deleted twice.
        if (transferred)
            viewer.release();
        return false;
    }
    default: {
        bool cancelled = false;
        QString failure;
        // The viewer is moved away here and must not be touched afterwards, which is why the
        // reasons come back through the two out parameters. A cancel stays silent, and an empty
        // failure text falls back to the general message.
        if (TViewerForm::Build(std::move(viewer), editMode, &cancelled, &failure))
            return true;
        if (cancelled)
            return false;
        if (failure.isEmpty())
            noViewerMessage(item, editMode);
        else
            WideMessageDlg(failure, TMsgDlgType::mtError, {mbOK}, 0);
        return false;
    }
    }
}

QString TZelvoViewers::ExternalViewer(const QString &ext) const
{
    // Lines have the form "names=program" and the first match wins: ".log;.txt=/usr/bin/view"
    // answers "/usr/bin/view" for ".txt". Only the first '=' divides, so a program path may
    // contain one.
    for (const QString &line : fExternalViewers) {
        const qsizetype equals = line.indexOf(u'=');
        if (equals < 0)
            continue;
        if (IsExtInList(ext, line.left(equals)))
            return line.mid(equals + 1);
    }
    return QString();
}

QString TZelvoViewers::ChooseProgram(QWidget *owner,
                                     const QString &title,
                                     const QString &filter,
                                     const QString &folder) const
{
    // With no chooser set, the built-in dialog is used.
    const QString program = fChooseProgram ? fChooseProgram(owner, title, filter, folder)
                                           : defaultChooseProgram(owner, title, filter, folder);
    if (program.isEmpty())
        return {};
    // The caller gets the same empty string for a rejected file as for a cancelled dialog; only
    // the log tells them apart.
    if (!isProgram(program)) {
        qWarning("Not a program: %s", qUtf8Printable(program));
        return {};
    }
    return program;
}

void TZelvoViewers::SelectExternalViewer(const TZelvoFile *item)
{
    if (!item || item->GetFileType() != ftFile)
        return;
    const QString ext = item->GetExtension();
    // Without an extension the association would match nothing.
    if (ext.isEmpty())
        return;
    const QString program = fChooseProgram(fMainWindow,
                                           FormatLangText(GetLangText(40918), {ext}),
                                           GetLangText(40917),
                                           QStringLiteral("/usr/bin/"));
    // Leaving the dialog without a choice keeps the associations as they were.
    if (program.isEmpty())
        return;
    if (!isProgram(program)) {
        qWarning("Not a program: %s", qUtf8Printable(program));
        return;
    }

    // Runs backwards because removeAt shifts the lines behind it; going forwards would skip one.
    for (qsizetype i = fExternalViewers.size() - 1; i >= 0; --i) {
        const QString line = fExternalViewers.at(i);
        const qsizetype equals = line.indexOf(u'=');
        const QString names = equals < 0 ? line : line.left(equals);
        if (!IsExtInList(ext, names))
            continue;
        // Remove the extension as a whole list entry only, so ".log" leaves ".logx" alone.
        QStringList entries = names.split(u';');
        // For ".LOG" the names ".log;.txt" become ".txt", and that line keeps its program for the
        // extensions that remain.
        entries.removeIf(
            [&ext](const QString &entry) { return entry.compare(ext, Qt::CaseInsensitive) == 0; });
        QString rest = entries.join(u';');
        // Stored names may hold empty entries, which the join puts back: ";.txt;;.cfg;" is reduced
        // to ".txt;.cfg". A line with no names left is dropped altogether.
        while (rest.contains(QStringLiteral(";;")))
            rest.replace(QStringLiteral(";;"), QStringLiteral(";"));
        while (rest.startsWith(u';'))
            rest.remove(0, 1);
        while (rest.endsWith(u';'))
            rest.chop(1);
        if (rest.trimmed().isEmpty())
            fExternalViewers.removeAt(i);
        else
            fExternalViewers[i] = rest + u'=' + (equals < 0 ? QString() : line.mid(equals + 1));
    }
    // ExternalViewer takes the first match, so the new line at the end works only because the loop
    // has taken the extension out of the older ones.
    fExternalViewers.append(ext + u'=' + program);

    // Kept at once, so that the choice survives a restart without the options page.
    TTreeFilerNode *node = ZelvoSettings().GetNodeByName(kExternalViewersNode);
    // The node is emptied and written anew; otherwise removed associations would stay there and
    // return with the next LoadSettings.
    node->RemoveChilds();
    for (const QString &line : std::as_const(fExternalViewers)) {
        const qsizetype equals = line.indexOf(u'=');
        // The names become the child's name and the program its value; LoadSettings joins the two
        // with '=' again.
        node->AddChild(line.left(equals))->SetAsString(line.mid(equals + 1));
    }
}

void TZelvoViewers::LoadSettings(TTreeFilerNode &settings)
{
    // Cleared first, so loading again replaces the associations instead of adding to them.
    fExternalViewers.clear();
    TTreeFilerNode *node = settings.GetNodeByName(kExternalViewersNode);
    for (int i = 0; i < node->NodeCount(); ++i) {
        const TTreeFilerNode *child = node->GetNodeByIndex(i);
        // A child without a value names no program and is left out.
        if (child->HasValue())
            fExternalViewers.append(child->Name() + u'=' + child->AsString());
    }
}

bool TZelvoViewers::ReadFromFiler(TTreeFilerNode &filer)
{
    // A bound that was never stored reads as -1. The names must match those in WriteToFiler.
    fFrameBounds.Left = filer.ReadInteger(QStringLiteral("BoundLeft"), -1);
    fFrameBounds.Right = filer.ReadInteger(QStringLiteral("BoundRight"), -1);
    fFrameBounds.Top = filer.ReadInteger(QStringLiteral("BoundTop"), -1);
    fFrameBounds.Bottom = filer.ReadInteger(QStringLiteral("BoundBottom"), -1);
    return true;
}

bool TZelvoViewers::WriteToFiler(TTreeFilerNode &filer) const
{
    filer.WriteInteger(QStringLiteral("BoundLeft"), fFrameBounds.Left);
    filer.WriteInteger(QStringLiteral("BoundRight"), fFrameBounds.Right);
    filer.WriteInteger(QStringLiteral("BoundTop"), fFrameBounds.Top);
    filer.WriteInteger(QStringLiteral("BoundBottom"), fFrameBounds.Bottom);
    return true;
}

namespace {

QSize mainClientSize(const QWidget *mainWindow)
{
    // The main window's size leads, then the primary screen's area without panels, and a fixed
    // size when there is no screen at all.
    if (mainWindow)
        return mainWindow->size();
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(1024, 768);
}

} // namespace

int TZelvoViewers::MaxWidth() const
{
    // With neither window nor screen this gives 1024 - 80 = 944, and MaxHeight 768 - 80 = 688.
    return mainClientSize(fMainWindow).width() - 80;
}

int TZelvoViewers::MaxHeight() const
{
    return mainClientSize(fMainWindow).height() - 80;
}

void TZelvoViewers::SetActiveContainer(std::shared_ptr<IZelvoFileActiveContainer> container)
{
    // TZelvoViewer::step holds its own shared pointer, so replacing the container here does not
    // pull it from under a running step.
    fActiveContainer = std::move(container);
}

std::vector<TViewerForm *> TZelvoViewers::ViewerForms() const
{
    // Returned as a copy, so a caller may close windows while walking through it.
    return fForms;
}

void TZelvoViewers::CloseViewerForms()
{
    // Walks a copy, because removeForm changes fForms and may be called while a form closes.
    const std::vector<TViewerForm *> forms = fForms;
    for (TViewerForm *form : forms) {
        // close() may already delete the form. The guard is then null and the delete below does
        // nothing.
        QPointer<TViewerForm> guard(form);
        form->close();
        // Deleted now: the program may be on its way out, past the last deferred delete.
        delete guard.data();
    }
}

void TZelvoViewers::addForm(TViewerForm *form)
{
    fForms.push_back(form);
}

void TZelvoViewers::removeForm(TViewerForm *form)
{
    // Only the pointer is dropped; the form is not deleted here, and one that is not listed
    // changes nothing.
    std::erase(fForms, form);
}
