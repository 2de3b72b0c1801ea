/*
 * Defines the shared set, constant-initialized and so empty before dynamic initializers run.
 */
#include "foundation/safemodes.h"

TZelvoSafeModes SafeModes;
