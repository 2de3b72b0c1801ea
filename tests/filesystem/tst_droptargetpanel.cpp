// Drop-target panels: the effect chosen for the allowed effects and the keys, the effect words,
// and drops through the drag calls and through Qt's drag and drop events: decoded items reach
// the handler (and only during the call), undecodable data reaches nothing, a failing handler
// does not break the panel.
#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/ui/tzelvodroptargetcustompanel.h"
#include "filesystem/ui/tzelvodroptargetpanel.h"
#include "tests/common/temptree.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTest>
#include <QUrl>

#include <stdexcept>

// Lets a set of effects travel through the QVariant cells of the data table, which addColumn and
// QFETCH in chooseDropEffect depend on.
Q_DECLARE_METATYPE(TCommonDropEffects)

namespace {

// What the handler saw of one drop.
struct TDropRecord
{
    QObject *sender = nullptr;
    // Copied out as text inside the handler, so the record points to nothing owned by the dropped
    // folder once the call is over.
    QStringList paths;
    QPoint point;
    TCommonDropEffect effect = cdeNone;
};

// Packs local paths as file URLs, the form in which a file drag carries them. The caller owns the
// result and must keep it alive while a raw pointer to it is used by drag calls or events.
std::unique_ptr<QMimeData> uriListOf(const QStringList &paths)
{
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const QString &path : paths)
        urls.append(QUrl::fromLocalFile(path));
    data->setUrls(urls);
    return data;
}

constexpr int kCtrl = ZelvoKeyControl;
constexpr int kShift = ZelvoKeyShift;
constexpr int kAlt = ZelvoKeyAlt;

} // namespace

// Each test builds its own panel, so handlers and allowed effects do not leak between tests. The
// table tests pin the pure effect functions; the others push the same kind of URL data through a
// panel and compare what its handler recorded.
class tst_DropTargetPanel : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { InitializeDiskFiles(); }
    void cleanupTestCase()
    {
        // The disk module set up by initTestCase is finalized first, and the global containers are
        // freed only after it.
        FinalizeDiskFiles();
        FreeGlobalContainers();
    }

    void chooseDropEffect_data()
    {
        // Names and types of the columns must match the QFETCH calls in chooseDropEffect. The
        // expected effect is stored as an int, so the comparison is between plain numbers.
        QTest::addColumn<TCommonDropEffects>("available");
        QTest::addColumn<int>("keyState");
        QTest::addColumn<int>("expected");

        const TCommonDropEffects copyMove{cdeCopy, cdeMove};
        const TCommonDropEffects all{cdeCopy, cdeMove, cdeLink};
        // The button bit is set in some rows and absent in others, so the rows also show that it
        // does not count as a modifier key.
        const int button = ZelvoKeyLeftButton;
        // Copy and move allowed (the path bar, the drive toolbar).
        QTest::newRow("copy+move, no key") << copyMove << button << int(cdeCopy);
        // Control alone is the key that picks the move; in the next row Shift alone stays with
        // copy.
        QTest::newRow("copy+move, Control") << copyMove << (button | kCtrl) << int(cdeMove);
        QTest::newRow("copy+move, Shift") << copyMove << (button | kShift) << int(cdeCopy);
        QTest::newRow("copy+move, Alt") << copyMove << (button | kAlt) << int(cdeCopy);
        // Control+Shift picks link when link is allowed. It is not here, and the result falls to
        // copy, not to the move that Control alone would give.
        QTest::newRow("copy+move, Control+Shift") << copyMove << (kCtrl | kShift) << int(cdeCopy);
        QTest::newRow("copy+move, Control+Alt") << copyMove << (kCtrl | kAlt) << int(cdeCopy);
        // Nothing declared: always copy.
        QTest::newRow("nothing, no key") << TCommonDropEffects() << 0 << int(cdeCopy);
        // With an empty set the keys have no say: Control would pick move and Control+Shift link
        // if those were allowed.
        QTest::newRow("nothing, Control") << TCommonDropEffects() << kCtrl << int(cdeCopy);
        QTest::newRow("nothing, Control+Shift")
            << TCommonDropEffects() << (kCtrl | kShift) << int(cdeCopy);
        // Link allowed.
        QTest::newRow("all, Alt") << all << kAlt << int(cdeLink);
        QTest::newRow("all, Control+Shift") << all << (kCtrl | kShift) << int(cdeLink);
        QTest::newRow("all, Control+Shift+Alt") << all << (kCtrl | kShift | kAlt) << int(cdeLink);
        // Alt alone gives link, and so does Alt with Control+Shift, but Shift+Alt does not. The
        // Alt rule therefore cannot be a bare test of the Alt bit.
        QTest::newRow("all, Shift+Alt") << all << (kShift | kAlt) << int(cdeCopy);
        QTest::newRow("all, Control") << all << kCtrl << int(cdeMove);
        // The first allowed effect when no rule for the keys applies.
        QTest::newRow("move+link, no key")
            << TCommonDropEffects{cdeMove, cdeLink} << 0 << int(cdeMove);
        QTest::newRow("link, Shift") << TCommonDropEffects{cdeLink} << kShift << int(cdeLink);
        // Control with only link allowed expects copy, a value outside the set, while Shift with
        // the same set expects link. The two rows keep the Control rule apart from the
        // first-allowed rule.
        QTest::newRow("link, Control") << TCommonDropEffects{cdeLink} << kCtrl << int(cdeCopy);
        // The search for the first allowed effect starts at cdeNone, so a set that holds it gives
        // cdeNone and the copy behind it is not reached.
        QTest::newRow("none+copy, no key")
            << TCommonDropEffects{cdeNone, cdeCopy} << 0 << int(cdeNone);
        QTest::newRow("scroll, no key") << TCommonDropEffects{cdeScroll} << 0 << int(cdeScroll);
    }
    void chooseDropEffect()
    {
        QFETCH(TCommonDropEffects, available);
        QFETCH(int, keyState);
        QFETCH(int, expected);
        QCOMPARE(int(ChooseDropEffect(available, keyState)), expected);
    }

    void effectWords_data()
    {
        QTest::addColumn<int>("effect");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("back"); // the effect read back from the word
        QTest::newRow("none") << int(cdeNone) << 0 << int(cdeNone);
        QTest::newRow("copy") << int(cdeCopy) << 1 << int(cdeCopy);
        QTest::newRow("move") << int(cdeMove) << 2 << int(cdeMove);
        QTest::newRow("link") << int(cdeLink) << 4 << int(cdeLink);
        // Scroll has no word of its own: it is written as 0, and 0 reads back as none, so this is
        // the one row where the round trip loses the effect.
        QTest::newRow("scroll") << int(cdeScroll) << 0 << int(cdeNone);
    }
    void effectWords()
    {
        QFETCH(int, effect);
        QFETCH(int, word);
        QFETCH(int, back);
        QCOMPARE(DropEffectToOle(TCommonDropEffect(effect)), word);
        QCOMPARE(int(DropEffectFromOle(word)), back);
        // Several bits: copy wins over move, move over link.
        QCOMPARE(DropEffectFromOle(1 | 2 | 4), cdeCopy);
        QCOMPARE(DropEffectFromOle(2 | 4), cdeMove);
        QCOMPARE(DropEffectFromOle(8), cdeNone);
    }

    // Calls the panel's drag methods directly, with no window or event. One effect variable is
    // passed to all of them, so each check sees either a fresh value or what an earlier call left
    // there.
    void dragCalls()
    {
        TempTree tree;
        const QString a = tree.file(QStringLiteral("a b.txt"), "a");
        const QString b = tree.file(QStringLiteral("c.txt"), "c");
        TZelvoDropTargetPanel panel;
        panel.SetAvailableEffects({cdeCopy, cdeMove});
        // Captured by reference in the handler below, so it must stay alive for as long as that
        // handler can be called.
        QList<TDropRecord> drops;
        panel.SetOnDropFiles([&drops](QObject *sender,
                                      TZelvoFolder *files,
                                      const QPoint &point,
                                      TCommonDropEffect effect) {
            TDropRecord record{sender, {}, point, effect};
            // The folder is walked during the call, while its items can still be read; only their
            // paths are kept.
            for (int i = 0; i < files->Count(); ++i)
                record.paths.append(files->GetFiles(i)->GetFileSystemPath());
            drops.append(record);
        });
        const std::unique_ptr<QMimeData> data = uriListOf({a, b});

        // Entering reports copy whatever the keys and the allowed effects say.
        int effect = 0;
        QCOMPARE(panel.DragEnter(data.get(), kCtrl, QPoint(1, 2), effect), 0);
        QCOMPARE(effect, ZelvoDropEffectCopy);
        // DragOver gets no data, so its answer comes from the keys and the allowed effects alone:
        // Control with copy and move allowed gives move.
        QCOMPARE(panel.DragOver(kCtrl, QPoint(1, 2), effect), 0);
        QCOMPARE(effect, ZelvoDropEffectMove);
        QCOMPARE(panel.DragLeave(), 0);

        // Comes after DragLeave with no new DragEnter, so a drop must not depend on state from
        // entering.
        QCOMPARE(panel.Drop(data.get(), kCtrl, QPoint(30, 40), effect), 0);
        QCOMPARE(effect, ZelvoDropEffectMove);
        QCOMPARE(drops.size(), 1);
        QCOMPARE(drops.first().sender, &panel);
        // Order and names must survive the trip through URLs, including the space in "a b.txt".
        // The extra parentheses keep the comma of the braces from splitting the macro's arguments.
        QCOMPARE(drops.first().paths, (QStringList{a, b}));
        // A point given to Drop reaches the handler unchanged; mapping to global coordinates
        // belongs to the event path, checked in qtDragEvents.
        QCOMPARE(drops.first().point, QPoint(30, 40));
        QCOMPARE(drops.first().effect, cdeMove);

        // Undecodable data: no call, the effect stays, still answered.
        QMimeData broken;
        broken.setData(QLatin1String(ZelvoMime::ZelvoFile), QByteArray("<not a tree"));
        // 77 differs from the copy and move words used here, so finding it again shows that Drop
        // did not write to the variable.
        effect = 77;
        QCOMPARE(panel.Drop(&broken, kCtrl, QPoint(), effect), 0);
        QCOMPARE(effect, 77);
        // Holds no format at all, unlike the data above, which has the right format with
        // unreadable content.
        QMimeData empty;
        QCOMPARE(panel.Drop(&empty, 0, QPoint(), effect), 0);
        QCOMPARE(effect, 77);
        QCOMPARE(drops.size(), 1);

        // A handler that fails leaves the panel working (and the folder released).
        panel.SetOnDropFiles([](QObject *, TZelvoFolder *, const QPoint &, TCommonDropEffect) {
            throw std::runtime_error("handler failed");
        });
        // Must be set before the drop that warns. QTest also fails the test if this exact message
        // does not arrive, so the line checks the report as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, "Drop not taken: handler failed");
        QCOMPARE(panel.Drop(data.get(), 0, QPoint(), effect), 0);
        // The effect was still 77 before this call, so copy shows that it is reported even though
        // the handler threw.
        QCOMPARE(effect, ZelvoDropEffectCopy);

        // Without a handler a drop is taken and goes nowhere.
        panel.SetOnDropFiles(nullptr);
        QCOMPARE(panel.Drop(data.get(), 0, QPoint(), effect), 0);
    }

    // Sends hand-made Qt events to a shown panel. sendEvent delivers at once, so the event's state
    // and the recorded drop can be checked on the next line without waiting.
    void qtDragEvents()
    {
        TempTree tree;
        const QString a = tree.file(QStringLiteral("x.txt"), "x");
        TZelvoDropTargetPanel panel;
        panel.resize(200, 100);
        // A position away from the screen origin helps tell local from global points in the check
        // of the drop point.
        panel.move(50, 60);
        panel.show();
        QVERIFY(QTest::qWaitForWindowExposed(&panel));
        // The test does not switch this on itself; the panel must do so, or Qt would deliver no
        // drags to it.
        QVERIFY(panel.acceptDrops());
        panel.SetAvailableEffects({cdeCopy, cdeMove});
        QList<TDropRecord> drops;
        panel.SetOnDropFiles([&drops](QObject *sender,
                                      TZelvoFolder *files,
                                      const QPoint &point,
                                      TCommonDropEffect effect) {
            TDropRecord record{sender, {}, point, effect};
            for (int i = 0; i < files->Count(); ++i)
                record.paths.append(files->GetFiles(i)->GetFileSystemPath());
            drops.append(record);
        });
        const std::unique_ptr<QMimeData> data = uriListOf({a});
        const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
        const QPoint at(10, 20);

        QDragEnterEvent enter(at, offered, data.get(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(&panel, &enter);
        QVERIFY(enter.isAccepted());
        // Control is held and both actions are offered, yet entering answers copy; the move event
        // below, with the same keys, answers move.
        QCOMPARE(enter.dropAction(), Qt::CopyAction);

        QDragMoveEvent move(at, offered, data.get(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(&panel, &move);
        QVERIFY(move.isAccepted());
        QCOMPARE(move.dropAction(), Qt::MoveAction);

        // Entering is taken also when copying is not offered; the move then is refused.
        QDragEnterEvent moveOnly(at, Qt::MoveAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&panel, &moveOnly);
        QVERIFY(moveOnly.isAccepted());

        // A drag that offers only copying is refused the move.
        QDragMoveEvent copyOnly(
            at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(&panel, &copyOnly);
        QVERIFY(!copyOnly.isAccepted());

        QDropEvent drop(at, offered, data.get(), Qt::LeftButton, Qt::ControlModifier);
        QApplication::sendEvent(&panel, &drop);
        QVERIFY(drop.isAccepted());
        QCOMPARE(drop.dropAction(), Qt::MoveAction);
        QCOMPARE(drops.size(), 1);
        QCOMPARE(drops.first().paths, QStringList{a});
        // The event carries the local point (10, 20), while the handler gets it in screen
        // coordinates.
        QCOMPARE(drops.first().point, panel.mapToGlobal(at));
        QCOMPARE(drops.first().effect, cdeMove);
    }

    void customPanelTakesDropsWithoutHandler()
    {
        // The custom panel itself declares no effects: every drop reports copy and goes nowhere.
        TempTree tree;
        const QString a = tree.file(QStringLiteral("x.txt"), "x");
        TZelvoDropTargetCustomPanel panel;
        QVERIFY(panel.AvailableEffects().isEmpty());
        const std::unique_ptr<QMimeData> data = uriListOf({a});
        int effect = 0;
        // Control+Shift would mean link if it were allowed; with nothing declared the answer is
        // copy. The variable starts at 0, so the value must have been written by this call.
        QCOMPARE(panel.DragOver(kCtrl | kShift, QPoint(), effect), 0);
        QCOMPARE(effect, ZelvoDropEffectCopy);
        QCOMPARE(panel.Drop(data.get(), kCtrl, QPoint(), effect), 0);
        QCOMPARE(effect, ZelvoDropEffectCopy);
    }
};

// Creates a QApplication, which the widgets in these tests need.
QTEST_MAIN(tst_DropTargetPanel)
#include "tst_droptargetpanel.moc"
