/*
 * Lets the user pick a colour theme from a combo box, apply it through the options page, and save
 * the current settings as a theme file. The list is gathered from two folders. A choice there only
 * enables Apply; the click loads the file via the page and, if that works, keeps the name in
 * fSelectedTheme, the value the page writes with normal settings. The flag fApplyingTheme stops
 * the page's own load from moving the selection while a theme is being applied. Code that changes
 * the list blocks its signals, so the Apply button reacts to the user alone.
 */
#include "options/toptionpagetheme.h"

#include "foundation/languages.h"
#include "foundation/programdata.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/tzelvosettings.h"
#include "foundation/ui/wideinputquery.h"
#include "operations/zelvooperationhooks.h"
#include "options/toptionpagecontrols.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMap>
#include <QPainter>
#include <QPushButton>
#include <QScopeGuard>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>

using namespace OptionPageControls;

namespace {

// The one place the replaceable name dialog lives. It returns a reference, so SetNameQuery can
// assign through it; while the function is empty, SaveClick falls back to WideInputQuery, and
// setting an empty one brings that back.
TFrame3::TNameQuery &nameQuery()
{
    static TFrame3::TNameQuery query;
    return query;
}

constexpr int kThemeApplyText = 43865;
constexpr int kDefaultEntryText = 41215;
constexpr int kThemeInfoText = 44901;
constexpr int kSaveCaptionText = 44902;
constexpr int kUnreadableText = 44905;
constexpr int kBadNameText = 44906;

// Draws an entry: the wand icon, the name, the running version's theme bold with " (default)".
class TThemeEntryDelegate : public QStyledItemDelegate
{
public:
    TThemeEntryDelegate(TFrame3 *frame)
        : QStyledItemDelegate(frame)
        , fFrame(frame)
    {}

    // Works in scaled units: the icon takes 2 to 18 and the text starts at 20. Row 0 is left plain
    // even if its text equals the default theme's name, because it stands for the default settings
    // and not for a file.
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        painter->save();
        const bool selected = option.state & QStyle::State_Selected;
        painter->fillRect(option.rect,
                          option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        const QPixmap wand = NamedIconPixmap(QStringLiteral("MagicWand"), ic16);
        if (!wand.isNull())
            painter->drawPixmap(
                option.rect.left() + S(2), option.rect.top() + S(1), S(16), S(16), wand);
        QString text = index.data(Qt::DisplayRole).toString();
        QFont font = option.font;
        if (index.row() > 0 && text == fFrame->fDefaultTheme) {
            font.setBold(true);
            text += QStringLiteral(" (default)");
        }
        painter->setFont(font);
        painter->setPen(
            option.palette.color(selected ? QPalette::HighlightedText : QPalette::Text));
        painter->drawText(
            option.rect.adjusted(S(20), 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
        // The view's painter also draws the next entry, so the bold font and the pen must not stay
        // set on it.
        painter->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // At least 18 units: the 16 of the icon plus one above, where paint puts it, and one
        // below. A larger font still gets its full height.
        size.setHeight(std::max(size.height(), S(18)));
        return size;
    }

private:
    TFrame3 *fFrame;
};

// Draws the shown entry in the closed list the way the open list does.
class TThemeCombo : public QComboBox
{
public:
    TThemeCombo(TFrame3 *frame)
        : QComboBox(frame)
        , fFrame(frame)
    {}

protected:
    // The base class draws the frame, arrow and plain text first. For the default theme the edit
    // field alone is then filled over and its text drawn again; without the fill both texts would
    // show on top of each other.
    void paintEvent(QPaintEvent *event) override
    {
        QComboBox::paintEvent(event);
        if (currentIndex() > 0 && currentText() == fFrame->fDefaultTheme) {
            // The closed list shows the plain text; the bold form says which one is the default.
            QPainter painter(this);
            QFont font = this->font();
            font.setBold(true);
            QStyleOptionComboBox option;
            initStyleOption(&option);
            const QRect text = style()->subControlRect(
                QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
            painter.fillRect(text, palette().brush(QPalette::Button));
            painter.setFont(font);
            painter.drawText(text.adjusted(S(2), 0, 0, 0),
                             Qt::AlignVCenter | Qt::AlignLeft,
                             currentText() + QStringLiteral(" (default)"));
        }
    }

private:
    TFrame3 *fFrame;
};

} // namespace

// ---- TFrame3

TFrame3::TFrame3(QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ThemeFrame"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(S(7));
    cbThemes = new TThemeCombo(this);
    cbThemes->setObjectName(QStringLiteral("cbThemes"));
    cbThemes->setItemDelegate(new TThemeEntryDelegate(this));
    cbThemes->setFixedSize(S(246), S(22));
    // The filter catches the key combination that reveals Button1, which stays hidden until then.
    cbThemes->installEventFilter(this);
    btnApply = new QPushButton(this);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    btnApply->setFixedSize(S(75), S(22));
    btnApply->setEnabled(false);
    Button1 = new QPushButton(this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setFixedSize(S(75), S(22));
    Button1->hide();
    layout->addWidget(cbThemes);
    layout->addWidget(btnApply);
    layout->addWidget(Button1);
    layout->addStretch(1);
    // The bare name, since it is compared with list entries when drawing and serves as the
    // fallback when the settings hold no theme.
    fDefaultTheme = ThemeNameOfFile(GetThemeFileName());
    // Reached by real choices: FillThemes, SelectTheme and the end of ApplyClick block the combo's
    // signals. The flag covers index changes made while a theme is loading, which must not enable
    // Apply again.
    connect(cbThemes, &QComboBox::currentIndexChanged, this, [this] {
        if (fApplyingTheme)
            return;
        btnApply->setEnabled(true);
        cbThemes->update();
    });
    connect(btnApply, &QPushButton::clicked, this, &TFrame3::ApplyClick);
    connect(Button1, &QPushButton::clicked, this, &TFrame3::SaveClick);
    FillThemes();
    Translate();
}

void TFrame3::SetNameQuery(TNameQuery query)
{
    nameQuery() = std::move(query);
}

// Turns "/a/b/Dark.XML" into "Dark". The result is what the list shows and what ThemeFile extends
// with ".xml" again.
QString TFrame3::ThemeNameOfFile(const QString &fileName)
{
    QString name = QFileInfo(fileName).fileName();
    name.remove(QStringLiteral(".xml"), Qt::CaseInsensitive);
    return name;
}

// Applied to names found on disk as well as to typed ones. A "/" would make the name point into
// another folder once it is joined to a theme folder, and a leading "." would make a hidden file.
bool TFrame3::ValidThemeName(const QString &name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(0))
           && !name.startsWith(u'.');
}

QString TFrame3::ShippedThemeFolder()
{
    return GetProgramDataPath(QStringLiteral("Theme"));
}

QString TFrame3::UserThemeFolder()
{
    return GetSettingsFolder() + QStringLiteral("/Theme");
}

// Rebuilds the list while keeping the shown entry if its name is still there. The map's
// lower-cased keys do two jobs: they sort the names regardless of case and merge duplicates, so a
// shipped "Dark" and a user's "dark" give the single entry "dark".
void TFrame3::FillThemes()
{
    // Lower-cased name -> name; the user's folder comes second and wins.
    QMap<QString, QString> names;
    for (const QString &folder : {ShippedThemeFolder(), UserThemeFolder()}) {
        // Hidden files are listed too, but names that start with a dot, or are empty once ".xml"
        // is removed, fail ValidThemeName below.
        const QStringList files = QDir(folder).entryList({QStringLiteral("*.xml")},
                                                         QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &file : files) {
            const QString name = ThemeNameOfFile(file);
            if (ValidThemeName(name))
                names.insert(name.toLower(), name);
        }
    }
    // Must be read before clear() empties the combo. Entry 0 is remembered as an empty string
    // because its text depends on the language.
    const QString shown = cbThemes->currentIndex() > 0 ? cbThemes->currentText() : QString();
    const QSignalBlocker blocker(cbThemes);
    cbThemes->clear();
    cbThemes->addItem(GetLangText(kDefaultEntryText));
    for (const QString &name : std::as_const(names))
        cbThemes->addItem(name);
    // The match ignores case, so a user's file that replaces a shipped one in other letters is
    // still found. A name that is gone gives -1, which max turns into entry 0.
    const int index = shown.isEmpty() ? 0 : cbThemes->findText(shown, Qt::MatchFixedString);
    cbThemes->setCurrentIndex(std::max(0, index));
}

QString TFrame3::ThemeFile(const QString &name) const
{
    const QString user = UserThemeFolder() + u'/' + name + QStringLiteral(".xml");
    if (QFileInfo::exists(user))
        return user;
    return ShippedThemeFolder() + u'/' + name + QStringLiteral(".xml");
}

// Sets the shown entry and fSelectedTheme together, the name in the spelling of the list. Both -1
// (not found) and 0 end in the first branch.
void TFrame3::SelectTheme(const QString &name)
{
    const int index = name.isEmpty() ? -1 : cbThemes->findText(name, Qt::MatchFixedString);
    const QSignalBlocker blocker(cbThemes);
    if (index <= 0) {
        fSelectedTheme.clear();
        cbThemes->setCurrentIndex(0);
    } else {
        fSelectedTheme = cbThemes->itemText(index);
        cbThemes->setCurrentIndex(index);
    }
}

// Loads the shown entry as a theme. The flag goes up before LoadConfiguration, since LoadFromFiler
// would otherwise replace the selection with the one read from the filer; the scope guard lowers
// it on every way out, the failed one included.
void TFrame3::ApplyClick()
{
    if (!Page)
        return;
    fApplyingTheme = true;
    const auto done = qScopeGuard([this] { fApplyingTheme = false; });
    const int index = cbThemes->currentIndex();
    const QString name = index > 0 ? cbThemes->itemText(index) : QString();
    const QString fileName = index > 0 ? ThemeFile(name) : QString();
    // Kept so that a failed load can put the old name back; otherwise the next save would store a
    // theme that was not applied.
    const QString previous = fSelectedTheme;
    fSelectedTheme = name;
    // A theme that went away or does not parse changes nothing; the default entry is the empty
    // tree.
    const bool ok
        = (index == 0 || QFileInfo::exists(fileName)) && Page->LoadConfiguration(fileName, soTheme);
    if (!ok) {
        fSelectedTheme = previous;
        MessageDlgViaHook(
            FormatLangArg(GetLangText(kUnreadableText), fileName), TMsgDlgType::mtError, {mbOK}, 0);
        // Lists the folders again, so an entry whose file has vanished disappears. Apply stays as
        // it was, and the user can choose again.
        FillThemes();
        return;
    }
    // Shows the applied entry again in case the load moved it, without the signal that would
    // enable Apply.
    const QSignalBlocker blocker(cbThemes);
    cbThemes->setCurrentIndex(index);
    btnApply->setEnabled(false);
}

// Asks for a name and writes the current configuration to the user's folder, so using a shipped
// theme's name leaves the shipped file alone and takes precedence over it. Cancelling does
// nothing; a bad name is reported and the question is not repeated. The selected theme does not
// change.
void TFrame3::SaveClick()
{
    if (!Page)
        return;
    QString name;
    const QString caption = GetLangText(kSaveCaptionText);
    const QString prompt = GetLangText(40539);
    const bool ok
        = nameQuery() ? nameQuery()(caption, prompt, name) : WideInputQuery(caption, prompt, name);
    if (!ok)
        return;
    if (!ValidThemeName(name)) {
        MessageDlgViaHook(GetLangText(kBadNameText), TMsgDlgType::mtError, {mbOK}, 0);
        return;
    }
    const QString folder = UserThemeFolder();
    // The folder may not exist before the first theme is saved. A failure here is not checked; it
    // surfaces when SaveConfiguration reports false.
    QDir().mkpath(folder);
    if (!Page->SaveConfiguration(folder + u'/' + name + QStringLiteral(".xml"), soTheme)) {
        MessageDlgViaHook(FormatLangArg(GetLangText(kUnreadableText),
                                        folder + u'/' + name + QStringLiteral(".xml")),
                          TMsgDlgType::mtError,
                          {mbOK},
                          0);
        return;
    }
    FillThemes();
}

// Only entry 0 has a translated text; the others are file names. Changing its text in place keeps
// the current index.
void TFrame3::Translate()
{
    btnApply->setText(GetLangText(kThemeApplyText));
    Button1->setText(GetLangText(40248));
    if (cbThemes->count() > 0)
        cbThemes->setItemText(0, GetLangText(kDefaultEntryText));
}

// The modifiers must match exactly once the keypad flag is masked out, so a further modifier such
// as Meta prevents a match. Returning true keeps the key from the combo box.
bool TFrame3::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == cbThemes && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        const Qt::KeyboardModifiers mods = key->modifiers() & ~Qt::KeypadModifier;
        if (key->key() == Qt::Key_S
            && mods == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier)) {
            Button1->show();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- TOptionPageTheme

TOptionPageTheme::TOptionPageTheme(TOptionsPagesMain *owner)
    : TOptionsPagesImageItem(owner)
{
    setObjectName(QStringLiteral("ThemePage"));
    SetTab(QStringLiteral("Themes"));
    SetOrder(50);
    SetImageName(QStringLiteral("SelectColor"));
    SetCaptionText(GetLangText(41248));
    SetInfoText(GetLangText(kThemeInfoText));
}

void TOptionPageTheme::CreateControls()
{
    TOptionsPagesImageItem::CreateControls();
    fFrame = new TFrame3(ControlPanel());
    // ApplyClick and SaveClick do nothing until this is set.
    fFrame->Page = this;
    ControlLayout()->addWidget(fFrame);
}

// Theme files do not choose a theme themselves: other store options are ignored, as is any load
// that ApplyClick started.
void TOptionPageTheme::LoadFromFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption != soNormal || fFrame->fApplyingTheme)
        return;
    fFrame->SelectTheme(filer.ReadString(QStringLiteral("Theme"), fFrame->fDefaultTheme));
    // SelectTheme sends no signal, so a choice left unapplied before this load would otherwise
    // keep the button enabled.
    fFrame->btnApply->setEnabled(false);
}

// Stores the applied theme, not the shown one: an entry picked without pressing Apply is not
// saved.
void TOptionPageTheme::SaveToFiler(TTreeFilerNode &filer, TOptionsPagesStoreOption storeOption)
{
    if (storeOption == soNormal)
        filer.WriteString(QStringLiteral("Theme"), fFrame->fSelectedTheme);
}

void TOptionPageTheme::RefreshTexts()
{
    TOptionsPagesImageItem::RefreshTexts();
    SetCaptionText(GetLangText(41248));
    SetInfoText(GetLangText(kThemeInfoText));
    // The frame exists only after CreateControls, while texts may be refreshed earlier.
    if (fFrame)
        fFrame->Translate();
}
