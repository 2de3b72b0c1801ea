#pragma once

// Viewer classes for the registry's and the window's tests: each numbered class answers as its
// configuration says (priority, what it offers, whether it makes a frame, how many commands) and
// counts what was asked of it. Header only.
#include "filesystem/tzelvofile.h"
#include "viewers/tviewerframe.h"
#include "viewers/tzelvoviewer.h"

#include <QDialog>
#include <QFileInfo>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <functional>
#include <stdexcept>

struct TTestViewerConfig
{
    TZelvoViewerPriority priority = vpNormal;
    // What the class offers; null: nothing.
    std::function<TZelvoViewerCapabilities(const TZelvoFile *, TZelvoViewerCapabilities)> canView;
    bool makesFrame = true;
    bool frameRaises = false; // the frame cannot read its file
    TAlign align = alClient;
    QSize frameSize{300, 200};
    bool frameAutoSize = false;
    int frameTag = 0;
    int commands = 0;
    // Counts.
    int created = 0;
    int live = 0;
    int formsOpened = 0;
    int externalsOpened = 0;
    int highestCommandAsked = -1;
    TZelvoViewerCapability formCapability = vcFrame;

    void Reset() { *this = TTestViewerConfig(); }
};

// A frame with a text pane (takes the focus first) and a find box of its own window; it records
// the keys handed to it by its window.
class TTestViewerFrame : public TViewerFrame
{
public:
    explicit TTestViewerFrame(QWidget *parent)
        : TViewerFrame(parent)
    {
        setObjectName(QStringLiteral("TestViewerFrame"));
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        fPane = new QPlainTextEdit(this);
        fPane->setObjectName(QStringLiteral("TextPane"));
        fPane->setReadOnly(true);
        QStringList lines;
        for (int i = 0; i < 500; ++i)
            lines << QStringLiteral("line %1").arg(i);
        fPane->setPlainText(lines.join(u'\n'));
        layout->addWidget(fPane);
    }

    QPlainTextEdit *Pane() const { return fPane; }
    // The find box: a window of its own that closes itself on Escape.
    QDialog *OpenFindBox()
    {
        if (!fFindBox) {
            fFindBox = new QDialog(this, Qt::Dialog);
            fFindBox->setObjectName(QStringLiteral("FindBox"));
            auto *layout = new QVBoxLayout(fFindBox);
            layout->addWidget(new QLineEdit(fFindBox));
        }
        fFindBox->show();
        fFindBox->raise();
        fFindBox->activateWindow();
        return fFindBox;
    }

    bool FrameKeyDown(QKeyEvent *event) override
    {
        keys << event->key();
        return false;
    }

    QList<int> keys;

private:
    QPlainTextEdit *fPane = nullptr;
    QDialog *fFindBox = nullptr;
};

template<int N>
class TTestViewer : public TZelvoViewer
{
    ZELVO_VIEWER_CLASS(TTestViewer)

public:
    static TTestViewerConfig &Config()
    {
        static TTestViewerConfig config;
        return config;
    }
    static TZelvoViewerCapabilities CanView(const TZelvoFile *item, TZelvoViewerCapabilities filter)
    {
        return Config().canView ? Config().canView(item, filter) : TZelvoViewerCapabilities();
    }
    static TZelvoViewerPriority Priority() { return Config().priority; }

    TTestViewer(TZelvoFolder *folder, TZelvoFile *item)
        : TZelvoViewer(folder, item, NeedsDownload())
    {
        ++Config().created;
        ++Config().live;
    }
    ~TTestViewer() override { --Config().live; }

    QWidget *CreateViewFrame(QWidget *owner) override
    {
        if (!Config().makesFrame)
            return nullptr;
        if (Config().frameRaises)
            throw std::runtime_error("the file cannot be read");
        auto *frame = new TTestViewerFrame(owner);
        frame->SetAlign(Config().align);
        frame->SetAutoSize(Config().frameAutoSize);
        frame->SetTag(Config().frameTag);
        frame->resize(Config().frameSize);
        return frame;
    }
    QWidget *OpenForm(bool &viewerOwnerTransferred) override
    {
        ++Config().formsOpened;
        Config().formCapability = SelectedCapability();
        viewerOwnerTransferred = false;
        return nullptr;
    }
    // A picture as wide as the local copy has bytes (none without one).
    QImage CreateViewGraphic() override
    {
        const qint64 size = QFileInfo(FileName()).size();
        return size > 0 ? QImage(int(size), 1, QImage::Format_RGB32) : QImage();
    }
    bool OpenExternal() override
    {
        ++Config().externalsOpened;
        return true;
    }
    bool GetCommand(int index,
                    QWidget *frame,
                    QString &commandStr,
                    int &imageIndex,
                    std::function<void()> &event) override
    {
        Config().highestCommandAsked = std::max(Config().highestCommandAsked, index);
        if (index >= Config().commands)
            return false;
        commandStr = QStringLiteral("C%1").arg(index);
        imageIndex = 0;
        event = [] {
        };
        return true;
    }
};

// Offers what is asked of the given set, for files whose size lies in [minSize, maxSize].
inline std::function<TZelvoViewerCapabilities(const TZelvoFile *, TZelvoViewerCapabilities)>
Offers(TZelvoViewerCapabilities offered,
       qint64 maxSize = std::numeric_limits<qint64>::max(),
       const QString &extensions = QString())
{
    return [=](const TZelvoFile *item, TZelvoViewerCapabilities filter) {
        if (!item || item->IsFolder() || item->GetSize() > maxSize)
            return TZelvoViewerCapabilities();
        if (!extensions.isEmpty() && !item->IsExtension(extensions))
            return TZelvoViewerCapabilities();
        return offered & filter;
    };
}
