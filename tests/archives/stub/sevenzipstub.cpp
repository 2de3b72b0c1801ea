// A stand-in for 7z.so with every entry point the loader checks, built once per variant: one
// lacking an entry point (STUB_OMIT_<name>), one reporting another interface type
// (STUB_INTERFACE_TYPE). Nothing here is ever called beyond GetModuleProp.
#include <cstdint>
#include <cstring>

#ifndef STUB_INTERFACE_TYPE
// A build that defines this beforehand, for example as 1, makes GetModuleProp report 1 for id 0
// instead of 0.
#define STUB_INTERFACE_TYPE 0
#endif

namespace {
// The 16-bit tag and three reserved words fill 8 bytes, so value sits at offset 8 and the whole is
// 16 bytes.
struct Variant
{
    std::uint16_t vt;
    std::uint16_t reserved[3];
    std::uint64_t value;
};
// The literal exceeds the int32 maximum, so the cast wraps it to a negative number, which HRESULT
// convention reads as failure.
constexpr std::int32_t kNotImplemented = std::int32_t(0x80004001u);
} // namespace

// C linkage keeps the names unmangled for lookup by plain string, and default visibility exports
// them even under -fvisibility=hidden.
#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

#ifndef STUB_OMIT_CreateObject
STUB_EXPORT std::int32_t CreateObject(const void *, const void *, void **object)
{
    *object = nullptr;
    return kNotImplemented;
}
#endif
#ifndef STUB_OMIT_GetHandlerProperty2
STUB_EXPORT std::int32_t GetHandlerProperty2(std::uint32_t, std::uint32_t, Variant *)
{
    return kNotImplemented;
}
#endif
#ifndef STUB_OMIT_GetHandlerProperty
STUB_EXPORT std::int32_t GetHandlerProperty(std::uint32_t, Variant *)
{
    return kNotImplemented;
}
#endif
#ifndef STUB_OMIT_GetMethodProperty
STUB_EXPORT std::int32_t GetMethodProperty(std::uint32_t, std::uint32_t, Variant *)
{
    return kNotImplemented;
}
#endif
#ifndef STUB_OMIT_GetNumberOfFormats
STUB_EXPORT std::int32_t GetNumberOfFormats(std::uint32_t *count)
{
    *count = 0;
    return 0;
}
#endif
#ifndef STUB_OMIT_GetNumberOfMethods
STUB_EXPORT std::int32_t GetNumberOfMethods(std::uint32_t *count)
{
    *count = 0;
    return 0;
}
#endif
#ifndef STUB_OMIT_SetLargePageMode
STUB_EXPORT std::int32_t SetLargePageMode()
{
    return 0;
}
#endif
#ifndef STUB_OMIT_GetModuleProp
STUB_EXPORT std::int32_t GetModuleProp(std::uint32_t id, Variant *value)
{
    // Clearing first leaves vt at 0, the empty type, so an id other than 0 succeeds with no value.
    std::memset(value, 0, sizeof *value);
    if (id != 0) // the interface type
        return 0;
    value->vt = 19; // VT_UI4
    value->value = STUB_INTERFACE_TYPE;
    return 0;
}
#endif
#ifndef STUB_OMIT_SysAllocString
STUB_EXPORT wchar_t *SysAllocString(const wchar_t *)
{
    // No string is ever allocated, so SysFreeString has nothing to release.
    return nullptr;
}
#endif
#ifndef STUB_OMIT_SysFreeString
STUB_EXPORT void SysFreeString(wchar_t *) {}
#endif
#ifndef STUB_OMIT_VariantClear
STUB_EXPORT std::int32_t VariantClear(Variant *)
{
    return 0;
}
#endif
