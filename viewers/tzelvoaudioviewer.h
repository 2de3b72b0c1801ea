#pragma once

#include "audio/taudioplayer.h"
#include "foundation/itranslatable.h"
#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewer.h"

#include <QString>
#include <QStringList>

#include <memory>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class TAeroButton;
class TAeroPanel;
class TAudio;
class TZelvoRollUp;

// Audio files and ".m3u" play lists in the viewer window (and the quick view): played by
// TAudioViewFrame. The filter is not looked at; any size.
class TZelvoAudioViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TZelvoAudioViewer)

public:
    TZelvoAudioViewer(TZelvoFolder *folder, TZelvoFile *item);

    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static TZelvoViewerPriority Priority() { return vpNormal; }

    // A play list for ".m3u", else the one file, playing at once; none for a file that cannot
    // be played (FailureText says so).
    QWidget *CreateViewFrame(QWidget *owner) override;
    // Stops the sound before the frame goes, so no end of file steps on afterwards.
    void Close(QWidget *&frame) override;
};

// The player's window: the play list (hidden for one file), the caption bar with the file name and
// title, Previous/Play/Pause/Next, the position and volume gauges, and under roll-ups the tags and
// format (shown, never written). Keys come from the host through FrameKeyDown. Main thread only.
class TAudioViewFrame : public TViewerFrame, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int kDesignWidth = 746;
    static constexpr int kDesignHeight = 304;
    static constexpr int kListWidth = 185;
    static constexpr int kPlayerWidth = 561;

    explicit TAudioViewFrame(QWidget *parent = nullptr);
    ~TAudioViewFrame() override;

    TZelvoAudioViewer *Viewer() const { return fViewer; }
    void SetViewer(TZelvoAudioViewer *value) { fViewer = value; }
    QString Directory() const { return fDirectory; }
    TAudioPlayer *AudioPlayer() const { return fAudioPlayer; }

    // Plays one file; false when no codec opens it (told with message 40243 when asked).
    bool SetPlayFile(const QString &path, bool errorMessageOnFail = true);
    void SetPlayList(const QString &path);
    // Plays path; false (with message 40243 when asked) when no codec opens it.
    bool OpenFile(const QString &path, bool errorMessageOnFail);
    // Stops and frees the codec without OnPlayEnd.
    void CloseAudio();

    void Next();
    void Previous();
    void PlayClick();
    void PauseClick();
    // A click at x on the position gauge and on the volume gauge.
    void GaugeClick(int x);
    void VolumeClick(int x);

    bool FrameKeyDown(QKeyEvent *event) override;
    void Translate() override;

    // The play list's entries: their paths, and whether opening failed.
    QStringList Entries() const;
    bool EntryFailed(int row) const;
    int CurrentEntry() const;
    // What the list draws for an entry: its name without folder and extension, " (open failed)"
    // added for a failed one, and the colour.
    void EntryLook(int row, QString &text, QColor &color) const;
    bool PlayListMode() const { return fPlayListMode; }

    // The codec class the viewer picks for a path (by its extension); null when none reads it.
    static std::unique_ptr<TAudio> CreateCodec(const QString &path);
    // The paths of a ".m3u" list: UTF-8 (with or without byte-order mark) or Windows-1252, one an
    // entry, "#" lines and blank lines left out, "file:" URIs and relative entries made paths.
    static QStringList ReadPlayList(const QString &path);
    // "hh:nn:ss" of milliseconds taken as a time of day.
    static QString TimeText(uint32_t milliseconds);

    TAeroPanel *InformationBar() const { return fApInformation; }
    TAeroPanel *PositionGauge() const { return fZelvoGauge1; }
    TAeroPanel *VolumeGauge() const { return fApVolume; }
    TAeroButton *PauseButton() const { return fBtnPause; }
    TAeroButton *PlayButton() const { return fBtnPlay; }
    TAeroButton *NextButton() const { return fBtnNext; }
    TAeroButton *PreviousButton() const { return fBtnPrevious; }
    QListWidget *ListBox() const { return fListBox1; }
    QPlainTextEdit *TagMemo() const { return fMemo1; }
    QPlainTextEdit *FormatMemo() const { return fMemo2; }
    QLineEdit *TitleEdit() const { return fEdtTitle; }
    TZelvoRollUp *OptionsPanel() const { return fOptionsPanel; }
    TZelvoRollUp *FiltersPanel() const { return fFiltersPanel; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void listClick();
    void selectEntry(int row);
    void positionChanged(uint32_t milliseconds);
    void playEnded();
    void showVolume();
    void updatePauseCaption();
    void setPosition(int64_t milliseconds);
    void layoutPanels();
    void fitHeight();
    void showDeviceProblem(const QString &path);

    TZelvoAudioViewer *fViewer = nullptr;
    QString fDirectory;
    QString fCurrentFile;
    TAudioPlayer *fAudioPlayer = nullptr;
    bool fPlayListMode = false;
    bool fListClickAttached = true;

    TAeroPanel *fAeroPanel1 = nullptr;
    QListWidget *fListBox1 = nullptr;
    TAeroPanel *fAeroPanel3 = nullptr;
    QWidget *fPanel2 = nullptr;
    TAeroPanel *fApInformation = nullptr;
    QLabel *fImage1 = nullptr;
    TAeroButton *fBtnPrevious = nullptr;
    TAeroButton *fBtnPlay = nullptr;
    TAeroButton *fBtnPause = nullptr;
    TAeroButton *fBtnNext = nullptr;
    TAeroPanel *fZelvoGauge1 = nullptr;
    TAeroPanel *fApVolume = nullptr;
    QWidget *fOptionsClientPanel = nullptr;
    TZelvoRollUp *fOptionsPanel = nullptr;
    QPlainTextEdit *fMemo1 = nullptr;
    QPlainTextEdit *fMemo2 = nullptr;
    QWidget *fFiltersClientPanel = nullptr;
    TZelvoRollUp *fFiltersPanel = nullptr;
    QLineEdit *fEdtTitle = nullptr;
    QLineEdit *fEdtAlbum = nullptr;
    QLineEdit *fEdtArtist = nullptr;
    QLineEdit *fEdtGenre = nullptr;
    QPlainTextEdit *fMmComment = nullptr;
    QLabel *fTntLabel[5] = {};
};

// Adds the class to the viewer registry in its module's place.
void RegisterAudioViewer();
