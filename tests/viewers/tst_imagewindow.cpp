// The picture viewer as a user meets it: the real main window with every module, on an X server
// of the test's own, keys and clicks by xdotool. F3 on a picture and on a file that is none,
// stepping over other files and pictures that do not decode, the delete question, fit or actual
// size, and Open.
#include "tests/app/handuse.h"
#include "tests/viewers/messagecatcher.h"

#include "app/zelvomodules.h"
#include "controls/taerobutton.h"
#include "filesystem/tzelvofile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "mainwindow/tzelvomainform.h"
#include "panel/tzelvolistview.h"
#include "viewers/timageviewerframe.h"
#include "viewers/tpicturelist.h"
#include "viewers/tslideshowform.h"
#include "viewers/tviewerform.h"
#include "viewers/tzelvoviewer.h"
#include "viewers/tzelvoviewers.h"

#include "tests/common/fakedesktop.h"
#include "tests/common/temptree.h"
#include "tests/common/xvfb.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>

#include <algorithm>

using HandUse::TSteps;

namespace {

const QString kNotAPicture
    = QStringLiteral("\"d.png\" cannot be shown: it is no picture in a format this viewer reads");

TViewerForm *onlyForm()
{
    const std::vector<TViewerForm *> forms = GlobalViewers().ViewerForms();
    return forms.size() == 1 ? forms.front() : nullptr;
}

TImageViewerFrame *frameOf(TViewerForm *form)
{
    return form ? qobject_cast<TImageViewerFrame *>(form->Frame()) : nullptr;
}

QPoint centreOf(const QWidget *widget)
{
    return widget->mapToGlobal(widget->rect().center());
}

QByteArray png(const QSize &size, const QColor &colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return data;
}

// Keeps a picture for a person to look at when ZELVO_TEST_SHOTS names a folder.
void keepShot(QWidget *window, const QString &name)
{
    const QString folder = qEnvironmentVariable("ZELVO_TEST_SHOTS");
    if (!folder.isEmpty())
        window->grab().save(folder + u'/' + name);
}

// The colour in the middle of the frame's picture; black for none.
QColor shownColour(TImageViewerFrame *frame)
{
    const QImage picture = frame ? frame->Image()->Picture() : QImage();
    return picture.isNull() ? QColor(Qt::black)
                            : QColor(picture.pixel(picture.width() / 2, picture.height() / 2));
}

} // namespace

class TestImageWindow : public QObject
{
    Q_OBJECT

    // Focuses name in the left list and presses F3; the viewer window once it is active.
    TViewerForm *viewFromPanel(const QString &name)
    {
        TZelvoListView *list = fForm->List(0);
        const QPoint point = HandUse::ItemPoint(list, name);
        if (point.isNull() || !HandUse::Click(point) || HandUse::FocusedName(list) != name)
            return nullptr;
        if (!HandUse::Keys({QStringLiteral("F3")}))
            return nullptr;
        TViewerForm *form = onlyForm();
        if (!form || !QTest::qWaitForWindowActive(form, 20000) || !HandUse::Settle())
            return nullptr;
        return form;
    }
    bool caption(TViewerForm *form, const QString &name)
    {
        return form->windowTitle() == FormatLangText(GetLangText(40546), {name});
    }
    // Presses Delete in the viewer window and answers the question with key; the question must
    // be active over the window.
    bool deleteAnswering(TViewerForm *form, const QString &key)
    {
        bool answered = false;
        QTimer watcher;
        connect(&watcher, &QTimer::timeout, [&] {
            auto *box = qobject_cast<TWideMessageForm *>(QApplication::activeModalWidget());
            if (!box || !box->isActiveWindow())
                return;
            watcher.stop();
            answered = box->parentWidget() && box->parentWidget()->window() == form
                       && HandUse::Keys({key});
        });
        watcher.start(10);
        return HandUse::Keys({QStringLiteral("Delete")})
               && HandUse::WaitFor([&] { return answered && !QApplication::activeModalWidget(); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(fTree.isValid());
        fSavedDataHome = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", QFile::encodeName(fTree.folder(QStringLiteral("data"))));
        fTree.folder(QStringLiteral("other"));
        fTree.file(QStringLiteral("files/a.png"), png({40, 30}, Qt::red));
        fTree.file(QStringLiteral("files/b.txt"), "text");
        fTree.file(QStringLiteral("files/c.png"), png({40, 30}, Qt::blue));
        fTree.file(QStringLiteral("files/d.png"), "no picture");
        fTree.file(QStringLiteral("files/e.png"), png({40, 30}, Qt::green));
    }
    void cleanupTestCase() { qputenv("XDG_DATA_HOME", fSavedDataHome); }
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

    // F3 on a ".png" that is no picture says so, and why; no window stays.
    void notAPicture()
    {
        TMessageCatcher messages;
        TZelvoListView *list = fForm->List(0);
        QVERIFY(HandUse::Click(HandUse::ItemPoint(list, QStringLiteral("d.png"))));
        QCOMPARE(HandUse::FocusedName(list), QStringLiteral("d.png"));
        QVERIFY(HandUse::Keys({QStringLiteral("F3")}));
        QVERIFY(HandUse::WaitFor([&messages] { return !messages.texts.isEmpty(); }));
        QCOMPARE(messages.texts, QStringList{kNotAPicture});
        QVERIFY(GlobalViewers().ViewerForms().empty());
    }

    // Right and Left skip the text file, say why the picture that does not decode cannot be
    // shown and go on; the caption and the panel's focus follow; Escape closes.
    void stepping()
    {
        QPointer<TViewerForm> form = viewFromPanel(QStringLiteral("a.png"));
        QVERIFY(form);
        TImageViewerFrame *frame = frameOf(form);
        QVERIFY(frame);
        QCOMPARE(shownColour(frame), QColor(Qt::red));
        TZelvoListView *list = fForm->List(0);
        const struct
        {
            const char *key;
            const char *name;
            Qt::GlobalColor colour;
        } steps[] = {{"Right", "c.png", Qt::blue},
                     {"Right", "d.png", Qt::black},
                     {"Right", "e.png", Qt::green},
                     {"Left", "d.png", Qt::black},
                     {"Left", "c.png", Qt::blue},
                     {"Left", "a.png", Qt::red}};
        for (const auto &step : steps) {
            QVERIFY(HandUse::Keys({QString::fromLatin1(step.key)}));
            QVERIFY2(
                HandUse::WaitFor([&] { return caption(form, QString::fromLatin1(step.name)); }),
                step.name);
            QCOMPARE(shownColour(frame), QColor(step.colour));
            QCOMPARE(frame->Image()->Message(),
                     step.colour == Qt::black ? kNotAPicture : QString());
            QCOMPARE(HandUse::FocusedName(list), QString::fromLatin1(step.name));
        }
        QVERIFY(HandUse::Keys({QStringLiteral("Escape")}));
        QVERIFY(HandUse::WaitFor([&] { return form.isNull(); }));
    }

    // "n" keeps the file; "y" puts it into the trash and shows the next picture, after the last
    // one the previous one; the window closes with the last picture left.
    void deleting()
    {
        const QString folder = fTree.folder(QStringLiteral("del"));
        fTree.file(QStringLiteral("del/p1.png"), png({40, 30}, Qt::red));
        fTree.file(QStringLiteral("del/p2.png"), png({40, 30}, Qt::blue));
        fTree.file(QStringLiteral("del/p3.png"), png({40, 30}, Qt::green));
        HandUse::CloseForm(fForm);
        fForm = HandUse::OpenForm(folder, fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
        QPointer<TViewerForm> form = viewFromPanel(QStringLiteral("p2.png"));
        QVERIFY(form);
        TImageViewerFrame *frame = frameOf(form);
        QVERIFY(deleteAnswering(form, QStringLiteral("n")));
        QVERIFY(QFile::exists(folder + QStringLiteral("/p2.png")));
        QCOMPARE(shownColour(frame), QColor(Qt::blue));

        const QString trash = fTree.path(QStringLiteral("data/Trash/files/"));
        const struct
        {
            const char *deleted;
            const char *shown;
            Qt::GlobalColor colour;
        } steps[] = {{"p2.png", "p3.png", Qt::green}, {"p3.png", "p1.png", Qt::red}};
        for (const auto &step : steps) {
            const QString deleted = QString::fromLatin1(step.deleted);
            const QString shown = QString::fromLatin1(step.shown);
            QVERIFY(deleteAnswering(form, QStringLiteral("y")));
            QVERIFY(!QFile::exists(folder + u'/' + deleted));
            QVERIFY(QFile::exists(trash + deleted));
            QVERIFY2(caption(form, shown), qPrintable(form->windowTitle()));
            QCOMPARE(shownColour(frame), QColor(step.colour));
            QVERIFY(
                HandUse::WaitFor([&] { return HandUse::FocusedName(fForm->List(0)) == shown; }));
            // The panel lists it no more before the next delete, as a person sees.
            QVERIFY(HandUse::WaitFor(
                [&] { return HandUse::ItemPoint(fForm->List(0), deleted).isNull(); }));
        }

        QVERIFY(deleteAnswering(form, QStringLiteral("y")));
        QVERIFY(QFile::exists(trash + QStringLiteral("p1.png")));
        QVERIFY(HandUse::WaitFor([&form] { return form.isNull(); }));
    }

    // A picture larger than the window: fitted, no scrolling, from a reduced decode; actual size
    // decodes every pixel and scrolls.
    void fitOrActualSize()
    {
        // Red with a blue frame 200 pixels wide: fitted, the whole frame shows.
        QImage big(4000, 3000, QImage::Format_RGB32);
        big.fill(Qt::blue);
        for (int y = 200; y < 2800; ++y)
            std::fill_n(reinterpret_cast<QRgb *>(big.scanLine(y)) + 200, 3600, qRgb(255, 0, 0));
        QByteArray bigJpeg;
        QBuffer buffer(&bigJpeg);
        buffer.open(QIODevice::WriteOnly);
        big.save(&buffer, "jpeg", 95);
        fTree.file(QStringLiteral("files/big.jpg"), bigJpeg);
        HandUse::CloseForm(fForm);
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
        QPointer<TViewerForm> form = viewFromPanel(QStringLiteral("big.jpg"));
        QVERIFY(form);
        TImageViewerFrame *frame = frameOf(form);
        QScrollBar *across = frame->ScrollBox1()->horizontalScrollBar();
        QCOMPARE(across->maximum(), 0);
        QVERIFY(frame->Image()->PictureRect().width() < 4000);
        QVERIFY(frame->Image()->Reduced());
        QCOMPARE(frame->Image()->FullSize(), QSize(4000, 3000));
        keepShot(form, QStringLiteral("imageframe-fitted.png"));
        auto *fit = form->findChild<TAeroButton *>(QStringLiteral("ViewerCommand2"));
        QVERIFY(fit);
        // Its caption is longer than the design's button: the button widens, nothing is cut.
        QVERIFY(fit->width() >= fit->sizeHint().width());
        QVERIFY(HandUse::Click(centreOf(fit)));
        QVERIFY(HandUse::WaitFor([&] { return across->maximum() > 0; }));
        QCOMPARE(frame->Image()->size(), QSize(4000, 3000));
        QCOMPARE(frame->Image()->Picture().size(), QSize(4000, 3000));
        keepShot(form, QStringLiteral("imageframe-actual.png"));
        QVERIFY(HandUse::Click(centreOf(fit)));
        QVERIFY(HandUse::WaitFor([&] { return across->maximum() == 0; }));
    }

    // Ctrl+S shows the pictures from the focused one, its window active; Right and Left skip the
    // text file both ways; Escape ends it and the panel focuses the picture shown last.
    void slideShowKeys()
    {
        const QString folder = fTree.folder(QStringLiteral("show"));
        fTree.file(QStringLiteral("show/a.png"), png({40, 30}, Qt::red));
        fTree.file(QStringLiteral("show/b.txt"), "text");
        fTree.file(QStringLiteral("show/c.png"), png({40, 30}, Qt::blue));
        HandUse::CloseForm(fForm);
        fForm = HandUse::OpenForm(folder, fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
        TZelvoListView *list = fForm->List(0);
        const QPoint point = HandUse::ItemPoint(list, QStringLiteral("a.png"));
        QVERIFY(!point.isNull() && HandUse::Click(point));
        QCOMPARE(HandUse::FocusedName(list), QStringLiteral("a.png"));
        const auto showing = [](const char *name) {
            return [name] {
                auto *show = qobject_cast<TSlideShowForm *>(QApplication::activeModalWidget());
                if (!show || QApplication::activeWindow() != show)
                    return false;
                const TZelvoFile *item = show->PictureList()->GetZelvoFile(show->PictureIndex());
                return item && item->GetName() == QLatin1String(name);
            };
        };
        TSteps steps({{showing("a.png"),
                       [] {
                           HandUse::Keys({QStringLiteral("Right")});
                       }},
                      {showing("c.png"),
                       [] {
                           HandUse::Keys({QStringLiteral("Left")});
                       }},
                      {showing("a.png"),
                       [] {
                           HandUse::Keys({QStringLiteral("Right")});
                       }},
                      {showing("c.png"), [] {
                           HandUse::Keys({QStringLiteral("Escape")});
                       }}});
        // A step that never comes must not leave the show's own loop running for ever.
        QTimer::singleShot(120000, this, [] {
            if (auto *show = qobject_cast<TSlideShowForm *>(QApplication::activeModalWidget()))
                show->close();
        });
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+s")}));
        QTRY_COMPARE_WITH_TIMEOUT(steps.Done, 4, 60000);
        QTRY_VERIFY(!QApplication::activeModalWidget());
        QVERIFY(HandUse::WaitFor([list] { return HandUse::FocusedName(list) == u"c.png"; }));
    }

    // Open hands the file to the desktop's program for it, the path as one argument.
    void openWithDesktop()
    {
        TFakeDesktop desktop;
        desktop.addRecorder(QStringLiteral("xdg-open"));
        const QString path
            = fTree.file(QStringLiteral("files/with space.png"), png({40, 30}, Qt::red));
        HandUse::CloseForm(fForm);
        fForm = HandUse::OpenForm(fTree.path(QStringLiteral("files")),
                                  fTree.path(QStringLiteral("other")));
        QVERIFY(fForm);
        QPointer<TViewerForm> form = viewFromPanel(QStringLiteral("with space.png"));
        QVERIFY(form);
        auto *open = form->findChild<TAeroButton *>(QStringLiteral("ViewerCommand3"));
        QVERIFY(open);
        QVERIFY(HandUse::Click(centreOf(open)));
        QTRY_VERIFY_WITH_TIMEOUT(desktop.started(QStringLiteral("xdg-open")), 60000);
        QCOMPARE(desktop.arguments(QStringLiteral("xdg-open")), QStringList{path});
    }

private:
    TempTree fTree;
    QByteArray fSavedDataHome;
    std::unique_ptr<TZelvoMainForm> fForm;
};

ZELVO_OWN_DISPLAY_LEAKS

int main(int argc, char **argv)
{
    return HandUse::RunOnOwnDisplay(argc, argv, [argc, argv] {
        TestImageWindow test;
        return QTest::qExec(&test, argc, argv);
    });
}

#include "tst_imagewindow.moc"
