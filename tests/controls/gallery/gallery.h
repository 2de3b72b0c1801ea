#pragma once

#include <QString>

#include <functional>

class QWidget;

// One page of the gallery: a row of the window, shown once per painting theme. The factory is
// called three times and builds the page's widgets (the gallery owns them). Pages are shown in
// the order of their numbers.
struct TGalleryPage
{
    int order;
    QString name;
    std::function<QWidget *()> create;
};

// Registers a page from a static object: GALLERY_PAGE(10, "Panels", makePanelsPage).
struct TGalleryPageRegistrar
{
    TGalleryPageRegistrar(int order, const char *name, std::function<QWidget *()> create);
};

#define GALLERY_PAGE_JOIN2(a, b) a##b
#define GALLERY_PAGE_JOIN(a, b) GALLERY_PAGE_JOIN2(a, b)
#define GALLERY_PAGE(order, name, create)                                                          \
    static const TGalleryPageRegistrar GALLERY_PAGE_JOIN(galleryPage, __LINE__)(order, name, create)

// Sends the widget the event the mouse sends when it enters, so that a page can show a hot look.
void GalleryHover(QWidget *widget);

// Runs action once, when the page's window is on screen where the gallery placed it: for pages
// that open windows of their own (a pop-up, a balloon) beside their controls. Opened earlier,
// such a window would be placed before its control has its final screen position, and would lie
// under the gallery window mapped after it.
void GalleryWhenPlaced(QWidget *page, std::function<void()> action);
