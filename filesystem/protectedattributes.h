#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QString>

// The attributes that make deleting an item a question of its own: read-only, hidden and system.

// Whether the set holds read-only, hidden or system.
bool HasProtectedAttributes(TZelvoFileAttributes attributes);
// Takes those three out (before an item is deleted).
void ClearProtectedAttributes(TZelvoFileAttributes &attributes);
// The texts of the ones present, system (40821), hidden (40822), read-only (40823) in this order,
// joined by ", "; empty for none. The confirmation dialog shows it.
QString ProtectedAttributesText(TZelvoFileAttributes attributes);
