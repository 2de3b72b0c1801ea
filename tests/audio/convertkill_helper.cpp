// The conversion that the killed-conversion test kills: converts <source> into <destination> to
// Ogg Vorbis, replacing what is there without asking, and once the encoding is under way prints
// "converting" and waits to be killed.
//   convertkill_helper <source folder> <destination folder>
#include "audio/audiomodule.h"
#include "audio/tzelvoconvertoperation.h"
#include "tests/operations/copytestsupport.h"

#include <QCoreApplication>

#include <cstdio>

namespace {

class TKilledProcess : public TZelvoProcess
{
public:
    using TZelvoProcess::TZelvoProcess;
    void SafeProgress(const QString &name,
                      qint64 size,
                      qint32 count,
                      TZelvoProgressOptions options) override
    {
        TZelvoProcess::SafeProgress(name, size, count, options);
        if (options.contains(poDeltaProgress) && size > 0) {
            std::fputs("converting\n", stdout);
            std::fflush(stdout);
            for (;;)
                ::pause();
        }
    }
};

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    QTemporaryDir settings;
    copytest::initModules(settings);
    RegisterAudioCodecs();
    auto *process = new TKilledProcess(nullptr, nullptr);
    auto *operation = static_cast<TZelvoConvertOperation *>(
        ZelvoOperationClass<TZelvoConvertOperation>().Create(process));
    operation->SetOperationType(otConvert);
    operation->SetOperationOptions({ooNonStop});
    operation->SetNonStopConflict(nscOverwrite);
    TAudioFormat format;
    format.SetQuality(aqCD);
    operation->SetChoice(format, QStringLiteral("OGG Vorbis audio"), QStringLiteral("OGG"));
    operation->SetSourceFolder(copytest::sourceFolderOf(args.at(1), {}).release());
    operation->SetDestinationFolder(DiskFolderFromPath(args.at(2)));
    process->SetState(psRunning);
    if (operation->Prepare() == orSuccess)
        operation->Execute();
    return 1; // never reached before the kill
}
