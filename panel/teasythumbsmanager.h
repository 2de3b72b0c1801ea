#pragma once

#include "panel/teasythumbnail.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <memory>

class TEasyThumbnailThreadRequest;

// The thumbnail side of one list: its thumbnail settings and the sources its thumbnail requests
// draw from. The freedesktop thumbnail cache stands in for a per-folder album: each request
// looks there first and, with AutoSave, stores what it made, so the album is read and written
// one item at a time on the workers, and never beside the user's files (a read-only folder needs
// no exception). Main thread; the sources it hands out are shared and never change, so a
// setting changed while requests run takes effect for the next ones.
class TEasyThumbsManager : public QObject
{
    Q_OBJECT

public:
    // owner: the list the manager serves, also its controller.
    explicit TEasyThumbsManager(QObject *owner = nullptr);
    ~TEasyThumbsManager() override;

    QObject *Controller() const { return fController; }

    // Thumbnails made are stored in the cache.
    bool AutoSave() const { return fAutoSave; }
    void SetAutoSave(bool value);
    // Types the program does not draw itself come from the cache and the thumbnailers.
    bool UseShellExtraction() const { return fUseShellExtraction; }
    void SetUseShellExtraction(bool value) { fUseShellExtraction = value; }
    // How long a thumbnailer may run before it is killed (10 seconds unless set).
    int ThumbnailerTimeout() const { return fThumbnailerTimeoutMs; }
    void SetThumbnailerTimeout(int milliseconds);

    // Finds the cache and reads the installed thumbnailers: on first use, or again with force
    // (thumbnailers installed or removed meanwhile, or the cache moved).
    void LoadAlbum(bool force = false);
    std::shared_ptr<const TThumbnailSources> Sources();

    // A thumbnail request for the file at path (bytes) of the list's item, with the manager's
    // settings and sources: priority 50, kind 1.
    std::unique_ptr<TEasyThumbnailThreadRequest> CreateRequest(const void *item,
                                                               const QByteArray &path,
                                                               bool folder,
                                                               const QSize &size,
                                                               const QColor &background);

private:
    void changeSources(const std::function<void(TThumbnailSources &)> &change);

    QPointer<QObject> fController;
    std::shared_ptr<const TThumbnailSources> fSources; // null until loaded
    bool fAutoSave = true;
    bool fUseShellExtraction = true;
    int fThumbnailerTimeoutMs = 10000;
};
