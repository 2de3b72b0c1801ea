/*
 * Asks the user one question about a file operation, such as overwriting, deleting or a lack of
 * space, and returns the answer. ShowConfirmation builds a form, lets Prepare fit it to the type
 * of question, runs it modally and reads the answer and the log check box back;
 * RegisterConfirmationForm puts that function into the hook for the operations. The widgets have
 * fixed positions, and Prepare hides or moves what a question does not need without ever restoring
 * it, so each question needs a new form. Every button ends in answerWith, while closing the window
 * unanswered counts as crAbort.
 */
#include "operations/ui/tconfirmationform.h"

#include "controls/icons/tcolor.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"
#include "foundation/sizetexts.h"
#include "foundation/toperationtypesmodule.h"
#include "foundation/tzelvocolors.h"
#include "operations/tcheckeddestinationfolder.h"
#include "operations/tzelvooperationhandler.h"
#include "operations/zelvooperationhooks.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFrame>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMimeDatabase>
#include <QPixmap>
#include <QPushButton>
#include <QSet>
#include <QStyle>

#include <algorithm>
#include <climits>
#include <memory>

namespace confirmationform {

// The layout in pixels, laid out for 96 dpi.
constexpr int kClientWidth = 480;
constexpr int kClientHeight = 397;
constexpr int kMargin = 12;
constexpr int kHeadingHeight = 60;
constexpr int kItemPanelHeight = 84;
constexpr int kInfoLabelHeight = 16;
constexpr int kTargetInfoTop = 68;
constexpr int kTargetTop = 88;
constexpr int kSourceInfoTop = 180;
constexpr int kSourceTop = 200;
constexpr int kPanel1Top = 297;
// 397 - 297 leaves 100 pixels, enough for the check box, which ends at 82 + 17 = 99.
constexpr int kPanel1Height = kClientHeight - kPanel1Top;
constexpr int kColumnWidth = 140;
constexpr int kButtonHeight = 25;
constexpr int kGroupTitleTop = 6;
constexpr int kFirstButtonTop = 24;
constexpr int kSecondButtonTop = 53;
constexpr int kCheckBoxTop = 82;
constexpr int kCheckBoxHeight = 17;
constexpr int kIconSize = 32;
// The longest path the system opens in one call.
constexpr int kPathLimit = PATH_MAX - 1;

// The language texts of the protected attributes present: system, hidden, read-only.
QString protectedAttributesText(TZelvoFileAttributes attributes)
{
    // Hidden and read-only together give their two texts joined by a comma; an empty set gives an
    // empty string.
    QStringList parts;
    if (attributes.contains(waSystem))
        parts << GetLangText(40821);
    if (attributes.contains(waHidden))
        parts << GetLangText(40822);
    if (attributes.contains(waReadOnly))
        parts << GetLangText(40823);
    return parts.join(QStringLiteral(", "));
}

QString folderDisplayName(TZelvoFile *item)
{
    // The parent is a new object owned here and released on return. An item without a parent falls
    // back to its directory text.
    if (std::unique_ptr<TZelvoFile> parent = item->GetParent())
        return parent->GetDisplayName();
    return item->GetDirectory();
}

// What the item is, as the file list tells it: a folder as a folder, a file on the disk by its
// name and content, any other by its name. The item's own icon index is no help here: the list
// numbers its pictures in lists of its own.
QMimeType itemType(TZelvoFile *item)
{
    const QMimeDatabase database;
    if (item->IsFolder())
        return database.mimeTypeForName(QStringLiteral("inode/directory"));
    // Looking at the content needs a real path on the disk, so an item without one, even if it
    // claims to be in the file system, is judged by its extension alone.
    if (item->IsFileSystem() && !item->GetFileSystemPath().isEmpty())
        return database.mimeTypeForFile(item->GetFileSystemPath());
    return database.mimeTypeForFile(item->GetName(), QMimeDatabase::MatchExtension);
}

// The theme's picture of the type, its broader type's, or the style's file or folder picture.
QPixmap itemPicture(const QMimeType &type, bool folder)
{
    // A theme may lack the exact icon, such as "text-x-csrc", yet have the generic
    // "text-x-generic". Folders skip that second step and go straight to the style's picture, so a
    // picture is found even without a theme.
    QIcon icon = QIcon::fromTheme(folder ? QStringLiteral("folder") : type.iconName());
    if (icon.isNull() && !folder)
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull())
        icon = QApplication::style()->standardIcon(folder ? QStyle::SP_DirIcon
                                                          : QStyle::SP_FileIcon);
    return icon.pixmap(kIconSize, kIconSize);
}

// The size in bytes, for files whose sizes are compared: two files of 10 and 11 bytes must not
// read alike. A folder keeps the short form.
QString itemSizeText(TZelvoFile *item)
{
    return item->IsFolder() ? item->SizeStr() : FormatSizeWithBytes(item->GetSize());
}

QColor toQColor(TColor color)
{
    return QColor(ColorRed(color), ColorGreen(color), ColorBlue(color));
}

QLabel *makeLabel(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setGeometry(geometry);
    return label;
}

QPushButton *makeButton(QWidget *parent, const char *name, const QRect &geometry)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    button->setGeometry(geometry);
    // An auto-default button takes Enter while it has the focus, so Enter gives the answer the
    // user has moved to, not always the initial default.
    button->setAutoDefault(true);
    return button;
}

QFrame *makeBevel(QWidget *parent, const char *name, int left)
{
    auto *bevel = new QFrame(parent);
    bevel->setObjectName(QLatin1String(name));
    bevel->setFrameShape(QFrame::VLine);
    bevel->setFrameShadow(QFrame::Sunken);
    // Spans from the group title to the lower edge of the second button: 53 + 25 - 6 = 72 pixels.
    bevel->setGeometry(left, kGroupTitleTop, 2, kSecondButtonTop + kButtonHeight - kGroupTitleTop);
    return bevel;
}

// Exchanges only the horizontal positions; each widget keeps its row. Yes at 12 and Yes to all at
// 168 trade places, which fits without resizing because both columns have the same width.
void swapLeft(QWidget *a, QWidget *b)
{
    const int left = a->x();
    a->move(b->x(), a->y());
    b->move(left, b->y());
}

} // namespace confirmationform

// The window flags ask for a title bar but no close button. The components must exist before the
// form is registered for translation, because Translate sets texts on them.
TConfirmationForm::TConfirmationForm(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    using namespace confirmationform;
    setObjectName(QStringLiteral("ConfirmationForm"));
    setModal(true);
    createComponents();
    RegisterTranslatable(this, true);
    // With "to all" as the preferred answer, its whole group, title included, moves to the first
    // column. The tab order is relinked to follow the new positions, and the default button
    // changes too, which Prepare later reads to decide where the focus goes.
    if (ConfirmationYesToAllDefault) {
        swapLeft(fLbThisCase, fTntLabel1);
        swapLeft(fBtnYes, fBtnYesToAll);
        swapLeft(fBtnNo, fBtnNoToAll);
        setTabOrder(fBtnYesToAll, fBtnNoToAll);
        setTabOrder(fBtnNoToAll, fBtnYes);
        setTabOrder(fBtnYes, fBtnNo);
        setTabOrder(fBtnNo, fBtnRename);
        fBtnYes->setDefault(false);
        fBtnYesToAll->setDefault(true);
    }
}

TConfirmationForm::~TConfirmationForm()
{
    UnregisterTranslatable(this);
}

// Builds the form in its largest shape, with both item panels and all three button columns.
// Prepare works from these positions, so cutBelowTarget and layoutMoveQuestion depend on the
// geometry set here.
void TConfirmationForm::createComponents()
{
    using namespace confirmationform;
    setFixedSize(kClientWidth, kClientHeight);

    fHeading = new QFrame(this);
    fHeading->setObjectName(QStringLiteral("Heading"));
    fHeading->setGeometry(0, 0, kClientWidth, kHeadingHeight);
    // Without this the heading would not paint its own background, and the operation colour that
    // Prepare puts into its palette would not show.
    fHeading->setAutoFillBackground(true);
    fHeadingIcon
        = makeLabel(fHeading,
                    "HeadingIcon",
                    QRect(kMargin, (kHeadingHeight - kIconSize) / 2, kIconSize, kIconSize));
    fHeadingText = makeLabel(fHeading,
                             "HeadingText",
                             QRect(kMargin + kIconSize + 10,
                                   0,
                                   kClientWidth - 2 * kMargin - kIconSize - 10,
                                   kHeadingHeight));
    QFont headingFont = fHeadingText->font();
    // A 10 point dialog font gives a 12.5 point heading.
    headingFont.setPointSizeF(headingFont.pointSizeF() * 1.25);
    fHeadingText->setFont(headingFont);

    const int width = kClientWidth - 2 * kMargin;
    fInformationExLabel = makeLabel(
        this, "InformationExLabel", QRect(kMargin, kTargetInfoTop, width, kInfoLabelHeight));
    fTarget = createItemPanel(QStringLiteral("Target"), kTargetTop);
    fTarget.panel->setObjectName(QStringLiteral("pnlTarget"));
    fSourceInfoLabel = makeLabel(
        this, "SourceInfoLabel", QRect(kMargin, kSourceInfoTop, width, kInfoLabelHeight));
    fSource = createItemPanel(QStringLiteral("Source"), kSourceTop);
    fSource.panel->setObjectName(QStringLiteral("pnlSource"));
    fLbQuestion
        = makeLabel(this,
                    "lbquestion",
                    QRect(kMargin, kSourceTop + kItemPanelHeight + 6, width, kInfoLabelHeight));
    // The question line runs from 290 to 306 and so overlaps the button panel, which starts at
    // 297. It stays hidden until layoutMoveQuestion moves that panel below it.
    fLbQuestion->hide();

    fPanel1 = new QFrame(this);
    fPanel1->setObjectName(QStringLiteral("Panel1"));
    fPanel1->setGeometry(0, kPanel1Top, kClientWidth, kPanel1Height);
    // The columns start at 12, 168 and 324: 140 pixels of button and a gap of 16 each time. The
    // third column takes what is left up to the margin, 480 - 12 - 324 = 144.
    const int column2 = kMargin + kColumnWidth + 16;
    const int column3 = column2 + kColumnWidth + 16;
    fLbThisCase = makeLabel(
        fPanel1, "lbThisCase", QRect(kMargin, kGroupTitleTop, kColumnWidth, kInfoLabelHeight));
    fBtnYes = makeButton(
        fPanel1, "btnYes", QRect(kMargin, kFirstButtonTop, kColumnWidth, kButtonHeight));
    fBtnNo = makeButton(
        fPanel1, "btnNo", QRect(kMargin, kSecondButtonTop, kColumnWidth, kButtonHeight));
    fBevel1 = makeBevel(fPanel1, "Bevel1", kMargin + kColumnWidth + 7);
    fTntLabel1 = makeLabel(
        fPanel1, "TntLabel1", QRect(column2, kGroupTitleTop, kColumnWidth, kInfoLabelHeight));
    fBtnYesToAll = makeButton(
        fPanel1, "btnYesToAll", QRect(column2, kFirstButtonTop, kColumnWidth, kButtonHeight));
    fBtnNoToAll = makeButton(
        fPanel1, "btnNoToAll", QRect(column2, kSecondButtonTop, kColumnWidth, kButtonHeight));
    fBevel2 = makeBevel(fPanel1, "Bevel2", column2 + kColumnWidth + 7);
    fBtnRename = makeButton(
        fPanel1,
        "btnRename",
        QRect(column3, kFirstButtonTop, kClientWidth - kMargin - column3, kButtonHeight));
    fBtnAbort = makeButton(
        fPanel1,
        "btnAbort",
        QRect(column3, kSecondButtonTop, kClientWidth - kMargin - column3, kButtonHeight));
    fCbShowLogAfterOperations = new QCheckBox(fPanel1);
    fCbShowLogAfterOperations->setObjectName(QStringLiteral("cbShowLogAfterOperations"));
    fCbShowLogAfterOperations->setGeometry(kMargin, kCheckBoxTop, width, kCheckBoxHeight);
    fBtnYes->setDefault(true);

    setTabOrder(fBtnYes, fBtnNo);
    setTabOrder(fBtnNo, fBtnYesToAll);
    setTabOrder(fBtnYesToAll, fBtnNoToAll);
    setTabOrder(fBtnNoToAll, fBtnRename);
    setTabOrder(fBtnRename, fBtnAbort);
    setTabOrder(fBtnAbort, fCbShowLogAfterOperations);

    connect(fBtnYes, &QPushButton::clicked, this, [this] { answerWith(crOneYes); });
    connect(fBtnNo, &QPushButton::clicked, this, [this] { answerWith(crOneNo); });
    connect(fBtnYesToAll, &QPushButton::clicked, this, [this] { answerWith(crAllYes); });
    connect(fBtnNoToAll, &QPushButton::clicked, this, [this] { answerWith(crAllNo); });
    connect(fBtnRename, &QPushButton::clicked, this, [this] { answerWith(crRename); });
    connect(fBtnAbort, &QPushButton::clicked, this, [this] { answerWith(crAbort); });
}

// Creates one framed panel for an item, with the picture on the left and three rows of text. The
// texts start at 8 + 32 + 10 = 50 and are 456 - 50 - 8 = 398 pixels wide. The Qt parents own the
// widgets; the returned struct merely points to them. Name and type begin on the same spot, and
// placeTypeAfterName separates them once the texts are known.
TConfirmationForm::TItemPanel TConfirmationForm::createItemPanel(const QString &prefix, int top)
{
    using namespace confirmationform;
    TItemPanel item;
    item.panel = new QFrame(this);
    item.panel->setFrameShape(QFrame::StyledPanel);
    item.panel->setGeometry(kMargin, top, kClientWidth - 2 * kMargin, kItemPanelHeight);
    const int textLeft = 8 + kIconSize + 10;
    const int textWidth = item.panel->width() - textLeft - 8;
    item.icon = new QLabel(item.panel);
    item.icon->setObjectName(prefix + QStringLiteral("Icon"));
    item.icon->setGeometry(8, 8, kIconSize, kIconSize);
    item.name = new QLabel(item.panel);
    item.name->setObjectName(prefix + QStringLiteral("Label1"));
    item.name->setGeometry(textLeft, 8, textWidth, kInfoLabelHeight + 2);
    QFont bold = item.name->font();
    bold.setBold(true);
    item.name->setFont(bold);
    item.type = new QLabel(item.panel);
    item.type->setObjectName(prefix + QStringLiteral("Label1a"));
    item.type->setGeometry(textLeft, 8, textWidth, kInfoLabelHeight + 2);
    item.sizeDate = new QLabel(item.panel);
    item.sizeDate->setObjectName(prefix + QStringLiteral("Label2"));
    item.sizeDate->setGeometry(textLeft, 32, textWidth, kInfoLabelHeight);
    item.folder = new QLabel(item.panel);
    item.folder->setObjectName(prefix + QStringLiteral("Label3"));
    item.folder->setGeometry(textLeft, 54, textWidth, kInfoLabelHeight);
    return item;
}

void TConfirmationForm::Translate()
{
    setWindowTitle(GetLangText(40150));
    fLbThisCase->setText(GetLangText(40166));
    fTntLabel1->setText(GetLangText(40167));
    fBtnYes->setText(GetLangText(40168));
    fBtnNo->setText(GetLangText(40169));
    fBtnYesToAll->setText(GetLangText(40170));
    fBtnNoToAll->setText(GetLangText(40171));
    fBtnAbort->setText(GetLangText(40172));
    fBtnRename->setText(GetLangText(40008));
    fCbShowLogAfterOperations->setText(GetLangText(40921));
    // Runs after all captions are set, because the letters are chosen from the translated words.
    // The string pairs with the list by position: y for Yes, n for No, a for Yes to all, nothing
    // for No to all, o for the abort button and r for Rename.
    AssignAccelerators({fBtnYes, fBtnNo, fBtnYesToAll, fBtnNoToAll, fBtnAbort, fBtnRename},
                       QStringLiteral("yna or"));
}

// Gives each button a letter of its own in two passes: first the preferred letters, then the first
// free character of each caption still without one. With "Yes", "No", "Yes to all" and "No to all"
// and the letters "yna ", the first pass takes Y, N and A. In "No to all" N and O are then taken
// and the space is barred, so T is used: "No &to all". A caption with no free character gets no
// accelerator.
void TConfirmationForm::AssignAccelerators(const QList<QAbstractButton *> &controls,
                                           const QString &preferredLetters)
{
    static const QString kNoAccelerator = QStringLiteral("0.123456789 -_");
    QSet<QChar> used;
    QList<bool> done(controls.size(), false);
    QStringList captions;
    // Old markers are removed first, so a second translation does not pile them up and positions
    // count visible characters.
    for (QAbstractButton *control : controls)
        captions << QString(control->text()).remove(u'&');
    for (qsizetype i = 0; i < controls.size(); ++i) {
        // A letter string shorter than the list means no preference for the remaining buttons,
        // just as a space does.
        const QChar preferred = i < preferredLetters.size() ? preferredLetters.at(i) : QChar();
        if (preferred.isNull() || preferred == u' ')
            continue;
        const QChar letter = preferred.toUpper();
        const qsizetype position = captions[i].toUpper().indexOf(letter);
        // A preferred letter that the caption lacks, or that an earlier button has taken, is not
        // forced; the button waits for the second pass.
        if (position < 0 || used.contains(letter))
            continue;
        used.insert(letter);
        captions[i].insert(position, u'&');
        done[i] = true;
    }
    for (qsizetype i = 0; i < controls.size(); ++i) {
        if (done[i])
            continue;
        const QString caption = captions[i];
        for (qsizetype position = 0; position < caption.size(); ++position) {
            const QChar c = caption.at(position).toUpper();
            // Letters are compared in upper case, so "n" and "N" count as the same key.
            if (kNoAccelerator.contains(c) || used.contains(c))
                continue;
            used.insert(c);
            captions[i].insert(position, u'&');
            break;
        }
    }
    for (qsizetype i = 0; i < controls.size(); ++i)
        controls[i]->setText(captions[i]);
}

void TConfirmationForm::setHeadingIcon(const QString &iconName)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const int index = icons->GetImageListIndex(iconName);
    // An unknown icon name gives a negative index and clears the picture instead of leaving an
    // earlier one.
    const QImage image = index >= 0 ? icons->LargeImageList()->Image(index) : QImage();
    fHeadingIcon->setPixmap(image.isNull() ? QPixmap() : QPixmap::fromImage(image));
}

// Puts the type right behind the name as it is drawn in the current font. A name 120 pixels wide
// puts the type at 50 + 124 = 174 with 456 - 174 - 8 = 274 pixels left. A name that fills its 398
// pixels pushes it to 448, where the width becomes 0 and the type disappears instead of covering
// the name.
void TConfirmationForm::placeTypeAfterName(TItemPanel &panel)
{
    const int nameWidth = panel.name->fontMetrics().horizontalAdvance(panel.name->text());
    const int left = panel.name->x() + std::min(nameWidth + 4, panel.name->width());
    panel.type->setGeometry(
        left, panel.type->y(), std::max(0, panel.panel->width() - left - 8), panel.type->height());
}

// Fills the picture and the first row, which the questions share; callers set the other two rows
// themselves. The item must not be null. The type is placed last, since its position depends on
// the name text just set.
void TConfirmationForm::showNameAndType(TItemPanel &panel,
                                        TZelvoFile *item,
                                        const QString &typeText)
{
    panel.icon->setPixmap(
        confirmationform::itemPicture(confirmationform::itemType(item), item->IsFolder()));
    panel.name->setText(item->GetName());
    panel.type->setText(QStringLiteral("(%1)").arg(typeText));
    placeTypeAfterName(panel);
}

void TConfirmationForm::showItem(TItemPanel &panel, TZelvoFile *item)
{
    using namespace confirmationform;
    // Files by what they hold, as the list names them; folders and the rest as the model does.
    const QMimeType type = itemType(item);
    // The default type stands for unknown content and would tell the user nothing, so such a file
    // uses the item's own description.
    if (!item->IsFolder() && type.isValid() && !type.isDefault()) {
        showNameAndType(panel, item, type.comment());
    } else {
        // The description is extracted only while it is still empty, so one that is already there
        // is reused.
        if (item->Description().isEmpty())
            item->ExtractDescription();
        showNameAndType(panel, item, item->Description());
    }
    panel.sizeDate->setText(
        FormatLangText(GetLangText(40152), {itemSizeText(item), item->DateStr()}));
    panel.folder->setText(FormatLangText(GetLangText(40153), {folderDisplayName(item)}));
}

void TConfirmationForm::cutBelowTarget()
{
    // QRect::bottom() is the last row inside the rectangle, hence the + 1. The target panel ends
    // at 88 + 84 = 172, the button panel moves there, and the dialog shrinks to 172 + 100 = 272.
    const int bottom = fTarget.panel->geometry().bottom() + 1;
    fPanel1->move(0, bottom);
    setFixedSize(width(), bottom + fPanel1->height());
}

// Reduces the form to a question with two answers, Yes and the abort button. Because the question
// asks whether to skip the folder, crOneYes means skipping here. Prepare calls this after enabling
// the buttons, and it hides the others whether they are enabled or not.
void TConfirmationForm::layoutMoveQuestion()
{
    using namespace confirmationform;
    fLbQuestion->show();
    for (QWidget *widget : {static_cast<QWidget *>(fBtnNo),
                            static_cast<QWidget *>(fBtnYesToAll),
                            static_cast<QWidget *>(fBtnNoToAll),
                            static_cast<QWidget *>(fBtnRename),
                            static_cast<QWidget *>(fLbThisCase),
                            static_cast<QWidget *>(fTntLabel1),
                            static_cast<QWidget *>(fBevel1),
                            static_cast<QWidget *>(fBevel2)})
        widget->hide();
    // The positions build on each other, so the order counts. Yes goes to 12, the abort button to
    // 12 + 140 + 10 = 162, and the check box to 6 + 25 + 5 = 36. The panel becomes 36 + 17 + 5 =
    // 58 high, starts at 306 + 4 = 310, and the dialog ends at 368. Since Yes gets a fixed place,
    // swapped columns make no difference.
    fBtnYes->move(fSource.panel->x(), kGroupTitleTop);
    fBtnAbort->move(fBtnYes->geometry().right() + 1 + 10, kGroupTitleTop);
    fCbShowLogAfterOperations->move(kMargin, fBtnYes->geometry().bottom() + 1 + 5);
    const int panelTop = fLbQuestion->geometry().bottom() + 1 + 4;
    fPanel1->setGeometry(
        0, panelTop, width(), fCbShowLogAfterOperations->geometry().bottom() + 1 + 5);
    setFixedSize(width(), panelTop + fPanel1->height());
}

// Fits a fresh form to one question and must run before exec. Either item may be null, except that
// the space questions need a source. The caller decides through the set of answers which buttons
// work; the type decides the texts, the items and the layout.
void TConfirmationForm::Prepare(TConfirmationType confirmationType,
                                TZelvoFile *destinationfile,
                                TZelvoFile *sourcefile,
                                const bool *showLog,
                                TZelvoOperationType operationType,
                                TConfirmationResults confirmations)
{
    using namespace confirmationform;
    // The space questions reverse the panels: the source that does not fit stands above and the
    // destination below. Otherwise the destination is the upper item.
    const bool spaceType = confirmationType == ctNotEnoughSpace
                           || confirmationType == ctSizeNotSupported
                           || confirmationType == ctSizeSupportUnknown;
    const bool deleteType = confirmationType == ctDelete || confirmationType == ctRemoveToBin
                            || confirmationType == ctDeleteSystem;
    // Checked before any widget is changed, so a failing call leaves no half-prepared question.
    if (spaceType && !sourcefile)
        throw EZelvoFileException(QStringLiteral("Source must be assigned in Confirmation"));

    // 1. The process's check box.
    fCbShowLogAfterOperations->setEnabled(showLog != nullptr);
    fCbShowLogAfterOperations->setChecked(showLog && *showLog);

    // 2. Heading: the operation type's icon and colour.
    QString iconName = OperationTypeText(operationType, ottIconName);
    QPalette headingPalette = fHeading->palette();
    headingPalette.setColor(
        QPalette::Window,
        toQColor(ZelvoColors()->GetColor(OperationTypeText(operationType, ottName))));
    fHeading->setPalette(headingPalette);

    // 3. Caption by type.
    switch (confirmationType) {
    case ctOverwrite:
        setWindowTitle(GetLangText(40150));
        break;
    case ctDelete:
    case ctDeleteSystem:
        iconName = QStringLiteral("Warning");
        setWindowTitle(GetLangText(40151));
        break;
    case ctRemoveToBin:
        setWindowTitle(GetLangText(40151));
        break;
    case ctNotEnoughSpace:
        setWindowTitle(GetLangText(40825));
        break;
    case ctSizeNotSupported:
        setWindowTitle(GetLangText(40826));
        break;
    case ctSizeSupportUnknown:
        setWindowTitle(GetLangText(40827));
        break;
    case ctFileNameTooLong:
        setWindowTitle(GetLangText(40828));
        break;
    case ctMoveSourceIsDestination:
        setWindowTitle(QStringLiteral("Move folder"));
        break;
    }
    setHeadingIcon(iconName);
    if (deleteType)
        cutBelowTarget();

    // 4. Upper item.
    TZelvoFile *upper = spaceType ? sourcefile : destinationfile;
    if (upper)
        showItem(fTarget, upper);

    // 5. Answers offered; a group without an offered answer loses its title and bevel.
    fBtnYes->setEnabled(confirmations.contains(crOneYes));
    fBtnNo->setEnabled(confirmations.contains(crOneNo));
    fBtnYesToAll->setEnabled(confirmations.contains(crAllYes));
    fBtnNoToAll->setEnabled(confirmations.contains(crAllNo));
    fBtnAbort->setEnabled(confirmations.contains(crAbort));
    fBtnRename->setEnabled(confirmations.contains(crRename));
    if (!fBtnYes->isEnabled() && !fBtnNo->isEnabled()) {
        fLbThisCase->hide();
        fBevel1->hide();
    }
    if (!fBtnYesToAll->isEnabled() && !fBtnNoToAll->isEnabled()) {
        fTntLabel1->hide();
        fBevel2->hide();
    }

    // 6. Lower item.
    qint64 totalFree = 0;
    qint64 totalSize = 0;
    switch (confirmationType) {
    case ctOverwrite:
        if (sourcefile) {
            showItem(fSource, sourcefile);
        } else if (destinationfile) {
            showNameAndType(fSource, destinationfile, QStringLiteral("New file"));
            fSource.sizeDate->setText(FormatLangText(
                GetLangText(40152),
                {itemSizeText(destinationfile),
                 QLocale().toString(QDateTime::currentDateTime(), DateTimeDisplayFormat())}));
            fSource.folder->clear();
        }
        break;
    case ctNotEnoughSpace:
    case ctSizeNotSupported:
    case ctSizeSupportUnknown:
        if (destinationfile) {
            // The panel is filled by hand instead of through showItem, because its second row
            // tells the total and the free space of the destination, not a size and a date.
            if (destinationfile->Description().isEmpty())
                destinationfile->ExtractDescription();
            showNameAndType(fSource, destinationfile, destinationfile->Description());
            // The figures the check measured the file against, when a check asks.
            DestinationFreeSpace(destinationfile, totalFree, totalSize);
            fSource.sizeDate->setText(FormatLangText(
                GetLangText(40925), {FormatSizeKB(totalSize), FormatSizeKB(totalFree)}));
            fSource.folder->setText(
                FormatLangText(GetLangText(40153), {folderDisplayName(destinationfile)}));
        }
        break;
    case ctFileNameTooLong:
        if (sourcefile) {
            if (sourcefile->Description().isEmpty())
                sourcefile->ExtractDescription();
            showNameAndType(fSource, sourcefile, sourcefile->Description());
            // In this question sourcefile supplies the folder part of the path and destinationfile
            // the file name. The joined path exists only for measuring its length.
            const QString newPath
                = AddTrailingBackslash(sourcefile->GetFileSystemPath())
                  + (destinationfile ? destinationfile->GetFileName() : QString());
            // The limit counts bytes, not characters, so the length is taken from the UTF-8 form:
            // "ü.txt" counts as 6, not 5.
            fSource.sizeDate->setText(FormatLangText(
                GetLangText(40829),
                {QString::number(newPath.toUtf8().size()), QString::number(kPathLimit)}));
            fSource.folder->setText(
                FormatLangText(GetLangText(40153), {folderDisplayName(sourcefile)}));
        }
        break;
    case ctMoveSourceIsDestination:
        if (sourcefile)
            showItem(fSource, sourcefile);
        break;
    default:
        break;
    }

    // 7. Texts by type.
    const QString destinationName = destinationfile ? destinationfile->GetName() : QString();
    const QString sourceName = sourcefile ? sourcefile->GetName() : QString();
    switch (confirmationType) {
    case ctOverwrite: {
        fHeadingText->setText(FormatLangText(GetLangText(40154), {destinationName}));
        fInformationExLabel->setText(GetLangText(40155));
        // The result of the date comparison picks the line above the source: negative gives 40157,
        // zero 40158 and positive 40156. The last also serves when one of the items is missing.
        int textId = 40156;
        if (sourcefile && destinationfile) {
            const int compared = sourcefile->CompareDate(*destinationfile);
            textId = compared < 0 ? 40157 : compared == 0 ? 40158 : 40156;
        }
        fSourceInfoLabel->setText(GetLangText(textId));
        // A file meeting a folder (or a folder a file) is offered no yes and no answer for all:
        // the question says why.
        if (!confirmations.contains(crOneYes) && !confirmations.contains(crAllNo)) {
            fInformationExLabel->setText(
                GetLangText(sourcefile && sourcefile->IsFolder() ? 41267 : 41266));
            fSourceInfoLabel->setText(GetLangText(41106));
        }
        break;
    }
    case ctDelete:
    case ctRemoveToBin:
        fHeadingText->setText(FormatLangText(GetLangText(40159), {destinationName}));
        // Offered only for all items: what no trash can take, asked once per run.
        fInformationExLabel->setText(GetLangText(
            confirmationType == ctDelete && !confirmations.contains(crOneYes) ? 41265 : 40160));
        break;
    case ctDeleteSystem:
        // The heading names the attributes that protect the item; without a destination the list
        // of attributes is empty.
        fHeadingText->setText(FormatLangText(
            GetLangText(40820),
            {protectedAttributesText(destinationfile ? destinationfile->GetAttributes()
                                                     : TZelvoFileAttributes()),
             destinationName}));
        fInformationExLabel->setText(GetLangText(40160));
        break;
    case ctNotEnoughSpace:
    case ctSizeNotSupported:
    case ctSizeSupportUnknown: {
        const int headingId = confirmationType == ctNotEnoughSpace     ? 40830
                              : confirmationType == ctSizeNotSupported ? 40833
                                                                       : 40834;
        fHeadingText->setText(
            FormatLangText(GetLangText(headingId), {sourceName, destinationName}));
        fInformationExLabel->setText(GetLangText(40831));
        fSourceInfoLabel->setText(GetLangText(40832));
        break;
    }
    case ctFileNameTooLong:
        fHeadingText->setText(FormatLangText(GetLangText(40835), {sourceName, destinationName}));
        fInformationExLabel->setText(GetLangText(41106));
        fSourceInfoLabel->setText(GetLangText(40837));
        break;
    case ctMoveSourceIsDestination:
        fHeadingText->setText(FormatLangText(
            QStringLiteral("Source folder '%s' is subfolder of destination folder '%s'"),
            {sourceName, destinationName}));
        fInformationExLabel->setText(QStringLiteral("Destination folder:"));
        fSourceInfoLabel->setText(QStringLiteral("Source folder:"));
        // 8. Only skip and cancel.
        fLbQuestion->setText(QStringLiteral("Would you like to skip this folder?"));
        // Called after the question text is set and the panels are filled; it turns the prepared
        // form into its short shape.
        layoutMoveQuestion();
        break;
    }

    // 9. The delete questions show one item and no rename.
    if (deleteType) {
        // cutBelowTarget has moved the buttons up over this area, so the source widgets would
        // otherwise lie beneath them. Rename goes too, even if the caller offered it.
        fSource.panel->hide();
        fSourceInfoLabel->hide();
        fBtnRename->hide();
    }

    // 10. The main window may draw attention to the waiting question.
    GlobalContainers()->SystemQuery(windowTitle());
    (fBtnYesToAll->isDefault() ? fBtnYesToAll : fBtnYes)->setFocus();
}

bool TConfirmationForm::ShowLogChecked() const
{
    return fCbShowLogAfterOperations->isChecked();
}

// The flag is set before accept() because accepting can itself deliver a close event, and
// closeEvent would then replace the chosen answer with crAbort.
void TConfirmationForm::answerWith(TConfirmationResult answer)
{
    fAnswer = answer;
    fAnswered = true;
    accept();
}

void TConfirmationForm::keyPressEvent(QKeyEvent *event)
{
    // Esc is the No button's key, never a way to cancel the operation.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        // Clicking goes through answerWith and gives crOneNo. If No is hidden, as in the move
        // question, or not offered, Esc does nothing. The event is still consumed, since QDialog
        // would take Esc as a rejection.
        if (fBtnNo->isVisible() && fBtnNo->isEnabled())
            fBtnNo->click();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Covers a window closed by other means than a button, for example through the window manager. An
// answer already given is kept.
void TConfirmationForm::closeEvent(QCloseEvent *event)
{
    if (!fAnswered)
        fAnswer = crAbort;
    QDialog::closeEvent(event);
}

// Blocks until the user answers. The flag behind showLog is read by Prepare and written back after
// the dialog ends, even if the answer was to abort; a null pointer is skipped both times. The
// result code of exec is ignored because the answer is kept in the form. If Prepare throws, no
// dialog appears and the flag stays unchanged.
TConfirmationResult ShowConfirmation(TConfirmationType confirmationType,
                                     TZelvoFile *destinationfile,
                                     TZelvoFile *sourcefile,
                                     bool *showLog,
                                     TZelvoOperationType operationType,
                                     TConfirmationResults confirmations)
{
    TConfirmationForm form(QApplication::activeWindow());
    form.Prepare(
        confirmationType, destinationfile, sourcefile, showLog, operationType, confirmations);
    form.exec();
    if (showLog)
        *showLog = form.ShowLogChecked();
    return form.Answer();
}

void RegisterConfirmationForm()
{
    // The operations reach the dialog through this function pointer, so they need not know the
    // form; it has to be set before an operation asks its first question.
    SetShowConfirmationHook(&ShowConfirmation);
}
