#include "tests/app/handuse.h"

#include <QTest>

namespace {

class TPathBarUseTests : public QObject
{
    Q_OBJECT
};

} // namespace

std::unique_ptr<QObject> NewPathBarUseTests()
{
    return std::make_unique<TPathBarUseTests>();
}

#include "handuse_pathbar.moc"
