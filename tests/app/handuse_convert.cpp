// Audio conversion as a user starts it: three WAVE files selected, the Convert command, the
// operation dialog with the conversion's page (saved as convert-dialog.png in the working folder
// for a look), Ogg Vorbis chosen from the keyboard, Enter: the other panel lists the three Ogg
// files.
#include "tests/app/handuse.h"

#include "audio/ui/taudioconvertframe.h"
#include "controls/tzelvorollup.h"
#include "mainwindow/tzelvomaincommands.h"
#include "mainwindow/tzelvomainform.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/ui/toperationdialog.h"
#include "panel/tzelvolistview.h"
#include "tests/common/temptree.h"

#include <QApplication>
#include <QComboBox>
#include <QProcess>
#include <QScopeGuard>
#include <QTest>

namespace {

// Null until the active dialog is the operation dialog and its options frame is the conversion
// page. The step below uses that as its start condition, so its body can use the page without
// checking it.
TAudioConvertFrame *activePage()
{
    auto *dialog = qobject_cast<TOperationDialog *>(HandUse::ActiveDialog("OperationDialog"));
    return dialog ? qobject_cast<TAudioConvertFrame *>(dialog->OptionsFrame()) : nullptr;
}

// Has sox synthesise one second of a 440 Hz sine, mono at 22050 Hz; -n stands for no input file,
// so the test needs no sample audio.
bool makeWav(const QString &path)
{
    QProcess sox;
    sox.start(QStringLiteral("sox"),
              {QStringLiteral("-n"),
               QStringLiteral("-r"),
               QStringLiteral("22050"),
               QStringLiteral("-c"),
               QStringLiteral("1"),
               path,
               QStringLiteral("synth"),
               QStringLiteral("1"),
               QStringLiteral("sine"),
               QStringLiteral("440")});
    // When sox cannot be started or runs past 60 seconds, the wait gives false and the exit code
    // is not looked at.
    return sox.waitForFinished(60000) && sox.exitCode() == 0;
}

} // namespace

class TConvertUseTests : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void threeWavsToOgg()
    {
        TempTree tree;
        tree.folder(QStringLiteral("from"));
        tree.folder(QStringLiteral("to"));
        const QStringList wavs = {"one.wav", "two.wav", "three.wav"};
        for (const QString &name : wavs)
            QVERIFY(makeWav(tree.path(QStringLiteral("from/") + name)));
        std::unique_ptr<TZelvoMainForm> form
            = HandUse::OpenForm(tree.path(QStringLiteral("from")), tree.path(QStringLiteral("to")));
        QVERIFY(form);
        // Declared after the tree and the form, so it runs before either is destroyed, also when a
        // QVERIFY returns early.
        const auto close = qScopeGuard([&form] { HandUse::CloseForm(form); });
        TZelvoListView *list = form->List(0);
        QVERIFY(HandUse::Click(HandUse::ItemPoint(list, QStringLiteral("one.wav"))));
        QVERIFY(HandUse::Keys({QStringLiteral("ctrl+a")}));
        QVERIFY(HandUse::WaitFor([&] { return HandUse::SelectedNames(list).size() == 3; }));

        QString chosen;
        // Set up before Execute below, because the step has to work the modal dialog which that
        // command brings up.
        HandUse::TSteps steps(
            {{[] { return activePage() != nullptr; },
              [&] {
                  TAudioConvertFrame *page = activePage();
                  auto *dialog
                      = qobject_cast<TOperationDialog *>(QApplication::activeModalWidget());
                  dialog->SectionRollUp(TOperationDialog::spExtra)->SetIsOpen(true);
                  QApplication::processEvents();
                  QComboBox *types = page->DestinationTypeComboBox;
                  // The loop sends one Down for each row between the current type and this one:
                  // from row 0 to row 3, three keys. If the text is not found, the index is -1 and
                  // no key is sent.
                  const int ogg = types->findText(QStringLiteral("OGG Vorbis audio"));
                  types->setFocus();
                  for (int i = types->currentIndex(); i < ogg; ++i)
                      HandUse::Keys({QStringLiteral("Down")});
                  // Let the type change be handled before the sub-format is read; the text is
                  // copied out before Return accepts the dialog.
                  QApplication::processEvents();
                  chosen = page->cbSubFormat->currentText();
                  dialog->grab().save(QStringLiteral("convert-dialog.png"));
                  HandUse::Keys({QStringLiteral("Return")});
              }}});
        QVERIFY(form->Commands()->Execute(QStringLiteral("btnConvertAudio")));
        QVERIFY(HandUse::WaitFor([&] { return steps.Done == 1; }));
        QCOMPARE(chosen, QStringLiteral("OGG"));
        // Conversion gets up to two minutes; the results are looked at only once no operation is
        // left.
        QVERIFY(
            HandUse::WaitFor([] { return GlobalOperationHandler()->ProcessCount() == 0; }, 120000));
        TZelvoListView *other = form->List(1);
        // A null point means the panel does not list the name yet.
        QVERIFY(HandUse::WaitFor([&] {
            return !HandUse::ItemPoint(other, QStringLiteral("one.ogg")).isNull()
                   && !HandUse::ItemPoint(other, QStringLiteral("two.ogg")).isNull()
                   && !HandUse::ItemPoint(other, QStringLiteral("three.ogg")).isNull();
        }));
        // An Ogg stream begins with the bytes "OggS", whereas a WAV file merely renamed would
        // begin with "RIFF" and fail here.
        for (const char *name : {"to/one.ogg", "to/two.ogg", "to/three.ogg"}) {
            QFile file(tree.path(QLatin1String(name)));
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.read(4) == "OggS");
        }
    }
};

std::unique_ptr<QObject> NewConvertUseTests()
{
    return std::make_unique<TConvertUseTests>();
}

#include "handuse_convert.moc"
