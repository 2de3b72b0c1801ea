#pragma once

#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewer.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QWidget>

#include <atomic>
#include <memory>
#include <thread>

// Previews of files through the desktop's thumbnailers: the programs other packages register per
// file type (freedesktop ".thumbnailer" entries) to draw a picture of a file. A file whose type,
// known by its extension alone, has such a program is offered; the control runs the program once
// at its first paint and draws the picture fitted into itself.

// The thumbnailer entry (its file) for the type the extension of fileName gives; "" when the
// desktop has none.
QString GetPreviewGUIDStr(const QString &fileName);

// Draws the preview of one file. The program runs on a worker, at most kRunTimeoutMs, and is
// stopped (with whatever it started) when another file is set or the control goes. Main thread.
class THostPreviewHandler : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kRunTimeoutMs = 30000;
    static constexpr int kMaxSize = 1024;

    explicit THostPreviewHandler(QWidget *parent = nullptr);
    ~THostPreviewHandler() override;

    QString FileName() const { return FFileName; }
    // Stores the name (its bytes given apart, for a name that is not UTF-8) and loads its
    // preview; it is drawn from the next paint.
    void SetFileName(const QString &fileName, const QByteArray &fileNameBytes = QByteArray());

    QString PreviewGUIDStr() const { return FPreviewGUIDStr; }
    // Whether the program has been started for the current file.
    bool Loaded() const { return FLoaded; }
    // The picture the program made; null before or when it failed.
    QImage Picture() const { return fPicture; }
    // The picture size asked for a control whose larger side is side: the thumbnail sizes 128,
    // 256, 512 and 1024, the nearest at or above it, at most 1024.
    static int RunSize(int side);

signals:
    // The run for the current file ended (made: a picture came).
    void PreviewDone(bool made);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void LoadPreview();
    void startRun();
    void unload();

    QString FPreviewGUIDStr;
    QString FFileName;
    QByteArray fFileBytes;
    bool FLoaded = false;
    QImage fPicture;
    std::shared_ptr<std::atomic<bool>> fCancel;
    std::thread fWorker;
};

class TZelvoPreviewViewerFrame : public TViewerFrame
{
    Q_OBJECT

public:
    explicit TZelvoPreviewViewerFrame(QWidget *parent = nullptr);

    THostPreviewHandler *PV() const { return fPV; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    THostPreviewHandler *fPV = nullptr;
};

class TZelvoPreviewViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoPreviewViewer)

public:
    TZelvoPreviewViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpHigh; }

    QWidget *CreateViewFrame(QWidget *owner) override;
    void Render(QWidget *frame) override;
};

// Adds the preview viewer to the registry.
void RegisterPreviewViewer();
