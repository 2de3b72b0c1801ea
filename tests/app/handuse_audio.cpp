// The audio viewer as a user meets it: F3 on the first of three tagged MP3 files plays them one
// after the other into an ALSA "file" device, Escape closes the window and gives the list the
// keys back; F3 on a play list lists its entries with the failing one marked; a file no codec
// reads and a sound device that cannot be opened. With ZELVO_SHOTS_DIR set, a picture of the
// viewer with a play list is saved there.
#include "tests/app/handuse.h"

#include "audio/taudioplayer.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "mainwindow/tools/tzelvoquickviewtool.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "tests/common/temptree.h"
#include "tests/viewers/messagecatcher.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoaudioviewer.h"
#include "viewers/tzelvoviewers.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

#include <algorithm>

using namespace HandUse;

namespace {

bool run(const QString &program, const QStringList &arguments)
{
    QProcess tool;
    tool.start(program, arguments);
    return tool.waitForFinished(120000) && tool.exitStatus() == QProcess::NormalExit
           && tool.exitCode() == 0;
}

TViewerForm *viewerWindow()
{
    const std::vector<TViewerForm *> forms = GlobalViewers().ViewerForms();
    return forms.empty() ? nullptr : forms.front();
}

TAudioViewFrame *audioFrame()
{
    TViewerForm *form = viewerWindow();
    return form ? qobject_cast<TAudioViewFrame *>(form->Frame()) : nullptr;
}

// The titles every viewer window took while it lives: the files come and go faster than a look.
class TTitleLog : public QObject
{
public:
    TTitleLog() { qApp->installEventFilter(this); }
    ~TTitleLog() override { qApp->removeEventFilter(this); }
    QStringList titles;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::WindowTitleChange)
            if (auto *form = qobject_cast<TViewerForm *>(watched))
                if (titles.isEmpty() || titles.last() != form->windowTitle())
                    titles << form->windowTitle();
        return false;
    }
};

// The captions the top line of an audio viewer showed, in the order it painted them. Listening
// from before the viewer opens: a slow machine may have played and painted every file by the
// time the test first sees the window.
class TPaintedCaptions : public QObject
{
public:
    TPaintedCaptions() { qApp->installEventFilter(this); }
    ~TPaintedCaptions() override { qApp->removeEventFilter(this); }
    QStringList captions;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Paint)
            return false;
        auto *bar = qobject_cast<TAeroPanel *>(watched);
        for (QWidget *w = bar ? bar->parentWidget() : nullptr; w; w = w->parentWidget()) {
            if (auto *frame = qobject_cast<TAudioViewFrame *>(w)) {
                if (frame->InformationBar() == bar)
                    captions << bar->Caption();
                break;
            }
        }
        return false;
    }
};

bool titled(const QStringList &titles, const QString &name)
{
    return std::any_of(titles.begin(), titles.end(), [&name](const QString &title) {
        return title.contains(name);
    });
}

} // namespace

class TAudioUseTests : public QObject
{
    Q_OBJECT

    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
    QByteArray fOldAlsa;
    QString fShots;
    QString fCapture;

    bool show(const QString &path)
    {
        const std::unique_ptr<TZelvoFile> folder = DiskFileFromPath(path);
        fForm->Panel(0)->SetFolderItem(folder.get());
        TZelvoListView *list = fForm->List(0);
        return WaitFor([list, path] {
            return Listed(list) && list->FolderItem()->GetFileSystemPath() == path;
        });
    }
    bool focusItem(const QString &name)
    {
        // The viewer of the case before was closed, and without a window manager no one hands
        // the keyboard back to the main window: done here as a desktop would.
        fForm->activateWindow();
        TZelvoListView *list = fForm->List(0);
        return ClickItem(list, name) && WaitFor([list] { return list->hasFocus(); });
    }
    qint64 captured() const { return QFileInfo(fCapture).size(); }

private slots:
    void initTestCase()
    {
        fShots = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        fCapture = fTree.path(QStringLiteral("capture.raw"));
        const QString conf
            = fTree.file(QStringLiteral("asound.conf"),
                         "pcm.!default { type file slave.pcm { type null } file \""
                             + QFile::encodeName(fCapture) + "\" format \"raw\" }\n");
        fOldAlsa = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));

        const QString music = fTree.folder(QStringLiteral("music"));
        const char *names[] = {"a", "b", "c"};
        for (int i = 0; i < 3; ++i) {
            const QString wav = fTree.path(QStringLiteral("%1.wav").arg(QLatin1String(names[i])));
            QVERIFY(run(QStringLiteral("sox"),
                        {QStringLiteral("-n"),
                         QStringLiteral("-r"),
                         QStringLiteral("44100"),
                         QStringLiteral("-c"),
                         QStringLiteral("2"),
                         wav,
                         QStringLiteral("synth"),
                         QStringLiteral("1.5"),
                         QStringLiteral("sine"),
                         QString::number(300 + 100 * i)}));
            QVERIFY(
                run(QStringLiteral("lame"),
                    {QStringLiteral("--quiet"),
                     QStringLiteral("--tt"),
                     QStringLiteral("Song %1").arg(i + 1),
                     QStringLiteral("--ta"),
                     QStringLiteral("The Testers"),
                     QStringLiteral("--tl"),
                     QStringLiteral("Hand Use"),
                     wav,
                     QDir(music).filePath(QStringLiteral("%1.mp3").arg(QLatin1String(names[i])))}));
        }
        const QString lists = fTree.folder(QStringLiteral("lists"));
        QVERIFY(QFile::copy(QDir(music).filePath(QStringLiteral("a.mp3")),
                            QDir(lists).filePath(QStringLiteral("one.mp3"))));
        QVERIFY(QFile::copy(QDir(music).filePath(QStringLiteral("b.mp3")),
                            QDir(lists).filePath(QStringLiteral("two.mp3"))));
        fTree.file(QStringLiteral("lists/party.m3u"),
                   "#EXTM3U\n#EXTINF:2,The Testers - Song 1\none.mp3\nlost.mp3\ntwo.mp3\n");

        fForm = OpenForm(music, fTree.folder(QStringLiteral("right")));
        QVERIFY(fForm);
    }
    void cleanupTestCase()
    {
        GlobalViewers().CloseViewerForms();
        CloseForm(fForm);
        qputenv("ALSA_CONFIG_PATH", fOldAlsa);
    }
    void cleanup() { GlobalViewers().CloseViewerForms(); }

    // F3 on a.mp3 shows its tags and format and plays the three files of the panel in turn into
    // the capture; after c.mp3 the playing stops. Escape closes the window; the list has the keys.
    void playsThePanelsFiles()
    {
        QVERIFY(show(fTree.path(QStringLiteral("music"))));
        QVERIFY(focusItem(QStringLiteral("a.mp3")));
        TTitleLog log;
        TPaintedCaptions painted;
        QVERIFY(Keys({QStringLiteral("F3")}));
        QVERIFY(WaitFor([] { return audioFrame() != nullptr; }));
        QPointer<TViewerForm> window = viewerWindow();
        TAudioViewFrame *frame = audioFrame();
        // The device takes the sound as fast as it comes: the three files go by at once.
        QVERIFY2(WaitFor(
                     [frame, &log] {
                         return titled(log.titles, QStringLiteral("c.mp3"))
                                && frame->AudioPlayer()->Mode() == plmStopped
                                && frame->InformationBar()->Caption().startsWith(
                                    QStringLiteral("c.mp3  Song 3"));
                     },
                     60000),
                 qPrintable(log.titles.join(u'|') + QStringLiteral(" / ")
                            + frame->InformationBar()->Caption()));
        QVERIFY(frame->TagMemo()->toPlainText().contains(QStringLiteral("Song 3")));
        QVERIFY(frame->TagMemo()->toPlainText().contains(QStringLiteral("The Testers")));
        QVERIFY(frame->FormatMemo()->toPlainText().contains(QStringLiteral("44")));
        QVERIFY2(titled(log.titles, QStringLiteral("a.mp3"))
                     && titled(log.titles, QStringLiteral("b.mp3"))
                     && titled(log.titles, QStringLiteral("c.mp3")),
                 qPrintable(log.titles.join(u'|')));
        // Each open starts the capture again: it holds c.mp3, 1.5 s at 44.1 kHz in 16-bit stereo.
        QVERIFY(captured() >= 44100 * 4 * 3 / 2);
        QCOMPARE(frame->AudioPlayer()->DeviceErrorText(), QString());
        // The top line on the screen names the file played last, not one before it.
        QVERIFY2(WaitFor(
                     [frame, &painted] {
                         return !painted.captions.isEmpty()
                                && painted.captions.last() == frame->InformationBar()->Caption();
                     },
                     20000),
                 qPrintable(painted.captions.join(u'|')));

        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([&window] { return !window || !window->isVisible(); }));
        QVERIFY(WaitFor([this] { return HasFocusWithin(fForm->List(0)); }));
    }

    // The quick view (Alt+F3) hosts the player too: at the end of a file it moves the panel's
    // focus to the next one, and the quick view follows with a frame of its own.
    void quickViewPlaysAlong()
    {
        QVERIFY(show(fTree.path(QStringLiteral("music"))));
        QVERIFY(focusItem(QStringLiteral("a.mp3")));
        QVERIFY(Keys({QStringLiteral("alt+F3")}));
        TZelvoPanel *panel = fForm->Panel(0);
        const auto quick = [panel] {
            return panel->Tools().LocateToolFrame<TZelvoQuickViewTool>();
        };
        QVERIFY(WaitFor([&quick] { return quick() != nullptr; }));
        TZelvoQuickViewFrameFrame *frame = quick()->Frame();
        QVERIFY(WaitFor(
            [this, frame] {
                auto *audio = qobject_cast<TAudioViewFrame *>(frame->Frame());
                return audio && FocusedName(fForm->List(0)) == u"c.mp3" && frame->Viewer()
                       && QFileInfo(frame->Viewer()->FileName()).fileName() == u"c.mp3"
                       && audio->AudioPlayer()->Mode() == plmStopped;
            },
            60000));
        QVERIFY(GlobalViewers().ViewerForms().empty());
        quick()->CloseFrame(false);
        QVERIFY(WaitFor([&quick] { return quick() == nullptr; }));
    }

    // F3 on a file no codec reads says it cannot be played, and no window stays behind; the
    // list has the keys.
    void cannotBePlayed()
    {
        const QString folder = fTree.folder(QStringLiteral("broken"));
        fTree.file(QStringLiteral("broken/noise.mp3"), "this is no sound at all\n");
        QVERIFY(show(folder));
        QVERIFY(focusItem(QStringLiteral("noise.mp3")));
        TMessageCatcher messages;
        QVERIFY(Keys({QStringLiteral("F3")}));
        QVERIFY(WaitFor([&messages] { return !messages.texts.isEmpty(); }));
        QCOMPARE(messages.texts, QStringList{GetLangText(40243)});
        QVERIFY(Settle());
        QVERIFY(GlobalViewers().ViewerForms().empty());
        QVERIFY(WaitFor([this] { return HasFocusWithin(fForm->List(0)); }));
    }

    // Without a sound device the top line names the device that failed, not as if the file
    // were missing.
    void noSoundDevice()
    {
        const QString folder = fTree.folder(QStringLiteral("quiet"));
        QVERIFY(
            QFile::copy(fTree.path(QStringLiteral("a.wav")), folder + QStringLiteral("/tone.wav")));
        // tone.wav on the second row: a click at the place of the last test's click would be a
        // double click, which opens the file with its program.
        fTree.file(QStringLiteral("quiet/a-first.txt"), "first\n");
        const QString conf = fTree.file(QStringLiteral("nocard.conf"),
                                        "pcm.!default { type hw card 57 device 0 }\n");
        const QByteArray working = qgetenv("ALSA_CONFIG_PATH");
        qputenv("ALSA_CONFIG_PATH", QFile::encodeName(conf));
        const auto restore = qScopeGuard([&working] { qputenv("ALSA_CONFIG_PATH", working); });
        QVERIFY(show(folder));
        QVERIFY(focusItem(QStringLiteral("tone.wav")));
        QVERIFY(Keys({QStringLiteral("F3")}));
        QVERIFY(WaitFor([] { return audioFrame() != nullptr; }));
        TAudioViewFrame *frame = audioFrame();
        QCOMPARE(frame->AudioPlayer()->Mode(), plmStopped);
        const QString caption = frame->InformationBar()->Caption();
        QVERIFY2(caption.startsWith(
                     QStringLiteral("tone.wav  The sound device \"default\" cannot be opened: ")),
                 qPrintable(caption));
    }

    // F3 on a play list shows its entries; the one that cannot be opened is marked and skipped.
    void showsAPlayList()
    {
        QVERIFY(show(fTree.path(QStringLiteral("lists"))));
        QVERIFY(focusItem(QStringLiteral("party.m3u")));
        QVERIFY(Keys({QStringLiteral("F3")}));
        QVERIFY(WaitFor([] { return audioFrame() != nullptr; }));
        TAudioViewFrame *frame = audioFrame();
        QVERIFY(frame->PlayListMode());
        QCOMPARE(frame->Entries().size(), 3);
        QVERIFY(frame->ListBox()->isVisible());
        QVERIFY(WaitFor([frame] { return frame->CurrentEntry() == 2; }, 60000));
        QVERIFY(!frame->EntryFailed(0));
        QVERIFY(frame->EntryFailed(1));
        QVERIFY(!frame->EntryFailed(2));
        QString text;
        QColor color;
        frame->EntryLook(1, text, color);
        QCOMPARE(text, QStringLiteral("lost (open failed)"));
        QVERIFY(Settle());
        if (!fShots.isEmpty())
            QVERIFY(viewerWindow()->grab().save(
                QDir(fShots).filePath(QStringLiteral("audio-viewer-playlist.png"))));
        QVERIFY(Keys({QStringLiteral("Escape")}));
        QVERIFY(WaitFor([] { return GlobalViewers().ViewerForms().empty(); }));
    }
};

std::unique_ptr<QObject> NewAudioUseTests()
{
    return std::make_unique<TAudioUseTests>();
}

#include "handuse_audio.moc"
