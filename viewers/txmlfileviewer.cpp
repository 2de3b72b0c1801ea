/*
 * Shows one .xml file as a tree. CanView picks files by extension and size, CreateViewFrame has
 * RunItemTransfer load the tree and gives the result to a new TXMLViewerFrame, and
 * RegisterXMLViewer enters the class in the global registry. The frame is made after the load, so
 * a cancelled one leaves no widget behind.
 */
#include "viewers/txmlfileviewer.h"

#include "filesystem/tzelvofile.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"
#include "viewers/itemfetch.h"
#include "viewers/txmlviewerframe.h"
#include "viewers/tzelvoviewers.h"

TXMLFileViewer::TXMLFileViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TXMLFileViewer::CanView(const TZelvoFile *item,
                                                 TZelvoViewerCapabilities filter)
{
    Q_UNUSED(filter);
    // A file of exactly 104857600 bytes is still taken, one byte more is not.
    if (!item || item->GetExtension().toLower() != u".xml" || item->GetSize() > kMaxSize)
        return {};
    return {vcFrame};
}

QWidget *TXMLFileViewer::CreateViewFrame(QWidget *owner)
{
    // Shared with the worker: after a Cancel it finishes on its own and frees them.
    struct TRead
    {
        TTreeFilerNode Tree;
        QString Error;
        TTreeFilerXML::TLenientResult Result = TTreeFilerXML::TLenientResult::Failed;
        std::atomic<bool> Cancel{false};
    };
    auto read = std::make_shared<TRead>();
    const QString path = FileName();
    const TItemTransferResult done = RunItemTransfer(
        Item(),
        [read, path](TZelvoFile &) {
            read->Result = TTreeFilerXML::LoadLenient(read->Tree, path, read->Error, &read->Cancel);
            return true;
        },
        nullptr,
        owner);
    if (done == TItemTransferResult::Cancelled) {
        // The worker's LoadLenient was given this flag's address, which is how the cancel reaches
        // it.
        read->Cancel = true;
        return nullptr;
    }
    // Missing gets its text here; the frame is still built and shows it.
    if (read->Result == TTreeFilerXML::TLenientResult::Missing)
        read->Error = QStringLiteral("File not found: %1").arg(path);
    auto *frame = new TXMLViewerFrame(owner);
    frame->ShowLoaded(&read->Tree, path, read->Error);
    return frame;
}

bool TXMLFileViewer::GetCommand(int, QWidget *, QString &, int &, std::function<void()> &)
{
    return false;
}

void RegisterXMLViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TXMLFileViewer>()});
}
