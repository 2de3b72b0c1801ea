/*
 * Describes what can be set on an archive as one small abstract interface per setting, so that a
 * class takes on just the settings it derives from. Code that holds an archive casts it to an
 * interface, and a null result from dynamic_cast on a pointer means the class lacks that setting.
 * The virtual functions make the interfaces polymorphic, which dynamic_cast needs on its source
 * type. Choices among methods travel in two forms: one enumerator for the current choice, and a
 * 32-bit set for what the class supports.
 */
#pragma once

#include "archives/library/sevenzipinterfaces.h"

#include <QList>
#include <QString>

#include <cstdint>

// The settings an archive class may have. A class states which it has by deriving from these
// interfaces; ApplySevenzipArchiveProperties finds them with dynamic_cast. The ids identify them
// where an interface query is made by id.
namespace Archives {

// Fixed types: a method read from settings may lie outside the list, and the setters refuse it.
enum TJclCompressionMethod : int {
    // The position of an enumerator is also its bit number in the set below: cmLZMA is 4, so its
    // bit is 0x10, and a set of cmCopy and cmDeflate is 3. Inserting a name in the middle shifts
    // the later bits and the meaning of numbers already stored in settings. Check the range before
    // shifting, as a shift by a negative number or by 32 and more is undefined.
    cmCopy,
    cmDeflate,
    cmDeflate64,
    cmBZip2,
    cmLZMA,
    cmLZMA2,
    cmPPMd
};
using TJclCompressionMethods = std::uint32_t; // a set: bit (1 << method)
// Here too the value is the bit number. emNone takes bit 0, so a set that holds just emNone is 1,
// which differs from the empty set 0; emAES256 is bit 3, or 8.
enum TJclEncryptionMethod : int { emNone, emAES128, emAES192, emAES256, emZipCrypto };
using TJclEncryptionMethods = std::uint32_t;

// The texts sent to 7-Zip.
QString CompressionMethodText(TJclCompressionMethod method);
QString EncryptionMethodText(TJclEncryptionMethod method);
QString SwitchText(bool value);

// Takes the last eight bytes of the id as one number and splits it from the top byte down, so they
// come out in written order on any host. For 0xAC49277B297F1141 the array is AC 49 27 7B 29 7F 11
// 41. Being constexpr, it lets each IID below be a compile-time constant.
constexpr Sevenzip::GUID
MakeGuid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint64_t d)
{
    return Sevenzip::GUID{a,
                          b,
                          c,
                          {std::uint8_t(d >> 56),
                           std::uint8_t(d >> 48),
                           std::uint8_t(d >> 40),
                           std::uint8_t(d >> 32),
                           std::uint8_t(d >> 24),
                           std::uint8_t(d >> 16),
                           std::uint8_t(d >> 8),
                           std::uint8_t(d)}};
}

class IJclArchiveNumberOfThreads
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x9CFAB801, 0xE68E, 0x4A51, 0xAC49277B297F1141);
    virtual ~IJclArchiveNumberOfThreads() = default;
    virtual std::uint32_t GetNumberOfThreads() const = 0;
    virtual void SetNumberOfThreads(std::uint32_t value) = 0;
};

// The range comes from the object because it may differ between archive classes; ask for the
// minimum and maximum before offering or setting a level.
class IJclArchiveCompressionLevel
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0xA6A2F55F, 0x2860, 0x4E44, 0xBC208C5D3E322AB6);
    virtual ~IJclArchiveCompressionLevel() = default;
    virtual std::uint32_t GetCompressionLevel() const = 0;
    virtual std::uint32_t GetCompressionLevelMax() const = 0;
    virtual std::uint32_t GetCompressionLevelMin() const = 0;
    virtual void SetCompressionLevel(std::uint32_t value) = 0;
};

// Test a method's bit in the supported set before setting it; the current method is a plain
// enumerator, not a bit.
class IJclArchiveCompressionMethod
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x2818F8E8, 0x7D5F, 0x4C8C, 0x865E9BA4512BB766);
    virtual ~IJclArchiveCompressionMethod() = default;
    virtual TJclCompressionMethod GetCompressionMethod() const = 0;
    virtual TJclCompressionMethods GetSupportedCompressionMethods() const = 0;
    virtual void SetCompressionMethod(TJclCompressionMethod value) = 0;
};

class IJclArchiveEncryptionMethod
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x643485B6, 0x66A1, 0x41C9, 0xA13B0A8453E9D0C9);
    virtual ~IJclArchiveEncryptionMethod() = default;
    virtual TJclEncryptionMethod GetEncryptionMethod() const = 0;
    virtual TJclEncryptionMethods GetSupportedEncryptionMethods() const = 0;
    virtual void SetEncryptionMethod(TJclEncryptionMethod value) = 0;
};

// The size is held in 32 bits, so 4294967295 is the largest value that passes through; a wider
// number is cut on conversion.
class IJclArchiveDictionarySize
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0xD3949834, 0x9F3B, 0x49BC, 0x8403FE3CE5FDCF35);
    virtual ~IJclArchiveDictionarySize() = default;
    virtual std::uint32_t GetDictionarySize() const = 0;
    virtual void SetDictionarySize(std::uint32_t value) = 0;
};

class IJclArchiveNumberOfPasses
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0xC61B2814, 0x50CE, 0x4C3C, 0x84A5BACF8A57E3BC);
    virtual ~IJclArchiveNumberOfPasses() = default;
    virtual std::uint32_t GetNumberOfPasses() const = 0;
    virtual void SetNumberOfPasses(std::uint32_t value) = 0;
};

class IJclArchiveRemoveSfxBlock
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x852D050D, 0x734E, 0x4610, 0x902A8FB845DB32A9);
    virtual ~IJclArchiveRemoveSfxBlock() = default;
    virtual bool GetRemoveSfxBlock() const = 0;
    virtual void SetRemoveSfxBlock(bool value) = 0;
};

// Two separate flags with their own setters; the interface itself states no link between them, so
// an implementing class decides how one affects the other.
class IJclArchiveCompressHeader
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x22C62A3B, 0xA58E, 0x4F88, 0x9D3F08586B542639);
    virtual ~IJclArchiveCompressHeader() = default;
    virtual bool GetCompressHeader() const = 0;
    virtual bool GetCompressHeaderFull() const = 0;
    virtual void SetCompressHeader(bool value) = 0;
    virtual void SetCompressHeaderFull(bool value) = 0;
};

class IJclArchiveEncryptHeader
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x7DBA20A8, 0x48A1, 0x4CA2, 0xB9AC41C219A09A4A);
    virtual ~IJclArchiveEncryptHeader() = default;
    virtual bool GetEncryptHeader() const = 0;
    virtual void SetEncryptHeader(bool value) = 0;
};

// Creation, last access and last write times have an interface each, so a class can offer one of
// them without the others.
class IJclArchiveSaveCreationDateTime
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x8B212BF9, 0xC13F, 0x4582, 0xA4FAA40E538EFF65);
    virtual ~IJclArchiveSaveCreationDateTime() = default;
    virtual bool GetSaveCreationDateTime() const = 0;
    virtual void SetSaveCreationDateTime(bool value) = 0;
};

class IJclArchiveSaveLastAccessDateTime
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x1A4B2906, 0x9DD2, 0x4584, 0xB7A33639DA92AFC5);
    virtual ~IJclArchiveSaveLastAccessDateTime() = default;
    virtual bool GetSaveLastAccessDateTime() const = 0;
    virtual void SetSaveLastAccessDateTime(bool value) = 0;
};

class IJclArchiveSaveLastWriteDateTime
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x0C1729DC, 0x35E8, 0x43D4, 0x8ECA54F20CDFF87A);
    virtual ~IJclArchiveSaveLastWriteDateTime() = default;
    virtual bool GetSaveLastWriteDateTime() const = 0;
    virtual void SetSaveLastWriteDateTime(bool value) = 0;
};

// Supported values are listed rather than packed into a bit set, since an algorithm is any 32-bit
// number and need not fit a bit position.
class IJclArchiveAlgorithm
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x53965F1F, 0x24CC, 0x4548, 0xB9E85AE2EB7F142D);
    virtual ~IJclArchiveAlgorithm() = default;
    virtual std::uint32_t GetAlgorithm() const = 0;
    virtual QList<std::uint32_t> GetSupportedAlgorithms() const = 0;
    virtual void SetAlgorithm(std::uint32_t value) = 0;
};

// The block size is signed and 64 bits wide, unlike the 32-bit sizes and counts above; keep it in
// std::int64_t on the way through.
class IJclArchiveSolid
{
public:
    static constexpr Sevenzip::GUID IID = MakeGuid(0x6902C54C, 0x1577, 0x422C, 0xB18BE27953A28661);
    virtual ~IJclArchiveSolid() = default;
    virtual std::int64_t GetSolidBlockSize() const = 0;
    virtual bool GetSolidExtension() const = 0;
    virtual void SetSolidBlockSize(std::int64_t value) = 0;
    virtual void SetSolidExtension(bool value) = 0;
};

} // namespace Archives
