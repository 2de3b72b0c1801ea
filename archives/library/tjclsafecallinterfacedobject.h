#pragma once

#include "archives/library/sevenzipinterfaces.h"

#include <QString>

#include <atomic>
#include <stdexcept>

namespace Archives {

// Every error of the archive library.
class EJclCompressionError : public std::runtime_error
{
public:
    explicit EJclCompressionError(const QString &message)
        : std::runtime_error(message.toStdString())
        , fMessage(message)
    {}
    const QString &Message() const { return fMessage; }

private:
    QString fMessage;
};

// A cancelled operation; reaches 7-Zip as E_ABORT.
class EJclCompressionCancelled : public EJclCompressionError
{
public:
    EJclCompressionCancelled()
        : EJclCompressionError(QStringLiteral("Operation cancelled"))
    {}
};

// Entries that were not written, each named, after the run went through the others. Refusals:
// every one was refused or could not be written, none had damaged data.
class EJclEntriesNotWritten : public EJclCompressionError
{
public:
    EJclEntriesNotWritten(const QString &message, bool refusals)
        : EJclCompressionError(message)
        , fRefusals(refusals)
    {}
    bool Refusals() const { return fRefusals; }

private:
    bool fRefusals;
};

// An operation an object does not implement; reaches 7-Zip as E_NOTIMPL.
class EJclNotImplemented : public std::logic_error
{
public:
    using std::logic_error::logic_error;
};

// The result code 7-Zip sees for the exception being handled (call inside a catch block).
Sevenzip::HRESULT SafecallResultOfCurrentException() noexcept;

// Runs body and turns any exception into its result code: exceptions never cross into 7-Zip,
// whose frames have no unwinding information for ours.
template<typename Body>
Sevenzip::HRESULT SafeCall(Body &&body) noexcept
{
    try {
        return body();
    } catch (...) {
        return SafecallResultOfCurrentException();
    }
}

// The base of the objects 7-Zip calls through an interface: reference counted (atomically, since
// 7-Zip may hold and release them on its own threads), deleted at the last release.
class TJclSafecallInterfacedObject
{
public:
    TJclSafecallInterfacedObject() = default;
    TJclSafecallInterfacedObject(const TJclSafecallInterfacedObject &) = delete;
    TJclSafecallInterfacedObject &operator=(const TJclSafecallInterfacedObject &) = delete;

protected:
    virtual ~TJclSafecallInterfacedObject() = default;
    Sevenzip::ULONG addRef() noexcept { return ++fRefCount; }
    Sevenzip::ULONG release() noexcept
    {
        const Sevenzip::ULONG count = --fRefCount;
        if (count == 0)
            delete this;
        return count;
    }

private:
    std::atomic<Sevenzip::ULONG> fRefCount{0};
};

// IUnknown for a class deriving from TJclSafecallInterfacedObject: QueryInterface answers the
// interfaces whose checks are listed by the class's queryInterface, E_NOINTERFACE otherwise.
#define ZELVO_SEVENZIP_UNKNOWN                                                                     \
    Sevenzip::HRESULT QueryInterface(const Sevenzip::GUID &iid, void **object) noexcept override   \
    {                                                                                              \
        if (!object)                                                                               \
            return Sevenzip::E_INVALIDARG;                                                         \
        *object = queryInterface(iid);                                                             \
        if (!*object)                                                                              \
            return Sevenzip::E_NOINTERFACE;                                                        \
        addRef();                                                                                  \
        return Sevenzip::S_OK;                                                                     \
    }                                                                                              \
    Sevenzip::ULONG AddRef() noexcept override                                                     \
    {                                                                                              \
        return addRef();                                                                           \
    }                                                                                              \
    Sevenzip::ULONG Release() noexcept override                                                    \
    {                                                                                              \
        return release();                                                                          \
    }

// Holds one reference to a 7-Zip interface.
template<typename T>
class TSevenzipPtr
{
public:
    TSevenzipPtr() = default;
    explicit TSevenzipPtr(T *object)
        : fObject(object)
    {
        if (fObject)
            fObject->AddRef();
    }
    TSevenzipPtr(const TSevenzipPtr &other)
        : TSevenzipPtr(other.fObject)
    {}
    TSevenzipPtr &operator=(const TSevenzipPtr &other)
    {
        TSevenzipPtr copy(other);
        std::swap(fObject, copy.fObject);
        return *this;
    }
    ~TSevenzipPtr() { reset(); }
    void reset()
    {
        if (fObject)
            fObject->Release();
        fObject = nullptr;
    }
    // For an out parameter that hands over a reference.
    T **put()
    {
        reset();
        return &fObject;
    }
    T *get() const { return fObject; }
    T *operator->() const { return fObject; }
    explicit operator bool() const { return fObject != nullptr; }

private:
    T *fObject = nullptr;
};

} // namespace Archives
