// A window of every painted control, for a person (or scripts/gallery-shot) to look at:
// controls_gallery [--page NAME]... [--theme N]... [--save FILE.png [--save-delay MS]]
// Each page is shown once per painting theme (0 "Vista", 1 "Windows 7", 2 "Windows 8 ModernUI").
// The theme is one value for the whole program, so every column sets its own theme before any of
// its widgets handles an event (painting included).
#include "gallery.h"

#include "controls/aeropaint.h"
#include "foundation/languages.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QCursor>
#include <QEnterEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

std::vector<TGalleryPage> &pages()
{
    static std::vector<TGalleryPage> list;
    return list;
}

// Sets its theme before every event of the widgets it watches, and watches new children too.
class TThemeIsland : public QObject
{
public:
    TThemeIsland(int theme, QObject *parent)
        : QObject(parent)
        , fTheme(theme)
    {}

    void watch(QObject *object)
    {
        object->installEventFilter(this);
        for (QObject *child : object->children())
            watch(child);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        SetAeroTheme(fTheme);
        if (event->type() == QEvent::ChildAdded)
            watch(static_cast<QChildEvent *>(event)->child());
        return QObject::eventFilter(watched, event);
    }

private:
    int fTheme;
};

// Waits for the page's window to be exposed, then runs the action once and goes.
class TPlacedWatcher : public QObject
{
public:
    TPlacedWatcher(QWidget *page, std::function<void()> action)
        : QObject(page)
        , fPage(page)
        , fAction(std::move(action))
    {
        page->installEventFilter(this);
        fPoll.setInterval(10);
        connect(&fPoll, &QTimer::timeout, this, &TPlacedWatcher::check);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == fPage && event->type() == QEvent::Show && !fPoll.isActive())
            fPoll.start();
        return QObject::eventFilter(watched, event);
    }

private:
    void check()
    {
        const QWindow *window = fPage->window()->windowHandle();
        if (!window || !window->isExposed())
            return;
        fPoll.stop();
        fPage->removeEventFilter(this);
        deleteLater();
        fAction();
    }

    QWidget *fPage;
    std::function<void()> fAction;
    QTimer fPoll;
};

// The gallery window with the windows its pages opened (pop-ups, balloons) drawn over it where
// they stand, pop-ups on top, on a sheet just large enough for all. Each window draws itself,
// translucent parts included, so that the picture does not depend on how a display shows
// windows over windows: Xvfb without a compositing manager leaves a pop-up's place black on its
// screen and shows see-through parts black.
QImage galleryPicture(QWidget *gallery)
{
    const QPoint origin = gallery->mapToGlobal(QPoint(0, 0));
    std::vector<QWidget *> others;
    QRect bounds(QPoint(0, 0), gallery->size());
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget == gallery || !widget->isVisible() || widget->windowType() == Qt::Desktop)
            continue;
        others.push_back(widget);
        bounds |= QRect(widget->mapToGlobal(QPoint(0, 0)) - origin, widget->size());
    }
    std::stable_partition(others.begin(), others.end(), [](const QWidget *widget) {
        return widget->windowType() != Qt::Popup;
    });
    QImage picture(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::black);
    QPainter painter(&picture);
    painter.translate(-bounds.topLeft());
    painter.drawPixmap(0, 0, gallery->grab());
    for (QWidget *widget : others)
        painter.drawPixmap(widget->mapToGlobal(QPoint(0, 0)) - origin, widget->grab());
    return picture;
}

const char *const ThemeNames[] = {"0: Vista", "1: Windows 7", "2: Windows 8 ModernUI"};

} // namespace

TGalleryPageRegistrar::TGalleryPageRegistrar(int order,
                                             const char *name,
                                             std::function<QWidget *()> create)
{
    pages().push_back({order, QString::fromUtf8(name), std::move(create)});
}

void GalleryHover(QWidget *widget)
{
    const QPointF inside(1, 1);
    QEnterEvent event(inside, inside, inside);
    QApplication::sendEvent(widget, &event);
}

void GalleryWhenPlaced(QWidget *page, std::function<void()> action)
{
    new TPlacedWatcher(page, std::move(action));
}

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The controls' own texts (the balloon's buttons), as the program shows them in English.
    LoadLanguage(QStringLiteral("EN"), QStringLiteral("EN"), false);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption pageOption(
        QStringLiteral("page"), QStringLiteral("Show only this page."), QStringLiteral("name"));
    const QCommandLineOption themeOption(QStringLiteral("theme"),
                                         QStringLiteral("Show only this painting theme."),
                                         QStringLiteral("n"));
    const QCommandLineOption saveOption(
        QStringLiteral("save"),
        QStringLiteral(
            "Save the window, with the windows its pages opened, as a picture and quit."),
        QStringLiteral("file"));
    const QCommandLineOption saveDelayOption(
        QStringLiteral("save-delay"),
        QStringLiteral("Milliseconds from showing the window to saving it (300)."),
        QStringLiteral("ms"),
        QStringLiteral("300"));
    parser.addOptions({pageOption, themeOption, saveOption, saveDelayOption});
    parser.process(app);

    std::vector<TGalleryPage> shown = pages();
    std::stable_sort(shown.begin(), shown.end(), [](const TGalleryPage &a, const TGalleryPage &b) {
        return a.order < b.order;
    });
    const QStringList wantedPages = parser.values(pageOption);
    if (!wantedPages.isEmpty()) {
        std::erase_if(shown, [&](const TGalleryPage &page) {
            return !wantedPages.contains(page.name, Qt::CaseInsensitive);
        });
    }
    std::vector<int> themes;
    for (const QString &value : parser.values(themeOption))
        themes.push_back(std::clamp(value.toInt(), 0, 2));
    if (themes.empty())
        themes = {0, 1, 2};
    if (shown.empty()) {
        std::fprintf(stderr, "controls_gallery: no such page\n");
        return 1;
    }

    auto *sheet = new QWidget;
    sheet->setAutoFillBackground(true);
    auto *grid = new QGridLayout(sheet);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    for (size_t column = 0; column < themes.size(); ++column) {
        auto *title = new QLabel(QStringLiteral("<b>Painting theme %1</b>")
                                     .arg(QLatin1String(ThemeNames[themes[column]])));
        grid->addWidget(title, 0, int(column) + 1);
    }
    int row = 1;
    for (const TGalleryPage &page : shown) {
        auto *name = new QLabel(QStringLiteral("<b>%1</b>").arg(page.name));
        name->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(name, row, 0);
        for (size_t column = 0; column < themes.size(); ++column) {
            SetAeroTheme(themes[column]);
            QWidget *cell = page.create();
            auto *island = new TThemeIsland(themes[column], cell);
            island->watch(cell);
            grid->addWidget(cell, row, int(column) + 1, Qt::AlignTop | Qt::AlignLeft);
        }
        ++row;
    }
    grid->setRowStretch(row, 1);
    grid->setColumnStretch(int(themes.size()) + 1, 1);

    QScrollArea window;
    window.setWindowTitle(QStringLiteral("Zelvo controls gallery"));
    window.setWidget(sheet);
    window.setWidgetResizable(true);
    const QSize wanted = sheet->sizeHint() + QSize(4, 4);
    const QRect available = window.screen()->availableGeometry();
    window.resize(wanted.boundedTo(available.size()));
    window.move(available.topLeft());
    // Keep the pointer off the controls, so that none shows hot by chance.
    QCursor::setPos(available.bottomRight());
    window.show();

    if (parser.isSet(saveOption)) {
        const QString file = parser.value(saveOption);
        const int delay = std::max(parser.value(saveDelayOption).toInt(), 0);
        QTimer::singleShot(delay, &window, [&window, file] {
            if (!galleryPicture(&window).save(file)) {
                std::fprintf(stderr, "controls_gallery: cannot write %s\n", qPrintable(file));
                QApplication::exit(1);
                return;
            }
            QApplication::quit();
        });
    }
    return app.exec();
}
