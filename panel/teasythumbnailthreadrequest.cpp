/*
 * Draws the thumbnail of one file from settings that were copied into the request beforehand.
 * HandleRequest turns them into options, calls CreateThumbnail and keeps the record until
 * TakeThumbInfo moves it out.
 */
#include "panel/teasythumbnailthreadrequest.h"

#include "foundation/tmirelthread.h"

TEasyThumbnailThreadRequest::TEasyThumbnailThreadRequest()
{
    SetPriority(ThumbnailRequestPriority);
    SetRequestType(ThumbnailRequestKind);
}

TEasyThumbnailThreadRequest::~TEasyThumbnailThreadRequest() = default;

void TEasyThumbnailThreadRequest::Assign(const TListThreadRequest &source)
{
    TListThreadRequest::Assign(source);
    // A source of another kind passes on only its base part. The finished record is not copied,
    // since it has a single owner.
    if (const auto *other = dynamic_cast<const TEasyThumbnailThreadRequest *>(&source)) {
        FFileName = other->FFileName;
        FFolder = other->FFolder;
        FSources = other->FSources;
        FBackgroundColor = other->FBackgroundColor;
        FThumbSize = other->FThumbSize;
        FUseExifThumbnail = other->FUseExifThumbnail;
        FUseShellExtraction = other->FUseShellExtraction;
        FUseSubsampling = other->FUseSubsampling;
    }
}

bool TEasyThumbnailThreadRequest::HandleRequest()
{
    TThumbnailOptions options;
    options.Width = FThumbSize.width();
    options.Height = FThumbSize.height();
    options.UseSubsampling = FUseSubsampling;
    options.UseShellExtraction = FUseShellExtraction;
    options.UseExifThumbnail = FUseExifThumbnail;
    // Orientation is always applied; the other switches come from the request.
    options.UseExifOrientation = true;
    options.BackgroundColor = FBackgroundColor;
    try {
        FInternalThumbInfo
            = CreateThumbnail(FFileName, FFolder, options, FSources.get(), CancelledFlag());
    } catch (...) {
        // Drops a record from an earlier run, so a null record reliably means failure. The
        // exception ends here and does not reach the worker.
        FInternalThumbInfo.reset();
        qWarning("No thumbnail for %s: %s",
                 FFileName.constData(),
                 qUtf8Printable(TMirelThread::ExceptionText(std::current_exception())));
    }
    return true;
}
