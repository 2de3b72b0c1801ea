// The reference of the start-up benchmarks: what a user would otherwise start, a plain Qt main
// window. Without parameters it draws text (a menu bar and a label, so it loads the fonts as Zelvo
// does) and ends as soon as it is shown, as Zelvo does under ZELVO_QUIT_AFTER_SHOW. With two
// folders it shows them side by side, two tree views over item models filled by readdir with one
// lstat per entry (name, size and date, a folder or file icon), folders first and the names in
// natural order as a file list shows them (the same plain comparison Zelvo's name order makes:
// digit runs by value, other letters lowered; no locale collation on either side), and ends once
// both are painted ("listed" and the two
// row counts), as Zelvo does under ZELVO_QUIT_WHEN_LISTED.
#include <QApplication>
#include <QDateTime>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenuBar>
#include <QSplitter>
#include <QStandardItemModel>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

struct Entry
{
    QString name;
    bool folder = false;
    qint64 size = 0;
    qint64 modified = 0;
};

std::vector<Entry> readFolder(const QByteArray &folder)
{
    std::vector<Entry> entries;
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    struct stat st;
    while (const dirent *entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.'
            && (entry->d_name[1] == 0 || (entry->d_name[1] == '.' && entry->d_name[2] == 0)))
            continue;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        entries.push_back({QFile::decodeName(entry->d_name),
                           S_ISDIR(st.st_mode),
                           qint64(st.st_size),
                           qint64(st.st_mtime)});
    }
    ::closedir(dir);
    return entries;
}

char16_t lowered(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    return QChar(c).toLower().unicode();
}

bool isDigit(char16_t c)
{
    return c >= u'0' && c <= u'9';
}

// Digit runs compare by value, other letters lowered; a shorter name that is a prefix first.
int naturalCompare(const QString &first, const QString &second)
{
    const auto *a = reinterpret_cast<const char16_t *>(first.utf16());
    const auto *b = reinterpret_cast<const char16_t *>(second.utf16());
    const char16_t *endA = a + first.size();
    const char16_t *endB = b + second.size();
    while (a < endA && b < endB) {
        if (isDigit(*a) && isDigit(*b)) {
            const auto number = [](const char16_t *&p, const char16_t *end) {
                quint64 value = 0;
                for (; p < end && isDigit(*p); ++p)
                    value = value * 10 + quint64(*p - u'0');
                return value;
            };
            const quint64 na = number(a, endA);
            const quint64 nb = number(b, endB);
            if (na != nb)
                return na < nb ? -1 : 1;
            continue;
        }
        const char16_t ca = lowered(*a++);
        const char16_t cb = lowered(*b++);
        if (ca != cb)
            return ca < cb ? -1 : 1;
    }
    const qint64 restA = endA - a;
    const qint64 restB = endB - b;
    return restA == restB ? 0 : (restA < restB ? -1 : 1);
}

// Filled before a view watches it, as a program that lists first and shows then would.
QStandardItemModel *folderModel(const QByteArray &folder, QObject *parent)
{
    std::vector<Entry> entries = readFolder(folder);
    std::sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        if (a.folder != b.folder)
            return a.folder;
        return naturalCompare(a.name, b.name) < 0;
    });
    const QIcon folderIcon = QApplication::style()->standardIcon(QStyle::SP_DirIcon);
    const QIcon fileIcon = QApplication::style()->standardIcon(QStyle::SP_FileIcon);
    const QLocale locale;
    auto *model = new QStandardItemModel(int(entries.size()), 3, parent);
    model->setHorizontalHeaderLabels(
        {QStringLiteral("Name"), QStringLiteral("Size"), QStringLiteral("Modified")});
    for (int row = 0; row < int(entries.size()); ++row) {
        const Entry &entry = entries[size_t(row)];
        model->setItem(row, 0, new QStandardItem(entry.folder ? folderIcon : fileIcon, entry.name));
        model->setItem(
            row,
            1,
            new QStandardItem(entry.folder ? QString() : locale.formattedDataSize(entry.size)));
        model->setItem(row,
                       2,
                       new QStandardItem(locale.toString(
                           QDateTime::fromSecsSinceEpoch(entry.modified), QLocale::ShortFormat)));
    }
    return model;
}

class BareWindow : public QMainWindow
{
public:
    // Empty: the text window; else the two lists.
    std::vector<QTreeView *> lists;

protected:
    // Both programs stop the clock once their window is painted, whichever of the first paint
    // and the timer comes first (as Zelvo does under ZELVO_QUIT_AFTER_SHOW).
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == this)
            painted = true;
        return false;
    }

    void showEvent(QShowEvent *event) override
    {
        QMainWindow::showEvent(event);
        qApp->installEventFilter(this);
        QTimer::singleShot(1, this, [this] {
            if (!painted)
                repaint();
            std::fputs("shown\n", stdout);
            std::fflush(stdout);
            if (!lists.empty()) {
                for (QTreeView *list : lists)
                    list->viewport()->repaint();
                std::printf(
                    "listed %d %d\n", lists[0]->model()->rowCount(), lists[1]->model()->rowCount());
                std::fflush(stdout);
            }
            close();
        });
    }

private:
    bool painted = false;
};

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    BareWindow window;
    window.setWindowTitle(QStringLiteral("Bare window"));
    for (const char *title : {"&File", "&Edit", "&View", "&Help"})
        window.menuBar()->addMenu(QString::fromLatin1(title))->addAction(QStringLiteral("Quit"));
    if (argc == 3) {
        auto *splitter = new QSplitter(&window);
        for (int side = 0; side < 2; ++side) {
            auto *list = new QTreeView(splitter);
            list->setRootIsDecorated(false);
            list->setUniformRowHeights(true);
            list->setModel(folderModel(QByteArray(argv[1 + side]), list));
            list->header()->resizeSection(0, 220);
            window.lists.push_back(list);
        }
        window.setCentralWidget(splitter);
        window.showMaximized();
    } else {
        window.setCentralWidget(
            new QLabel(QStringLiteral("A file manager would list files here.")));
        window.resize(1100, 720);
        window.show();
    }
    return app.exec();
}
