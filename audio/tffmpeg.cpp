/*
 * Loads the FFmpeg libraries with dlopen and keeps one process-wide table of their functions. The
 * first FFmpegApi call binds the table and later calls return the remembered result, be it the
 * table or null. One mutex guards the names, the flag and the table, so SetFFmpegLibraryNames can
 * reset them between calls.
 */
#include "audio/tffmpeg.h"

#include <QLoggingCategory>

#include <dlfcn.h>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

namespace {

// Two steps, so that the argument is expanded before it is quoted: a major version defined as 61
// gives "61", whereas # alone would quote the macro's name.
#define ZELVO_STR2(x) #x
#define ZELVO_STR(x) ZELVO_STR2(x)

std::mutex gMutex;
QByteArrayList gNames = {
    "libavformat.so." ZELVO_STR(LIBAVFORMAT_VERSION_MAJOR),
    "libavcodec.so." ZELVO_STR(LIBAVCODEC_VERSION_MAJOR),
    "libavutil.so." ZELVO_STR(LIBAVUTIL_VERSION_MAJOR),
};
bool gTried = false;
TFFmpegApi gApi;
const TFFmpegApi *gBound = nullptr;

// The handles stay loaded to the end of the process: codecs and their threads may still hold
// what the libraries made, and unloading FFmpeg is not safe anyway.
bool bind(TFFmpegApi &api, QString &error)
{
    // Same order as gNames: format, codec, util.
    void *handles[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; ++i) {
        handles[i] = ::dlopen(gNames.value(i).constData(), RTLD_NOW | RTLD_LOCAL);
        if (!handles[i]) {
            const char *text = ::dlerror();
            error = text ? QString::fromLocal8Bit(text) : QString::fromLatin1(gNames.value(i));
            return false;
        }
    }
    void *avformat = handles[0];
    void *avcodec = handles[1];
    void *avutil = handles[2];
#define ZELVO_FFMPEG_BIND(library, name)                                                           \
    api.name = reinterpret_cast<decltype(api.name)>(::dlsym(library, #name));                      \
    if (!api.name) {                                                                               \
        error = QStringLiteral("no entry point %1").arg(QLatin1String(#name));                     \
        return false;                                                                              \
    }
    ZELVO_FFMPEG_FUNCTIONS(ZELVO_FFMPEG_BIND)
#undef ZELVO_FFMPEG_BIND
    return true;
}

} // namespace

const TFFmpegApi *FFmpegApi()
{
    // Held through the whole load, so a second thread waits for the result instead of loading too.
    std::lock_guard lock(gMutex);
    if (gTried)
        return gBound;
    // Set before binding, so a failure is remembered as well and the warning is not repeated on
    // each call.
    gTried = true;
    TFFmpegApi api;
    QString error;
    // Binds into a local table, so one filled only halfway never reaches gApi.
    if (!bind(api, error)) {
        qCWarning(lcAudio).noquote()
            << "FFmpeg is not available, WMA, MP3 and compressed WAVE files cannot be used:"
            << error;
        return nullptr;
    }
    // The libraries' own messages on damaged files are not the user's business.
    api.av_log_set_level(AV_LOG_QUIET);
    gApi = api;
    gBound = &gApi;
    return gBound;
}

QByteArrayList FFmpegLibraryNames()
{
    std::lock_guard lock(gMutex);
    return gNames;
}

void SetFFmpegLibraryNames(const QByteArrayList &names)
{
    std::lock_guard lock(gMutex);
    gNames = names;
    gTried = false;
    gBound = nullptr;
}

QString FFmpegErrorText(int error)
{
    // Takes gMutex, which is not recursive: this function must not be called with the mutex held.
    const TFFmpegApi *api = FFmpegApi();
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (!api || api->av_strerror(error, text, sizeof text) < 0)
        return QStringLiteral("error %1").arg(error);
    return QString::fromUtf8(text);
}
