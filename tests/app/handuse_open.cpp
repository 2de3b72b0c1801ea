#include "tests/app/handuse.h"

#include <QTest>

namespace {

class TOpenUseTests : public QObject
{
    Q_OBJECT
};

} // namespace

std::unique_ptr<QObject> NewOpenUseTests()
{
    return std::make_unique<TOpenUseTests>();
}

#include "handuse_open.moc"
