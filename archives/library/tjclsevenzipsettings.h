/*
 * Gives an archive writer or updater its adjustable compression settings. Each template derives
 * from the class passed as Base, adds the setting interfaces of one format and keeps the values in
 * private fields. A setter asks Base first whether a change is allowed, then runs its own check if
 * it has one, and only then stores the value. Choosing a level also overwrites the dictionary
 * size, pass count or algorithm that the shared rule functions derive from it, so a caller who
 * wants other values for these must set the level first. The stored values are later read back
 * through the interfaces when the properties for 7-Zip are put together.
 */
#pragma once

#include "archives/library/jclarchivesettings.h"
#include "archives/library/tjclsafecallinterfacedobject.h"

#include <QList>

// The settings of the writable formats, shared by their writers and updaters. Base supplies
// CheckSettingChange(), which refuses a change while the object compresses (and, for an updater,
// while it extracts); every setter runs it and a refused or invalid value changes nothing.
namespace Archives {

namespace SettingRules {
// Throws in every case, so the statements after a failed check in a setter are not reached and the
// fields keep their old values.
inline void Refuse()
{
    throw EJclCompressionError(QStringLiteral("Property is not available"));
}
// The level is unsigned, so one comparison covers the whole range 0 to 9; a negative number
// converted by a caller arrives as a huge value and is refused too.
inline void CheckLevel(std::uint32_t level)
{
    if (level > 9)
        Refuse();
}
// Steps the dictionary size in bytes by level, in powers of two from 64 KiB to 64 MiB: level 5
// fails the first two tests and gives 16777216, level 9 falls through to 67108864.
inline std::uint32_t LzmaDictionary(std::uint32_t level)
{
    return level <= 2   ? 65536u
           : level <= 4 ? 1048576u
           : level <= 6 ? 16777216u
           : level <= 8 ? 33554432u
                        : 67108864u;
}
// Levels 7 and 8 give 3 passes and level 9 gives 10; below 7 a single pass is used.
inline std::uint32_t DeflatePasses(std::uint32_t level)
{
    return level < 7 ? 1 : level <= 8 ? 3 : 10;
}
// Has the same level limits as the Deflate rule but smaller counts: level 8 gives 2 passes here
// and 3 there, level 9 gives 7 instead of 10.
inline std::uint32_t BZip2Passes(std::uint32_t level)
{
    return level < 7 ? 1 : level <= 8 ? 2 : 7;
}
// These sizes are decimal multiples of 100000, unlike the powers of two for LZMA: level 2 gives
// 100000, level 3 gives 500000, and from level 5 on it stays at 900000.
inline std::uint32_t BZip2Dictionary(std::uint32_t level)
{
    return level < 3 ? 100000u : level <= 4 ? 500000u : 900000u;
}
// Switches between the two values at level 5: level 4 gives 0, level 5 gives 1.
inline std::uint32_t Algorithm(std::uint32_t level)
{
    return level < 5 ? 0 : 1;
}
// Turns the enum value into a one-bit mask, so that a set of methods is an OR of bits and
// membership is a single AND. The enum value must stay below 32, the width of the shifted type.
constexpr std::uint32_t MethodBit(TJclCompressionMethod method)
{
    return std::uint32_t(1) << method;
}
constexpr std::uint32_t EncryptionBit(TJclEncryptionMethod method)
{
    return std::uint32_t(1) << method;
}
} // namespace SettingRules

// Zip is the one format here whose method can vary, so what a level means depends on fMethod. The
// defaults agree with each other: level 7 with Deflate yields 3 passes and algorithm 1 by the
// rules above. Anyone who changes one default should keep the others in step.
template<typename Base>
class TJclZipSettings : public Base,
                        public IJclArchiveCompressionLevel,
                        public IJclArchiveCompressionMethod,
                        public IJclArchiveEncryptionMethod,
                        public IJclArchiveDictionarySize,
                        public IJclArchiveNumberOfPasses,
                        public IJclArchiveNumberOfThreads,
                        public IJclArchiveAlgorithm
{
public:
    using Base::Base;
    std::uint32_t GetNumberOfThreads() const override { return fThreads; }
    void SetNumberOfThreads(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fThreads = value;
    }
    std::uint32_t GetCompressionLevel() const override { return fLevel; }
    std::uint32_t GetCompressionLevelMax() const override { return 9; }
    std::uint32_t GetCompressionLevelMin() const override { return 0; }
    // Derives the dependent values for the method that is set at this moment.
    // SetCompressionMethod() does not derive them again, so the method has to be chosen before the
    // level. With BZip2 set, level 9 stores 7 passes and a dictionary of 900000; with Deflate set,
    // the same level stores 10 passes and algorithm 1 and leaves the dictionary alone.
    void SetCompressionLevel(std::uint32_t value) override
    {
        this->CheckSettingChange();
        SettingRules::CheckLevel(value);
        fLevel = value;
        switch (fMethod) {
        case cmDeflate:
        case cmDeflate64:
            fPasses = SettingRules::DeflatePasses(value);
            fAlgorithm = SettingRules::Algorithm(value);
            break;
        case cmBZip2:
            fPasses = SettingRules::BZip2Passes(value);
            fDictionary = SettingRules::BZip2Dictionary(value);
            break;
        case cmLZMA:
            fDictionary = SettingRules::LzmaDictionary(value);
            fAlgorithm = SettingRules::Algorithm(value);
            break;
        // Copy and PPMd have no values derived from the level, so only the level itself changes
        // for them.
        default:
            break;
        }
    }
    TJclCompressionMethod GetCompressionMethod() const override { return fMethod; }
    // SetCompressionMethod() tests against this mask, so adding a bit here also makes the setter
    // accept that method. LZMA2 has no bit and is therefore refused for Zip.
    TJclCompressionMethods GetSupportedCompressionMethods() const override
    {
        using namespace SettingRules;
        return MethodBit(cmCopy) | MethodBit(cmDeflate) | MethodBit(cmDeflate64)
               | MethodBit(cmBZip2) | MethodBit(cmLZMA) | MethodBit(cmPPMd);
    }
    void SetCompressionMethod(TJclCompressionMethod value) override
    {
        this->CheckSettingChange();
        if (!(GetSupportedCompressionMethods() & SettingRules::MethodBit(value)))
            SettingRules::Refuse();
        fMethod = value;
    }
    TJclEncryptionMethod GetEncryptionMethod() const override { return fEncryption; }
    TJclEncryptionMethods GetSupportedEncryptionMethods() const override
    {
        using namespace SettingRules;
        return EncryptionBit(emNone) | EncryptionBit(emAES128) | EncryptionBit(emAES192)
               | EncryptionBit(emAES256) | EncryptionBit(emZipCrypto);
    }
    // An unsupported method is refused after the state check and before the assignment, so the
    // previous encryption stays in force.
    void SetEncryptionMethod(TJclEncryptionMethod value) override
    {
        this->CheckSettingChange();
        if (!(GetSupportedEncryptionMethods() & SettingRules::EncryptionBit(value)))
            SettingRules::Refuse();
        fEncryption = value;
    }
    std::uint32_t GetDictionarySize() const override { return fDictionary; }
    // An explicit size lasts until the next level change under BZip2 or LZMA, which replaces it.
    void SetDictionarySize(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fDictionary = value;
    }
    std::uint32_t GetNumberOfPasses() const override { return fPasses; }
    void SetNumberOfPasses(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fPasses = value;
    }
    std::uint32_t GetAlgorithm() const override { return fAlgorithm; }
    QList<std::uint32_t> GetSupportedAlgorithms() const override { return {0, 1}; }
    void SetAlgorithm(std::uint32_t value) override
    {
        this->CheckSettingChange();
        if (value > 1)
            SettingRules::Refuse();
        fAlgorithm = value;
    }

private:
    std::uint32_t fThreads = 1;
    TJclEncryptionMethod fEncryption = emZipCrypto;
    // Equals the BZip2 size for the default level 7. It has no effect while the method is Deflate,
    // because the dictionary is passed to 7-Zip only for BZip2, LZMA and LZMA2.
    std::uint32_t fDictionary = 900000;
    std::uint32_t fLevel = 7;
    TJclCompressionMethod fMethod = cmDeflate;
    std::uint32_t fPasses = 3;
    std::uint32_t fAlgorithm = 1;
};

// With a fixed method, the level always decides both the passes and the dictionary. The defaults
// are what level 7 gives: 2 passes and 900000.
template<typename Base>
class TJclBZ2Settings : public Base,
                        public IJclArchiveCompressionLevel,
                        public IJclArchiveDictionarySize,
                        public IJclArchiveNumberOfPasses,
                        public IJclArchiveNumberOfThreads
{
public:
    using Base::Base;
    std::uint32_t GetNumberOfThreads() const override { return fThreads; }
    void SetNumberOfThreads(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fThreads = value;
    }
    std::uint32_t GetCompressionLevel() const override { return fLevel; }
    std::uint32_t GetCompressionLevelMax() const override { return 9; }
    std::uint32_t GetCompressionLevelMin() const override { return 0; }
    // The level check stands before all three assignments, so a level of 10 leaves level, passes
    // and dictionary as a consistent set.
    void SetCompressionLevel(std::uint32_t value) override
    {
        this->CheckSettingChange();
        SettingRules::CheckLevel(value);
        fLevel = value;
        fPasses = SettingRules::BZip2Passes(value);
        fDictionary = SettingRules::BZip2Dictionary(value);
    }
    std::uint32_t GetDictionarySize() const override { return fDictionary; }
    void SetDictionarySize(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fDictionary = value;
    }
    std::uint32_t GetNumberOfPasses() const override { return fPasses; }
    void SetNumberOfPasses(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fPasses = value;
    }

private:
    std::uint32_t fThreads = 1;
    std::uint32_t fDictionary = 900000;
    std::uint32_t fLevel = 7;
    std::uint32_t fPasses = 2;
};

// The 7z settings without the solid ones (the updater has none).
template<typename Base>
class TJcl7zSettings : public Base,
                       public IJclArchiveCompressionLevel,
                       public IJclArchiveDictionarySize,
                       public IJclArchiveNumberOfThreads,
                       public IJclArchiveRemoveSfxBlock,
                       public IJclArchiveCompressHeader,
                       public IJclArchiveEncryptHeader,
                       public IJclArchiveSaveCreationDateTime,
                       public IJclArchiveSaveLastAccessDateTime,
                       public IJclArchiveSaveLastWriteDateTime
{
public:
    using Base::Base;
    std::uint32_t GetNumberOfThreads() const override { return fThreads; }
    void SetNumberOfThreads(std::uint32_t value) override { set(fThreads, value); }
    std::uint32_t GetCompressionLevel() const override { return fLevel; }
    std::uint32_t GetCompressionLevelMax() const override { return 9; }
    std::uint32_t GetCompressionLevelMin() const override { return 0; }
    // Cannot go through set() alone, since the range check has to sit between the state check and
    // the store, and the dictionary follows the level: level 9 sets it to 67108864.
    void SetCompressionLevel(std::uint32_t value) override
    {
        this->CheckSettingChange();
        SettingRules::CheckLevel(value);
        fLevel = value;
        fDictionary = SettingRules::LzmaDictionary(value);
    }
    std::uint32_t GetDictionarySize() const override { return fDictionary; }
    void SetDictionarySize(std::uint32_t value) override { set(fDictionary, value); }
    bool GetRemoveSfxBlock() const override { return fRemoveSfx; }
    void SetRemoveSfxBlock(bool value) override { set(fRemoveSfx, value); }
    bool GetCompressHeader() const override { return fCompressHeader; }
    bool GetCompressHeaderFull() const override { return fCompressHeaderFull; }
    void SetCompressHeader(bool value) override { set(fCompressHeader, value); }
    void SetCompressHeaderFull(bool value) override { set(fCompressHeaderFull, value); }
    bool GetEncryptHeader() const override { return fEncryptHeader; }
    void SetEncryptHeader(bool value) override { set(fEncryptHeader, value); }
    bool GetSaveCreationDateTime() const override { return fCreation; }
    void SetSaveCreationDateTime(bool value) override { set(fCreation, value); }
    bool GetSaveLastAccessDateTime() const override { return fAccess; }
    void SetSaveLastAccessDateTime(bool value) override { set(fAccess, value); }
    bool GetSaveLastWriteDateTime() const override { return fWrite; }
    void SetSaveLastWriteDateTime(bool value) override { set(fWrite, value); }

protected:
    // The common path of the plain setters: the state check throws before the field is touched. T
    // is deduced from both arguments, so field and value must have exactly the same type.
    // Protected because the solid settings below use it for their own fields.
    template<typename T>
    void set(T &field, T value)
    {
        this->CheckSettingChange();
        field = value;
    }

private:
    std::uint32_t fThreads = 1;
    bool fEncryptHeader = false;
    bool fRemoveSfx = false;
    // The size the LZMA rule gives for the default level 6, so that an untouched object matches
    // one whose level was set to 6.
    std::uint32_t fDictionary = 16777216;
    std::uint32_t fLevel = 6;
    bool fCompressHeader = false;
    bool fCompressHeaderFull = false;
    bool fAccess = true;
    bool fCreation = true;
    bool fWrite = true;
};

// Adds the solid block settings for the writers. The calls need "this->" because set() lives in a
// base that depends on the template parameter and would not be found by its bare name.
template<typename Base>
class TJcl7zSolidSettings : public TJcl7zSettings<Base>, public IJclArchiveSolid
{
public:
    using TJcl7zSettings<Base>::TJcl7zSettings;
    std::int64_t GetSolidBlockSize() const override { return fSolidBlockSize; }
    bool GetSolidExtension() const override { return fSolidExtension; }
    void SetSolidBlockSize(std::int64_t value) override { this->set(fSolidBlockSize, value); }
    void SetSolidExtension(bool value) override { this->set(fSolidExtension, value); }

private:
    // The largest unsigned 32-bit number, kept in a signed 64-bit field because zero and negative
    // sizes have a meaning of their own when the property is sent.
    std::int64_t fSolidBlockSize = 4294967295;
    bool fSolidExtension = false;
};

// Follows the Deflate rules, as Zip does with that method, but has no dictionary or thread
// setting. The defaults again belong to level 7: 3 passes and algorithm 1.
template<typename Base>
class TJclGZipSettings : public Base,
                         public IJclArchiveCompressionLevel,
                         public IJclArchiveNumberOfPasses,
                         public IJclArchiveAlgorithm
{
public:
    using Base::Base;
    std::uint32_t GetCompressionLevel() const override { return fLevel; }
    std::uint32_t GetCompressionLevelMax() const override { return 9; }
    std::uint32_t GetCompressionLevelMin() const override { return 0; }
    void SetCompressionLevel(std::uint32_t value) override
    {
        this->CheckSettingChange();
        SettingRules::CheckLevel(value);
        fLevel = value;
        fPasses = SettingRules::DeflatePasses(value);
        fAlgorithm = SettingRules::Algorithm(value);
    }
    std::uint32_t GetNumberOfPasses() const override { return fPasses; }
    void SetNumberOfPasses(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fPasses = value;
    }
    std::uint32_t GetAlgorithm() const override { return fAlgorithm; }
    QList<std::uint32_t> GetSupportedAlgorithms() const override { return {0, 1}; }
    void SetAlgorithm(std::uint32_t value) override
    {
        this->CheckSettingChange();
        fAlgorithm = value;
    }

private:
    std::uint32_t fLevel = 7;
    std::uint32_t fPasses = 3;
    std::uint32_t fAlgorithm = 1;
};

// Offers the method interface with a single choice, so that code which looks for that interface
// finds LZMA2 named explicitly.
template<typename Base>
class TJclXzSettings : public Base, public IJclArchiveCompressionMethod
{
public:
    using Base::Base;
    TJclCompressionMethod GetCompressionMethod() const override { return fMethod; }
    TJclCompressionMethods GetSupportedCompressionMethods() const override
    {
        return SettingRules::MethodBit(cmLZMA2);
    }
    void SetCompressionMethod(TJclCompressionMethod value) override
    {
        this->CheckSettingChange();
        fMethod = value;
    }

private:
    TJclCompressionMethod fMethod = cmLZMA2;
};

} // namespace Archives
