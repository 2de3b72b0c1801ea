#pragma once

#include "controls/icons/tadvancedicon.h"

#include <QString>

// An icon read from a 16-bit library, with the name given to its group.
class TICL16Icon : public TAdvancedIcon
{
public:
    QString ResName() const { return fResName; }
    void SetResName(const QString &name) { fResName = name; }

private:
    QString fResName;
};
