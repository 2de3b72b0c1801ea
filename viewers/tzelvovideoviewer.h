#pragma once

#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewer.h"

#include <QString>

class QAudioOutput;
class QLabel;
class QMediaPlayer;
class QPushButton;
class QSlider;
class QVideoWidget;

// Video files on the file system (".avi", ".mpg", ".wmv") in the viewer window, played by
// TVideoViewFrame. Items in archives or on FTP sites are not offered.
class TZelvoVideoViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoVideoViewer)

public:
    TZelvoVideoViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpHigh; }

    // A frame laid out for 1024 by 768, playing the file at once.
    QWidget *CreateViewFrame(QWidget *owner) override;
};

// A second video class that is never available: it leads the registry by priority but offers
// nothing and makes no frame.
class TZelvoVideoLanViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoVideoLanViewer)

public:
    TZelvoVideoLanViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static bool NeedsDownload() { return false; }
    static TZelvoViewerPriority Priority() { return vpHighest; }
};

// The picture (kept in its aspect ratio on an orange ground) over a bar with Play/Pause, the
// position with "h:mm:ss / h:mm:ss" and the volume. Space in the window toggles Play/Pause. A file
// the player cannot open or decode shows the player's error text in place of the picture; without
// a sound device the picture plays silently. The player stops before the frame goes, so no frame
// arrives afterwards. Main thread only.
class TVideoViewFrame : public TViewerFrame
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 798;
    static constexpr int kDesignHeight = 329;

    explicit TVideoViewFrame(QWidget *parent = nullptr);
    ~TVideoViewFrame() override;

    QMediaPlayer *Player() const { return fPlayer; }
    QAudioOutput *AudioOutput() const { return fAudioOutput; }
    QVideoWidget *VideoWidget() const { return fVideoWidget; }
    QLabel *ErrorLabel() const { return fErrorLabel; }
    QPushButton *PlayButton() const { return fPlayButton; }
    QSlider *PositionSlider() const { return fPositionSlider; }
    QLabel *TimeLabel() const { return fTimeLabel; }
    QSlider *VolumeSlider() const { return fVolumeSlider; }

    // Plays path from its start.
    void OpenFile(const QString &path);
    // Pauses a playing file, else plays it.
    void TogglePlay();

    // Space toggles Play/Pause.
    bool FrameKeyDown(QKeyEvent *event) override;

    // "h:mm:ss" of a time in milliseconds.
    static QString TimeText(qint64 milliseconds);

protected:
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void playerStateChanged();
    void playerDurationChanged();
    void playerPositionChanged();
    void playerError();
    void playerMediaStatusChanged();

private:
    void FrameResize();
    void showError(const QString &text);
    void updateTime();
    void updatePlayButton();

    QMediaPlayer *fPlayer = nullptr;
    QAudioOutput *fAudioOutput = nullptr;
    QVideoWidget *fVideoWidget = nullptr;
    QLabel *fErrorLabel = nullptr;
    QWidget *fBar = nullptr;
    QPushButton *fPlayButton = nullptr;
    QSlider *fPositionSlider = nullptr;
    QLabel *fTimeLabel = nullptr;
    QSlider *fVolumeSlider = nullptr;
    bool fSeeking = false;
};

// Adds each class to the registry in its module's place.
void RegisterVideoViewer();
void RegisterVideoLanViewer();
