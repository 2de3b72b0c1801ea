#include "tests/app/handuse.h"

#include <QTest>

namespace {

class TSelectionUseTests : public QObject
{
    Q_OBJECT
};

} // namespace

std::unique_ptr<QObject> NewSelectionUseTests()
{
    return std::make_unique<TSelectionUseTests>();
}

#include "handuse_selection.moc"
