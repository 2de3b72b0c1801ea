#pragma once

#include <QString>

// The program's own version, four numbers such as "0.1.0.0", for the splash screen and the
// language page.
QString GetProgramVersion();
