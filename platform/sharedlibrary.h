#pragma once

#include <QByteArray>
#include <QString>

namespace Platform {

// A shared object of other code loaded into the process (dlopen with every symbol bound at once,
// kept private to it). Unloaded when the object goes. Main thread.
class TSharedLibrary
{
public:
    TSharedLibrary() = default;
    ~TSharedLibrary();
    TSharedLibrary(const TSharedLibrary &) = delete;
    TSharedLibrary &operator=(const TSharedLibrary &) = delete;

    // Loads the file at path (its bytes); false with ErrorText() set when it cannot be loaded
    // (not a library for this system, a missing dependency, an unresolved symbol).
    bool Load(const QByteArray &path);
    bool IsLoaded() const { return fHandle != nullptr; }
    // The address of the exported symbol; null when the library has none.
    void *Symbol(const char *name) const;
    // The loader's reason for the last failure of Load.
    QString ErrorText() const { return fError; }
    void Unload();

private:
    void *fHandle = nullptr;
    QString fError;
};

} // namespace Platform
