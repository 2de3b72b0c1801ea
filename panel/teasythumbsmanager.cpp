/*
 * Keeps a list's thumbnail settings and hands them to new requests, together with a shared sources
 * object. That object is made on first use and replaced, not edited, when a setting changes.
 */
#include "panel/teasythumbsmanager.h"

#include "panel/teasythumbnailthreadrequest.h"

TEasyThumbsManager::TEasyThumbsManager(QObject *owner)
    : QObject(owner)
    , fController(owner)
{}

TEasyThumbsManager::~TEasyThumbsManager() = default;

void TEasyThumbsManager::SetAutoSave(bool value)
{
    fAutoSave = value;
    // The field is kept as well, because LoadAlbum builds new sources from the fields, be it the
    // first time or by force.
    changeSources([value](TThumbnailSources &sources) { sources.StoreInCache = value; });
}

void TEasyThumbsManager::SetThumbnailerTimeout(int milliseconds)
{
    fThumbnailerTimeoutMs = qMax(0, milliseconds);
    changeSources([this](TThumbnailSources &sources) {
        sources.ThumbnailerTimeoutMs = fThumbnailerTimeoutMs;
    });
}

void TEasyThumbsManager::LoadAlbum(bool force)
{
    if (fSources && !force)
        return;
    // Filled completely before it goes into fSources, where it is const.
    auto sources = std::make_shared<TThumbnailSources>();
    sources->ThumbnailerTimeoutMs = fThumbnailerTimeoutMs;
    sources->StoreInCache = fAutoSave;
    fSources = std::move(sources);
}

std::shared_ptr<const TThumbnailSources> TEasyThumbsManager::Sources()
{
    LoadAlbum(false);
    return fSources;
}

std::unique_ptr<TEasyThumbnailThreadRequest>
TEasyThumbsManager::CreateRequest(const void *item,
                                  const QByteArray &path,
                                  bool folder,
                                  const QSize &size,
                                  const QColor &background)
{
    auto request = std::make_unique<TEasyThumbnailThreadRequest>();
    request->SetItem(item);
    request->SetFileName(path);
    request->SetFolder(folder);
    request->SetThumbSize(size);
    request->SetBackgroundColor(background);
    request->SetUseShellExtraction(fUseShellExtraction);
    // Sources() loads on first use, so no LoadAlbum call is needed before the first request.
    request->SetSources(Sources());
    return request;
}

void TEasyThumbsManager::changeSources(const std::function<void(TThumbnailSources &)> &change)
{
    if (!fSources)
        return; // applied when the sources are made
    // Requests already made hold the old object and may be reading it on a worker; changing it in
    // place would be a data race.
    auto changed = std::make_shared<TThumbnailSources>(*fSources);
    change(*changed);
    fSources = std::move(changed);
}
