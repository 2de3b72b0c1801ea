// The main window's update check: the checker started at the first idle moment, the bar that
// tells of a newer version, and the menu's check.
#include "mainwindow/tzelvomainform.h"

#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tquickhelp.h"
#include "foundation/languages.h"
#include "foundation/settingsfolder.h"
#include "mainwindow/tupdate.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QMouseEvent>

namespace {

// Tells of a newer version in a thin bar and passes clicks on it to the checker. UpdateTimer
// creates the checker at first need, attaches UpdateAvailable and runs it; UpdateAvailable fills
// and shows the bar, whose buttons lead back to Execute with other options. fUpdate is null until
// that first run, and createUpdateBar must come before it, since a report writes straight to the
// bar.
constexpr int kBarHeight = 25;

// The install button's balloon while the mouse is over it.
class TBalloonFilter : public QObject
{
public:
    using QObject::QObject;

protected:
    // Only watches: the result of the base class lets the button still receive each event.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::Enter)
            QuickHelp().ShowHelp(QStringLiteral("UpdateButton"),
                                 41321,
                                 41322,
                                 QStringLiteral("Clean"),
                                 QString(),
                                 -1,
                                 QCursor::pos(),
                                 false);
        else if (event->type() == QEvent::Leave)
            QuickHelp().CancelHint();
        return QObject::eventFilter(watched, event);
    }
};

// A click on the bar itself (not on its buttons).
class TClickFilter : public QObject
{
public:
    TClickFilter(QObject *parent, std::function<void()> click)
        : QObject(parent)
        , fClick(std::move(click))
    {}

protected:
    // The position is relative to the bar, and childAt gives null where no visible child lies. A
    // release on the caption therefore runs fClick, one on the close button does not.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Only on the bar itself: a release on one of its buttons is that button's.
        auto *bar = qobject_cast<QWidget *>(watched);
        if (event->type() == QEvent::MouseButtonRelease && bar
            && !bar->childAt(static_cast<QMouseEvent *>(event)->position().toPoint()))
            fClick();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fClick;
};

TAeroButton *barButton(QWidget *parent, const QString &name)
{
    auto *button = new TAeroButton(parent);
    button->setObjectName(name);
    button->SetFlat(true);
    // 21 pixels, which with the row's margins of 2 above and below fills the bar's 25.
    button->setFixedHeight(kBarHeight - 4);
    return button;
}

} // namespace

// Builds the bar hidden and without texts; UpdateAvailable supplies captions and widths with each
// report.
QWidget *TZelvoMainForm::createUpdateBar()
{
    fUpdateBar = new TAeroPanel(this);
    fUpdateBar->setObjectName(QStringLiteral("pnlUpdate"));
    fUpdateBar->setFixedHeight(kBarHeight);
    fUpdateBar->SetAlignment(taLeftJustify);
    fUpdateBar->SetImages(GlobalIconLibrary()->SmallImageList(), 0);
    fUpdateBar->SetImageIndex(GlobalIconLibrary()->GetImageListIndex(QStringLiteral("Update")));
    fUpdateBar->SetImageLeft(3);
    auto *row = new QHBoxLayout(fUpdateBar);
    row->setContentsMargins(0, 2, 4, 2);
    row->setSpacing(4);
    fInstallUpdate = barButton(fUpdateBar, QStringLiteral("btnInstallUpdate"));
    fInstallUpdate->SetFontColor(0xFF0000);
    fInstallUpdate->SetImages(GlobalIconLibrary()->SmallImageList());
    fInstallUpdate->SetImageIndex(
        GlobalIconLibrary()->GetImageListIndex(QStringLiteral("ZipSelfExtractor")));
    fInstallUpdate->installEventFilter(new TBalloonFilter(fInstallUpdate));
    fUpdateInfo = barButton(fUpdateBar, QStringLiteral("btnUpdateInfo"));
    fCloseUpdate = barButton(fUpdateBar, QStringLiteral("BtnClose"));
    fCloseUpdate->SetImages(GlobalIconLibrary()->SmallImageList());
    fCloseUpdate->SetImageIndex(GlobalIconLibrary()->CloseWindowImageIndex());
    fCloseUpdate->setFixedWidth(kBarHeight);
    // The install button follows the caption; the others keep to the right.
    fInstallUpdate->setFixedWidth(0);
    // Must stay the first item of the row: UpdateAvailable takes item 0 and widens it to the
    // caption's length.
    row->addSpacing(0);
    row->addWidget(fInstallUpdate);
    row->addStretch(1);
    row->addWidget(fUpdateInfo);
    row->addWidget(fCloseUpdate);
    connect(fInstallUpdate, &TAeroButton::OnClick, this, [this] { btnInstallUpdateClick(); });
    connect(fUpdateInfo, &TAeroButton::OnClick, this, [this] { btnUpdateClick(); });
    // Only hides the bar; the next report shows it again.
    connect(fCloseUpdate, &TAeroButton::OnClick, this, [this] { fUpdateBar->hide(); });
    fUpdateBar->installEventFilter(new TClickFilter(fUpdateBar, [this] { btnUpdateClick(); }));
    fUpdateBar->hide();
    return fUpdateBar;
}

void TZelvoMainForm::applyUpdateUserType(int userType)
{
    fUpdateUserType = userType;
    // Before the first check the type is only remembered, and UpdateTimer uses it when it creates
    // the checker. A later change drops the bar, whose news came from the old type, and checks
    // again.
    if (fUpdate && fUpdate->UserType() != userType) {
        fUpdateBar->hide();
        // Clamped to the range 0 to 2 before the cast: 5 becomes 2 and -1 becomes 0.
        fUpdate->SetUserType(TUpdateUserType(qBound(0, userType, 2)));
        UpdateTimer(false);
    }
}

void TZelvoMainForm::UpdateTimer(bool timed)
{
    if (!fUpdate) {
        fUpdate = new TUpdate(this);
        fUpdate->SetUserType(TUpdateUserType(qBound(0, fUpdateUserType, 2)));
    }
    // Attached before Execute, so that a report made during the run finds its handler.
    fUpdate->OnUpdateAvailable
        = [this](QObject *sender, const QString &info, const QString &hint, bool &openDialog) {
              UpdateAvailable(sender, info, hint, openDialog);
          };
    fUpdate->SetSoftwareKey(QStringLiteral("Zelvo5"));
    fUpdate->SetConfigFile(GetSettingsFile(QStringLiteral("ZelvoUpd"), QStringLiteral(".xml")));
    // A timed check runs silently; one with timed false adds uoShowAlways. The cast is needed
    // because combining the flags gives an integer.
    fUpdate->Execute(timed ? uoInstallSilent : TUpdateOptions(uoShowAlways | uoInstallSilent));
}

void TZelvoMainForm::btnUpdateClick()
{
    // A click before the first timed check creates the checker and starts that check too, then
    // asks for the details below.
    if (!fUpdate)
        UpdateTimer(true);
    fUpdate->Execute(uoShowAlways | uoShowDetails | uoInstallSilent);
}

void TZelvoMainForm::btnInstallUpdateClick()
{
    // Without a checker there is nothing to download, so the click does nothing.
    if (fUpdate)
        fUpdate->Execute(uoDownload | uoInstallSilent);
}

void TZelvoMainForm::UpdateAvailable(QObject *,
                                     const QString &info,
                                     const QString &,
                                     bool &openDialog)
{
    fUpdateBar->SetCaption(info);
    fUpdateBar->show();
    // The gap is 3 + 16 + 8 for the image and its spacing, the caption's width and 5 more: a
    // caption of 200 pixels puts the button 232 from the row's start.
    const QFontMetrics metrics(fUpdateBar->font());
    // The install button right after the caption, past the bar's image.
    if (auto *row = qobject_cast<QHBoxLayout *>(fUpdateBar->layout()))
        if (QLayoutItem *gap = row->itemAt(0); gap && gap->spacerItem())
            gap->spacerItem()->changeSize(3 + 16 + 8 + metrics.horizontalAdvance(info) + 5, 0);
    fInstallUpdate->SetCaption(GetLangText(41366));
    // Room for a 16 pixel image and 12 of padding: a text of 60 gives 88. The info button has no
    // image and adds only the 12.
    fInstallUpdate->setFixedWidth(16 + 12 + metrics.horizontalAdvance(fInstallUpdate->Caption()));
    fUpdateInfo->SetCaption(GetLangText(41189));
    fUpdateInfo->setFixedWidth(12 + metrics.horizontalAdvance(fUpdateInfo->Caption()));
    // A layout does not notice that a spacer changed its size; without this the button would keep
    // its old place.
    fUpdateBar->layout()->invalidate();
    // The bar takes the place of the checker's own dialog.
    openDialog = false;
}
