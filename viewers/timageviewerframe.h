#pragma once

#include "foundation/itranslatable.h"
#include "viewers/tviewerframe.h"

#include <QImage>
#include <QWidget>

class QKeyEvent;
class QScrollArea;
class TZelvoImageViewer;
class TZelvoViewer;

// The picture inside the image frame's scroll box. Proportional: it fills the box and shows the
// picture centred, shrunk to fit (never enlarged). Otherwise it has the picture's size and the
// box scrolls it. Main thread only.
class TImageViewerImage : public QWidget
{
    Q_OBJECT

public:
    explicit TImageViewerImage(QWidget *parent = nullptr);

    QImage Picture() const { return fPicture; }
    // fullSize: the picture's own size when picture is a reduced decode of it.
    void SetPicture(const QImage &picture, QSize fullSize = {});
    QSize FullSize() const { return fFullSize; }
    bool Reduced() const { return fFullSize != fPicture.size(); }
    bool Proportional() const { return fProportional; }
    void SetProportional(bool value);
    // Where the picture is drawn in the widget.
    QRect PictureRect() const;
    // Shown in place of a picture: why there is none.
    QString Message() const { return fMessage; }
    void SetMessage(const QString &text);

signals:
    // The picture has been painted (tests and benchmarks wait for it).
    void Painted();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage fPicture;
    QSize fFullSize;
    bool fProportional = true;
    QString fMessage;
};

// The picture viewer's frame in the viewer window: a white scroll box (ScrollBox1) holding the
// picture (Image), with the commands Previous, Next, fit or actual size, Open, Delete and Close;
// Left, Right and Delete keys run the first, second and fifth. The viewer (Viewer) belongs to the
// window. Main thread only.
class TImageViewerFrame : public TViewerFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TImageViewerFrame(QWidget *parent = nullptr);
    ~TImageViewerFrame() override;

    void Translate() override;

    QScrollArea *ScrollBox1() const { return fScrollBox1; }
    TImageViewerImage *Image() const { return fImage; }
    TZelvoImageViewer *Viewer() const { return fViewer; }
    void SetViewer(TZelvoImageViewer *viewer) { fViewer = viewer; }
    void SetPicture(const QImage &picture, QSize fullSize = {})
    {
        fImage->SetPicture(picture, fullSize);
    }

    void Previous();
    void Next();
    // Fit into the window, or the actual size with scrolling.
    void ToggleFit();
    // The file with the program the desktop associates with it.
    void Open();
    // Asks, deletes the file and shows the next picture (the previous one after the last);
    // closes the window when no picture is left.
    void Delete();
    void Close();

    bool FrameKeyDown(QKeyEvent *event) override;

    // Decodes viewer's file away from the main thread (the windows keep painting; a box with
    // Cancel over owner after 0.5 s). False when the user cancelled; picture is then null. With
    // a bound the picture may be a reduced decode (see GraphicJob); fullSize gets its own size;
    // why gets the reason for a null picture.
    static bool LoadPicture(TZelvoImageViewer *viewer,
                            QWidget *owner,
                            QImage &picture,
                            QSize bound = {},
                            QSize *fullSize = nullptr,
                            QString *why = nullptr);
    // What a picture shown to fit needs: the largest screen's longer side, both ways (the window
    // may go to any screen, the picture may stand either way).
    static QSize FitBound();

private:
    void step(bool forward);
    // The viewer's current item decoded into Image (cleared, with why, when it decodes to
    // nothing) and the caption.
    void showCurrent();

    QScrollArea *fScrollBox1 = nullptr;
    TImageViewerImage *fImage = nullptr;
    TZelvoImageViewer *fViewer = nullptr;
};
