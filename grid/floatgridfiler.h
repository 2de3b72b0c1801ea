#pragma once

#include <QFlags>

// What a reader of stored cells may do beyond filling the cells that fit.
enum TFloatGridImportOption : unsigned {
    // Resize the grid to the stored size where the grid may add and delete rows or columns.
    ioAdaptSize = 1,
    // Restore the header cells that the grid already shows.
    ioOverwriteHeaders = 2,
    // Empty the data cells first.
    ioClearGrid = 4,
};
Q_DECLARE_FLAGS(TFloatGridImportOptions, TFloatGridImportOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TFloatGridImportOptions)

// The portions of a grid that Replicate copies onto another.
enum TReplicateOption : unsigned {
    roPosition = 1,
    roEvents = 2,
    roValues = 4,
    roProperties = 8,
};
Q_DECLARE_FLAGS(TReplicateOptions, TReplicateOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TReplicateOptions)
