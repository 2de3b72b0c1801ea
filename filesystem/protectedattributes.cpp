/*
 * Tests, removes and names the read-only, hidden and system attributes of a set.
 */
#include "filesystem/protectedattributes.h"

#include "foundation/languages.h"

#include <QStringList>

namespace protectedattributes {

constexpr TZelvoFileAttributes kProtected = {waReadOnly, waHidden, waSystem};

} // namespace protectedattributes

bool HasProtectedAttributes(TZelvoFileAttributes attributes)
{
    return attributes.intersects(protectedattributes::kProtected);
}

void ClearProtectedAttributes(TZelvoFileAttributes &attributes)
{
    attributes -= protectedattributes::kProtected;
}

QString ProtectedAttributesText(TZelvoFileAttributes attributes)
{
    // Each attribute is tested by itself, so a change to kProtected needs a matching branch here.
    // A read-only system item gives text 40821, then ", " and text 40823.
    QStringList texts;
    if (attributes.contains(waSystem))
        texts.append(GetLangText(40821));
    if (attributes.contains(waHidden))
        texts.append(GetLangText(40822));
    if (attributes.contains(waReadOnly))
        texts.append(GetLangText(40823));
    return texts.join(QStringLiteral(", "));
}
