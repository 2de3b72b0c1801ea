/*
 * Returns the ZELVO_VERSION macro, which must expand to a string literal.
 */
#include "foundation/programversion.h"

QString GetProgramVersion()
{
    return QStringLiteral(ZELVO_VERSION);
}
