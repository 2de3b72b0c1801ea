// The audio conversion operation through the operations engine, as the Convert command runs it:
// 20 one-minute WAVE files to MP3 with the Hi-fi preset against lame at the same rate run on each
// file in turn, and 20 MP3 files to Ogg Vorbis with the CD preset against ffmpeg's libvorbis at
// the preset's rates, each file in turn. Both sides read files in the cache and write into an
// emptied folder; rounds alternate which side goes first. Argument: the rounds (3).

#include "alternate.h"
#include "audiobench.h"
#include "enginecopy.h"

#include "audio/audiomodule.h"
#include "audio/tzelvoconvertoperation.h"
#include "operations/tzelvodirectoperationdialog.h"

#include <QCoreApplication>
#include <QTemporaryDir>

namespace {

// The options frame's choice given to every conversion the engine creates.
class TChoosingDialog : public TZelvoDirectOperationDialog
{
public:
    // These three fields are the choice for the measure at hand. main sets all of them before each
    // measure, and they are read again whenever the engine asks for an operation, so a change
    // takes effect with the next conversion and the dialog need not be registered anew.
    QString AudioType;
    QString SubFormat;
    TAudioQuality Quality = aqCD;
    // Lets the base class build the operation as usual and then puts the choice into it before the
    // engine gets it, so no options frame has to be filled in by hand.
    TZelvoOperation *CreateOperation(TZelvoBaseProcess *process) override
    {
        TZelvoOperation *operation = TZelvoDirectOperationDialog::CreateOperation(process);
        // The cast gives null for an operation of another kind and for a null result of the base
        // class. Both go back to the engine untouched.
        if (auto *convert = dynamic_cast<TZelvoConvertOperation *>(operation)) {
            TAudioFormat format;
            format.SetQuality(Quality);
            convert->SetChoice(format, AudioType, SubFormat);
        }
        return operation;
    }
};

// Also serves the first round, when the folder does not exist yet: there is nothing to remove and
// mkpath creates it.
bool emptyFolder(const QString &path)
{
    QDir(path).removeRecursively();
    return QDir().mkpath(path);
}

// One timed run of our side, from emptying the destination to the end of the operation. It gives
// false when a folder can't be had, the start is refused or the number of files made is wrong.
bool convertThroughEngine(const QString &source, const QString &destination)
{
    // Must come before the destination is counted at the end: files of the previous round would
    // otherwise be taken for results of this one.
    if (!emptyFolder(destination))
        return false;
    TZelvoFolderPtr sourceFolder(DiskFolderFromPath(source));
    TZelvoFolderPtr target(DiskFolderFromPath(destination));
    if (!sourceFolder || !target || !sourceFolder->OpenFolder({}))
        return false;
    auto extra = std::make_unique<TZelvoOperationExtraOptions>();
    extra->SetExecuteDirect(true);
    extra->SetNonStop(true);
    // The request gets clones, so the two folder objects made above stay with this function. The
    // options are moved in, which leaves extra empty from here on.
    TOperationRequest request(otConvert, sourceFolder->Clone(false), target->Clone(true));
    request.options = std::move(extra);
    const TStartOperationResult started
        = GlobalOperationHandler()->StartOperations(std::move(request));
    // A successful start is not yet the end of the conversion, so the run lasts until the handler
    // has no process left. The count covers the whole handler, so nothing else may run in it
    // during a measure. The limit is the largest int, so that a slow machine doesn't cut a round
    // short.
    if (started != sorOK
        || !WaitInMainThread([] { return GlobalOperationHandler()->ProcessCount() == 0; },
                             std::numeric_limits<int>::max()))
        return false;
    // Each source gives one output, so 20 sources need exactly 20 files here. Only the numbers are
    // compared, not names or contents.
    return QDir(destination).entryList(QDir::Files).size()
           == QDir(source).entryList(QDir::Files).size();
}

// The ratio is our time over the reference's: 0.800 means the engine needed four fifths of the
// time of the command line tool.
void report(const char *name, const TFigure &figure)
{
    std::printf("BENCH %s ratio=%.3f\n", name, figure.median);
    std::printf("  (best round %.3f)\n", figure.best);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication application(argc, argv);
    // Text that is no number gives 0 from atoi and is raised to 1, as are negative numbers; "5"
    // gives five rounds.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    QTemporaryDir work;
    QTemporaryDir settings;
    startEngineCopies(settings.path());
    RegisterAudioCodecs();
    RegisterConvertOperation();
    TChoosingDialog dialog;
    GlobalOperationHandler()->SetOperationDialog(&dialog);

    const QString wavs = work.filePath(QStringLiteral("wav"));
    const QString mp3s = work.filePath(QStringLiteral("mp3"));
    QDir().mkpath(wavs);
    QDir().mkpath(mp3s);
    // Names run from track00 to track19, and the sine from 220 Hz to 220 + 20 * 19 = 600 Hz. A
    // WAVE file holds 44100 * 2 channels * 2 bytes * 60 s, about 10.6 MB; its MP3 at 160 kbit/s is
    // about 1.2 MB and serves as a source of the second measure.
    for (int i = 0; i < 20; ++i) {
        const QString name = QStringLiteral("track%1").arg(i, 2, 10, QLatin1Char('0'));
        const QString wav = wavs + u'/' + name + QStringLiteral(".wav");
        // A minute of music-like sound: two tones and noise, different per file.
        if (!audiobench::runTool(QStringLiteral("sox"),
                                 {QStringLiteral("-n"),
                                  QStringLiteral("-r"),
                                  QStringLiteral("44100"),
                                  QStringLiteral("-c"),
                                  QStringLiteral("2"),
                                  QStringLiteral("-b"),
                                  QStringLiteral("16"),
                                  wav,
                                  QStringLiteral("synth"),
                                  QStringLiteral("60"),
                                  QStringLiteral("sine"),
                                  QString::number(220 + 20 * i),
                                  QStringLiteral("pinknoise"),
                                  QStringLiteral("vol"),
                                  QStringLiteral("0.5")})
            || !audiobench::runTool(QStringLiteral("lame"),
                                    {QStringLiteral("--quiet"),
                                     QStringLiteral("-b"),
                                     QStringLiteral("160"),
                                     wav,
                                     mp3s + u'/' + name + QStringLiteral(".mp3")}))
            return 1;
    }
    // Called before the rounds of each measure, outside the timed part, so that the side going
    // first doesn't pay for reading the sources from the disk.
    const auto warmAll = [](const QString &folder) {
        for (const QString &name : QDir(folder).entryList(QDir::Files))
            audiobench::warm(folder + u'/' + name);
    };
    const QString oursOut = work.filePath(QStringLiteral("ours"));
    const QString theirsOut = work.filePath(QStringLiteral("theirs"));

    dialog.AudioType = QStringLiteral("MP3 Audio format");
    dialog.SubFormat = QStringLiteral("MP3");
    dialog.Quality = aqHifi;
    warmAll(wavs);
    report(
        "convert-wav-mp3-20",
        alternate(
            rounds,
            [&] { return audiobench::timed([&] { return convertThroughEngine(wavs, oursOut); }); },
            [&] {
                // Emptying the folder lies inside the timed part because convertThroughEngine does
                // it there too; both sides carry the same cost.
                return audiobench::timed([&] {
                    if (!emptyFolder(theirsOut))
                        return false;
                    // One lame process per file, started after the one before has ended, so the
                    // start of 20 processes counts for this side. -t and --noreplaygain leave out
                    // the info tag and the gain analysis. track07.wav becomes track07.mp3.
                    for (const QString &name : QDir(wavs).entryList(QDir::Files))
                        if (!audiobench::runTool(QStringLiteral("lame"),
                                                 {QStringLiteral("--quiet"),
                                                  QStringLiteral("-b"),
                                                  QStringLiteral("112"),
                                                  QStringLiteral("-t"),
                                                  QStringLiteral("--noreplaygain"),
                                                  wavs + u'/' + name,
                                                  theirsOut + u'/'
                                                      + QFileInfo(name).completeBaseName()
                                                      + QStringLiteral(".mp3")}))
                            return false;
                    return true;
                });
            }));

    // All three fields change before the Ogg rounds start; one left over from the MP3 measure
    // would go into every conversion below.
    dialog.AudioType = QStringLiteral("OGG Vorbis audio");
    dialog.SubFormat = QStringLiteral("OGG");
    dialog.Quality = aqCD;
    warmAll(mp3s);
    report(
        "convert-mp3-ogg-20",
        alternate(
            rounds,
            [&] { return audiobench::timed([&] { return convertThroughEngine(mp3s, oursOut); }); },
            [&] {
                return audiobench::timed([&] {
                    if (!emptyFolder(theirsOut))
                        return false;
                    // The first failing file ends the run with false, so a partly converted folder
                    // isn't reported as a full run.
                    for (const QString &name : QDir(mp3s).entryList(QDir::Files))
                        if (!audiobench::runTool(QStringLiteral("ffmpeg"),
                                                 {QStringLiteral("-v"),
                                                  QStringLiteral("error"),
                                                  QStringLiteral("-i"),
                                                  mp3s + u'/' + name,
                                                  QStringLiteral("-c:a"),
                                                  QStringLiteral("libvorbis"),
                                                  QStringLiteral("-b:a"),
                                                  QStringLiteral("128k"),
                                                  QStringLiteral("-maxrate"),
                                                  QStringLiteral("160k"),
                                                  theirsOut + u'/'
                                                      + QFileInfo(name).completeBaseName()
                                                      + QStringLiteral(".ogg")}))
                            return false;
                    return true;
                });
            }));

    // The handler was given the address of a local object, so it has to let go of it before main
    // returns and the dialog is destroyed.
    GlobalOperationHandler()->SetOperationDialog(nullptr);
    stopEngineCopies();
    return 0;
}
