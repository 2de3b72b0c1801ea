#pragma once

// The three burning libraries, in the order their headers need: libisofs and libisoburn take
// uint32_t and off_t from the includer.
#include <stdint.h>
#include <sys/types.h>

#include <libburn/libburn.h>
// libisoburn's header needs libisofs' declared first.
#include <libisofs/libisofs.h>
// (kept apart so that the include sorting leaves the order)
#include <libisoburn/libisoburn.h>

// libburn declares its types in the namespace burn for C++, while libisoburn's and libisofs'
// headers name the same C structures at global scope: one object, two C++ names.
namespace burnlibs {
inline ::burn_drive *iso(burn::burn_drive *drive)
{
    return reinterpret_cast<::burn_drive *>(drive);
}
inline ::burn_disc *iso(burn::burn_disc *disc)
{
    return reinterpret_cast<::burn_disc *>(disc);
}
inline ::burn_disc **iso(burn::burn_disc **disc)
{
    return reinterpret_cast<::burn_disc **>(disc);
}
inline ::burn_write_opts *iso(burn::burn_write_opts *options)
{
    return reinterpret_cast<::burn_write_opts *>(options);
}
inline ::burn_drive_info **iso(burn::burn_drive_info **infos)
{
    return reinterpret_cast<::burn_drive_info **>(infos);
}
inline burn::burn_source *burnSource(::burn_source *source)
{
    return reinterpret_cast<burn::burn_source *>(source);
}
} // namespace burnlibs
