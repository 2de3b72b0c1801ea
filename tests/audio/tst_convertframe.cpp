// The conversion's options frame: the encoders it offers and their extensions, which controls the
// quality enables, the format it gives back, its defaults, and the operation reading it.

#include "audio/audiomodule.h"
#include "audio/taudio.h"
#include "audio/taudiocollection.h"
#include "audio/taudiolibraries.h"
#include "audio/taudiowma.h"
#include "audio/tzelvoconvertoperation.h"
#include "audio/ui/taudioconvertframe.h"
#include "foundation/languages.h"
#include "operations/tzelvooperationconfig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QProcess>
#include <QTest>

namespace {

// Keeps the order of the box, so one list comparison checks the texts, their count and their order
// together.
QStringList itemsOf(const QComboBox *box)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i)
        items << box->itemText(i);
    return items;
}

} // namespace

// Qt Test calls initTestCase once before the other slots, so the codecs are registered before a
// frame is built. Each slot makes its own frame, and no control state passes from one test to the
// next.
class tst_ConvertFrame : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false));
        // The libraries load once per process: the run without lame is a process of its own.
        if (qEnvironmentVariableIsSet("ZELVO_CONVERTFRAME_NO_LAME"))
            AudioLibraries::SetLibraryName("libmp3lame.so.0", "libzelvo-missing.so.9");
        // Comes after the library name is swapped, so that in the child process started by
        // withoutLame nothing in the registration can look for lame under its real name first.
        RegisterAudioCodecs();
    }

    // Every available encoder in registration order, each with the extensions it writes.
    void encodersAndExtensions()
    {
        TAudioConvertFrame frame;
        QStringList expected;
        const TAudioCollection &collection = GlobalAudioCollection();
        for (int i = 0; i < collection.Count(); ++i) {
            const TAudioClass *audioClass = collection.GetAudioClass(i);
            // Both conditions are needed: a codec may only decode, and an encoder may lack its
            // library on this machine. The expected list is built from the collection, so the test
            // also holds where some encoders are missing.
            if (audioClass->Capabilities().contains(acEncode) && audioClass->Available())
                expected << audioClass->ClassDescription();
        }
        // Where every library is there: WMA, OGG, WAV, ACM, MP3.
        if (AudioWMAClass().Available() && expected.size() == 5)
            QCOMPARE(expected,
                     QStringList({"Windows Media Audio",
                                  "OGG Vorbis audio",
                                  "Uncompressed Wav audio",
                                  "ACM Wav audio format",
                                  "MP3 Audio format"}));
        QCOMPARE(itemsOf(frame.DestinationTypeComboBox), expected);
        QCOMPARE(frame.DestinationTypeComboBox->currentIndex(), 0);
        // Keyed by description. An encoder that is not listed here gets an empty list from
        // value(), so its extensions would not match and the test would point to the new entry.
        const QMap<QString, QStringList> extensions = {
            {"Windows Media Audio", {"WMA"}},
            {"OGG Vorbis audio", {"OGG"}},
            {"Uncompressed Wav audio", {"WAV"}},
            {"ACM Wav audio format", {"WAV"}},
            {"MP3 Audio format", {"MP3"}},
        };
        for (int i = 0; i < frame.DestinationTypeComboBox->count(); ++i) {
            // Index 0 is already current on the first pass, so no change is reported and the check
            // covers the extensions filled in when the frame was built. Later passes cover the
            // refill after a change of encoder.
            frame.DestinationTypeComboBox->setCurrentIndex(i);
            const QString type = frame.DestinationTypeComboBox->currentText();
            QCOMPARE(itemsOf(frame.cbSubFormat), extensions.value(type));
            QCOMPARE(frame.cbSubFormat->currentIndex(), 0);
        }
    }

    // Without lame the MP3 encoder is not offered; the others are.
    void withoutLame()
    {
        // The same slot runs in two processes, and the variable picks the branch. The child
        // returns from here, so it never starts a child of its own.
        if (qEnvironmentVariableIsSet("ZELVO_CONVERTFRAME_NO_LAME")) {
            TAudioConvertFrame frame;
            const QStringList types = itemsOf(frame.DestinationTypeComboBox);
            QVERIFY(!types.contains(QStringLiteral("MP3 Audio format")));
            QVERIFY(types.contains(QStringLiteral("OGG Vorbis audio")));
            QVERIFY(types.contains(QStringLiteral("Uncompressed Wav audio")));
            return;
        }
        // Shows that lame does load under its real name, so its absence in the child comes from
        // the swapped name and not from the machine.
        QVERIFY(AudioLibraries::Lame());
        QVERIFY(itemsOf(TAudioConvertFrame().DestinationTypeComboBox)
                    .contains(QStringLiteral("MP3 Audio format")));
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("ZELVO_CONVERTFRAME_NO_LAME"), QStringLiteral("1"));
        child.setProcessEnvironment(environment);
        // A Qt Test program given a function name runs that function only, together with
        // initTestCase, where the child swaps the library name.
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("withoutLame")});
        QVERIFY(child.waitForFinished(300000));
        // The exit code of a Qt Test program counts its failures, but it means nothing after a
        // crash, so the exit status is checked first. The child's output becomes the failure
        // message.
        QVERIFY2(child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0,
                 child.readAllStandardOutput().constData());
    }

    // The defaults, the language's lists, and what each quality enables for each encoder.
    void defaultsAndEnabling()
    {
        TAudioConvertFrame frame;
        // The list index is the TAudioQuality value itself. The other tests rely on this when they
        // pass aqHifi, aqPhone or aqCustom to setCurrentIndex, so the list and the enum must keep
        // the same order.
        QCOMPARE(frame.QualityCombobox->currentIndex(), int(aqCD));
        QCOMPARE(frame.QualityCombobox->count(), 9);
        QCOMPARE(frame.QualityCombobox->itemText(6), QStringLiteral("Hi-fi"));
        QCOMPARE(itemsOf(frame.FormatComboBox),
                 QStringList({"16 bit stereo", "16 bit mono", "8 bit stereo", "8 bit mono"}));
        QCOMPARE(frame.BitRateComboBox->currentText(), QStringLiteral("160"));
        QCOMPARE(frame.MaxBitRateComboBox->currentText(), QStringLiteral("256"));
        QCOMPARE(frame.SampleRateCombobox->currentText(), QStringLiteral("44100"));
        QCOMPARE(frame.Label2->text(), GetLangText(40310));
        QCOMPARE(frame.Normalize->text(), GetLangText(40318));
        QVERIFY(!frame.Normalize->isChecked());

        for (int i = 0; i < frame.DestinationTypeComboBox->count(); ++i) {
            frame.DestinationTypeComboBox->setCurrentIndex(i);
            const TAudioClass *audioClass = GlobalAudioCollection().GetAudioByDescription(
                frame.DestinationTypeComboBox->currentText());
            QVERIFY(audioClass);
            // Decides which controls custom quality may enable. An encoder without foVBR, for
            // example, must leave VBRCheckBox disabled even at aqCustom, and every encoder must
            // leave it disabled at aqCD.
            const TAudioFormatOptions options = audioClass->AvailableFormatOptions();
            for (const int quality : {int(aqCD), int(aqCustom)}) {
                // Each pass ends at aqCustom, so from the second encoder on both steps are real
                // changes. On the first pass aqCD is already current, and the check covers the
                // state the frame started in.
                frame.QualityCombobox->setCurrentIndex(quality);
                const bool custom = quality == aqCustom;
                QCOMPARE(frame.FormatComboBox->isEnabled(), custom);
                QCOMPARE(frame.SampleRateCombobox->isEnabled(), custom);
                QCOMPARE(frame.Label5->isEnabled(), custom);
                QCOMPARE(frame.BitRateComboBox->isEnabled(), custom && options.contains(foBitrate));
                QCOMPARE(frame.Label9->isEnabled(), custom && options.contains(foBitrate));
                QCOMPARE(frame.VBRCheckBox->isEnabled(), custom && options.contains(foVBR));
                QCOMPARE(frame.MaxBitRateComboBox->isEnabled(),
                         custom && options.contains(foMaxBitRate));
            }
        }
    }

    // GetFormat: a preset sets its quality only; custom sets every field from the controls.
    void getFormat()
    {
        TAudioConvertFrame frame;
        frame.DestinationTypeComboBox->setCurrentIndex(
            frame.DestinationTypeComboBox->findText(QStringLiteral("OGG Vorbis audio")));
        // The rates 1 and 2 differ from the frame's defaults of 160 and 256, so a preset that
        // copied the controls by mistake would show in the checks below.
        TAudioFormat preset;
        preset.SetBitRate(1);
        preset.SetMaxBitRate(2);
        QString audioType;
        QString subFormat;
        frame.QualityCombobox->setCurrentIndex(aqHifi);
        frame.GetFormat(preset, audioType, subFormat);
        QCOMPARE(audioType, QStringLiteral("OGG Vorbis audio"));
        QCOMPARE(subFormat, QStringLiteral("OGG"));
        QCOMPARE(preset.Quality(), aqHifi);
        QCOMPARE(preset.BitRate(), 1u);
        QCOMPARE(preset.MaxBitRate(), 2u);

        frame.QualityCombobox->setCurrentIndex(aqCustom);
        // Index 3 is "8 bit mono", which must come back as 1 channel and 8 bits. Index 0, "16 bit
        // stereo", is tried further down and must give 2 and 16.
        frame.FormatComboBox->setCurrentIndex(3);
        // findText gives -1 for a text that is not in the list, and that clears the selection, so
        // a missing rate shows up as a wrong value in the checks.
        frame.SampleRateCombobox->setCurrentIndex(frame.SampleRateCombobox->findText("11025"));
        frame.BitRateComboBox->setCurrentIndex(frame.BitRateComboBox->findText("96"));
        frame.MaxBitRateComboBox->setCurrentIndex(frame.MaxBitRateComboBox->findText("320"));
        frame.VBRCheckBox->setChecked(true);
        TAudioFormat custom;
        frame.GetFormat(custom, audioType, subFormat);
        QCOMPARE(custom.Quality(), aqCustom);
        QCOMPARE(custom.Channels(), 1);
        QCOMPARE(custom.BitsPerSample(), 8);
        QCOMPARE(custom.SampleRate(), 11025u);
        QCOMPARE(custom.BitRate(), 96u);
        QCOMPARE(custom.MaxBitRate(), 320u);
        QVERIFY(custom.VBR());
        frame.FormatComboBox->setCurrentIndex(0);
        frame.SampleRateCombobox->setCurrentIndex(1);
        // The same TAudioFormat is filled a second time, which shows that the earlier mono, 8-bit
        // and 11025 values are replaced.
        frame.GetFormat(custom, audioType, subFormat);
        QCOMPARE(custom.Channels(), 2);
        QCOMPARE(custom.BitsPerSample(), 16);
        QCOMPARE(custom.SampleRate(), 22050u);
    }

    // The operation gets its frame through the ui library and reads the choice from it.
    void operationReadsTheFrame()
    {
        RegisterAudioConvertFrame();
        // A failed QVERIFY returns from the function at once, so the registration is undone by a
        // guard and not by a last line that might never be reached.
        const auto restore = qScopeGuard([] { UnregisterAudioConvertFrame(); });
        const TZelvoOperationClass &operationClass = ZelvoOperationClass<TZelvoConvertOperation>();
        // The frame is made without a parent, so this pointer owns it and deletes it on every way
        // out.
        std::unique_ptr<QObject> object(
            operationClass.GetOptionsFrame(TZelvoOperationDialogConfig(), nullptr));
        auto *frame = qobject_cast<TAudioConvertFrame *>(object.get());
        QVERIFY(frame);
        QCOMPARE(frame->toolTip(), GetLangText(40096));
        frame->DestinationTypeComboBox->setCurrentIndex(
            frame->DestinationTypeComboBox->findText(QStringLiteral("Uncompressed Wav audio")));
        frame->QualityCombobox->setCurrentIndex(aqPhone);
        frame->Normalize->setChecked(true);
        TZelvoConvertOperation operation(nullptr);
        // The controls are set before this call, which copies them into the operation: type,
        // extension, quality and the normalise box are all checked afterwards on the operation
        // alone.
        operation.ReadOptionsFrame(frame, nullptr);
        QCOMPARE(operation.AudioType, QStringLiteral("Uncompressed Wav audio"));
        QCOMPARE(operation.SubFormat, QStringLiteral("WAV"));
        QCOMPARE(operation.Format->Quality(), aqPhone);
        QVERIFY(operation.NormalizeChosen());
        QCOMPARE(operationClass.GetDefaultSpecification(), QStringLiteral("*.mp3"));
        QCOMPARE(operationClass.GetAvailableOperationOptions(),
                 TZelvoOperationOptions({ooIncludeSubfolders, ooUseFilters, ooLinked}));
        QCOMPARE(operationClass.GetDefaultOperationOptions(),
                 TZelvoOperationOptions({ooIncludeSubfolders}));
    }
};

// As the class with Q_OBJECT lives in this source file, its moc output is included right after the
// generated main.
QTEST_MAIN(tst_ConvertFrame)
#include "tst_convertframe.moc"
