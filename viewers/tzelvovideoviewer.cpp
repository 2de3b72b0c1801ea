/*
 * Offers disk files with a few video extensions to the viewer window and plays them through Qt
 * Multimedia. CreateViewFrame builds a TVideoViewFrame and starts playback before handing it back.
 * Inside the frame the controls only give orders to the player, while the button text, slider and
 * time label are refreshed from the player's signals, so they follow it however its state was
 * changed. Errors also arrive by signal and swap the picture for a label. The destructor must shut
 * the player down before the child widgets go.
 */
#include "viewers/tzelvovideoviewer.h"

#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "viewers/tzelvoviewers.h"

#include <QApplication>
#include <QAudioOutput>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QUrl>
#include <QVBoxLayout>
#include <QVideoWidget>

#include <algorithm>

namespace {

// The extension is compared with its leading dot and without regard to case: ".AVI" becomes ".avi"
// and matches, while "avi" or an empty string does not.
bool isVideoExtension(const QString &ext)
{
    static const QStringList extensions{
        QStringLiteral(".avi"), QStringLiteral(".mpg"), QStringLiteral(".wmv")};
    return extensions.contains(ext.toLower());
}

} // namespace

// ---- TZelvoVideoViewer

TZelvoVideoViewer::TZelvoVideoViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoVideoViewer::CanView(const TZelvoFile *item,
                                                    TZelvoViewerCapabilities filter)
{
    // The null test comes first because the later ones read the item. The extension alone decides,
    // not the content, so a damaged ".avi" is still offered and fails later in the player.
    if (!item || !filter.Contains(vcFrame) || !item->IsFileSystem()
        || !isVideoExtension(item->GetExtension()))
        return {};
    return {vcFrame};
}

QWidget *TZelvoVideoViewer::CreateViewFrame(QWidget *owner)
{
    auto *frame = new TVideoViewFrame(owner);
    // Replaces the smaller design size that the frame's constructor set.
    frame->setGeometry(0, 0, 1024, 768);
    // CanView lets only file system items through, so this is the item's own path and no copy was
    // fetched.
    frame->OpenFile(FileName());
    return frame;
}

// ---- TZelvoVideoLanViewer

TZelvoVideoLanViewer::TZelvoVideoLanViewer(TZelvoFolder *folder, TZelvoFile *item)
    : TZelvoViewer(folder, item, NeedsDownload())
{}

TZelvoViewerCapabilities TZelvoVideoLanViewer::CanView(const TZelvoFile *, TZelvoViewerCapabilities)
{
    return {};
}

// ---- TVideoViewFrame

TVideoViewFrame::TVideoViewFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    setObjectName(QStringLiteral("VideoViewFrame"));
    // The window takes the frame's size, then the frame fills it.
    SetAlign(alCustom);
    resize(kDesignWidth, kDesignHeight);
    // Without the fill the Window colour set below would not be painted behind the picture.
    setAutoFillBackground(true);
    QPalette look = palette();
    look.setColor(QPalette::Window, QColor(255, 128, 0));
    setPalette(look);
    setFocusPolicy(Qt::StrongFocus);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    fVideoWidget = new QVideoWidget(this);
    fVideoWidget->setObjectName(QStringLiteral("VideoWidget"));
    fVideoWidget->setAspectRatioMode(Qt::KeepAspectRatio);
    // Picture and error label both have stretch 1, but only one of them is shown at a time and a
    // hidden widget takes no room, so the visible one gets all the height above the bar.
    column->addWidget(fVideoWidget, 1);

    fErrorLabel = new QLabel(this);
    fErrorLabel->setObjectName(QStringLiteral("ErrorLabel"));
    fErrorLabel->setAlignment(Qt::AlignCenter);
    fErrorLabel->setWordWrap(true);
    fErrorLabel->setTextFormat(Qt::PlainText);
    fErrorLabel->hide();
    column->addWidget(fErrorLabel, 1);

    fBar = new QWidget(this);
    fBar->setObjectName(QStringLiteral("Bar"));
    fBar->setAutoFillBackground(true);
    // Children inherit the frame's palette, so the bar would turn orange without the application's
    // own palette.
    fBar->setPalette(QApplication::palette());
    auto *row = new QHBoxLayout(fBar);
    row->setContentsMargins(4, 2, 4, 2);
    fPlayButton = new QPushButton(fBar);
    fPlayButton->setObjectName(QStringLiteral("PlayButton"));
    // A focused button would take Space as its own click, so neither the button nor the sliders
    // accept focus.
    fPlayButton->setFocusPolicy(Qt::NoFocus);
    row->addWidget(fPlayButton);
    fPositionSlider = new QSlider(Qt::Horizontal, fBar);
    fPositionSlider->setObjectName(QStringLiteral("PositionSlider"));
    fPositionSlider->setFocusPolicy(Qt::NoFocus);
    // Nothing can be dragged until playerDurationChanged brings the real length.
    fPositionSlider->setRange(0, 0);
    row->addWidget(fPositionSlider, 1);
    fTimeLabel = new QLabel(fBar);
    fTimeLabel->setObjectName(QStringLiteral("TimeLabel"));
    row->addWidget(fTimeLabel);
    fVolumeSlider = new QSlider(Qt::Horizontal, fBar);
    fVolumeSlider->setObjectName(QStringLiteral("VolumeSlider"));
    fVolumeSlider->setFocusPolicy(Qt::NoFocus);
    fVolumeSlider->setRange(0, 100);
    // Set before valueChanged is connected, so the output is not told; it starts at full volume
    // anyway, which 100 stands for.
    fVolumeSlider->setValue(100);
    fVolumeSlider->setFixedWidth(80);
    row->addWidget(fVolumeSlider);
    column->addWidget(fBar);

    fPlayer = new QMediaPlayer(this);
    fAudioOutput = new QAudioOutput(this);
    fPlayer->setAudioOutput(fAudioOutput);
    fPlayer->setVideoOutput(fVideoWidget);

    connect(fPlayButton, &QPushButton::clicked, this, &TVideoViewFrame::TogglePlay);
    // Connected by name: Qt Multimedia is loaded by the first player made (see the viewers'
    // CMakeLists.txt), and a connection by member pointer would need its meta-object at the start.
    connect(fPlayer,
            SIGNAL(playbackStateChanged(QMediaPlayer::PlaybackState)),
            this,
            SLOT(playerStateChanged()));
    connect(fPlayer, SIGNAL(durationChanged(qint64)), this, SLOT(playerDurationChanged()));
    connect(fPlayer, SIGNAL(positionChanged(qint64)), this, SLOT(playerPositionChanged()));
    // sliderMoved comes from the user's dragging and not from setValue, so the slider following
    // the playback does not seek. fSeeking covers a positionChanged that arrives while setPosition
    // is still running.
    connect(fPositionSlider, &QSlider::sliderMoved, this, [this](int value) {
        fSeeking = true;
        fPlayer->setPosition(value);
        fSeeking = false;
    });
    connect(fVolumeSlider, &QSlider::valueChanged, this, [this](int value) {
        // Maps 0 to 100 onto the output's 0.0 to 1.0: 50 gives 0.5.
        fAudioOutput->setVolume(float(value) / 100.0f);
    });
    connect(
        fPlayer, SIGNAL(errorOccurred(QMediaPlayer::Error, QString)), this, SLOT(playerError()));
    connect(fPlayer,
            SIGNAL(mediaStatusChanged(QMediaPlayer::MediaStatus)),
            this,
            SLOT(playerMediaStatusChanged()));

    // No signal has come yet, so the first texts are set by hand: "Play" and "0:00:00 / 0:00:00".
    updatePlayButton();
    updateTime();
}

TVideoViewFrame::~TVideoViewFrame()
{
    // The pipeline ends before the picture's widget goes: no frame reaches a freed sink.
    fPlayer->stop();
    fPlayer->setVideoOutput(static_cast<QObject *>(nullptr));
    // As a child the player would otherwise be deleted only after this body, together with the
    // other children.
    delete fPlayer;
    fPlayer = nullptr;
}

void TVideoViewFrame::OpenFile(const QString &path)
{
    // Undoes what showError did, so a good file opened after a bad one gets its picture back.
    fErrorLabel->hide();
    fVideoWidget->show();
    fPlayer->setSource(QUrl::fromLocalFile(path));
    fPlayer->play();
}

void TVideoViewFrame::TogglePlay()
{
    // Paused and stopped are treated alike: both go on to play().
    if (fPlayer->playbackState() == QMediaPlayer::PlayingState)
        fPlayer->pause();
    else
        fPlayer->play();
}

bool TVideoViewFrame::FrameKeyDown(QKeyEvent *event)
{
    // Only a bare Space counts; with Shift or Ctrl held the answer is false and nothing toggles.
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        TogglePlay();
        return true;
    }
    return false;
}

QString TVideoViewFrame::TimeText(qint64 milliseconds)
{
    // Part seconds are dropped and a negative time counts as 0. 3723000 ms is 3723 s: 3723 / 3600
    // = 1, 3723 / 60 % 60 = 2, 3723 % 60 = 3, giving "1:02:03". Hours are neither padded nor
    // wrapped.
    const qint64 seconds = std::max<qint64>(0, milliseconds / 1000);
    return QStringLiteral("%1:%2:%3")
        .arg(seconds / 3600)
        .arg(seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

void TVideoViewFrame::resizeEvent(QResizeEvent *event)
{
    TViewerFrame::resizeEvent(event);
    FrameResize();
}

void TVideoViewFrame::FrameResize()
{
    // The layout gives the picture and the bar the frame's whole width.
    if (layout())
        layout()->setGeometry(rect());
}

void TVideoViewFrame::playerStateChanged()
{
    updatePlayButton();
}

void TVideoViewFrame::playerDurationChanged()
{
    // The slider counts in milliseconds, so its value goes to setPosition unscaled.
    fPositionSlider->setRange(0, int(fPlayer->duration()));
    updateTime();
}

void TVideoViewFrame::playerPositionChanged()
{
    // While the user holds the handle, playback must not pull it away; the time label still
    // follows.
    if (!fSeeking && !fPositionSlider->isSliderDown())
        fPositionSlider->setValue(int(fPlayer->position()));
    updateTime();
}

void TVideoViewFrame::playerError()
{
    if (fPlayer->error() != QMediaPlayer::NoError)
        showError(fPlayer->errorString());
}

void TVideoViewFrame::playerMediaStatusChanged()
{
    // A bad file can show up as a status as well as an error. Both end in showError, and running
    // it twice only sets the text again.
    if (fPlayer->mediaStatus() == QMediaPlayer::InvalidMedia)
        showError(fPlayer->errorString());
}

void TVideoViewFrame::showError(const QString &text)
{
    // The bar stays usable and the player is left as it is; OpenFile brings the picture back.
    fVideoWidget->hide();
    fErrorLabel->setText(text);
    fErrorLabel->show();
}

void TVideoViewFrame::updateTime()
{
    fTimeLabel->setText(TimeText(fPlayer->position()) + QStringLiteral(" / ")
                        + TimeText(fPlayer->duration()));
}

void TVideoViewFrame::updatePlayButton()
{
    // The text names what a click will do, not the present state, and must agree with the test in
    // TogglePlay.
    fPlayButton->setText(fPlayer->playbackState() == QMediaPlayer::PlayingState
                             ? QStringLiteral("Pause")
                             : QStringLiteral("Play"));
}

void RegisterVideoViewer()
{
    // The registry keeps only the address; the class object is a function-local static, so it
    // outlasts the call.
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoVideoViewer>()});
}

void RegisterVideoLanViewer()
{
    GlobalViewers().RegisterViewers({&ZelvoViewerClass<TZelvoVideoLanViewer>()});
}
