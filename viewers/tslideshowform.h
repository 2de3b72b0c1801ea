#pragma once

#include <QDialog>
#include <QImage>

#include <memory>

class QScreen;
class QTimer;
class TPictureList;
class TZelvoFolder;

// The slide show: a borderless black window over the whole screen showing the pictures of a
// folder one at a time, fitted, with a fade between them and an advance every 3 s (no wrap).
// Esc closes it; Right and Left stop the advance and step; Enter switches the advance. A key
// pressed during a fade ends it on the new picture first. Buffer is what the window shows and
// NewImage the picture fading in, both of the screen's device pixels. Main thread only.
class TSlideShowForm : public QDialog
{
    Q_OBJECT

public:
    static constexpr int kAdvanceMs = 3000;
    static constexpr int kFadeSteps = 25;
    static constexpr int kFadeStepMs = 10;

    explicit TSlideShowForm(QScreen *screen = nullptr, QWidget *parent = nullptr);
    ~TSlideShowForm() override;

    TPictureList *PictureList() const { return fPictureList.get(); }
    QTimer *Timer1() const { return fTimer1; }
    const QImage &Buffer() const { return fBuffer; }
    const QImage &NewImage() const { return fNewImage; }
    bool Fading() const;

    int PictureIndex() const;
    // Moves to the picture at or after index without a fade; ValidIndex tells whether there was
    // one.
    void SetPictureIndex(int index);
    bool ValidIndex() const { return fValidIndex; }

    // Moves to the next picture (fading when smooth); false at the last one.
    bool Next(bool smooth);
    // Moves to the picture before, without a fade.
    bool Previous();
    void Blend(const QImage &picture, bool smooth);

signals:
    // A picture (or a small one standing in for it) is fully on screen.
    void PictureShown(int index);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool moveTo(int index, bool smooth);
    void BlendNone(const QImage &picture);
    void BlendByMMX(const QImage &picture);
    void fadeStep();
    void finishFade();
    void pictureLoaded();

    QTimer *fTimer1 = nullptr;
    QTimer *fFadeTimer = nullptr;
    int fFadeStep = 0;
    bool fValidIndex = false;
    QImage fBuffer;
    QImage fNewImage;
    std::unique_ptr<TPictureList> fPictureList;
};

// The slide show over folder's items from index on, modal; index answers the item shown last.
// False, without a window, when index is negative or no picture lies at or after it.
bool ShowSlideShow(TZelvoFolder *folder, int &index);
