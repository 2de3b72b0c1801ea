/*
 * Turns a QTextDocument, or a fragment placed in a temporary one, into RTF bytes. The writer walks
 * the frame tree and sends tables cell by cell and paragraphs fragment by fragment into one body
 * buffer. Along the way fonts, colours and lists get their numbers on first use, and the body
 * holds just those numbers. The header tables that define them come first in the output but are
 * assembled last, when the walk has found all their entries.
 */
#include "viewers/editor/rtf/rtfwriter.h"

#include "viewers/editor/rtf/rtftext.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QTextList>
#include <QTextTable>
#include <QUrl>

#include <cmath>

namespace {

// Document units are pixels at 96 dots per inch: 15 twips each.
QByteArray twips(qreal pixels)
{
    return QByteArray::number(qRound(pixels * 15));
}

// Serves one document and one call of Write: fBody is not cleared, so a second call would append
// to the first result. The document is held by reference and must stay alive and unchanged while
// Write runs.
class TWriter
{
public:
    explicit TWriter(const QTextDocument &document)
        : fDocument(document)
    {
        fDefaultFamily = document.defaultFont().family();
        // Asked for before any text is written, so that the default family gets number 0, the one
        // \deff0 in the document start refers to.
        fFonts.Index(fDefaultFamily.isEmpty() ? QStringLiteral("Sans") : fDefaultFamily);
    }

    QByteArray Write()
    {
        // The walk must come before RtfDocumentStart and listTables: it fills fFonts, fColors and
        // fLists, which they print.
        writeFrame(fDocument.rootFrame(), false);
        // The last paragraph ends the document, not a \par: a reader would add an empty one.
        if (fBody.endsWith("\\par\n"))
            fBody.chop(5);
        QByteArray out = RtfDocumentStart(fFonts, fColors);
        if (!fLists.isEmpty())
            out += listTables();
        out += "\\pard\\plain ";
        out += fBody;
        out += "}\n";
        return out;
    }

private:
    // Visits child frames and blocks in document order. A frame that is not a table leaves no mark
    // of its own: its contents simply join the body.
    void writeFrame(QTextFrame *frame, bool inTable)
    {
        for (QTextFrame::iterator it = frame->begin(); !it.atEnd(); ++it) {
            if (QTextFrame *child = it.currentFrame()) {
                if (auto *table = qobject_cast<QTextTable *>(child))
                    writeTable(table);
                else
                    writeFrame(child, inTable);
            } else {
                writeBlock(it.currentBlock(), inTable);
                fBody += "\\par\n";
            }
        }
    }

    void writeTable(QTextTable *table)
    {
        const int columns = table->columns();
        // The frame's width, shared evenly: about 6.5 inches when unknown.
        const int width = 9360 / qMax(1, columns);
        for (int row = 0; row < table->rows(); ++row) {
            fBody += "\\trowd\\trgaph108";
            // \cellx takes the right edge of a cell, not its width, so the values add up: three
            // columns give 3120, 6240 and 9360 twips.
            for (int column = 0; column < columns; ++column)
                fBody += "\\clbrdrt\\brdrs\\clbrdrl\\brdrs\\clbrdrb\\brdrs\\clbrdrr\\brdrs\\cellx"
                         + QByteArray::number(width * (column + 1));
            fBody += '\n';
            for (int column = 0; column < columns; ++column) {
                const QTextTableCell cell = table->cellAt(row, column);
                // \par goes between the paragraphs of a cell and not after the last, because \cell
                // ends that one.
                bool first = true;
                for (QTextFrame::iterator it = cell.begin(); !it.atEnd(); ++it) {
                    if (it.currentFrame())
                        continue; // tables in cells are written flat
                    if (!first)
                        fBody += "\\par\n";
                    first = false;
                    writeBlock(it.currentBlock(), true);
                }
                // No paragraph was written, but \cell still has to end one that belongs to the
                // table.
                if (first)
                    fBody += "\\pard\\intbl";
                fBody += "\\cell\n";
            }
            fBody += "\\row\n";
        }
        // Without this reset \intbl would stay in force after the last row.
        fBody += "\\pard\n";
    }

    // Writes the paragraph's format, list marker and text but not its end, which is left to the
    // caller: \par in writeFrame, \par or \cell in writeTable. The leading \pard drops what the
    // previous paragraph set, so zero margins and indents can be left out.
    void writeBlock(const QTextBlock &block, bool inTable)
    {
        const QTextBlockFormat format = block.blockFormat();
        fBody += "\\pard";
        if (inTable)
            fBody += "\\intbl";
        switch (format.alignment() & Qt::AlignHorizontal_Mask) {
        case Qt::AlignHCenter:
            fBody += "\\qc";
            break;
        case Qt::AlignRight:
            fBody += "\\qr";
            break;
        case Qt::AlignJustify:
            fBody += "\\qj";
            break;
        default:
            fBody += "\\ql";
            break;
        }
        qreal left = format.leftMargin();
        qreal indent = format.textIndent();
        if (QTextList *list = block.textList()) {
            const QTextListFormat listFormat = list->format();
            // List indents count from 1, RTF levels from 0 to 8: indent 1 gives \ilvl0, and indent
            // 12 is held at \ilvl8.
            const int level = qMax(1, listFormat.indent());
            fBody += "\\ls" + QByteArray::number(listIndex(list)) + "\\ilvl"
                     + QByteArray::number(qMin(8, level - 1));
            // The list's own indent is where a reader puts the number; the text hangs after it.
            left += 36 * level;
            // A list at indent 2 with no margins of its own gets 72 and -18 pixels, written as
            // \li1080 and \fi-270.
            indent -= 18;
        }
        if (left != 0)
            fBody += "\\li" + twips(left);
        if (indent != 0)
            fBody += "\\fi" + twips(indent);
        if (format.rightMargin() != 0)
            fBody += "\\ri" + twips(format.rightMargin());
        if (format.topMargin() != 0)
            fBody += "\\sb" + twips(format.topMargin());
        if (format.bottomMargin() != 0)
            fBody += "\\sa" + twips(format.bottomMargin());
        fBody += ' ';
        if (block.textList()) {
            // For readers without lists: the number or bullet as text.
            fBody += "{\\listtext ";
            AppendRtfText(fBody, listMarker(block));
            fBody += "\\tab}";
        }
        for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.isValid())
                writeFragment(fragment);
        }
    }

    static QString listMarker(const QTextBlock &block)
    {
        QTextList *list = block.textList();
        const QTextListFormat::Style style = list->format().style();
        if (style == QTextListFormat::ListDisc || style == QTextListFormat::ListCircle
            || style == QTextListFormat::ListSquare)
            return QString(QChar(0x2022));
        return list->itemText(block);
    }

    // Puts the run in a group of its own, so that its font, size and colours end at the closing
    // brace and do not reach the next run. Properties the format does not set are left out.
    void writeFragment(const QTextFragment &fragment)
    {
        const QTextCharFormat format = fragment.charFormat();
        if (format.isImageFormat()) {
            writeImage(format.toImageFormat());
            return;
        }
        fBody += '{';
        QString family = format.fontFamilies().toStringList().value(0);
        // fontFamily() asserts on an empty list of families.
        if (family.isEmpty() && format.hasProperty(QTextFormat::FontFamily))
            family = format.stringProperty(QTextFormat::FontFamily);
        if (!family.isEmpty())
            fBody += "\\f" + QByteArray::number(fFonts.Index(family));
        // The size is 0 when unset. \fs counts half points: 10.5 points give \fs21.
        const qreal points = format.fontPointSize();
        if (points > 0)
            fBody += "\\fs" + QByteArray::number(qRound(points * 2));
        // \b has no degrees, so weights from DemiBold up become bold and lighter ones plain.
        if (format.fontWeight() >= QFont::DemiBold)
            fBody += "\\b";
        if (format.fontItalic())
            fBody += "\\i";
        if (format.fontUnderline())
            fBody += "\\ul";
        if (format.fontStrikeOut())
            fBody += "\\strike";
        if (format.foreground().style() != Qt::NoBrush)
            fBody += "\\cf" + QByteArray::number(fColors.Index(format.foreground().color().rgb()));
        if (format.background().style() != Qt::NoBrush) {
            const QByteArray index
                = QByteArray::number(fColors.Index(format.background().color().rgb()));
            // Both words carry the same colour number, so a reader that knows just one of them
            // still shows the background.
            fBody += "\\cb" + index + "\\chcbpat" + index;
        }
        // The space ends the last control word: without it, "\b" before the text "old" would read
        // as \bold.
        fBody += ' ';
        QString text = fragment.text();
        text.remove(QChar::ObjectReplacementCharacter);
        AppendRtfText(fBody, text);
        fBody += '}';
    }

    // The document may hold a picture as a QImage, a QPixmap or encoded bytes. These are brought
    // to a QImage and written as PNG; when that gives no image, nothing is written.
    void writeImage(const QTextImageFormat &format)
    {
        const QVariant resource
            = fDocument.resource(QTextDocument::ImageResource, QUrl(format.name()));
        QImage image;
        if (resource.canConvert<QImage>() && resource.typeId() == QMetaType::QImage)
            image = resource.value<QImage>();
        else if (resource.typeId() == QMetaType::QPixmap)
            image = resource.value<QPixmap>().toImage();
        else if (resource.typeId() == QMetaType::QByteArray)
            image.loadFromData(resource.toByteArray());
        if (image.isNull())
            return;
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        // \picw and \pich give the pixels in the data, the goals the size on the page: an image
        // 200 pixels wide shown at width 100 gives \picw200 and \picwgoal1500.
        const qreal width = format.width() > 0 ? format.width() : image.width();
        const qreal height = format.height() > 0 ? format.height() : image.height();
        fBody += "{\\pict\\pngblip\\picw" + QByteArray::number(image.width()) + "\\pich"
                 + QByteArray::number(image.height()) + "\\picwgoal" + twips(width) + "\\pichgoal"
                 + twips(height) + '\n';
        // 128 digits are 64 bytes of PNG; a reader skips the line breaks between them.
        const QByteArray hex = png.toHex();
        for (qsizetype at = 0; at < hex.size(); at += 128)
            fBody += hex.mid(at, 128) + '\n';
        fBody += '}';
    }

    // Numbers lists from 1 in order of first use. Paragraphs refer to this number with \ls, and
    // listTables derives the same one from the position in fLists, so entries must not be removed
    // or reordered.
    int listIndex(QTextList *list)
    {
        const qsizetype at = fLists.indexOf(list);
        if (at >= 0)
            return int(at) + 1;
        fLists << list;
        return int(fLists.size());
    }

    // One list definition and one override per list of the document, numbered from 1.
    QByteArray listTables() const
    {
        QByteArray table = "{\\*\\listtable";
        QByteArray overrides = "{\\*\\listoverridetable";
        for (qsizetype i = 0; i < fLists.size(); ++i) {
            const QByteArray id = QByteArray::number(i + 1);
            const QTextListFormat::Style style = fLists[i]->format().style();
            table += "{\\list\\listtemplateid" + id + "\\listsimple";
            for (int level = 0; level < 9; ++level) {
                // In twips: 360 for level 0, 1080 for level 1, 1800 for level 2. The marker hangs
                // 360 to the left of that.
                const QByteArray left = QByteArray::number(360 * (level + 1) + 360 * level);
                table += "{\\listlevel\\levelnfc" + QByteArray::number(numberKind(style))
                         + "\\leveljc0\\levelfollow0\\levelstartat1";
                // \leveltext starts with its length. A bullet is one character; a number is two,
                // the level's placeholder byte and the dot, and \levelnumbers says that the
                // placeholder stands at position 1.
                if (numberKind(style) == 23)
                    table += "{\\leveltext\\'01\\u8226 ?;}{\\levelnumbers;}";
                else
                    table += "{\\leveltext\\'02\\'0" + QByteArray::number(level)
                             + ".;}{\\levelnumbers\\'01;}";
                table += "\\fi-360\\li" + left + '}';
            }
            table += "\\listid" + id + "}\n";
            overrides += "{\\listoverride\\listid" + id + "\\listoverridecount0\\ls" + id + "}\n";
        }
        return table + "}\n" + overrides + "}\n";
    }

    // The RTF number kind of a list style: 0 decimal, 1 upper roman, 2 lower roman, 3 upper
    // letter, 4 lower letter, 23 bullet.
    static int numberKind(QTextListFormat::Style style)
    {
        switch (style) {
        case QTextListFormat::ListDecimal:
            return 0;
        case QTextListFormat::ListUpperRoman:
            return 1;
        case QTextListFormat::ListLowerRoman:
            return 2;
        case QTextListFormat::ListUpperAlpha:
            return 3;
        case QTextListFormat::ListLowerAlpha:
            return 4;
        // Disc, circle and square end up here, as does a style with no case above.
        default:
            return 23;
        }
    }

    const QTextDocument &fDocument;
    QString fDefaultFamily;
    TRtfFontTable fFonts;
    TRtfColorTable fColors;
    // Owned by the document; compared by pointer, so the items of one QTextList share a number.
    QList<QTextList *> fLists;
    QByteArray fBody;
};

} // namespace

QByteArray WriteRtfDocument(const QTextDocument &document)
{
    return TWriter(document).Write();
}

QByteArray WriteRtfFragment(const QTextDocumentFragment &fragment)
{
    // The writer needs a whole document to walk, so the fragment gets a temporary one. Its default
    // font, not that of the fragment's source, becomes \f0.
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertFragment(fragment);
    return WriteRtfDocument(document);
}
