// The folder viewer, the folder-size tool and the video viewer as a user meets them: the real
// main window with every module, on an X server of the test's own, keys and clicks by xdotool.
#include "tests/app/handuse.h"

#include "app/zelvomodules.h"
#include "controls/taerobutton.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "viewers/tfolderviewer.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvovideoviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QLabel>
#include <QMediaPlayer>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QVideoFrame>
#include <QVideoSink>
#include <QVideoWidget>

#if defined(ZELVO_TEST_ASAN)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

bool gVideoPlayed = false;

TViewerForm *onlyForm()
{
    const std::vector<TViewerForm *> forms = GlobalViewers().ViewerForms();
    return forms.size() == 1 ? forms.front() : nullptr;
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

// Keeps a picture for a person to look at when ZELVO_TEST_SHOTS names a folder.
void keepShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELVO_TEST_SHOTS");
    if (!folder.isEmpty())
        window->grab().save(folder + u'/' + name);
}

QPair<qint64, qint64> counts(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("Files: ([\\d,]+)\\s+Folders: ([\\d,]+)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return {-1, -1};
    return {match.captured(1).remove(u',').toLongLong(),
            match.captured(2).remove(u',').toLongLong()};
}

bool finished(const TFolderViewerFrame *frame)
{
    return frame && !frame->Iterator() && frame->TntLabel2()->text() == GetLangText(40548);
}

bool makeClip(const QString &path)
{
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {QStringLiteral("-v"),
                  QStringLiteral("error"),
                  QStringLiteral("-y"),
                  QStringLiteral("-f"),
                  QStringLiteral("lavfi"),
                  QStringLiteral("-i"),
                  QStringLiteral("color=c=red:s=160x120:d=2:r=25"),
                  QStringLiteral("-c:v"),
                  QStringLiteral("mpeg4"),
                  QStringLiteral("-an"),
                  path});
    return ffmpeg.waitForFinished(120000) && ffmpeg.exitCode() == 0;
}

} // namespace

class TestFolderWindow : public QObject
{
    Q_OBJECT

    TZelvoListView *list() const { return fForm->List(0); }
    bool focusItem(const QString &name, const QStringList &modifiers = {})
    {
        const QPoint point = HandUse::ItemPoint(list(), name);
        return !point.isNull() && HandUse::Click(point, 1, modifiers)
               && HandUse::WaitFor([&] { return HandUse::FocusedName(list()) == name; });
    }
    // Focuses name in the left list and presses F3; the viewer window once it is active.
    TViewerForm *viewFromPanel(const QString &name)
    {
        if (!focusItem(name) || !HandUse::Keys({QStringLiteral("F3")}))
            return nullptr;
        TViewerForm *form = nullptr;
        if (!HandUse::WaitFor([&] { return (form = onlyForm()) != nullptr; }))
            return nullptr;
        if (!QTest::qWaitForWindowActive(form, 20000) || !HandUse::Settle())
            return nullptr;
        return form;
    }
    TFolderSizeTool *tool() const
    {
        return fForm->Panel(0)->Tools().LocateToolFrame<TFolderSizeTool>();
    }
    TZelvoListItem *listed(const QString &name) const
    {
        return list()->Find(fTree.path(QStringLiteral("files/") + name));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fTree.folder(QStringLiteral("other"));
        for (const char *name : {"a", "b", "c"})
            fTree.file(QStringLiteral("files/f1/") + QLatin1String(name), QByteArray(1000, 'x'));
        fTree.file(QStringLiteral("files/f2/d"), QByteArray(2000, 'y'));
        fTree.file(QStringLiteral("files/x.txt"), QByteArray(500, 'z'));
        for (int i = 0; i < 3000; ++i)
            fTree.file(QStringLiteral("files/many/m%1").arg(i));
        QVERIFY(makeClip(fTree.path(QStringLiteral("files/red.avi"))));
    }
    void init()
    {
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
    }
    void cleanup()
    {
        GlobalViewers().CloseViewerForms();
        HandUse::CloseForm(fForm);
    }

    // F3 on a folder: a fixed box without a button strip counting the folder's contents; its
    // close button closes it, and so does Escape.
    void viewFolder()
    {
        QPointer<TViewerForm> form = viewFromPanel(QStringLiteral("f1"));
        QVERIFY(form);
        auto *frame = qobject_cast<TFolderViewerFrame *>(form->Frame());
        QVERIFY(frame);
        QCOMPARE(form->minimumSize(), form->maximumSize());
        QVERIFY(!form->AeroPanel1()->isVisible());
        QVERIFY(HandUse::WaitFor([&] { return finished(frame); }));
        QCOMPARE(counts(frame->TntLabel1()->text()), (QPair<qint64, qint64>(3, 0)));
        keepShot(form, QStringLiteral("folderviewer.png"));
        QVERIFY(HandUse::Click(centreOf(frame->CloseButton())));
        QVERIFY(HandUse::WaitFor([&] { return form.isNull(); }));

        form = viewFromPanel(QStringLiteral("f2"));
        QVERIFY(form);
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(HandUse::WaitFor([&] { return form.isNull(); }));

        // ".." is shown by nothing: the message says so (it runs its own loop, so a timer
        // answers it) and no window opens.
        QVERIFY(focusItem(QStringLiteral("..")));
        bool told = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            TWideMessageForm *box = HandUse::ActiveMessage();
            if (!box || !box->isActiveWindow())
                return;
            watcher.stop();
            told = !onlyForm() && HandUse::Keys({QStringLiteral("Return")});
        });
        watcher.start(10);
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QVERIFY(HandUse::WaitFor([&] { return told && !HandUse::ActiveMessage(); }));
        QVERIFY(!onlyForm());
    }

    // F9 with two folders and a file marked counts the folders as folders and the file as a file;
    // the finished folders' sizes reach the list; the close button gives the list the focus.
    void toolSelection()
    {
        QVERIFY(focusItem(QStringLiteral("f1"), {QStringLiteral("ctrl")}));
        QVERIFY(focusItem(QStringLiteral("f2"), {QStringLiteral("ctrl")}));
        QVERIFY(focusItem(QStringLiteral("x.txt"), {QStringLiteral("ctrl")}));
        QCOMPARE(
            HandUse::SelectedNames(list()),
            (QStringList{QStringLiteral("f1"), QStringLiteral("f2"), QStringLiteral("x.txt")}));
        QVERIFY(HandUse::Keys({QStringLiteral("F9")}));
        QVERIFY(HandUse::WaitFor([&] { return tool() != nullptr; }));
        QPointer<TFolderViewerFrame> frame = tool()->Frame();
        QVERIFY(frame && frame->isVisible());
        QVERIFY(frame->Tool());
        QVERIFY(HandUse::WaitFor([&] { return finished(frame); }));
        QCOMPARE(counts(frame->TntLabel1()->text()), (QPair<qint64, qint64>(5, 2)));
        QVERIFY(frame->TntLabel1()->text().contains(FormatSizeWithBytes(5500)));
        QCOMPARE(frame->FolderName()->text(),
                 FormatLangArg(GetLangText(40547), fTree.path(QStringLiteral("files"))));

        // The lists show what was counted.
        QVERIFY(HandUse::WaitFor([&] {
            TZelvoListItem *item = listed(QStringLiteral("f1"));
            return item && item->File()->GetFolderSize() == 3000;
        }));
        QVERIFY(HandUse::WaitFor([&] {
            TZelvoListItem *item = listed(QStringLiteral("f2"));
            return item && item->File()->GetFolderSize() == 2000;
        }));
        QStringList captions;
        for (int column = 0; column < 8; ++column)
            captions << listed(QStringLiteral("f1"))->Caption(column);
        const QString counted = u'[' + listed(QStringLiteral("f1"))->File()->FolderSizeStr() + u']';
        QVERIFY2(captions.contains(counted), qPrintable(captions.join(u'|')));

        QVERIFY(HandUse::Click(centreOf(frame->CloseButton())));
        QVERIFY(HandUse::WaitFor([&] { return frame.isNull() && !tool(); }));
        QVERIFY(HandUse::WaitFor([&] { return HandUse::FocusOwner() == list(); }));
    }

    // Without marks every folder and file counts; the tool follows the panel into a folder.
    void toolFollows()
    {
        QVERIFY(focusItem(QStringLiteral("f2")));
        QVERIFY(HandUse::SelectedNames(list()).isEmpty());
        QVERIFY(HandUse::Keys({QStringLiteral("F9")}));
        QVERIFY(HandUse::WaitFor([&] { return tool() != nullptr; }));
        TFolderViewerFrame *frame = tool()->Frame();
        QVERIFY(HandUse::WaitFor([&] { return finished(frame); }));
        // Every folder and file of the list: f1, f2, many, x.txt and red.avi.
        QCOMPARE(counts(frame->TntLabel1()->text()), (QPair<qint64, qint64>(3006, 3)));

        QVERIFY(focusItem(QStringLiteral("f1")));
        QVERIFY(HandUse::Keys({QStringLiteral("Return")}));
        QVERIFY(HandUse::WaitFor([&] {
            return finished(frame)
                   && frame->FolderName()->text()
                          == FormatLangArg(GetLangText(40547),
                                           fTree.path(QStringLiteral("files/f1")));
        }));
        QCOMPARE(counts(frame->TntLabel1()->text()), (QPair<qint64, qint64>(3, 0)));

        // A folder listed in the background is counted whole, not as far as its first items.
        QVERIFY(focusItem(QStringLiteral("..")));
        QVERIFY(HandUse::Keys({QStringLiteral("Return")}));
        QVERIFY(HandUse::WaitFor(
            [&] { return !HandUse::ItemPoint(list(), QStringLiteral("many")).isNull(); }));
        QVERIFY(focusItem(QStringLiteral("many")));
        QVERIFY(HandUse::Keys({QStringLiteral("Return")}));
        QVERIFY(HandUse::WaitFor([&] {
            return finished(frame) && list()->ItemCount() >= 3000
                   && counts(frame->TntLabel1()->text()).first == 3000;
        }));
    }

    // F3 on a clip: a window sized for 1024 by 768 within the limits, playing; Space pauses and
    // resumes; Escape closes it and ends the player.
    void video()
    {
#if defined(ZELVO_TEST_ASAN)
        // The picture under X goes through the GL driver, which is unloaded before the leak check
        // at the end and leaves allocations that cannot be named: the rows before are checked now,
        // and the end's check is off once the video ran.
        QCOMPARE(__lsan_do_recoverable_leak_check(), 0);
        gVideoPlayed = true;
#endif
        QPointer<TViewerForm> form = viewFromPanel(QStringLiteral("red.avi"));
        QVERIFY(form);
        auto *frame = qobject_cast<TVideoViewFrame *>(form->Frame());
        QVERIFY(frame);
        QCOMPARE(form->width(), std::min(1024, GlobalViewers().MaxWidth()));
        QCOMPARE(form->height(), std::min(768, GlobalViewers().MaxHeight()));
        QCOMPARE(frame->size(), form->size());
        QPointer<QMediaPlayer> player = frame->Player();
        QVERIFY(HandUse::WaitFor(
            [&] { return player->playbackState() == QMediaPlayer::PlayingState; }));
        QVERIFY(HandUse::Keys({QStringLiteral("space")}));
        QVERIFY(
            HandUse::WaitFor([&] { return player->playbackState() == QMediaPlayer::PausedState; }));
        keepShot(form, QStringLiteral("videoviewer.png"));
        QVERIFY(HandUse::Keys({QStringLiteral("space")}));
        QVERIFY(
            HandUse::WaitFor([&] { return player->playbackState() != QMediaPlayer::PausedState; }));
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(HandUse::WaitFor([&] { return form.isNull(); }));
        QVERIFY(player.isNull());
    }

private:
    TempTree fTree;
    std::unique_ptr<TZelvoMainForm> fForm;
};

extern "C" int __lsan_is_turned_off()
{
    return gVideoPlayed ? 1 : 0;
}

extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libgstreamer-1.0.so\nleak:libglib-2.0.so\n"
           "leak:libgobject-2.0.so\nleak:libgstbase-1.0.so\nleak:libgstvideo-1.0.so\n"
           "leak:libgstaudio-1.0.so\nleak:libgstpbutils-1.0.so\nleak:libasound.so\n"
           "leak:libfontconfig.so\nleak:/usr/lib/x86_64-linux-gnu/gstreamer-1.0/\n"
           "leak:libpulse.so\nleak:libsrt-gnutls.so\nleak:libQt6Multimedia.so\n"
           "leak:__vasprintf_internal\n";
}

int main(int argc, char **argv)
{
    // Sound goes to ALSA's "null" device, whatever devices the machine has.
    QTemporaryDir sound;
    const QString asound = sound.filePath(QStringLiteral("asound.conf"));
    QFile conf(asound);
    if (conf.open(QIODevice::WriteOnly))
        conf.write("pcm.!default { type null }\nctl.!default { type hw card 0 }\n");
    conf.close();
    qputenv("ALSA_CONFIG_PATH", QFile::encodeName(asound));
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestFolderWindow test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_folderwindow.moc"
