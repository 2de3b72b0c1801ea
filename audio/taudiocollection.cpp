#include "audio/taudiocollection.h"

#include "audio/taudio.h"

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcAudio)

void TAudioCollection::RegisterAudio(const TAudioClass &audio)
{
    fList.append(&audio);
}

const TAudioClass *TAudioCollection::GetAudioClass(int index) const
{
    return index >= 0 && index < fList.size() ? fList[index] : nullptr;
}

namespace {

// A codec that raises in its test must not end the caller's whole run: it just does not fit.
bool canHandle(const TAudioClass &audioClass, const QString &fileName)
{
    try {
        return audioClass.CanHandle(fileName);
    } catch (const std::exception &error) {
        qCWarning(lcAudio).noquote() << audioClass.ClassName() << fileName << error.what();
    } catch (...) {
        qCWarning(lcAudio).noquote() << audioClass.ClassName() << fileName << "unknown error";
    }
    return false;
}

// An encoder writes one kind of file, named by its first extension: the WMA codec reads MP3 but
// would write WMA into a ".mp3".
bool writesKindOf(const TAudioClass &audioClass, const QString &fileName)
{
    const QString extension = audioClass.DefaultExtension(0);
    return extension.isEmpty()
           || TAudioClass::HasExtension(fileName, QString(u'.' + extension.toLower()));
}

} // namespace

std::unique_ptr<TAudio> TAudioCollection::CreateAudio(const QString &fileName,
                                                      TAudioCapability mode) const
{
    for (const TAudioClass *audioClass : fList) {
        if (audioClass->Capabilities().contains(mode) && canHandle(*audioClass, fileName)
            && (mode != acEncode || writesKindOf(*audioClass, fileName))) {
            std::unique_ptr<TAudio> audio = audioClass->Create();
            audio->SetStreamName(fileName);
            return audio;
        }
    }
    return nullptr;
}

const TAudioClass *TAudioCollection::GetAudioByDescription(const QString &description) const
{
    for (const TAudioClass *audioClass : fList) {
        if (audioClass->ClassDescription() == description)
            return audioClass;
    }
    return nullptr;
}

std::unique_ptr<TAudio> TAudioCollection::CreateAudioByDescription(const QString &description) const
{
    const TAudioClass *audioClass = GetAudioByDescription(description);
    return audioClass ? audioClass->Create() : nullptr;
}

TAudioCollection &GlobalAudioCollection()
{
    static TAudioCollection collection;
    return collection;
}
