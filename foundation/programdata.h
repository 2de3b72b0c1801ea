#pragma once

#include <QString>

// Where the program's shipped data (language files, the "Theme" folder) lies: beside the program
// in a build or a copied program, under "../share/zelvo" for an installed one (bin/zelvo and
// share/zelvo/ under one prefix). The program's own folder wins when it holds any of that data;
// the environment's "ZELVO_DATA_DIR" wins over both.
QString GetProgramDataFolder();
// The file or folder of that name in the data folder.
QString GetProgramDataPath(const QString &name);
