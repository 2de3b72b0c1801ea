/*
 * Copies archive options: Clone makes a new object through CreateSameClass and fills it with
 * Assign.
 */
#include "filesystem/tzelvoarchiveoptions.h"

void TZelvoArchiveOptions::Assign(const TZelvoArchiveOptions *source)
{
    // A null source or the object itself leaves the options unchanged.
    if (!source || source == this)
        return;
    // A field added to the class needs a line here, or Clone loses its value.
    fStorageClass = source->fStorageClass;
    fArchiveName = source->fArchiveName;
    fArchiveExt = source->fArchiveExt;
    fPassword = source->fPassword;
    fCompressionLevel = source->fCompressionLevel;
    fMoveToArchive = source->fMoveToArchive;
}

std::unique_ptr<TZelvoArchiveOptions> TZelvoArchiveOptions::Clone() const
{
    std::unique_ptr<TZelvoArchiveOptions> copy = CreateSameClass();
    copy->Assign(this);
    return copy;
}

std::unique_ptr<TZelvoArchiveOptions> TZelvoArchiveOptions::CreateSameClass() const
{
    return std::make_unique<TZelvoArchiveOptions>();
}
