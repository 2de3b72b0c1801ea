/*
 * Loads two sets of codec libraries with dlopen and fills a table of function pointers for each. A
 * resolver carries one success flag through a whole set: after the first failure its remaining
 * calls do nothing, so the load functions need no checks between steps. Vorbis and Lame each run
 * their load once and hand out the table only if everything was found. Library names pass through
 * a replacement map under a lock, which must be filled before a set's first load.
 */
#include "audio/taudiolibraries.h"

#include <QHash>
#include <QLoggingCategory>
#include <QMutex>

#include <dlfcn.h>
#include <mutex>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

namespace AudioLibraries {

namespace {

QMutex gNamesLock;
// Hands out a bare reference, so the caller must hold gNamesLock for as long as it uses the map.
QHash<QByteArray, QByteArray> &renamed()
{
    static QHash<QByteArray, QByteArray> names; // guarded by gNamesLock
    return names;
}

// Returns a copy taken under the lock, so dlopen later runs without holding it. A name with no
// replacement stands for itself.
QByteArray libraryName(const QByteArray &soname)
{
    QMutexLocker lock(&gNamesLock);
    return renamed().value(soname, soname);
}

// Opens the libraries of one set and resolves names in them; the first thing missing is
// logged once and makes the whole set unusable.
class TResolver
{
public:
    explicit TResolver(const char *setName)
        : fSetName(setName)
    {}

    // The library is kept (RTLD_LOCAL: its names never resolve ours) for the whole process.
    void *open(const char *soname)
    {
        if (!fOk)
            return nullptr;
        const QByteArray name = libraryName(soname);
        // RTLD_NOW binds every function the library needs at once, so an unresolved one fails
        // here, where it can be reported, and not in the middle of a later call.
        void *handle = ::dlopen(name.constData(), RTLD_NOW | RTLD_LOCAL);
        // The log names the library that was asked for, even when a replacement was tried.
        if (!handle)
            fail(QStringLiteral("cannot load %1: %2")
                     .arg(QString::fromLatin1(soname), QString::fromLocal8Bit(::dlerror())));
        return handle;
    }

    // F is deduced from the table's member, so the address is cast to the type the library's own
    // header declares.
    template<typename F>
    void resolve(void *handle, F &entry, const char *name)
    {
        // The null test matters beyond tidiness: on Linux a null handle is RTLD_DEFAULT, and dlsym
        // would then search the program's global symbols instead of the library.
        if (!fOk || !handle)
            return;
        entry = reinterpret_cast<F>(::dlsym(handle, name));
        if (!entry)
            fail(QStringLiteral("entry point %1 is missing").arg(QLatin1StringView(name)));
    }

    bool ok() const { return fOk; }

private:
    // Both callers return early once fOk is false, which keeps the log to one line per set.
    void fail(const QString &why)
    {
        fOk = false;
        qCWarning(lcAudio).noquote() << QStringLiteral("The %1 codec is not offered: %2")
                                            .arg(QLatin1StringView(fSetName), why);
    }

    // Not copied, so the text must outlive the resolver; the load functions pass string literals.
    const char *fSetName;
    bool fOk = true;
};

// One name serves as both the table's member and the symbol looked up, so the two cannot drift
// apart. It expects a local variable called resolver.
#define ZELVO_RESOLVE(handle, api, name) resolver.resolve(handle, api.name, #name)

// After a failure the table may be partly filled, so only the returned flag tells whether it can
// be used. A new entry point needs a member in TVorbisApi and a line here with the handle of the
// library that exports it.
bool loadVorbis(TVorbisApi &api)
{
    TResolver resolver("Ogg Vorbis");
    void *ogg = resolver.open("libogg.so.0");
    void *vorbis = resolver.open("libvorbis.so.0");
    void *enc = resolver.open("libvorbisenc.so.2");
    void *file = resolver.open("libvorbisfile.so.3");
    ZELVO_RESOLVE(ogg, api, ogg_stream_init);
    ZELVO_RESOLVE(ogg, api, ogg_stream_packetin);
    ZELVO_RESOLVE(ogg, api, ogg_stream_pageout);
    ZELVO_RESOLVE(ogg, api, ogg_stream_flush);
    ZELVO_RESOLVE(ogg, api, ogg_stream_clear);
    ZELVO_RESOLVE(ogg, api, ogg_page_eos);
    ZELVO_RESOLVE(vorbis, api, vorbis_info_init);
    ZELVO_RESOLVE(vorbis, api, vorbis_info_clear);
    ZELVO_RESOLVE(vorbis, api, vorbis_comment_init);
    ZELVO_RESOLVE(vorbis, api, vorbis_comment_add_tag);
    ZELVO_RESOLVE(vorbis, api, vorbis_comment_clear);
    ZELVO_RESOLVE(vorbis, api, vorbis_analysis_init);
    ZELVO_RESOLVE(vorbis, api, vorbis_block_init);
    ZELVO_RESOLVE(vorbis, api, vorbis_block_clear);
    ZELVO_RESOLVE(vorbis, api, vorbis_dsp_clear);
    ZELVO_RESOLVE(vorbis, api, vorbis_analysis_headerout);
    ZELVO_RESOLVE(vorbis, api, vorbis_analysis_buffer);
    ZELVO_RESOLVE(vorbis, api, vorbis_analysis_wrote);
    ZELVO_RESOLVE(vorbis, api, vorbis_analysis_blockout);
    ZELVO_RESOLVE(vorbis, api, vorbis_analysis);
    ZELVO_RESOLVE(vorbis, api, vorbis_bitrate_addblock);
    ZELVO_RESOLVE(vorbis, api, vorbis_bitrate_flushpacket);
    // The encoder setup is in a library of its own, apart from the analysis calls above.
    ZELVO_RESOLVE(enc, api, vorbis_encode_init);
    ZELVO_RESOLVE(file, api, ov_open_callbacks);
    ZELVO_RESOLVE(file, api, ov_clear);
    ZELVO_RESOLVE(file, api, ov_read);
    ZELVO_RESOLVE(file, api, ov_pcm_seek);
    ZELVO_RESOLVE(file, api, ov_time_total);
    ZELVO_RESOLVE(file, api, ov_bitrate);
    ZELVO_RESOLVE(file, api, ov_bitrate_instant);
    ZELVO_RESOLVE(file, api, ov_info);
    ZELVO_RESOLVE(file, api, ov_comment);
    return resolver.ok();
}

// The getters at the end are as binding as the rest: a library lacking one of them makes the whole
// set unavailable.
bool loadLame(TLameApi &api)
{
    TResolver resolver("MP3");
    void *lame = resolver.open("libmp3lame.so.0");
    ZELVO_RESOLVE(lame, api, lame_init);
    ZELVO_RESOLVE(lame, api, lame_close);
    ZELVO_RESOLVE(lame, api, lame_set_in_samplerate);
    ZELVO_RESOLVE(lame, api, lame_set_num_channels);
    ZELVO_RESOLVE(lame, api, lame_set_mode);
    ZELVO_RESOLVE(lame, api, lame_set_brate);
    ZELVO_RESOLVE(lame, api, lame_set_VBR);
    ZELVO_RESOLVE(lame, api, lame_set_VBR_q);
    ZELVO_RESOLVE(lame, api, lame_set_VBR_min_bitrate_kbps);
    ZELVO_RESOLVE(lame, api, lame_set_VBR_max_bitrate_kbps);
    ZELVO_RESOLVE(lame, api, lame_set_bWriteVbrTag);
    ZELVO_RESOLVE(lame, api, lame_init_params);
    ZELVO_RESOLVE(lame, api, lame_encode_buffer_interleaved);
    ZELVO_RESOLVE(lame, api, lame_encode_buffer);
    ZELVO_RESOLVE(lame, api, lame_encode_flush);
    ZELVO_RESOLVE(lame, api, lame_get_in_samplerate);
    ZELVO_RESOLVE(lame, api, lame_get_mode);
    ZELVO_RESOLVE(lame, api, lame_get_brate);
    ZELVO_RESOLVE(lame, api, lame_get_VBR);
    ZELVO_RESOLVE(lame, api, lame_get_VBR_min_bitrate_kbps);
    ZELVO_RESOLVE(lame, api, lame_get_VBR_max_bitrate_kbps);
    return resolver.ok();
}

#undef ZELVO_RESOLVE

} // namespace

// Threads that arrive during the first load wait in call_once until it ends, then read the
// finished flag and table without a lock. The load returns normally on failure too, so a failed
// one also counts as done and is not tried again.
const TVorbisApi *Vorbis()
{
    static TVorbisApi api;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = loadVorbis(api); });
    return loaded ? &api : nullptr;
}

// Has its own flag and table, so a missing Vorbis library does not affect MP3 encoding, nor the
// reverse.
const TLameApi *Lame()
{
    static TLameApi api;
    static bool loaded = false;
    static std::once_flag once;
    std::call_once(once, [] { loaded = loadLame(api); });
    return loaded ? &api : nullptr;
}

void SetLibraryName(const QByteArray &soname, const QByteArray &replacement)
{
    QMutexLocker lock(&gNamesLock);
    // A second call for the same soname overwrites the first replacement.
    renamed().insert(soname, replacement);
}

} // namespace AudioLibraries
