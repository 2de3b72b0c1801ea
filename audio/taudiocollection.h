#pragma once

#include "audio/taudioformat.h"

#include <QList>
#include <QString>

#include <memory>

class TAudio;
class TAudioClass;

// The codec classes in registration order, which is the order CreateAudio asks them in. Filled
// on the main thread while the modules initialise, read from any thread afterwards; it never
// shrinks.
class TAudioCollection
{
public:
    void RegisterAudio(const TAudioClass &audio);
    int Count() const { return int(fList.size()); }
    const TAudioClass *GetAudioClass(int index) const;

    // The first class with the capability that takes the file, as a new codec with StreamName
    // set; null when none does.
    std::unique_ptr<TAudio> CreateAudio(const QString &fileName, TAudioCapability mode) const;
    // The first class whose description equals the text exactly, as a new codec without a
    // stream name; null when none does.
    std::unique_ptr<TAudio> CreateAudioByDescription(const QString &description) const;
    const TAudioClass *GetAudioByDescription(const QString &description) const;

private:
    QList<const TAudioClass *> fList;
};

// The program's collection, made on first use.
TAudioCollection &GlobalAudioCollection();
