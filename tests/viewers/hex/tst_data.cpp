// The hex control's data side without a display: edits, the undo stream, search, loading and
// saving, against files on the disk.

#include "viewers/hex/thexeditordata.h"

#include <QFile>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <stdexcept>

namespace {

// Checks THexEditorData against real files: loaded() writes given bytes to a disk file and loads
// them into a new control, and the tests then compare its bytes, cursor, undo history and return
// values with worked-out results. The source files and the control's work files live under one
// temporary folder shared by the tests, the work files in a subfolder of their own. The last test
// runs random edits on the control and on a plain byte array side by side, then undoes them step
// by step. Data is built inside each test, so the tests need no order among themselves beyond
// initTestCase().
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A failed check here returns from this helper alone; the calling test is marked failed but runs
// on. The file is flushed and closed when the local QFile goes, so the bytes are on the disk for
// the caller.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A file that cannot be opened gives a marker text, so that a missing file is not taken for an
// empty one in a comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

} // namespace

class TestHexData : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir fTemp;
    // Kept apart from the source files, because workFilesGoWithTheControl() expects this folder to
    // hold no files once the controls are gone.
    QString tempFolder() const { return fTemp.path() + QStringLiteral("/tmp"); }

    // Every call rewrites the same data.bin, so a test that needs a file to keep its bytes must
    // use another name. A failed load is just logged and the control is returned all the same; the
    // caller's first comparison of the bytes shows it.
    std::unique_ptr<THexEditorData> loaded(const QByteArray &bytes)
    {
        const QString path = fTemp.filePath(QStringLiteral("data.bin"));
        writeFile(path, bytes);
        auto data = std::make_unique<THexEditorData>(tempFolder());
        data->SetAllowInsertMode(true);
        QString error;
        if (!data->LoadFromFile(path, &error))
            qWarning() << "load failed" << error;
        return data;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(fTemp.isValid());
        // The subfolder has to exist before the first control is given its path.
        QVERIFY(QDir().mkpath(tempFolder()));
    }

    // Positions count from 0 and a selection includes both its ends: 4 to 6 covers the three
    // inserted bytes.
    void insertAndDeleteKeepsTheTail()
    {
        auto data = loaded("0123456789");
        // The cursor stands on another byte than the insertion, so the undo has to bring back 9,
        // not the edit's own position 4.
        data->SetCursor(9, 0, false);
        data->InsertBuffer("abc", 3, 4);
        QCOMPARE(data->AsText(), QByteArray("0123abc456789"));
        data->SetSelection(4, 6);
        data->DeleteSelection();
        QCOMPARE(data->AsText(), QByteArray("0123456789"));
        QCOMPARE(data->CursorByte(), 4);
        // One undo for the deletion, one for the insertion; the second also restores the cursor
        // from before both.
        data->Undo();
        data->Undo();
        QCOMPARE(data->AsText(), QByteArray("0123456789"));
        QCOMPARE(data->CursorByte(), 9);

        // Removing the last bytes with the cursor on them leaves it on the new last byte.
        data->InsertBuffer("xyz", 3, 10);
        data->SetSelection(10, 12);
        // The cursor is put in the character field, which the deletion must leave unchanged while
        // it pulls the cursor from byte 12 to byte 9.
        data->SetCursor(12, 1, true);
        data->DeleteSelection();
        QCOMPARE(data->AsText(), QByteArray("0123456789"));
        QCOMPARE(data->CursorByte(), 9);
        QVERIFY(data->InChars());
    }

    // The loop writes bytes 0 and 1 in turn with the values 1 to 101. Its first write, byte 0 set
    // to 1, falls out of the history, so 100 undos end at 01 followed by the old B. The expected
    // literal is split because B is a hex digit and would otherwise be read into the escape.
    void appendUndoneAndHistoryLimit()
    {
        auto data = loaded("AB");
        data->AppendBuffer("CDE", 3);
        QCOMPARE(data->DataSize(), 5);
        QCOMPARE(data->UndoDescription(), QStringLiteral("Append buffer"));
        data->Undo();
        QCOMPARE(data->AsText(), QByteArray("AB"));
        QVERIFY(!data->CanUndo());
        QCOMPARE(data->UndoDescription(), QStringLiteral("No Undo"));

        // 101 changes: the oldest goes, 100 come back, then the history is empty.
        for (int i = 0; i < 101; ++i)
            data->OverwriteByte(i % 2, quint8(i + 1));
        QCOMPARE(data->UndoCount(), 100);
        for (int i = 0; i < 100; ++i) {
            QVERIFY2(data->CanUndo(), qPrintable(QString::number(i)));
            data->Undo();
        }
        QVERIFY(!data->CanUndo());
        QCOMPARE(data->UndoDescription(), QStringLiteral("No Undo"));
        // The first change is kept: it was the one dropped.
        QCOMPARE(data->AsText(),
                 QByteArray("\x01"
                            "B"));
    }

    // With the size fixed, a replacement writes as many bytes as both the selection and the new
    // text have. Three selected bytes take "abc" of "abcdef"; five selected bytes take the one "X"
    // and the other four stay.
    void noSizeChange()
    {
        auto data = loaded("0123456789");
        data->SetNoSizeChange(true);
        // loaded() had allowed insert mode; fixing the size takes that back.
        QVERIFY(!data->AllowInsertMode());
        data->SetSelection(2, 4);
        data->ReplaceSelection("abcdef", 6);
        QCOMPARE(data->AsText(), QByteArray("01abc56789"));
        data->SetSelection(2, 6);
        data->ReplaceSelection("X", 1);
        QCOMPARE(data->AsText(), QByteArray("01Xbc56789"));
        // Calls that would change the size have no effect: the insertion, the append and the
        // deletion are dropped, the nibble calls return false.
        data->InsertBuffer("q", 1, 0);
        data->AppendBuffer("q", 1);
        data->SetSelection(0, 1);
        data->DeleteSelection();
        QVERIFY(!data->InsertNibble(0, true));
        QVERIFY(!data->DeleteNibble(0, true));
        QCOMPARE(data->AsText(), QByteArray("01Xbc56789"));
        data->SetNoSizeChange(false);
        // Lifting the size lock does not give insert mode back; it has to be allowed again by
        // itself.
        QVERIFY(!data->AllowInsertMode());
    }

    // Each row starts from the bytes 12 34 and works on byte 0. Inserting puts a zero digit before
    // or after the 1 and fills the last byte with a zero: 1 2 3 4 becomes 0 1 2 3 4 0 or 1 0 2 3 4
    // 0. Deleting drops the 1 or the 2, moves the rest up and fills with a zero, so the size
    // stays.
    void nibbles_data()
    {
        QTest::addColumn<bool>("insert");
        QTest::addColumn<bool>("high");
        QTest::addColumn<QByteArray>("result");
        QTest::newRow("insert high") << true << true << hex("012340");
        QTest::newRow("insert low") << true << false << hex("102340");
        QTest::newRow("delete high") << false << true << hex("2340");
        QTest::newRow("delete low") << false << false << hex("1340");
    }

    void nibbles()
    {
        QFETCH(bool, insert);
        QFETCH(bool, high);
        QFETCH(QByteArray, result);
        auto data = loaded(hex("1234"));
        QVERIFY(insert ? data->InsertNibble(0, high) : data->DeleteNibble(0, high));
        QCOMPARE(data->AsText(), result);
        // The size is compared too, because an insertion had made three bytes of the two and the
        // undo must cut the extra one.
        data->Undo();
        QCOMPARE(data->AsText(), hex("1234"));
        QCOMPARE(data->DataSize(), 2);
    }

    // There is no byte to shift in empty data, so one zero byte is appended and the history names
    // it an append. Deleting a nibble past the end is refused.
    void nibbleOnEmptyDataAppends()
    {
        THexEditorData data(tempFolder());
        QVERIFY(data.InsertNibble(0, true));
        QCOMPARE(data.AsText(), hex("00"));
        QCOMPARE(data.UndoDescription(), QStringLiteral("Append buffer"));
        QVERIFY(!data.DeleteNibble(5, true));
    }

    // The words start at 3, 9 and 15. The fifth argument ignores case, the sixth turns the pattern
    // into the current translation's bytes before searching.
    void findCaseLengthAndCallerBuffer()
    {
        auto data = loaded("xx Hello HELLO hello");
        // A writable array, so that a search which folded the case in the caller's own buffer
        // would show in the comparison below.
        char pattern[] = "hello";
        QCOMPARE(data->Find(pattern, 5, 0, 100, true, true), 3);
        QCOMPARE(data->Find(pattern, 5, 4, 100, true, true), 9);
        QCOMPARE(data->Find(pattern, 5, 0, 100, false, true), 15);
        QCOMPARE(QByteArray(pattern), QByteArray("hello"));
        // A match must end by the end given; a pattern longer than the range is not searched.
        QCOMPARE(data->Find(pattern, 5, 3, 6, true, true), -1);
        QCOMPARE(data->Find("xx Hello HELLO hello!", 21, 0, 100, false, true), -1);
        // The backward search gives the nearest match before the position: from 14 the word at 9,
        // from 8 the one at 3, from 2 none.
        QCOMPARE(data->FindBackward(pattern, 5, 14, true, true), 9);
        QCOMPARE(data->FindBackward(pattern, 5, 8, true, true), 3);
        QCOMPARE(data->FindBackward(pattern, 5, 2, true, true), -1);

        // The pattern is typed in the translation's terms.
        data->SetTranslation(ttEBCDIC);
        // The text is converted on its way in, while AsText() gives the stored bytes: "AB" is held
        // as C1 C2. Setting the same translation again leaves them as they are.
        data->SetAsText("AB");
        data->SetTranslation(ttEBCDIC);
        QCOMPARE(data->AsText(), hex("C1C2"));
        QCOMPARE(data->Find("B", 1, 0, 10, false, true), 1);
        // Without conversion the search looks for the byte 42, which the data does not hold.
        QCOMPARE(data->Find("B", 1, 0, 10, false, false), -1);
    }

    // The pattern straddles the block boundary: MZ are the last two bytes of the first block, PE
    // the first two of the second. A search that looked at each block alone would miss it in both
    // directions.
    void findAcrossBlocks()
    {
        QByteArray bytes(int(THexEditorData::kBlockSize) * 2 + 10, 'a');
        bytes.replace(int(THexEditorData::kBlockSize) - 2, 4, "MZPE");
        auto data = loaded(bytes);
        QCOMPARE(data->Find("MZPE", 4, 0, data->DataSize(), false, false),
                 THexEditorData::kBlockSize - 2);
        QCOMPARE(data->FindBackward("MZPE", 4, data->DataSize(), false, false),
                 THexEditorData::kBlockSize - 2);
    }

    void propertiesAndErrors()
    {
        THexEditorData empty(tempFolder());
        QCOMPARE(empty.AsText(), QByteArray());
        // Setting empty text on empty data still counts as a change and leaves an undo record,
        // though no byte differs.
        empty.SetAsText(QByteArray());
        QCOMPARE(empty.DataSize(), 0);
        QVERIFY(empty.Modified());
        QVERIFY(empty.CanUndo());
        QCOMPARE(empty.UndoDescription(), QStringLiteral("Insert buffer"));

        auto data = loaded("abcdefgh");
        data->OverwriteByte(0, 'Z');
        QVERIFY(data->IsChanged(0));
        // Clearing the modified state also drops the change marks and the history, so the Undo()
        // below finds nothing to take back and the Z stays.
        data->SetModified(false);
        QVERIFY(!data->IsChanged(0));
        data->Undo();
        QCOMPARE(data->AsText(), QByteArray("Zbcdefgh"));
        QVERIFY(!data->CanUndo());

        // Right to left: the anchor stays the start.
        data->SetCursor(6, 0, false);
        data->ExtendSelection(6, 2);
        QCOMPARE(data->SelStart(), 6);
        QCOMPARE(data->SelEnd(), 2);
        QCOMPARE(data->SelCount(), 5);

        auto three = loaded("abc");
        // A target past the end moves to the last byte when the last argument is false; when it is
        // true the call fails and the cursor stays.
        QVERIFY(three->Seek(5, 2, false));
        QCOMPARE(three->GetCursorPos(), 2);
        three->SetCursor(0, 0, false);
        QVERIFY(!three->Seek(5, 2, true));
        QCOMPARE(three->GetCursorPos(), 0);

        // True when the call throws a std::runtime_error with exactly this text; no exception or
        // another text gives false. An exception of another type passes through and ends the test.
        const auto raises = [](const std::function<void()> &call, const char *text) {
            try {
                call();
            } catch (const std::runtime_error &e) {
                return QByteArray(e.what()) == text;
            }
            return false;
        };
        QVERIFY(raises([&] { three->GetMarker(10); }, "SetMarker : Invalid marker index"));
        QVERIFY(raises([&] { three->SetMarker(10, 1); }, "SetMarker : Invalid marker index"));
        // The data has bytes 0 to 2, so 3 is the first position out of range; the calls below try
        // that or -1.
        QVERIFY(raises([&] { three->SetSelStart(3); }, "Invalid SelStart"));
        QVERIFY(raises([&] { three->SetSelEnd(-1); }, "Invalid SelEnd"));
        QVERIFY(raises([&] { three->GetMemory(3); }, "Invalid GetMemory index"));
        QVERIFY(raises([&] { three->SetMemory(-1, 0); }, "Invalid SetMemory index"));
        QVERIFY(raises(
            [&] {
                qint64 count = 1;
                three->BufferFromFile(3, count);
            },
            "Invalid BufferFromFile argument"));
        // The count is passed by reference and cut to what is there: 10 bytes asked from position
        // 1 give 2.
        qint64 count = 10;
        QCOMPARE(three->BufferFromFile(1, count), QByteArray("bc"));
        QCOMPARE(count, 2);

        // Swapping affects the hex text in both directions: the stored 61 62 63 reads as 162636.
        // On input the separators and the x are skipped, the digits pair up as f1 and 23, stored
        // as 1F and 32, and the lone 4 at the end is dropped.
        three->SetSwapNibbles(true);
        QCOMPARE(three->AsHex(), QByteArray("162636"));
        three->SetAsHex("f1 2-3x4");
        QCOMPARE(three->AsText(), hex("1F32"));
    }

    void backupOnlyOnTheSameName()
    {
        const QString path = fTemp.filePath(QStringLiteral("backup.bin"));
        const QString bak = fTemp.filePath(QStringLiteral("backup.bak"));
        const QString other = fTemp.filePath(QStringLiteral("other.bin"));
        writeFile(path, "old");
        THexEditorData data(tempFolder());
        QVERIFY(data.LoadFromFile(path));
        data.OverwriteByte(0, 'n');
        QVERIFY(data.SaveToFile(other));
        QVERIFY(!QFile::exists(bak));
        QCOMPARE(readFile(other), QByteArray("nld"));
        // The saved copy went to another name, so this load gets the old bytes again and makes
        // path the file's own name before the second save.
        QVERIFY(data.LoadFromFile(path));
        data.OverwriteByte(0, 'N');
        QVERIFY(data.SaveToFile(path));
        QCOMPARE(readFile(bak), QByteArray("old"));
        QCOMPARE(readFile(path), QByteArray("Nld"));
        // A save to the loaded name ends the modified state and empties the history.
        QVERIFY(!data.Modified());
        QVERIFY(!data.CanUndo());
    }

    // The control must keep its bytes and its work file when a new file cannot be opened, and give
    // a reason; it reports the file as read-only afterwards.
    void failedLoadLeavesTheData()
    {
        auto data = loaded("keep");
        const QString workFile = data->WorkFileName();
        QString error;
        QVERIFY(!data->LoadFromFile(fTemp.filePath(QStringLiteral("missing")), &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(data->AsText(), QByteArray("keep"));
        QCOMPARE(data->WorkFileName(), workFile);
        QVERIFY(data->ReadOnlyFile());
    }

    void workFilesGoWithTheControl()
    {
        // The inner block ends the control's life while the name of its work file is kept for the
        // check after it.
        QString work;
        {
            auto data = loaded("abc");
            data->OverwriteByte(0, 'x');
            work = data->WorkFileName();
            QVERIFY(work.startsWith(tempFolder()));
            QVERIFY(work.endsWith(QStringLiteral(".BWF")));
            QVERIFY(QFile::exists(work));
        }
        QVERIFY(!QFile::exists(work));
        QCOMPARE(QDir(tempFolder()).entryList(QDir::Files), QStringList());
    }

    // Mixed edits against a plain model, then every undo back: the bytes match at each step, and
    // the records walked from the end name the steps.
    void randomEditsAgainstAModel()
    {
        const quint32 seed = QRandomGenerator::global()->generate();
        // The seed is new on each run and is printed so that a failing run can be repeated by
        // putting that number in its place.
        qInfo("seed %u", seed);
        QRandomGenerator random(seed);
        auto data = loaded(QByteArray("The quick brown fox jumps over the lazy dog"));
        QByteArray model = data->AsText();
        QList<QByteArray> states{model};
        QList<THexUndoKind> kinds;
        for (int step = 0; step < 2000; ++step) {
            const qint64 size = data->DataSize();
            const int op = random.bounded(6);
            const qint64 pos = size > 0 ? random.bounded(int(size)) : 0;
            // One to four bytes, since the upper bound is left out.
            QByteArray block(random.bounded(1, 5), '\0');
            for (char &c : block)
                c = char(random.bounded(256));
            THexUndoKind kind;
            if (op == 0 && size > 0) {
                // All bits are flipped, so the new value differs from the old one and the step is
                // a real change.
                const quint8 v = quint8(~quint8(model[pos]));
                data->OverwriteByte(pos, v);
                model[pos] = char(v);
                kind = THexUndoKind::ByteChanged;
            } else if (op == 1 || size == 0) {
                // Empty data comes here whatever the operation drawn, so the branches below can
                // count on at least one byte. The cursor is put at the end first, away from most
                // insertions.
                data->SetCursor(size, 0, false);
                data->InsertBuffer(block.constData(), block.size(), pos);
                model.insert(pos, block);
                kind = THexUndoKind::InsertBuffer;
            } else if (op == 2 && size > 4) {
                const qint64 last = std::min(size - 1, pos + random.bounded(3));
                data->SetSelection(pos, last);
                data->DeleteSelection();
                model.remove(pos, last - pos + 1);
                kind = THexUndoKind::Removed;
            } else if (op == 3) {
                const qint64 last = std::min(size - 1, pos + random.bounded(3));
                data->SetSelection(pos, last);
                data->ReplaceSelection(block.constData(), block.size());
                model.replace(pos, last - pos + 1, block);
                kind = THexUndoKind::ReplaceSelection;
            } else if (op == 4) {
                data->AppendBuffer(block.constData(), block.size());
                model.append(block);
                kind = THexUndoKind::AppendBuffer;
            } else {
                QVERIFY(data->InsertNibble(pos, true));
                // The model shifts as text: a tail of 12 34 becomes 012340, which keeps an even
                // number of digits. A deletion drawn with four bytes or fewer also ends up here.
                const QByteArray tail = model.mid(pos).toHex();
                model = model.left(pos) + QByteArray::fromHex("0" + tail + "0");
                kind = THexUndoKind::InsertNibble;
            }
            QVERIFY2(data->AsText() == model, qPrintable(QStringLiteral("step %1").arg(step)));
            states.append(model);
            // Newest first, the order in which UndoKindsFromEnd() walks the records.
            kinds.prepend(kind);
        }
        QCOMPARE(data->UndoKindsFromEnd(), kinds.mid(0, THexEditorData::kMaxUndo));
        for (int i = 0; i < THexEditorData::kMaxUndo; ++i) {
            data->Undo();
            // The list begins with the loaded bytes and its last entry is the current state, so
            // the first undo must give the last but one. The 2000 steps outnumber the history,
            // which is empty after kMaxUndo undos.
            QVERIFY2(data->AsText() == states[states.size() - 2 - i],
                     qPrintable(QStringLiteral("undo %1").arg(i)));
        }
        QVERIFY(!data->CanUndo());
    }
};

QTEST_GUILESS_MAIN(TestHexData)
#include "tst_data.moc"
