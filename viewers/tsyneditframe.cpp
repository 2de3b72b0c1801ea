#include "viewers/tsyneditframe.h"

#include <Qsci/qsciscintilla.h>

#include <QFontDatabase>
#include <QVBoxLayout>

namespace {

// Courier New where the system has it; otherwise the system's fixed-width font, since a family
// fontconfig does not know falls back to a proportional one. The size is that of a font pixels
// high at 96 dots per inch, given in points: the control ignores a pixel size.
QFont viewerFont(int pixels)
{
    QString family = QStringLiteral("Courier New");
    if (!QFontDatabase::hasFamily(family))
        family = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    QFont font(family);
    font.setPointSizeF(pixels * 72.0 / 96.0);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    font.setStyleStrategy(QFont::NoAntialias);
    return font;
}

} // namespace

TSynEditFrame::TSynEditFrame(QWidget *parent)
    : TViewerFrame(parent)
{
    resize(451, 304);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    SynEdit1 = new QsciScintilla(this);
    SynEdit1->setObjectName(QStringLiteral("SynEdit1"));
    layout->addWidget(SynEdit1);
    setFocusProxy(SynEdit1);

    SynEdit1->setUtf8(true);
    SynEdit1->setFont(viewerFont(13));
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETFONTQUALITY,
                            QsciScintillaBase::SC_EFF_QUALITY_NON_ANTIALIASED);
    // A plain gutter as wide as the frame's design gives it, no line numbers or symbols.
    SynEdit1->setMarginsFont(viewerFont(11));
    SynEdit1->setMarginWidth(0, 0);
    SynEdit1->setMarginWidth(1, 30);
    SynEdit1->setMarginWidth(2, 0);
    SynEdit1->setWrapMode(QsciScintilla::WrapNone);
    // The undo history of a loaded file would hold a second copy of it.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETUNDOCOLLECTION, 0L);
    SynEdit1->setReadOnly(true);
}

TSynEditFrame::~TSynEditFrame() = default;

void TSynEditFrame::SetText(const QByteArray &utf8)
{
    SynEdit1->setReadOnly(false);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_CLEARALL);
    // One allocation for the whole text instead of the buffer's doubling steps.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_ALLOCATE, long(utf8.size() + 1));
    // Appended with its length: SCI_SETTEXT would stop at the first zero byte.
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT,
                            static_cast<unsigned long>(utf8.size()),
                            utf8.constData());
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_EMPTYUNDOBUFFER);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_SETSAVEPOINT);
    SynEdit1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0L);
    SynEdit1->setReadOnly(true);
}
