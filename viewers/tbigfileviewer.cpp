/*
 * Decides whether an item can be shown by the big-file viewer, builds its frame and supplies its
 * two commands. CanView judges the item without opening it, so CreateViewFrame may still fail
 * later and then answers null. The commands act on the frame handed to GetCommand, not on the
 * viewer.
 */
#include "viewers/tbigfileviewer.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvofile.h"
#include "viewers/tbfvframe.h"
#include "viewers/tbigfileviewerpanel.h"
#include "viewers/tzelvoviewers.h"

#include <QFile>
#include <QPointer>

#include <sys/stat.h>

namespace {

int iconIndex(const char *name)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    return icons ? icons->GetImageListIndex(QString::fromLatin1(name)) : -1;
}

} // namespace

TBigFileViewer::TBigFileViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TBigFileViewer::CanView(const TZelvoFile *item,
                                                 TZelvoViewerCapabilities filter)
{
    if (!filter.Contains(vcFrame) || !item || item->IsFolder())
        return {};
    // The limit itself is still taken: 1048576 bytes pass, 1048577 do not.
    if (!item->IsFileSystem())
        return item->GetSize() > kMaxVirtualSize ? TZelvoViewerCapabilities{}
                                                 : TZelvoViewerCapabilities{vcFrame};
    // A FIFO, socket or device would block or never end; a link counts as what it points to.
    struct stat st;
    const QByteArray path = QFile::encodeName(item->GetFileSystemPath());
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return {vcFrame};
}

QWidget *TBigFileViewer::CreateViewFrame(QWidget *)
{
    // No owner: Close frees it.
    auto *frame = new TBFVFrame;
    frame->SetAlign(alClient);
    // The name is empty when there is no local file to open; the frame has no parent yet, so it
    // must be deleted here.
    if (FileName().isEmpty() || !frame->BFV()->OpenFile(FileName())) {
        delete frame;
        return nullptr;
    }
    return frame;
}

bool TBigFileViewer::GetCommand(
    int index, QWidget *frame, QString &commandStr, int &imageIndex, std::function<void()> &event)
{
    // The commands hold a guarded pointer: run after the frame is gone, or made for a frame of
    // another class, they do nothing.
    QPointer<TBFVFrame> bfv = qobject_cast<TBFVFrame *>(frame);
    switch (index) {
    case 0:
        commandStr = QStringLiteral("Mode");
        imageIndex = iconIndex("Settings");
        event = [bfv] {
            if (bfv)
                bfv->BFV()->CycleQuickViewMode();
        };
        return true;
    case 1:
        commandStr = QStringLiteral("Find");
        imageIndex = iconIndex("Find");
        event = [bfv] {
            if (bfv)
                bfv->ShowFindDialog();
        };
        return true;
    default:
        return false;
    }
}

void RegisterBigFileViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TBigFileViewer>()});
}
