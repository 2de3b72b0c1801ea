#pragma once

#include "viewers/tzelvoviewer.h"

#include <QImage>
#include <QString>

class QWidget;

// What every picture viewer shares: the frame (TImageViewerFrame) and its six commands. Not
// registered itself; CanView stays with the subclasses.
class TZelvoImageViewer : public TZelvoViewer
{
public:
    using TZelvoViewer::TZelvoViewer;

    // Decodes FileName away from the main thread (the window keeps painting; a box with Cancel
    // shows after 0.5 s) and answers the frame, or null: nothing decoded, or the user cancelled
    // (FetchCancelled() then tells the opener to say nothing).
    QWidget *CreateViewFrame(QWidget *owner) override;
    bool GetCommand(int index,
                    QWidget *frame,
                    QString &commandStr,
                    int &imageIndex,
                    std::function<void()> &event) override;

    // The decode of FileName as a job that needs nothing of this object (it may outlive it).
    // With a bound, a picture whose longer side is far beyond it may come smaller (never below
    // the bound); fullSize then still tells the picture's own size. A null picture comes with
    // why (when given): the reason in words for the user.
    virtual std::function<QImage(QSize *fullSize, QString *why)> GraphicJob(QSize bound
                                                                            = {}) const = 0;

    // The message for a picture that cannot be shown: the item's name and why.
    static QString CannotShowText(const TZelvoFile *item, const QString &why);
};

// Pictures the graphics library reads, shown in a frame and handed out as pictures; JPEGs also
// give their embedded small picture. CreateViewGraphic and CreateViewThumb touch only images
// (no widget, setting or icon), so the slide show's loader may call them on its thread.
class TZelvoBitmapViewer : public TZelvoImageViewer
{
    ZELVO_VIEWER_CLASS(TZelvoBitmapViewer)

public:
    // The side an SVG drawing is fitted into (never enlarged).
    static constexpr int kMaxSvgSide = 1024;
    // Pictures needing more memory than this (MB) to decode are not viewable.
    static constexpr int kAllocationLimitMB = 1024;

    TZelvoBitmapViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpHigh; }

    QImage CreateViewGraphic() override;
    QImage CreateViewThumb(int &imageWidth, int &imageHeight) override;
    std::function<QImage(QSize *fullSize, QString *why)> GraphicJob(QSize bound
                                                                    = {}) const override;

    // The picture of the file at path, upright by its EXIF orientation, 32 bits per pixel; null
    // on any failure (never a message). SVG by its extension, every other format by the file's
    // content. Any thread. With a bound, a format that decodes at a reduced scale (JPEG) gives
    // the smallest such picture whose longer side still reaches the bound's longer side; fullSize
    // (when given) gets the picture's own upright size, and why (when given) the reason for a
    // null picture, in words for the user.
    static QImage DecodePicture(const QString &path,
                                QSize bound = {},
                                QSize *fullSize = nullptr,
                                QString *why = nullptr);
    // The small picture embedded in a JPEG's EXIF block, upright, with the photo's size (from
    // the EXIF size tags, else the small picture's own); null, sizes untouched, when there is
    // none. Any thread.
    static QImage DecodeThumb(const QString &path, int &imageWidth, int &imageHeight);
};

// Adds the picture viewer to the registry.
void RegisterImageViewer();
