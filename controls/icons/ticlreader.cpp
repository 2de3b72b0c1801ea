/*
 * Destroys the icons here, where TAdvancedIcon is a complete type.
 */
#include "controls/icons/ticlreader.h"

#include "controls/icons/tadvancedicon.h"

TICLReader::TICLReader(const QString &fileName)
    : fFilename(fileName)
{}

TICLReader::~TICLReader() = default;
