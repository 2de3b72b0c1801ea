/*
 * Builds and runs the pages of the options dialog, from a plain panel up to a page with a header,
 * Options button, switch and Reset button. A page exists first without child widgets: setters
 * store their values, and BuildControls later creates the widgets from them. LoadPage fills a page
 * while its loading flag keeps change reports quiet; otherwise Changed and ChangedOnClose pass
 * edits to the owner for saving. The header has no layout of its own, so its children are placed
 * by hand on every resize, buttons first and the wrapped info text in the room left over. A
 * registry keeps the page classes and factories, and an item list owns the pages and sorts them.
 */
#include "options/toptionspages.h"

#include "controls/icons/thiresicon.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/tsmootswitch.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/tzelvosettings.h"
#include "options/toptionspagesmain.h"

#include <QDebug>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <memory>

namespace {

std::unique_ptr<TOptionsPages> gOptionsPages;

int pageS(int pixels)
{
    return ScaleForDpi(pixels);
}

QPixmap iconPixmap(const QString &name, TZelvoIconSize size)
{
    // An empty name gives a null pixmap without asking the library, as does an icon the library
    // does not have; a label given one shows no picture.
    if (name.isEmpty())
        return {};
    if (THiResIcon *icon = GlobalIconLibrary()->GetIcon(name, size))
        return QPixmap::fromImage(icon->Handle());
    return {};
}

QFont pageFont(int pixelHeight, bool bold)
{
    QFont font(QStringLiteral("Segoe UI"));
    font.setPixelSize(pageS(pixelHeight));
    font.setBold(bold);
    return font;
}

} // namespace

// ---- registry

void TOptionsPages::RegisterClass(TOptionsPageClass pageClass)
{
    // Each entry has exactly one of its two pointers set, the class here and the factory in
    // RegisterFactory, so a reader can tell the kinds apart by which one is not null. Null
    // arguments are dropped.
    if (pageClass)
        fClasses.push_back({pageClass, nullptr});
}

void TOptionsPages::RegisterFactory(TOptionsFactoryClass factoryClass)
{
    if (factoryClass)
        fClasses.push_back({nullptr, factoryClass});
}

TOptionsPages &GlobalOptionsPages()
{
    // Created on the first call. After FreeGlobalOptionsPages, references handed out earlier
    // dangle, and another call starts a new registry without the earlier registrations.
    if (!gOptionsPages)
        gOptionsPages = std::make_unique<TOptionsPages>();
    return *gOptionsPages;
}

void FreeGlobalOptionsPages()
{
    gOptionsPages.reset();
}

// ---- TOptionsPagesCustomItem

TOptionsPagesCustomItem::TOptionsPagesCustomItem(TOptionsPagesMain *owner)
    : TAeroPanel(nullptr)
    , fOwner(owner)
{
    SetColor(kOptionsPageColor);
    SetAeroStyle(asNone);
    hide();
}

QString TOptionsPagesCustomItem::GetActiveTab(bool isWizard) const
{
    // One string can hold two tab names, the dialog's before the bar and the wizard's after it:
    // "View|Start" gives "View" normally and "Start" in the wizard. Without a bar both get the
    // whole string.
    const qsizetype bar = fTab.indexOf(u'|');
    if (bar < 0)
        return fTab;
    return isWizard ? fTab.mid(bar + 1) : fTab.left(bar);
}

void TOptionsPagesCustomItem::BuildControls()
{
    // Repeated calls do nothing, so callers may ask for the controls whenever they need them.
    // UpdateLayout comes last because it measures widgets that CreateControls makes.
    if (fControlsCreated)
        return;
    CreateControls();
    fControlsCreated = true;
    UpdateLayout();
}

void TOptionsPagesCustomItem::LoadPage(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    // Filling the widgets can fire their change signals; while the flag is set, Changed and
    // ChangedOnClose return at once, so a load does not save the page back or start the apply
    // timer.
    fIsLoading = true;
    try {
        // A std::exception from one page is logged and goes no further, so the flag is cleared
        // below and the caller carries on.
        LoadFromFiler(filer, storeOption);
    } catch (const std::exception &error) {
        qWarning() << "options page" << metaObject()->className()
                   << "did not load:" << error.what();
    }
    fIsLoading = false;
}

QSize TOptionsPagesCustomItem::minimumSizeHint() const
{
    // Not a minimum height of its own: that would stand in for its layout's, and the column would
    // squeeze a page whose options are open onto its header.
    QSize size = TAeroPanel::minimumSizeHint();
    // Only a lower bound: a layout needing 40 unscaled pixels gives 66, one needing 180 keeps 180.
    size.setHeight(std::max(size.height(), pageS(66)));
    return size;
}

void TOptionsPagesCustomItem::CreateControls()
{
    SetAeroStyle(asNone);
    SetAeroDirection(adTopBottom);
    SetDrawEdges({deBottom});
    fPageLayout = new QVBoxLayout(this);
    fPageLayout->setContentsMargins(0, pageS(4), 0, pageS(4));
    fPageLayout->setSpacing(0);
}

void TOptionsPagesCustomItem::Changed()
{
    // For settings that take effect while the dialog is open: the page is saved now and the apply
    // is left to the owner's timer.
    if (fIsLoading || !fOwner)
        return;
    fOwner->SavePage(this);
    fOwner->StartApplyTimer();
}

void TOptionsPagesCustomItem::ChangedOnClose()
{
    // For settings that wait until the dialog closes: the page is still saved at once, but the
    // owner is told to apply on close instead of starting the timer.
    if (fIsLoading || !fOwner)
        return;
    fOwner->ShowSaving();
    fOwner->SavePage(this);
    fOwner->SetApplyOnClose();
}

bool TOptionsPagesCustomItem::LoadConfiguration(const QString &fileName,
                                                TOptionsPagesStoreOption storeOption)
{
    // Without an owner nothing is loaded and the result is false; SaveConfiguration answers the
    // same way.
    return fOwner && fOwner->LoadConfiguration(fileName, storeOption);
}

bool TOptionsPagesCustomItem::SaveConfiguration(const QString &fileName,
                                                TOptionsPagesStoreOption storeOption)
{
    return fOwner && fOwner->SaveConfiguration(fileName, storeOption);
}

void TOptionsPagesCustomItem::LoadConfigurationNode(TTreeFilerNode &node,
                                                    TOptionsPagesStoreOption storeOption)
{
    if (fOwner)
        fOwner->LoadConfigurationNode(node, storeOption);
}

void TOptionsPagesCustomItem::ApplyConfiguration()
{
    if (fOwner)
        fOwner->ApplyConfiguration();
}

void TOptionsPagesCustomItem::TranslateOptions()
{
    if (fOwner)
        fOwner->Translate();
}

void TOptionsPagesCustomItem::resizeEvent(QResizeEvent *event)
{
    TAeroPanel::resizeEvent(event);
}

// ---- TOptionsWarningPanel

TOptionsWarningPanel::TOptionsWarningPanel(QWidget *parent)
    : QWidget(parent)
{
    resize(pageS(400), pageS(16));
    fPicture = new QLabel(this);
    fPicture->setGeometry(0, 0, pageS(24), pageS(16));
    fPicture->setAlignment(Qt::AlignCenter);
    fPicture->setPixmap(iconPixmap(QStringLiteral("Warning"), ic16));
    fLabel = new QLabel(this);
    fLabel->setGeometry(pageS(24), 0, pageS(376), pageS(16));
    fLabel->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    QFont font = fLabel->font();
    font.setPixelSize(pageS(11));
    font.setBold(true);
    fLabel->setFont(font);
    QPalette palette = fLabel->palette();
    palette.setColor(QPalette::WindowText, QColor(197, 114, 51));
    fLabel->setPalette(palette);
    fLabel->setText(GetLangText(41254));
}

QString TOptionsWarningPanel::WarningText() const
{
    return fLabel->text();
}

void TOptionsWarningPanel::SetWarningText(const QString &value)
{
    fLabel->setText(value);
}

void TOptionsWarningPanel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(222, 223, 221));
}

// ---- TOptionsPagesImageItem

TOptionsPagesImageItem::TOptionsPagesImageItem(TOptionsPagesMain *owner)
    : TOptionsPagesCustomItem(owner)
{}

void TOptionsPagesImageItem::SetCaptionText(const QString &value)
{
    fCaptionText = value;
    if (fCaptionLabel)
        fCaptionLabel->setText(value);
}

void TOptionsPagesImageItem::SetInfoText(const QString &value)
{
    fInfoText = value;
    if (fInfoLabel) {
        fInfoLabel->setText(value);
        LayoutInfoLabel();
    }
}

void TOptionsPagesImageItem::SetWarningText(const QString &value)
{
    fWarningText = value;
    // Remembers that the page has its own warning, so RefreshTexts does not replace it with the
    // standard text on a language change. A text set before the panel exists is handed over in
    // CreateControls.
    fWarningChanged = true;
    if (fWarningPanel)
        fWarningPanel->SetWarningText(value);
}

void TOptionsPagesImageItem::SetPageColor(TColor value)
{
    if (Color() == value)
        return;
    SetColor(value);
    if (ControlsCreated())
        update();
}

void TOptionsPagesImageItem::CreateControls()
{
    TOptionsPagesCustomItem::CreateControls();
    fHeaderPanel = new QWidget(this);
    fHeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    fControlPanel = new QWidget(this);
    fControlPanel->setObjectName(QStringLiteral("ControlPanel"));
    fControlLayout = new QVBoxLayout(fControlPanel);
    // The left margin of 74 lines the page's controls up with the caption and info text, which
    // also start at 74.
    fControlLayout->setContentsMargins(pageS(74), 0, pageS(15), pageS(5));
    fControlLayout->setSpacing(pageS(4));
    PageLayout()->addWidget(fHeaderPanel);
    PageLayout()->addWidget(fControlPanel);

    // The warning strip takes the top of the header, so everything below it moves down by its
    // height of 16.
    const int shift = fWarning ? pageS(16) : 0;
    fPicture = new QLabel(fHeaderPanel);
    fPicture->setObjectName(QStringLiteral("Picture"));
    fPicture->setGeometry(pageS(9), pageS(9) + shift, pageS(48), pageS(48));
    fPicture->setAlignment(Qt::AlignCenter);
    fPicture->setPixmap(iconPixmap(fImageName, ic48));

    fCaptionLabel = new QLabel(fCaptionText, fHeaderPanel);
    fCaptionLabel->setObjectName(QStringLiteral("CaptionLabel"));
    fCaptionLabel->setFont(pageFont(18, true));
    QPalette caption = fCaptionLabel->palette();
    caption.setColor(QPalette::WindowText, QColor(79, 79, 79));
    fCaptionLabel->setPalette(caption);
    fCaptionLabel->move(pageS(74), pageS(10) + shift);
    fCaptionLabel->setFixedHeight(pageS(25));

    fInfoLabel = new QLabel(fInfoText, fHeaderPanel);
    fInfoLabel->setObjectName(QStringLiteral("InfoLabel"));
    fInfoLabel->setWordWrap(true);
    fInfoLabel->setFont(pageFont(11, true));
    QPalette info = fInfoLabel->palette();
    info.setColor(QPalette::WindowText, QColor(42, 42, 42));
    fInfoLabel->setPalette(info);
    fInfoLabel->move(pageS(74), pageS(38) + shift);

    if (fWarning) {
        fWarningPanel = new TOptionsWarningPanel(fHeaderPanel);
        fWarningPanel->move(pageS(60), pageS(5));
        if (fWarningChanged)
            fWarningPanel->SetWarningText(fWarningText);
        // A page with a warning keeps the disabled colour; TOptionsPagesItem skips its own
        // colouring for such pages so the switch does not undo this.
        SetColor(kOptionsDisabledColor);
    }
}

void TOptionsPagesImageItem::UpdateLayout()
{
    LayoutInfoLabel();
}

void TOptionsPagesImageItem::LayoutInfoLabel()
{
    // Resize events can arrive before CreateControls has run, when there is nothing to measure.
    if (!fInfoLabel)
        return;
    int limit = width();
    const QRect info = fInfoLabel->geometry();
    for (QWidget *control : fHeaderPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // What remains are the visible buttons, the warning strip and anything a derived page
        // adds. isHidden is used because it reports a widget's own state, even while the whole
        // page is not shown.
        if (control == fInfoLabel || control == fCaptionLabel || control == fPicture
            || control->isHidden())
            continue;
        const QRect r = control->geometry();
        // Only a control right of the text's left edge and level with its first 16 pixels narrows
        // it. With an Options button at x 398, y 35 and the text at x 74, y 38, the limit is 398
        // and the wrap width 398 - 74 - 8 = 316. The warning strip ends above the text and does
        // not count.
        if (r.left() > info.left() && r.top() < info.top() + pageS(16) && r.bottom() > info.top())
            limit = std::min(limit, r.left());
    }
    const int wrapWidth = std::max(pageS(40), limit - info.left() - pageS(8));
    const QRect measured = fInfoLabel->fontMetrics().boundingRect(
        QRect(0, 0, wrapWidth, 1000), Qt::TextWordWrap | Qt::AlignLeft, fInfoText);
    fInfoLabel->resize(wrapWidth, measured.height());
    fCaptionLabel->resize(std::max(fCaptionLabel->sizeHint().width(), pageS(143)), pageS(25));
    int bottom = 0;
    // Runs after the info label has its new height, so a longer text makes the header taller. The
    // + 1 is needed because QRect::bottom() is the last row inside the rectangle.
    for (QWidget *control : fHeaderPanel->findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (!control->isHidden())
            bottom = std::max(bottom, control->geometry().bottom() + 1);
    }
    fHeaderPanel->setFixedHeight(bottom + pageS(5));
}

void TOptionsPagesImageItem::RefreshTexts()
{
    if (fWarningPanel && !fWarningChanged)
        fWarningPanel->SetWarningText(GetLangText(41254));
}

void TOptionsPagesImageItem::resizeEvent(QResizeEvent *event)
{
    LayoutInfoLabel();
    TOptionsPagesCustomItem::resizeEvent(event);
}

// ---- TOptionsPagesItem

TOptionsPagesItem::TOptionsPagesItem(TOptionsPagesMain *owner)
    : TOptionsPagesImageItem(owner)
{
    SetImageName(QStringLiteral("components"));
    SetCaptionText(QStringLiteral("TOptionsPagesItemCaptionText"));
    SetInfoText(QStringLiteral("TOptionsPagesItemInfoText"));
}

void TOptionsPagesItem::CreateControls()
{
    TOptionsPagesImageItem::CreateControls();
    // A bit mask from the derived page: 1 shows Options, 2 the switch, 4 Reset. The numbers passed
    // to ButtonClicked are different: 0 for the switch, 1 for Options, 2 for Reset.
    const int buttons = GetButtons();
    const int top = pageS(35) + (Warning() ? pageS(16) : 0);
    fOptionsButton = new QPushButton(GetLangText(30018), HeaderPanel());
    fOptionsButton->setObjectName(QStringLiteral("OptionsButton"));
    fOptionsButton->setCheckable(true);
    fOptionsButton->setGeometry(0, top, pageS(85), pageS(22));
    fOptionsButton->setVisible(buttons & 1);
    connect(fOptionsButton, &QPushButton::clicked, this, [this] {
        // fOptions decides the state and the checkable button is set to match it. It changes
        // before ButtonClicked, so the handler sees the new state, and scrolling comes last, once
        // the handler has opened or closed its controls.
        fOptions = !fOptions;
        fOptionsButton->setChecked(fOptions);
        ButtonClicked(1);
        if (Options())
            Options()->ScrollIntoView(this);
    });

    fSwitch = new TSmootSwitch(HeaderPanel());
    fSwitch->setObjectName(QStringLiteral("EnableSwitch"));
    fSwitch->setGeometry(0, top, pageS(85), pageS(22));
    fSwitch->setCursor(Qt::PointingHandCursor);
    fSwitch->setFocusPolicy(Qt::StrongFocus);
    fSwitch->setVisible(buttons & 2);
    fSwitch->SetChecked(fSettingEnabled);
    // Connected after the starting state is set, so building the page does not call
    // ButtonClicked(0).
    connect(fSwitch, &TSmootSwitch::OnChange, this, [this] {
        fSettingEnabled = fSwitch->Checked();
        ButtonClicked(0);
        if (!Warning())
            applyEnabledColor();
    });

    // Reset is created only when asked for, so its pointer may be null. The other two are always
    // created and merely hidden, because PlaceButtons measures from both.
    if (buttons & 4) {
        fResetButton = new QPushButton(GetLangText(41252), HeaderPanel());
        fResetButton->setObjectName(QStringLiteral("ResetButton"));
        fResetButton->setGeometry(0, top, pageS(85), pageS(22));
        connect(fResetButton, &QPushButton::clicked, this, [this] { ButtonClicked(2); });
    }
    PlaceButtons();
}

void TOptionsPagesItem::PlaceButtons()
{
    // The switch is created after the Options button, so once it exists both can be used; earlier
    // resize events stop here.
    if (!fSwitch)
        return;
    const int gap = pageS(16);
    const int right = width();
    fSwitch->move(right - fSwitch->width() - gap, fSwitch->y());
    fOptionsButton->move(fSwitch->x() - fOptionsButton->width() - gap, fOptionsButton->y());
    if (fResetButton) {
        int left;
        // Reset takes the place of a hidden neighbour, or else goes left of both. In a page 600
        // wide the switch is at 600 - 85 - 16 = 499 and Options at 398; Reset goes to 398 if
        // Options is hidden, to 499 if only the switch is, and to 297 if both show.
        if (fOptionsButton->isHidden())
            left = fOptionsButton->x();
        else if (fSwitch->isHidden())
            left = fSwitch->x();
        else
            left = fOptionsButton->x() - fResetButton->width() - gap;
        fResetButton->move(left, fResetButton->y());
    }
    // Has to follow the moves, since the info text wraps against the buttons' new positions.
    LayoutInfoLabel();
}

void TOptionsPagesItem::SetSettingEnabled(bool value)
{
    fSettingEnabled = value;
    if (fSwitch)
        fSwitch->SetChecked(value);
    if (!Warning())
        applyEnabledColor();
}

void TOptionsPagesItem::applyEnabledColor()
{
    SetPageColor(fSettingEnabled ? kOptionsPageColor : kOptionsDisabledColor);
}

void TOptionsPagesItem::RefreshTexts()
{
    TOptionsPagesImageItem::RefreshTexts();
    if (fOptionsButton)
        fOptionsButton->setText(GetLangText(30018));
    if (fResetButton)
        fResetButton->setText(GetLangText(41252));
    // Puts the stored state back on the switch and renews the page colour along with the texts.
    SetSettingEnabled(fSettingEnabled);
}

void TOptionsPagesItem::resizeEvent(QResizeEvent *event)
{
    PlaceButtons();
    TOptionsPagesImageItem::resizeEvent(event);
}

// ---- TOptionsPagesItemList

TOptionsPagesItemList::TOptionsPagesItemList(QWidget *parent, TOptionsPagesMain *owner)
    : fParent(parent)
    , fOwner(owner)
{}

TOptionsPagesItemList::~TOptionsPagesItemList()
{
    // The pages are also Qt children of fParent, so the list must be destroyed before that widget;
    // a parent that went first would already have deleted them.
    qDeleteAll(fPages);
}

void TOptionsPagesItemList::Add(TOptionsPagesCustomItem *page)
{
    fPages.append(page);
    page->hide();
    page->setParent(fParent);
    // Hiding the page again under its new parent keeps it from appearing when that parent is
    // shown; it stays hidden until shown explicitly.
    page->hide();
    page->SetOptions(fOwner);
}

void TOptionsPagesItemList::SortByOrder()
{
    // The stable sort keeps pages of equal order as they were added: A(20), B(10), C(20) becomes
    // B, A, C.
    std::stable_sort(fPages.begin(),
                     fPages.end(),
                     [](const TOptionsPagesCustomItem *a, const TOptionsPagesCustomItem *b) {
                         return a->Order() < b->Order();
                     });
}
