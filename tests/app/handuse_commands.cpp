#include "tests/app/handuse.h"

#include <QTest>

namespace {

class TCommandUseTests : public QObject
{
    Q_OBJECT
};

} // namespace

std::unique_ptr<QObject> NewCommandUseTests()
{
    return std::make_unique<TCommandUseTests>();
}

#include "handuse_commands.moc"
