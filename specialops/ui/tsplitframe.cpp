/*
 * Turns a typed or picked part size and its unit into a byte count and tells the dialog whether
 * that count is usable. Edits in either box, a language change and SetValues all end in
 * cbSplitSizeChange, which rewrites the info line and sends code 3 for a usable size or 2 for
 * none. fLastCode remembers the last code sent, so repeated edits in the same state stay silent.
 */
#include "specialops/ui/tsplitframe.h"

#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "specialops/splitparts.h"
#include "specialops/tzelvosplitoperation.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>

namespace splitframe {

constexpr int kTextHint = 41058;
constexpr int kTextSize = 41059;
constexpr int kTextUnit = 41060;
constexpr int kTextBytes = 41067;
constexpr int kTextNoSize = 42635;

} // namespace splitframe

TSplitFrame::TSplitFrame(const TZelvoDialogNotifyEvent &notify, QWidget *parent)
    : TOperationOptionsFrame(parent)
{
    setObjectName(QStringLiteral("TSplitFrame"));
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    Label1 = new QLabel(this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbSplitSize = new QComboBox(this);
    cbSplitSize->setObjectName(QStringLiteral("cbSplitSize"));
    cbSplitSize->setEditable(true);
    cbSplitSize->setInsertPolicy(QComboBox::NoInsert);
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cbUnit = new QComboBox(this);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    lbSizeInfo = new QLabel(this);
    lbSizeInfo->setObjectName(QStringLiteral("lbSizeInfo"));
    Label1->setBuddy(cbSplitSize);
    Label2->setBuddy(cbUnit);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(cbSplitSize, 0, 1);
    layout->addWidget(Label2, 1, 0);
    layout->addWidget(cbUnit, 1, 1);
    layout->addWidget(lbSizeInfo, 2, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    // Fills both boxes before the signals are connected and while fNotify is still empty, so
    // building the page sends nothing and fLastCode stays 0.
    Translate();
    connect(cbSplitSize, &QComboBox::editTextChanged, this, [this] { cbSplitSizeChange(); });
    connect(cbUnit, &QComboBox::currentIndexChanged, this, [this] { cbSplitSizeChange(); });
    RegisterTranslatable(this, true);
    // The dialog hears from the values on: the first preset it would enable OK for anyway.
    fNotify = notify;
}

TSplitFrame::~TSplitFrame()
{
    UnregisterTranslatable(this);
}

void TSplitFrame::Translate()
{
    using namespace splitframe;
    // Clearing and refilling would emit a change for each half-filled state; both boxes stay
    // silent to the end, and the one call below refreshes the info line.
    const QSignalBlocker sizeBlock(cbSplitSize);
    const QSignalBlocker unitBlock(cbUnit);
    setToolTip(GetLangText(kTextHint));
    Label1->setText(GetLangText(kTextSize));
    Label2->setText(GetLangText(kTextUnit));
    const QString text = cbSplitSize->currentText();
    const int unit = cbUnit->currentIndex();
    cbSplitSize->clear();
    cbSplitSize->addItems(TZelvoSplitOperation::PresetTexts());
    cbUnit->clear();
    cbUnit->addItems(TZelvoSplitOperation::UnitTexts());
    cbSplitSize->setCurrentIndex(0);
    cbUnit->setCurrentIndex(0);
    // On the first call the unit box is empty and its index is -1, so the first preset and first
    // unit stand. Later calls put the typed text and unit back, unless the text was empty.
    if (unit >= 0 && !text.isEmpty()) {
        cbSplitSize->setEditText(text);
        cbUnit->setCurrentIndex(unit);
    }
    cbSplitSizeChange();
}

void TSplitFrame::SetValues(const TSplitFrameValues &values)
{
    {
        const QSignalBlocker sizeBlock(cbSplitSize);
        const QSignalBlocker unitBlock(cbUnit);
        if (!values.SizeText.isEmpty())
            cbSplitSize->setEditText(values.SizeText);
        // A unit outside the list falls back to the first one, while an empty size text above
        // leaves the present text alone.
        cbUnit->setCurrentIndex(values.Unit >= 0 && values.Unit < cbUnit->count() ? values.Unit
                                                                                  : 0);
    }
    // 0 matches neither code, so the next call reports to the dialog even when the new values are
    // as usable as the old.
    fLastCode = 0;
    cbSplitSizeChange();
}

TSplitFrameValues TSplitFrame::Values() const
{
    TSplitFrameValues values;
    values.SizeText = cbSplitSize->currentText();
    values.Unit = std::max(cbUnit->currentIndex(), 0);
    values.SplitSize = SplitSize();
    return values;
}

qint64 TSplitFrame::SplitSize() const
{
    return splitparts::SplitSizeFromText(
        cbSplitSize->currentText(), cbUnit->currentIndex(), TZelvoSplitOperation::PresetTexts());
}

void TSplitFrame::cbSplitSizeChange()
{
    using namespace splitframe;
    const qint64 size = SplitSize();
    const bool valid = size >= 1;
    if (valid)
        lbSizeInfo->setText(GetLangText(kTextSize) + u'\n' + FormatSizeKB(size) + u'\n'
                            + QLocale().toString(size) + u' ' + GetLangText(kTextBytes));
    else
        lbSizeInfo->setText(GetLangText(kTextSize) + u'\n' + GetLangText(kTextNoSize));
    const int code = valid ? 3 : 2;
    // The code is stored only when there is a notifier to receive it.
    if (code != fLastCode && fNotify) {
        fLastCode = code;
        fNotify(this, code, QString());
    }
}
