#pragma once

// The stub's own fields as the self-extracting archive's operation left them (sfxlayout.h), read
// from the program's image: each text without the blanks that pad it.

#include <string>

namespace stubfields {

// True once the operation filled the fields in (the signature is there).
bool Patched();
// The action field: "&@" or "@@" and a file to run, "%$" or "%%" and a folder; empty when unset.
std::string Action();
std::string About();

} // namespace stubfields
