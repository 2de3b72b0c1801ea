#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"
#include "foundation/tmirelworkerthread.h"

#include <QCheckBox>
#include <QImage>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class TAeroButton;
class TZelvoCategoryButtons;
class TZelvoFile;
class TZelvoTab;

// A check box standing for one setting of a project tab.
class TInfoCheckBox : public QCheckBox
{
    Q_OBJECT

public:
    using QCheckBox::QCheckBox;
    // "HideSubTabs" or "VirtualTab".
    QString FilerName;
};

// The head of a panel's project panel: the active project tab's picture (a click chooses a
// picture file), its caption for editing, the boxes "hide sub-tabs" and "virtual tab", and a
// chevron that opens the tab's folder. Edits reach the tab only through StoreToTab, which the
// tab frame calls when the tab is deactivated or the state is saved. A press on the header's
// collapse mark collapses the panel to its header.
//
// Pictures load on idle-priority jobs of the worker registry (owner: this panel). Each load
// carries a generation: only the picture asked for last is shown, whichever job ends last.
// Main thread only.
class TInfoPanel : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    explicit TInfoPanel(QWidget *parent = nullptr);
    ~TInfoPanel() override;

    void Translate() override;

    // Shows tab (null: none): boxes, caption and picture file from it. The picture itself is
    // loaded by StartImageLoad, which the link panel's read runs at once.
    void SetTab(TZelvoTab *tab);
    TZelvoTab *Tab() const;
    // Writes boxes, caption and picture file into tab when it is the tab shown.
    void StoreToTab(TZelvoTab *tab);

    // The panel takes colour; caption edit and chevron take it lightened by 10; the frame line
    // takes colour itself.
    void SetPanelColor(TColor colour);
    TColor PanelColor() const { return fPanelColor; }
    TColor BorderColor() const { return fBorderColor; }

    bool Colapsed() const { return fColapsed; }
    // Stores it and asks the frame to lay out again (OnLayoutChanged).
    void SetColapsed(bool value);
    // Hides picture and boxes while the frame's project panel is collapsed.
    void SetProjectPanelCollapsed(bool value);

    // min(picture height, 134) + 17 per box + 54, scaled: 216 for a 128-pixel picture at 96 dpi.
    int ExpandedPanelHeight() const { return fExpanedPanelHeight; }
    void UpdateExpandedHeight();

    // Copies picture, visibility of the children, caption, boxes and the collapsed state.
    void AssignData(const TInfoPanel &source);

    // The chosen picture file of the shown tab.
    QString ImageFileName() const { return fImageFileName; }
    void SetImageFileName(const QString &value) { fImageFileName = value; }
    // Asks for a picture file (OnChooseImageFile); on a choice it becomes the picture file and
    // loads.
    void ChooseImage();
    // Raises OnOpenButtonClick with the shown tab's item.
    void OpenButtonClick();
    // Starts loading the picture for the picture file and folder (a copy is taken; null: none).
    void StartImageLoad(const TZelvoFile *folder);

    TZelvoCategoryButtons *CategoryButtons() const;
    void SetCategoryButtons(TZelvoCategoryButtons *value);

    // The picture shown; null until a load delivered.
    QImage Picture() const { return fPicture; }
    // The generation of the last load asked for.
    quint64 LoadGeneration() const { return fGeneration; }

    QLabel *ImageControl() const { return fImage; }
    QLineEdit *CaptionEdit() const { return fEdit; }
    TInfoCheckBox *CheckBox(int index) const { return fCheckBoxes[index]; }
    TAeroButton *OpenButton() const { return fButton; }

    // The tab frame opens the folder of the shown tab (the chevron).
    std::function<void(TZelvoFile *item)> OnOpenButtonClick;
    // The tab frame lays its children out again: a picture arrived or the panel collapsed.
    std::function<void()> OnLayoutChanged;
    // Asks for a picture file starting at the given one; empty on cancel. The default is the
    // platform's open dialog; tests replace it.
    std::function<QString(const QString &start)> OnChooseImageFile;

signals:
    // A load delivered its picture.
    void PictureChanged();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class TImageLoadThread;
    // Main thread, from a job: shows the picture when generation is still the latest.
    void deliverPicture(quint64 generation, const QImage &picture);
    void placeChildren();

    QLabel *fImage = nullptr;
    QLineEdit *fEdit = nullptr;
    TInfoCheckBox *fCheckBoxes[2] = {nullptr, nullptr};
    QPointer<TZelvoCategoryButtons> fCategoryButtons;
    QString fImageFileName;
    QPointer<TZelvoTab> fTab;
    bool fColapsed = false;
    bool fProjectPanelCollapsed = false;
    TAeroButton *fButton = nullptr;
    int fExpanedPanelHeight = 0;
    TColor fBorderColor = 0;
    TColor fPanelColor = 0;
    QImage fPicture;
    quint64 fGeneration = 0;
};

// Loads the picture of a project tab on an idle-priority worker job: the chosen picture file,
// else "Folder.png", "Folder.bmp" or "Folder.jpg" in the folder, else the folder's freedesktop
// thumbnail, else (on delivery, on the main thread) the folder icon. Every picture is decoded at
// reduced size, never whole when large, and centre-cropped to 128 x 128. Only a load that found
// something delivers, and the panel shows it only when it is still the latest load.
class TImageLoadThread : public TMirelWorkerThread
{
public:
    // Copies what it needs now: the panel's picture file and the folder's path.
    TImageLoadThread(TInfoPanel *infoPanel, const TZelvoFile *folder, quint64 generation);

    // The side of the square every picture ends up in.
    static constexpr int PictureSide = 128;
    // The shorter side a reduced decode must still reach.
    static constexpr int MinDecodedSide = 256;

    // The job's work, on any thread: the picture for a picture file and a disk folder (either
    // may be empty). False when nothing was found (the folder icon then serves, on delivery).
    static bool LoadImage(const QString &imageFileName, const QString &folderPath, QImage &picture);
    // A picture file decoded at reduced size and cropped to the square; null when it cannot be
    // read. decodedSize (when given) receives the size actually decoded.
    static QImage LoadPictureFile(const QString &fileName, QSize *decodedSize = nullptr);
    // The picture scaled to fill side x side and cropped equally at both ends of its longer
    // side; null for a picture less than 2 pixels on its shorter side.
    static QImage CropToSquare(const QImage &image, int side = PictureSide);

    // Tests: called on the job's thread before it loads, with the picture file and folder.
    static void
    SetLoadHook(std::function<void(const QString &imageFileName, const QString &folderPath)> hook);

protected:
    ~TImageLoadThread() override;
    void Execute() override;
    void DoWorkDone() override;

private:
    TInfoPanel *fInfoPanel; // reached only in DoWorkDone, on the main thread, owner registered
    QString fImageFileName;
    std::unique_ptr<TZelvoFile> fFolder; // a copy; its icon is asked on the main thread only
    QString fFolderPath;                 // the folder's disk path, empty when it has none
    quint64 fGeneration;
    // The job's results, read on the main thread once Execute has ended.
    QImage fPicture;
    bool fSuccess = false;
};
