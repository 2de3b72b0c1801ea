#include "platform/sharedlibrary.h"

#include <dlfcn.h>

namespace Platform {

TSharedLibrary::~TSharedLibrary()
{
    Unload();
}

bool TSharedLibrary::Load(const QByteArray &path)
{
    Unload();
    fError.clear();
    // A bare name would be searched on the library path: always name the file itself.
    const QByteArray file = path.contains('/') ? path : QByteArray("./") + path;
    fHandle = ::dlopen(file.constData(), RTLD_NOW | RTLD_LOCAL);
    if (!fHandle) {
        const char *reason = ::dlerror();
        fError = QString::fromLocal8Bit(reason ? reason : "unknown error");
    }
    return fHandle != nullptr;
}

void *TSharedLibrary::Symbol(const char *name) const
{
    return fHandle ? ::dlsym(fHandle, name) : nullptr;
}

void TSharedLibrary::Unload()
{
    if (fHandle)
        ::dlclose(fHandle);
    fHandle = nullptr;
}

} // namespace Platform
