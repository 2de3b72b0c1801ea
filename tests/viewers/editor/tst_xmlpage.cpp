// The XML page: files saved byte for byte but for the user's edit (encodings, line breaks,
// DOCTYPE, entity references, CDATA, spaces), hostile documents, the tree and its edits, the
// attribute list and the search.
#include "viewers/editor/txmleditdocument.h"
#include "viewers/editor/txmleditorframe.h"

#include "filesystem/diskfilesmodule.h"
#include "filesystem/tzelvodiskfile.h"
#include "foundation/languages.h"
#include "foundation/ui/twidemessageform.h"
#include "tests/common/temptree.h"
#include "viewers/editor/tcommandsdatamodule.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringEncoder>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Answers the modal boxes while it lives: an input box gets the next scripted text (or is
// cancelled when there is none, or the text is null), a message box the given modal result. The
// message texts are kept.
class TModalAnswerer : public QObject
{
public:
    // Polls every 10 ms rather than waiting for an event, because the call under test blocks in
    // the box's own event loop and the timer still fires there. So the answerer has to exist
    // before the call that opens a box, and one object can serve several boxes in turn.
    explicit TModalAnswerer(QStringList inputs = {}, int messageAnswer = mrOk)
        : fInputs(std::move(inputs))
    {
        connect(&fTimer, &QTimer::timeout, this, [this, messageAnswer] {
            QWidget *modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            // The message form is tried before the general dialog, so that a box that is both is
            // not taken for an input box.
            if (auto *message = qobject_cast<TWideMessageForm *>(modal)) {
                const auto *label = message->findChild<QLabel *>(QStringLiteral("Message"));
                // A message box without the label is recorded by its title, so texts still grows
                // by one for it.
                texts << (label ? label->text() : message->windowTitle());
                message->done(messageAnswer);
            } else if (auto *dialog = qobject_cast<QDialog *>(modal)) {
                auto *edit = dialog->findChild<QLineEdit *>(QStringLiteral("Edit"));
                prompts << (edit ? edit->text() : QString());
                // Null and empty differ here: a null text cancels the box, while an empty one is
                // typed in and accepted like any other.
                if (!edit || fInputs.isEmpty() || fInputs.first().isNull()) {
                    // The null entry that caused the cancel is used up too, so the next box gets
                    // the entry after it.
                    if (!fInputs.isEmpty())
                        fInputs.removeFirst();
                    dialog->reject();
                    return;
                }
                // Replaces the starting text, which was put into prompts just before, so a script
                // gives the full new text and not an addition.
                edit->setText(fInputs.takeFirst());
                dialog->accept();
            }
        });
        fTimer.start(10);
    }
    // Grows by one for a message box and not for an input box, so its size tells which kind of box
    // a step brought up.
    QStringList texts;
    QStringList prompts; // what each input box started with

private:
    QStringList fInputs;
    // Being a member, the timer stops with the answerer. The cases use this to end one script by
    // closing its block before the next begins.
    QTimer fTimer;
};

// A failed open gives a marker text instead of an empty array, so a missing file shows plainly in
// a failed comparison and cannot pass for an empty one.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Opens the file as a page without an editor window around it. Null means that OpenFile refused
// the file, which brokenFileIsRefused relies on; the other callers check for it first.
std::unique_ptr<TXMLEditorFrame> openPage(const QString &path)
{
    auto page = std::make_unique<TXMLEditorFrame>();
    // Ownership is released and taken up again as a TZelvoFile pointer, which is then moved into
    // OpenFile. The item must not be used here after that.
    std::unique_ptr<TZelvoFile> item(DiskFileFromPathEx(path).release());
    if (!page->OpenFile(std::move(item), false, false, false))
        return nullptr;
    return page;
}

// The attribute "edit" of the root set to "new" as the list would write it.
void editRootAttribute(TXMLEditDocument &doc)
{
    TXMLNodeRef root = doc.DocumentElement();
    // The whole list is read, changed in place and written back at once, so the attributes that
    // were not touched pass through SetAttributes as well. That is how the round trip shows that
    // rewriting them alters no byte.
    TXMLEditDocument::TAttributes attributes = TXMLEditDocument::Attributes(root);
    for (auto &attribute : attributes) {
        if (attribute.first == u"edit")
            attribute.second = QStringLiteral("new");
    }
    doc.SetAttributes(root, attributes);
}

// The sample is written as UTF-8 and recoded here with a byte order mark in front: "<" alone
// becomes FF FE 3C 00 in little endian and FE FF 00 3C in big endian.
QByteArray utf16(const QByteArray &utf8, bool little)
{
    QStringEncoder encoder(little ? QStringEncoder::Utf16LE : QStringEncoder::Utf16BE,
                           QStringEncoder::Flag::WriteBom);
    return encoder(QString::fromUtf8(utf8));
}

// Gathers forms that a parse and a plain rewrite would tend to lose: single quotes and a space in
// the declaration, the reference &#10; inside an attribute, a default attribute that the item does
// not spell out, a tab indent, and a space between two inline elements. The text edit="old" must
// occur once, since the expected result is made by a plain replace.
const char kRich[] = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone='yes' ?>\n"
                     "<!DOCTYPE root [\n"
                     "  <!ENTITY n \"entity text\">\n"
                     "  <!ATTLIST item kind CDATA \"plain\">\n"
                     "]>\n"
                     "<!-- top comment -->\n"
                     "<root edit=\"old\" other=\"x\">\n"
                     "  <?process me?>\n"
                     "  <!-- inner comment -->\n"
                     "    <item multi=\"a&#10;b\">text &n; more</item>\n"
                     "\t<code><![CDATA[x < y && z]]></code>\n"
                     "  <p><b>a</b> <i>b</i></p>\n"
                     "</root>\n"
                     "<!-- trailing -->\n";

} // namespace

// The cases share the temporary folder but each uses file names of its own, so none depends on
// what another one saved. Keep new names distinct as well.
class TestXMLPage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY(fDir.isValid());
        // Set before the language and the disk files are started, so that settings looked up from
        // then on come from the temporary folder and not from the user's own.
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(fDir.path(QStringLiteral("settings"))));
        // English is loaded because later cases compare message texts word for word, such as
        // "Delete selected node?".
        LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
        InitializeDiskFiles();
    }
    void cleanupTestCase()
    {
        FreeCommandsDataModule();
        FinalizeDiskFiles();
    }

    // After one attribute edit the saved file differs from the original in that attribute only.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("original");
        QTest::addColumn<QByteArray>("expected");

        const QByteArray rich(kRich);
        // The copy is changed and the original row stays as it was, since QByteArray detaches on
        // the first write.
        QByteArray richEdited = rich;
        richEdited.replace("edit=\"old\"", "edit=\"new\"");
        QTest::newRow("prolog, comments, PI, entity, CDATA, spaces") << rich << richEdited;

        // The byte E9 is é in ISO-8859-1, while UTF-8 would write C3 A9. Saving in the wrong
        // encoding would therefore change both the attribute and the text.
        const QByteArray latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                                "<r edit=\"old\" name=\"caf\xE9\">caf\xE9</r>\n");
        QByteArray latin1Edited = latin1;
        latin1Edited.replace("edit=\"old\"", "edit=\"new\"");
        QTest::newRow("ISO-8859-1") << latin1 << latin1Edited;

        // The euro sign does not exist in ISO-8859-1, so a detour through that encoding would
        // show. The edit is made on the UTF-8 text before recoding, because the narrow search text
        // would not match two-byte units.
        const QByteArray text16("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n"
                                "<r edit=\"old\">caf\xC3\xA9 \xE2\x82\xAC</r>\n");
        QByteArray text16Edited = text16;
        text16Edited.replace("edit=\"old\"", "edit=\"new\"");
        QTest::newRow("UTF-16 LE with mark") << utf16(text16, true) << utf16(text16Edited, true);
        QTest::newRow("UTF-16 BE with mark") << utf16(text16, false) << utf16(text16Edited, false);

        // XML parsers turn CR LF into LF on reading, so a document written from the parsed text
        // alone would lose the CR bytes. The reference &#10; in the sample is not a line break in
        // the file and is left alone by this replace.
        QByteArray crlf = rich;
        crlf.replace("\n", "\r\n");
        QByteArray crlfEdited = richEdited;
        crlfEdited.replace("\n", "\r\n");
        QTest::newRow("CR LF breaks") << crlf << crlfEdited;

        QTest::newRow("no declaration, no final break")
            << QByteArray("<r edit=\"old\">\n <a/>\n</r>")
            << QByteArray("<r edit=\"new\">\n <a/>\n</r>");
    }
    void roundTrip()
    {
        QFETCH(QByteArray, original);
        QFETCH(QByteArray, expected);
        TXMLEditDocument doc;
        QString error;
        QVERIFY2(doc.LoadFromBytes(original, QStringLiteral("a.xml"), error), qPrintable(error));
        // Saving before the edit must give the input back. This separates bytes lost in loading or
        // saving from bytes lost by the attribute edit that follows.
        QCOMPARE(doc.SaveToBytes(), original);
        editRootAttribute(doc);
        QCOMPARE(doc.SaveToBytes(), expected);
    }

    // An external entity and a DTD on a listening local server: nothing read, no connection,
    // the reference kept.
    void externalReferencesAreNotFollowed()
    {
        // A listening socket that would see any connection attempt.
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        QVERIFY(server >= 0);
        // A failed check returns from the function at once, so the socket is closed by a guard and
        // not by a last line.
        const auto closeServer = qScopeGuard([server] { ::close(server); });
        sockaddr_in address = {};
        // The port stays zero, which has the system choose a free one at bind; getsockname then
        // writes the chosen port into this same structure for the document below.
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        QCOMPARE(::bind(server, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        // From here on the system completes incoming connections by itself and queues them, so an
        // attempt made while loading would still be found by the accept at the end.
        QCOMPARE(::listen(server, 4), 0);
        QCOMPARE(::getsockname(server, reinterpret_cast<sockaddr *>(&address), &length), 0);
        // Lies beside ext.xml, so the relative name in the entity would lead to it if the entity
        // were resolved against the document's path.
        fDir.file(QStringLiteral("secret.txt"), "SECRET");
        const QByteArray document
            = "<?xml version=\"1.0\"?>\n<!DOCTYPE r SYSTEM \"http://127.0.0.1:"
              + QByteArray::number(ntohs(address.sin_port))
              + "/x.dtd\" [\n<!ENTITY e SYSTEM \"secret.txt\">\n]>\n"
                "<r edit=\"old\">&e;</r>\n";
        const QString path = fDir.file(QStringLiteral("ext.xml"), document);
        TXMLEditDocument doc;
        QString error;
        // The real path is passed here, unlike in roundTrip, so that relative names have a base to
        // be resolved from.
        QVERIFY2(doc.LoadFromBytes(document, path, error), qPrintable(error));
        QVERIFY(!TXMLEditDocument::Text(doc.DocumentElement()).contains(u"SECRET"));
        editRootAttribute(doc);
        const QByteArray saved = doc.SaveToBytes();
        QVERIFY(saved.contains("<r edit=\"new\">&e;</r>"));
        QVERIFY(!saved.contains("SECRET"));
        // The socket is non-blocking, so accept returns at once. EAGAIN means that the queue is
        // empty; another error would say nothing about connections.
        QCOMPARE(::accept(server, nullptr, nullptr), -1);
        QCOMPARE(errno, EAGAIN);
    }

    // The prefix in "x:item" is declared nowhere, so the row shows that the form of the name is
    // checked and not its namespace.
    void namesChecked_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << "item" << true;
        QTest::newRow("prefix") << "x:item" << true;
        QTest::newRow("digit first") << "1x" << false;
        QTest::newRow("space") << "a b" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("markup") << "a<b" << false;
    }
    void namesChecked()
    {
        QFETCH(QString, name);
        QFETCH(bool, valid);
        // An empty error means that the name is accepted. The wording of the error is left open
        // here.
        QCOMPARE(TXMLEditDocument::NameError(name).isEmpty(), valid);
    }

    void treeCells()
    {
        const auto page = openPage(
            fDir.file(QStringLiteral("cells.xml"),
                      "<root a=\"1\" b=\"2\">only <!-- c --><x>t</x><y/><z>m<w/></z></root>"));
        QVERIFY(page);
        TXMLTreeModel *model = page->Model();
        const QModelIndex top = model->index(0, 0);
        QCOMPARE(model->data(top).toString(), QStringLiteral("root"));
        // Each attribute ends with a semicolon and a space, the last one too.
        QCOMPARE(model->data(top.siblingAtColumn(2)).toString(), QStringLiteral("a: 1; b: 2; "));
        // The root has text of its own, "only ", but also child elements, so its value cell stays
        // empty.
        QCOMPARE(model->data(top.siblingAtColumn(1)).toString(), QString());
        // Children are loaded on demand: until fetchMore has run for a node, its rows cannot be
        // counted or indexed.
        QVERIFY(model->canFetchMore(top));
        model->fetchMore(top);
        // Text and comments get no rows.
        QCOMPARE(model->rowCount(top), 3);
        QCOMPARE(model->data(model->index(0, 1, top)).toString(), QStringLiteral("t"));
        QCOMPARE(model->data(model->index(1, 1, top)).toString(), QString());
        // Mixed text and elements: no value.
        QCOMPARE(model->data(model->index(2, 1, top)).toString(), QString());
        // Reading cells and fetching children must not mark the page as changed.
        QVERIFY(!page->Changed());
    }

    // The blocks build on each other: the children go from a, b to a, b, item and end as a, item,
    // which is what the saved file is compared with. Each block has its own answerer, so two
    // scripts never run at once.
    void insertDeleteAndValue()
    {
        const QString path = fDir.file(QStringLiteral("edit.xml"), "<root><a>t</a><b/></root>\n");
        const auto page = openPage(path);
        QVERIFY(page);
        TXMLTreeModel *model = page->Model();
        const QModelIndex top = model->index(0, 0);
        {
            // A bad name is refused and nothing changes; Cancel changes nothing.
            TModalAnswerer answers({QStringLiteral("1x")});
            // One call brings up two boxes: the name box takes "1x", then the refusal is recorded
            // and answered by the same object.
            page->InsertItem(top);
            QCOMPARE(answers.texts.size(), 1);
            QVERIFY(answers.texts.first().contains(u"1x"));
        }
        {
            TModalAnswerer cancel({QString()});
            page->InsertItem(top);
            // Proves that the box did come up, so the unchanged page is the result of Cancel and
            // not of a call that did nothing.
            QCOMPARE(cancel.prompts.size(), 1);
            QVERIFY(!page->Changed());
        }
        {
            TModalAnswerer answers({QStringLiteral("item")});
            page->InsertItem(top);
            QVERIFY(page->Changed());
            // The new element goes after a and b, at row 2.
            QCOMPARE(model->rowCount(top), 3);
            QCOMPARE(model->data(model->index(2, 0, top)).toString(), QStringLiteral("item"));
            QVERIFY(page->XMLTree->isExpanded(top));
        }
        {
            // The value box starts with the text; an element with elements is refused.
            TModalAnswerer answers({QStringLiteral("v & <w>")});
            // Typed as plain text. The escaping to &amp; and &lt; is the save's work and is
            // checked in the file at the end.
            page->EditValue(model->index(0, 0, top));
            QCOMPARE(answers.prompts, QStringList{QStringLiteral("t")});
            page->EditValue(top);
            // The script is used up by now, so an input box for the root would have been cancelled
            // and would have added nothing to texts.
            QCOMPARE(answers.texts.size(), 1);
        }
        {
            // The root stays; the Delete key asks, No keeps the node, the menu asks nothing.
            TModalAnswerer refuse({}, mrNo);
            // The second argument says whether to ask first. The root is refused with a message
            // even without the question, and that message is the first of the two counted below.
            page->DeleteItem(top, false);
            QCOMPARE(model->rowCount(), 1);
            page->DeleteItem(model->index(1, 0, top), true);
            QCOMPARE(refuse.texts.size(), 2);
            QCOMPARE(refuse.texts.last(), QStringLiteral("Delete selected node?"));
            QCOMPARE(model->rowCount(top), 3);
            page->DeleteItem(model->index(1, 0, top), false);
            QCOMPARE(refuse.texts.size(), 2);
            // What is left is a and the inserted item.
            QCOMPARE(model->rowCount(top), 2);
        }
        QVERIFY(page->ExecSave());
        QVERIFY(!page->Changed());
        // The final line break survives, and the empty item is written in the short form.
        QCOMPARE(readAll(path), QByteArray("<root><a>v &amp; &lt;w&gt;</a><item/></root>\n"));
    }

    void attributeList()
    {
        const QString path
            = fDir.file(QStringLiteral("attrs.xml"),
                        "<root>\n  <a x=\"1\" y=\"&amp;\"/>\n  <b z=\"2\"/>\n  <c/>\n</root>\n");
        const auto page = openPage(path);
        QVERIFY(page);
        TXMLTreeModel *model = page->Model();
        const QModelIndex top = model->index(0, 0);
        model->fetchMore(top);
        // Selecting nodes with attributes is no edit.
        for (int round = 0; round < 3; ++round)
            for (int row = 0; row < 3; ++row)
                page->XMLTree->setCurrentIndex(model->index(row, 0, top));
        // Leaving a node is when the list is written back, so three rounds over all three nodes
        // would mark the page if an untouched list counted as an edit.
        QVERIFY(!page->Changed());

        page->XMLTree->setCurrentIndex(model->index(0, 0, top));
        QTableWidget *list = page->vleAttributes;
        QCOMPARE(list->rowCount(), 3); // x, y and the empty row
        // The list shows the decoded value, while the file holds &amp;.
        QCOMPARE(list->item(1, 1)->text(), QStringLiteral("&"));
        {
            // A name that is there already, or no name, is refused and put back.
            TModalAnswerer answers;
            // Column 0 is the name and column 1 the value. The page reacts inside setText, box
            // included, so the old name is back by the time the next line reads it.
            list->item(1, 0)->setText(QStringLiteral("x"));
            QCOMPARE(list->item(1, 0)->text(), QStringLiteral("y"));
            list->item(1, 0)->setText(QStringLiteral("bad name"));
            QCOMPARE(list->item(1, 0)->text(), QStringLiteral("y"));
            QCOMPARE(answers.texts.size(), 2);
        }
        // No answerer is alive from here on: these edits are valid and must bring up no box.
        list->item(0, 1)->setText(QStringLiteral("one"));
        // Naming the empty last row turns it into an attribute and a new empty row follows, which
        // makes four. Its value can then be set like any other.
        list->item(2, 0)->setText(QStringLiteral("added"));
        list->item(2, 1)->setText(QStringLiteral("3"));
        QCOMPARE(list->rowCount(), 4);
        // Until the selection moves, the edits live in the list and not in the document.
        QVERIFY(!page->Changed());
        // Moving on writes the list back.
        page->XMLTree->setCurrentIndex(model->index(1, 0, top));
        QVERIFY(page->Changed());
        QCOMPARE(model->data(model->index(0, 2, top)).toString(),
                 QStringLiteral("x: one; y: &; added: 3; "));
        QVERIFY(page->ExecSave());
        QCOMPARE(readAll(path),
                 QByteArray("<root>\n  <a x=\"one\" y=\"&amp;\" added=\"3\"/>\n  <b z=\"2\"/>\n"
                            "  <c/>\n</root>\n"));
    }

    // The three hits match in different places: ABC by its name, x by a part of its attribute
    // value, deep by its text. They come in document order, starting after the root.
    void search()
    {
        const auto page = openPage(
            fDir.file(QStringLiteral("find.xml"),
                      "<root><ABC/><x k=\"xabcx\"><deep>aBc</deep></x><y/><ÄBC/></root>"));
        QVERIFY(page);
        TXMLTreeModel *model = page->Model();
        page->XMLTree->setCurrentIndex(model->index(0, 0));
        page->FindText->setText(QStringLiteral("abc"));
        auto name = [&] {
            return model->data(page->XMLTree->currentIndex()).toString();
        };
        page->ExecFindNext();
        QCOMPARE(name(), QStringLiteral("ABC"));
        page->ExecFindNext();
        QCOMPARE(name(), QStringLiteral("x"));
        page->ExecFindNext();
        QCOMPARE(name(), QStringLiteral("deep"));
        page->ExecFindPrev();
        QCOMPARE(name(), QStringLiteral("x"));
        // From x the first step reaches deep again and the second runs past the last match.
        page->ExecFindNext();
        page->ExecFindNext();
        // Only A to Z fold ("ÄBC" does not match), and the search does not wrap.
        QVERIFY(!page->XMLTree->currentIndex().isValid());
        QVERIFY(page->XMLTree->selectionModel()->selectedIndexes().isEmpty());
        // The search text was set directly, so stepping through the matches must not open the find
        // box.
        QVERIFY(!page->FindDialog1->isVisible());
    }

    void brokenFileIsRefused()
    {
        // Has to be alive before openPage, since the message appears while the file is being
        // opened.
        TModalAnswerer answers;
        QVERIFY(!openPage(fDir.file(QStringLiteral("broken.xml"), "<r>\n<a>\n</r>\n")));
        QCOMPARE(answers.texts.size(), 1);
        QVERIFY2(answers.texts.first().startsWith(u"Error loading file broken.xml: "),
                 qPrintable(answers.texts.first()));
        // The parser's message and where it stopped.
        QVERIFY2(answers.texts.first().contains(QRegularExpression(QStringLiteral(", line 4$"))),
                 qPrintable(answers.texts.first()));
    }

    // The page with an element's attributes in the list, as a user sees it; the picture is kept in
    // ZELVO_SHOTS_DIR (else the temporary folder).
    void pictureOfAttributes()
    {
        const auto page = openPage(
            fDir.file(QStringLiteral("shot.xml"),
                      "<config version=\"2\">\n  <window left=\"10\" top=\"20\" width=\"640\"/>\n"
                      "  <recent><file>a.txt</file><file>b.txt</file></recent>\n</config>\n"));
        QVERIFY(page);
        page->resize(700, 400);
        page->show();
        // The picture is taken from a window that has really been shown, not from one still
        // waiting for its first paint.
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        const QModelIndex top = page->Model()->index(0, 0);
        // Expanding comes first because the view then fetches the children, and the index of the
        // window element needs them.
        page->XMLTree->expand(top);
        page->XMLTree->setCurrentIndex(page->Model()->index(0, 0, top));
        // Three attributes and the empty row; the third, at row 2, is the width.
        QCOMPARE(page->vleAttributes->rowCount(), 4);
        QCOMPARE(page->vleAttributes->item(2, 1)->text(), QStringLiteral("640"));
        const QImage picture = page->grab().toImage();
        QString folder = qEnvironmentVariable("ZELVO_SHOTS_DIR");
        if (folder.isEmpty())
            folder = QDir::tempPath();
        // The folder must exist already, as save does not create it and would return false. The
        // file name is fixed, so a new run replaces the last picture.
        QVERIFY(picture.save(QDir(folder).filePath(QStringLiteral("xmlpage-attributes.png"))));
        QVERIFY(!page->Changed());
    }

private:
    TempTree fDir;
};

// Creates the QApplication before the test object, which the widgets in these cases need.
QTEST_MAIN(TestXMLPage)
#include "tst_xmlpage.moc"
