#pragma once

#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/dpiscaling.h"
#include "foundation/ttreefilernode.h"

#include <QComboBox>
#include <QLabel>
#include <QPixmap>

// Small pieces the settings pages share.
namespace OptionPageControls {

inline int S(int pixels)
{
    return ScaleForDpi(pixels);
}

// Replaces a list's entries keeping the selected index (a translation never changes a choice).
inline void SetEntries(QComboBox *list, const QStringList &texts)
{
    const int index = list->currentIndex();
    const QSignalBlocker blocker(list);
    list->clear();
    list->addItems(texts);
    list->setCurrentIndex(index < texts.size() ? index : -1);
}

inline QLabel *BoldLabel(QWidget *parent)
{
    auto *label = new QLabel(parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

inline TTreeFilerNode *PanelsNode(TTreeFilerNode &filer)
{
    return filer.GetNodeByName(QStringLiteral("Panels"));
}

// The named icon of the program's set in that size; empty when the set lacks it.
inline QPixmap NamedIconPixmap(const QString &name, TZelvoIconSize size)
{
    if (THiResIcon *icon = GlobalIconLibrary()->GetIcon(name, size))
        return QPixmap::fromImage(icon->Handle());
    return {};
}

} // namespace OptionPageControls
