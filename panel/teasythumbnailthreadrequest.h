#pragma once

#include "panel/teasythumbnail.h"
#include "panel/tlistworkermanager.h"

#include <QByteArray>
#include <QColor>
#include <QSize>

#include <memory>

// Makes the thumbnail of one file on a worker (see CreateThumbnail). The request holds the
// file's path and the shared sources, never the list's objects; the record it makes stays in the
// request until the list takes it on the main thread.
class TEasyThumbnailThreadRequest : public TListThreadRequest
{
public:
    // How the list queues these requests.
    static constexpr int ThumbnailRequestPriority = 50;
    static constexpr int ThumbnailRequestKind = 1;

    TEasyThumbnailThreadRequest();
    ~TEasyThumbnailThreadRequest() override;

    // Copies the base request and, from another thumbnail request, its file, sources,
    // background colour, size and the three flags.
    void Assign(const TListThreadRequest &source) override;
    // Worker thread; answers true. A failure leaves no record.
    bool HandleRequest() override;

    // The file, as the bytes of its path, and whether it is a folder.
    QByteArray FileName() const { return FFileName; }
    void SetFileName(const QByteArray &path) { FFileName = path; }
    bool Folder() const { return FFolder; }
    void SetFolder(bool value) { FFolder = value; }
    // The cache and thumbnailers to use; none means the program's own drawing only.
    std::shared_ptr<const TThumbnailSources> Sources() const { return FSources; }
    void SetSources(std::shared_ptr<const TThumbnailSources> sources)
    {
        FSources = std::move(sources);
    }

    QColor BackgroundColor() const { return FBackgroundColor; }
    void SetBackgroundColor(const QColor &value) { FBackgroundColor = value; }
    bool UseExifThumbnail() const { return FUseExifThumbnail; }
    void SetUseExifThumbnail(bool value) { FUseExifThumbnail = value; }
    bool UseShellExtraction() const { return FUseShellExtraction; }
    void SetUseShellExtraction(bool value) { FUseShellExtraction = value; }
    bool UseSubsampling() const { return FUseSubsampling; }
    void SetUseSubsampling(bool value) { FUseSubsampling = value; }
    QSize ThumbSize() const { return FThumbSize; }
    void SetThumbSize(const QSize &value) { FThumbSize = value; }

    // The record made, still owned by the request; null when none was made.
    const TThumbInfo *InternalThumbInfo() const { return FInternalThumbInfo.get(); }
    // Hands the record over (main thread).
    std::unique_ptr<TThumbInfo> TakeThumbInfo() { return std::move(FInternalThumbInfo); }

private:
    QColor FBackgroundColor = Qt::white;
    bool FUseExifThumbnail = true;
    bool FUseShellExtraction = true;
    bool FUseSubsampling = true;
    std::unique_ptr<TThumbInfo> FInternalThumbInfo;
    QSize FThumbSize{96, 96};
    QByteArray FFileName;
    bool FFolder = false;
    std::shared_ptr<const TThumbnailSources> FSources;
};
