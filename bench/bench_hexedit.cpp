// The hex control over 1 GiB of random bytes: opening it until the first paint against cp of the
// same file into the same temporary folder; Find of a pattern near the end against
// grep -F -a -b -m1 -o, both warm; and one byte typed in insert mode at offset 0 of 100 MB.

#include "viewers/hex/thexeditor.h"
#include "viewers/hex/thexeditordata.h"

#include "alternate.h"
#include "firstpaint.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

namespace {

constexpr qint64 kGiB = 1LL << 30;
const QByteArray kNeedle = "ZELVO-HEX-NEEDLE-7f3a";

bool writeRandom(const QString &path, qint64 size, qint64 needleAt)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QRandomGenerator random(5);
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 at = 0; at < size; at += block.size()) {
        random.fillRange(reinterpret_cast<quint32 *>(block.data()), block.size() / 4);
        // Random bytes never hold the needle by chance at this length.
        if (needleAt >= at && needleAt < at + block.size())
            block.replace(int(needleAt - at), kNeedle.size(), kNeedle);
        const qint64 n = std::min<qint64>(block.size(), size - at);
        if (file.write(block.constData(), n) != n)
            return false;
    }
    return file.flush();
}

double runProcess(const QString &program, const QStringList &arguments, QByteArray *out = nullptr)
{
    QElapsedTimer timer;
    timer.start();
    QProcess process;
    process.start(program, arguments);
    process.waitForFinished(-1);
    if (out)
        *out = process.readAllStandardOutput();
    return double(timer.nsecsElapsed());
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString base = qEnvironmentVariable("ZELVO_BENCH_DIR", QDir::tempPath());
    QTemporaryDir dir(base + QStringLiteral("/hexbench-XXXXXX"));
    const QString temp = dir.filePath(QStringLiteral("tmp"));
    QDir().mkpath(temp);
    const QString big = dir.filePath(QStringLiteral("big.bin"));
    const qint64 needleAt = kGiB - 4096;
    if (!dir.isValid() || !writeRandom(big, kGiB, needleAt)) {
        std::fprintf(stderr, "cannot write the test file\n");
        return 1;
    }

    // Open until the first paint, against cp into the same folder; each copy goes afterwards.
    const TFigure open = alternate(
        5,
        [&] {
            THexEditor *editor = nullptr;
            const double ns = untilPainted([&](QWidget *&top) {
                editor = new THexEditor(temp);
                editor->Data()->LoadFromFile(big);
                top = editor;
                return editor->viewport();
            });
            return ns;
        },
        [&] {
            const QString copy = temp + QStringLiteral("/copy.bin");
            const double ns = runProcess(QStringLiteral("cp"), {big, copy});
            QFile::remove(copy);
            return ns;
        });
    std::printf("BENCH hex-open-1g ratio=%.3f\n", open.median);
    std::printf("hex-open-1g: best ratio %.3f\n", open.best);

    // Find near the end, both warm.
    THexEditorData data(temp);
    if (!data.LoadFromFile(big)) {
        std::fprintf(stderr, "cannot load\n");
        return 1;
    }
    qint64 found = data.Find(kNeedle.constData(), kNeedle.size(), 0, data.DataSize(), false, false);
    QByteArray grepOut;
    runProcess(QStringLiteral("grep"),
               {QStringLiteral("-F"),
                QStringLiteral("-a"),
                QStringLiteral("-b"),
                QStringLiteral("-m1"),
                QStringLiteral("-o"),
                QString::fromLatin1(kNeedle),
                big},
               &grepOut);
    if (found != needleAt || grepOut.split(':').value(0).toLongLong() != needleAt) {
        std::fprintf(stderr, "the needle was not found where it is\n");
        return 1;
    }
    const TFigure find = alternate(
        5,
        [&] {
            QElapsedTimer timer;
            timer.start();
            found
                = data.Find(kNeedle.constData(), kNeedle.size(), 0, data.DataSize(), false, false);
            return double(timer.nsecsElapsed());
        },
        [&] {
            return runProcess(QStringLiteral("grep"),
                              {QStringLiteral("-F"),
                               QStringLiteral("-a"),
                               QStringLiteral("-b"),
                               QStringLiteral("-m1"),
                               QStringLiteral("-o"),
                               QString::fromLatin1(kNeedle),
                               big});
        });
    std::printf("BENCH hex-find-1g ratio=%.3f\n", find.median);
    std::printf("hex-find-1g: best ratio %.3f\n", find.best);

    // One byte typed in insert mode at offset 0 of 100 MB: the whole tail moves.
    const QString hundred = dir.filePath(QStringLiteral("100m.bin"));
    if (!writeRandom(hundred, 100 * 1000 * 1000, -1))
        return 1;
    std::vector<double> typed;
    THexEditor editor(temp);
    editor.resize(900, 600);
    editor.show();
    editor.Data()->SetAllowInsertMode(true);
    editor.Data()->LoadFromFile(hundred);
    const qint64 before = editor.Data()->DataSize();
    QTest::keyClick(&editor, Qt::Key_Insert);
    for (int i = 0; i < 5; ++i) {
        editor.Data()->SetCursor(0, 0, false);
        QElapsedTimer timer;
        timer.start();
        QTest::keyClicks(&editor, QStringLiteral("7"));
        typed.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    if (before != 100 * 1000 * 1000 || editor.Data()->DataSize() != before + 5) {
        std::fprintf(stderr,
                     "the typed bytes did not go in: %lld bytes\n",
                     static_cast<long long>(editor.Data()->DataSize()));
        return 1;
    }
    std::printf("BENCH hex-insert-100m value=%.1f ms\n", figureOf(typed).median);
    return 0;
}
