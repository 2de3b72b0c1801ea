#pragma once

#include <QImage>
#include <QMap>
#include <QString>

// Every picture of the tab styles, drawn with QPainter: resource name (without ".png") -> picture.
// The part pictures are true-colour with alpha, grey around 124 so that recolouring a tab to a
// colour gives that colour; "TABNEW" is a palette picture. Deterministic: shapes only, no text.
QMap<QString, QImage> DrawTabPictures();
