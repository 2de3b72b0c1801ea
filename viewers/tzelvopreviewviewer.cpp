/*
 * Shows a picture of a file made by an external thumbnailer program, which is chosen by the file's
 * extension. Setting a name only clears the old state and looks up the program; the first paint
 * starts it on a worker thread, and the picture returns to the main thread as a queued call that
 * repaints. Each run has its own cancel flag, shared by the control, the worker and that queued
 * call, so a late picture of an earlier file is dropped. The viewer offers a file when its
 * extension has a thumbnailer, and hands the name to the control in Render.
 */
#include "viewers/tzelvopreviewviewer.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "panel/teasythumbnailcache.h"
#include "panel/teasythumbnailers.h"
#include "platform/rawfiles.h"
#include "viewers/tzelvoviewers.h"

#include <QMetaObject>
#include <QMimeDatabase>
#include <QPainter>

namespace {

// Read once: thumbnailers installed later are seen at the next start.
const TEasyThumbnailers &thumbnailers()
{
    static const TEasyThumbnailers instance;
    return instance;
}

const TEasyThumbnailers::TEntry *entryFor(const QString &fileName)
{
    // Only the name is matched and the file is not opened, so CanView can ask with a made-up name
    // such as "a.pdf".
    const QMimeType type = QMimeDatabase().mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    if (!type.isValid() || type.isDefault())
        return nullptr;
    return thumbnailers().Find(type);
}

} // namespace

QString GetPreviewGUIDStr(const QString &fileName)
{
    const TEasyThumbnailers::TEntry *entry = entryFor(fileName);
    return entry ? entry->fileName : QString();
}

// ---- THostPreviewHandler

THostPreviewHandler::THostPreviewHandler(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("PV"));
    setFocusPolicy(Qt::NoFocus);
}

THostPreviewHandler::~THostPreviewHandler()
{
    // A std::thread destroyed while joinable ends the whole program, and the worker holds a bare
    // pointer to this control.
    unload();
}

void THostPreviewHandler::SetFileName(const QString &fileName, const QByteArray &fileNameBytes)
{
    FFileName = fileName;
    // The type lookup uses the text name, but the program is given these bytes, since a name that
    // is not UTF-8 may not survive the way through QString.
    fFileBytes = fileNameBytes.isEmpty() ? Platform::PathBytes(fileName) : fileNameBytes;
    LoadPreview();
}

int THostPreviewHandler::RunSize(int side)
{
    // A side of 300 passes 128 and 256 and gives 512; 600 leaves the loop and gives 1024, as does
    // anything larger.
    for (int size = 128; size < kMaxSize; size *= 2) {
        if (side <= size)
            return size;
    }
    return kMaxSize;
}

void THostPreviewHandler::LoadPreview()
{
    FLoaded = false;
    unload();
    fPicture = QImage();
    FPreviewGUIDStr = GetPreviewGUIDStr(FFileName);
    update();
}

void THostPreviewHandler::unload()
{
    // The flag is set before the join, which blocks the main thread; the other way round it could
    // wait for the whole run.
    if (fCancel)
        fCancel->store(true);
    // The run checks the flag often: the program is stopped and the worker ends at once.
    if (fWorker.joinable())
        fWorker.join();
    // Only this reference goes. A queued call of the old run keeps its own, still set to true,
    // while the next run makes a new flag.
    fCancel.reset();
}

void THostPreviewHandler::startRun()
{
    const TEasyThumbnailers::TEntry *found = entryFor(FFileName);
    if (!found)
        return;
    const TEasyThumbnailers::TEntry entry = *found;
    const qreal ratio = devicePixelRatioF();
    // The size is asked in device pixels: a control of 400 by 300 at ratio 1.5 needs 600, so 1024
    // is requested.
    const int size = RunSize(qRound(std::max(width(), height()) * ratio));
    const QByteArray path = fFileBytes;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    fCancel = cancel;
    // The control waits for the worker before it goes, so it outlives every use here.
    THostPreviewHandler *handler = this;
    fWorker = std::thread([handler, entry, path, size, cancel] {
        QImage image;
        int exitStatus = 0;
        const TEasyThumbnailers::TRunResult result
            = TEasyThumbnailers::Run(entry,
                                     path,
                                     TEasyThumbnailCache::FileUri(path),
                                     size,
                                     kRunTimeoutMs,
                                     cancel.get(),
                                     image,
                                     &exitStatus);
        // These two results end without PreviewDone; a failed run goes on and reports false with a
        // null picture.
        if (result == TEasyThumbnailers::trCancelled || result == TEasyThumbnailers::trNoSlot)
            return;
        if (result == TEasyThumbnailers::trFailed)
            qWarning("No preview of %s: %s ended with status %d and no picture",
                     path.constData(),
                     qUtf8Printable(entry.program),
                     exitStatus);
        // Dropped when the control is gone by the time the main thread runs it, or when it
        // moved on to another file.
        QMetaObject::invokeMethod(
            handler,
            [handler, image, cancel] {
                // This runs on the main thread, as unload() does, so the flag cannot change
                // between the test and the use of the picture.
                if (cancel->load())
                    return;
                handler->fPicture = image;
                handler->update();
                emit handler->PreviewDone(!image.isNull());
            },
            Qt::QueuedConnection);
    });
}

void THostPreviewHandler::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    if (FPreviewGUIDStr.isEmpty()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(
            rect(), Qt::AlignCenter | Qt::TextSingleLine, QStringLiteral("No preview available."));
        return;
    }
    if (!FLoaded) {
        // Set before the start, so that later paints do not start a second run, even if the first
        // one brings no picture.
        FLoaded = true;
        startRun();
    }
    if (fPicture.isNull())
        return;
    // Small pictures are enlarged too. One of 512 by 256 in a control of 320 by 240 becomes 320 by
    // 160, drawn 40 from the top.
    const QSize fitted = fPicture.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2),
                       fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, fPicture);
}

// ---- TZelvoPreviewViewerFrame

TZelvoPreviewViewerFrame::TZelvoPreviewViewerFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    setObjectName(QStringLiteral("PreviewViewerFrame"));
    resize(320, 240);
    setFocusPolicy(Qt::StrongFocus);
    fPV = new THostPreviewHandler(this);
    fPV->setGeometry(rect());
}

void TZelvoPreviewViewerFrame::resizeEvent(QResizeEvent *event)
{
    TViewerFrame::resizeEvent(event);
    fPV->setGeometry(rect());
}

// ---- TZelvoPreviewViewer

TZelvoPreviewViewer::TZelvoPreviewViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoPreviewViewer::CanView(const TZelvoFile *item,
                                                      TZelvoViewerCapabilities filter)
{
    if (!item || !filter.Contains(vcFrame))
        return {};
    const QString extension = item->GetExtension();
    if (extension.isEmpty() || GetPreviewGUIDStr(QStringLiteral("a") + extension).isEmpty())
        return {};
    return {vcFrame};
}

QWidget *TZelvoPreviewViewer::CreateViewFrame(QWidget *owner)
{
    auto *frame = new TZelvoPreviewViewerFrame(owner);
    frame->setGeometry(0, 0, 1024, 768);
    frame->setMinimumSize(640, 480);
    frame->SetAlign(alClient);
    return frame;
}

void TZelvoPreviewViewer::Render(QWidget *frame)
{
    auto *previewFrame = qobject_cast<TZelvoPreviewViewerFrame *>(frame);
    if (!previewFrame)
        return;
    QByteArray bytes;
    // The raw bytes belong to the item's own path, so they are taken only when FileName() is that
    // path; otherwise they stay empty and SetFileName derives them from the text.
    if (const auto *disk = dynamic_cast<const TZelvoDiskFile *>(Item());
        disk && disk->IsFileSystem() && FileName() == disk->GetFileSystemPath())
        bytes = disk->RawFileSystemPath();
    previewFrame->PV()->SetFileName(FileName(), bytes);
}

void RegisterPreviewViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoPreviewViewer>()});
}
