// Load and save of a settings document of 100,000 nodes, side by side with Qt's XML stream reader
// and writer handling the same document, and the memory the loaded tree takes. Then how loading
// texts full of "&#", writing long lists and reading every slot grow with their size: the same
// work at n and at 4n, where a linear cost gives a ratio near 1.
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"

#include <QElapsedTimer>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <cstdio>
#include <malloc.h>
#include <memory>
#include <vector>

namespace {

// What Qt's reader builds for the comparison: a plain element tree.
struct Element
{
    QString name;
    QXmlStreamAttributes attributes;
    // All character runs directly inside the element, joined; their position among the children is
    // not kept.
    QString text;
    // Each child is a separate heap object, so the pointers on the reader's stack stay valid when
    // this vector grows.
    std::vector<std::unique_ptr<Element>> children;
};

std::unique_ptr<Element> qtRead(const QByteArray &document)
{
    QXmlStreamReader reader(document);
    std::unique_ptr<Element> root;
    // The elements still open, outermost first. The pointers do not own anything: root owns the
    // tree.
    std::vector<Element *> stack;
    // atEnd is also true after a parse error, so a broken document leaves the loop and is caught
    // by hasError below.
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            auto element = std::make_unique<Element>();
            element->name = reader.name().toString();
            element->attributes = reader.attributes();
            // Taken before the move below empties element; the object itself stays at this
            // address.
            Element *raw = element.get();
            // With no element open, this one is the document's root; otherwise it belongs to the
            // innermost open element.
            if (stack.empty())
                root = std::move(element);
            else
                stack.back()->children.push_back(std::move(element));
            stack.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            stack.pop_back();
            break;
        case QXmlStreamReader::Characters:
            // Drops the line breaks and indentation between elements. It also keeps stack.back()
            // from being used outside the root, where well-formed XML allows nothing but white
            // space.
            if (!reader.isWhitespace())
                stack.back()->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        std::fprintf(stderr, "Qt reader: %s\n", qPrintable(reader.errorString()));
        std::exit(1);
    }
    return root;
}

// Writes depth first: attributes must follow the start tag at once, then comes the joined text,
// then the children.
void qtWriteElement(QXmlStreamWriter &writer, const Element &e)
{
    writer.writeStartElement(e.name);
    writer.writeAttributes(e.attributes);
    if (!e.text.isEmpty())
        writer.writeCharacters(e.text);
    for (const auto &child : e.children)
        qtWriteElement(writer, *child);
    writer.writeEndElement();
}

QByteArray qtWrite(const Element &root)
{
    QByteArray out;
    QXmlStreamWriter writer(&out);
    writer.setAutoFormatting(true);
    writer.setAutoFormattingIndent(2);
    writer.writeStartDocument();
    qtWriteElement(writer, root);
    writer.writeEndDocument();
    return out;
}

// A settings document shaped like a large state file: 10,000 folder records of ten nodes each.
void buildDocument(TTreeFilerNode &root)
{
    root.SetName(QStringLiteral("Zelvo"));
    // With the root, 9,999 records of ten nodes make 99,991 nodes.
    for (int i = 0; i < 9999; ++i) {
        // The index rises by one each time, so every call asks for the record after the last one
        // made.
        TTreeFilerNode *folder = root.GetNodes(QStringLiteral("Folder"), i);
        folder->WriteString(QStringLiteral("Path"),
                            QStringLiteral("/home/user/Documents/Project %1/src/module").arg(i));
        folder->WriteString(QStringLiteral("Name"), QStringLiteral("File %1.txt").arg(i));
        folder->WriteInt64(QStringLiteral("Size"), qint64(i) * 7919);
        folder->WriteDouble(QStringLiteral("Date"), 45000.25 + i);
        folder->WriteBool(QStringLiteral("Hidden"), i % 3 == 0);
        folder->WriteInteger(QStringLiteral("Color"), i * 31);
        folder->WriteStrings(
            QStringLiteral("Columns"),
            {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Date")});
        folder->WriteString(QStringLiteral("ViewStyle"), QStringLiteral("Details"));
        folder->WriteInteger(QStringLiteral("SortColumn"), i % 5);
    }
}

int countNodes(const TTreeFilerNode &node)
{
    // Starts at 1 for the node itself, so a leaf gives 1 and a folder with nine leaves gives 10.
    int n = 1;
    for (int i = 0; i < node.NodeCount(); ++i)
        n += countNodes(*node.GetNodeByIndex(i));
    return n;
}

template<typename F>
double medianMs(int runs, F &&f)
{
    // runs must be at least 1, or there is no element to return. Seven runs give index 3, the true
    // middle; an even count would give the upper of the two middle times.
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

// A document whose one text holds count "&#" that are no references, in lines the reader takes.
QByteArray entityDocument(int count)
{
    // In pairs: a full line is 32,768 characters long. A count of 1 << 20 gives 64 such lines, and
    // the last line takes whatever remains.
    const int perLine = 16384;
    QByteArray document = TTreeFilerXML::Declaration() + "\r\n<R><A>";
    for (int done = 0; done < count; done += perLine)
        document += QByteArray("&#").repeated(std::min(perLine, count - done)) + "\r\n";
    return document + "</A></R>\r\n";
}

QStringList listOf(int count)
{
    QStringList lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i)
        lines.append(QStringLiteral("/home/user/line %1").arg(i));
    return lines;
}

// Time at 4n over four times the time at n, each the median of several runs. The runs at n and
// at 4n alternate, so that a change in the machine's load falls on both alike.
template<typename Prepare, typename Run>
double scalingRatio(const char *what, int n, Prepare &&prepare, Run &&run)
{
    // Odd, so that index runs / 2, here 4, is the middle of the sorted times.
    const int runs = 9;
    // Both inputs are made once, outside the clock, and used again by every run, so run must leave
    // them unchanged.
    auto small = prepare(n);
    auto large = prepare(4 * n);
    std::vector<double> atN;
    std::vector<double> at4N;
    for (int i = 0; i < runs; ++i) {
        // With a single run, medianMs is just a stopwatch around one call.
        atN.push_back(medianMs(1, [&] { run(small); }));
        at4N.push_back(medianMs(1, [&] { run(large); }));
    }
    std::sort(atN.begin(), atN.end());
    std::sort(at4N.begin(), at4N.end());
    const double small50 = atN[runs / 2];
    const double large50 = at4N[runs / 2];
    std::printf("%s: n=%d %.1f ms, 4n %.1f ms\n", what, n, small50, large50);
    // If n takes 10 ms, a linear cost takes 40 ms at 4n and gives 1, while a quadratic one takes
    // 160 ms and gives 4.
    return large50 / (4 * small50);
}

void loadOrExit(TTreeFilerNode &tree, const QByteArray &document)
{
    QString error;
    if (!TTreeFilerXML::Load(tree, document, false, error)) {
        std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
        std::exit(1);
    }
}

} // namespace

int main()
{
    TTreeFilerNode source;
    buildDocument(source);
    // The same bytes are loaded by both sides, so neither gets a document shaped for it.
    const QByteArray document = TTreeFilerXML::Save(source);
    std::printf("document: %d nodes, %lld bytes\n",
                countNodes(source),
                static_cast<long long>(document.size()));

    const int runs = 7;
    QByteArray sink;
    // The tree lives inside the measured call, so every run fills an empty one and its destruction
    // counts too. Qt's side is alike: the tree qtRead returns is dropped within the call.
    const double oursLoad = medianMs(runs, [&] {
        TTreeFilerNode tree;
        QString error;
        if (!TTreeFilerXML::Load(tree, document, false, error)) {
            std::fprintf(stderr, "load failed: %s\n", qPrintable(error));
            std::exit(1);
        }
    });
    // Loaded outside the clock. The result is not tested, since the runs above have already ended
    // the program if this document does not load.
    TTreeFilerNode loaded;
    QString error;
    TTreeFilerXML::Load(loaded, document, false, error);
    const double oursSave = medianMs(runs, [&] { sink = TTreeFilerXML::Save(loaded); });

    const double qtLoad = medianMs(runs, [&] { qtRead(document); });
    const std::unique_ptr<Element> qtTree = qtRead(document);
    const double qtSave = medianMs(runs, [&] { sink = qtWrite(*qtTree); });

    // The loaded tree's heap, against the file size.
    malloc_trim(0);
    // glibc counts blocks mapped on their own in hblkhd and the other blocks in use in uordblks,
    // so both are needed for the whole heap in use.
    const size_t before = mallinfo2().uordblks + mallinfo2().hblkhd;
    // The node itself is on the heap and so is part of the figure. It has to stay alive until the
    // second reading is taken.
    auto measured = std::make_unique<TTreeFilerNode>();
    TTreeFilerXML::Load(*measured, document, false, error);
    malloc_trim(0);
    const size_t after = mallinfo2().uordblks + mallinfo2().hblkhd;

    std::printf("ours: load %.1f ms, save %.1f ms; Qt: load %.1f ms, save %.1f ms\n",
                oursLoad,
                oursSave,
                qtLoad,
                qtSave);
    // Our time over Qt's, so below 1 is faster: 30 + 20 ms against 40 + 60 ms would give 0.50.
    std::printf("BENCH settings-xml ratio=%.2f\n", (oursLoad + oursSave) / (qtLoad + qtSave));
    std::printf("BENCH settings-xml-load ratio=%.2f\n", oursLoad / qtLoad);
    std::printf("BENCH settings-xml-memory value=%.2f x-file-size\n",
                double(after - before) / double(document.size()));
    measured.reset();

    // 1 << 20 pairs are 2 MiB of text, and the larger document holds 8 MiB.
    const double entities
        = scalingRatio("\"&#\" in a text", 1 << 20, entityDocument, [](const QByteArray &doc) {
              TTreeFilerNode tree;
              loadOrExit(tree, doc);
          });
    // Each run writes into a new tree, so no run finds a list left by the one before.
    const double writes
        = scalingRatio("list written", 200000, listOf, [](const QStringList &lines) {
              TTreeFilerNode tree;
              tree.WriteStrings(QStringLiteral("List"), lines);
          });
    // Every slot, through the list read and one by one.
    const double reads = scalingRatio(
        "slots read",
        200000,
        [](int n) {
            // Held by a shared pointer so that the filled tree can be returned from here and
            // handed to each run without being built again.
            auto tree = std::make_shared<TTreeFilerNode>();
            tree->WriteStrings(QStringLiteral("List"), listOf(n));
            return tree;
        },
        [](const std::shared_ptr<TTreeFilerNode> &tree) {
            QStringList lines;
            tree->ReadStrings(QStringLiteral("List"), lines);
            const TTreeFilerNode *list = tree->GetNodeByName(QStringLiteral("List"));
            qsizetype total = 0;
            for (int i = 0; i < list->ValueCount(); ++i)
                total += list->GetAsStringItem(i).size();
            // Both ways of reading must agree on the number of slots, and the summed lengths must
            // not be zero; otherwise the program ends without printing a ratio.
            if (lines.size() != list->ValueCount() || total == 0)
                std::exit(1);
        });
    std::printf("BENCH settings-scaling-entities ratio=%.2f\n", entities);
    std::printf("BENCH settings-scaling-slot-writes ratio=%.2f\n", writes);
    std::printf("BENCH settings-scaling-slot-reads ratio=%.2f\n", reads);
    // The combined figure is the worst of the three, so one cost that grows too fast is not hidden
    // by two good ones.
    std::printf("BENCH settings-scaling ratio=%.2f\n", std::max({entities, writes, reads}));
    return 0;
}
