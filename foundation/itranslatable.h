#pragma once

// A form or frame that shows texts of the language table. It registers itself with
// RegisterTranslatable (languages.h) in its constructor and unregisters in its destructor, so that
// a change of language sets its texts again through Translate. Called on the main thread only.
class ITranslatable
{
public:
    virtual ~ITranslatable() = default;

    // Sets every text of the form or frame from the language table.
    virtual void Translate() = 0;
};
