#pragma once

#include "controls/twinsplitter.h"

#include <QPointer>

// The splitter a resizable tool frame places inside itself on the edge facing its panel (alTop
// for frames below a list, alRight for frames beside it). It resizes the frame that holds it, so
// its sizes run the other way round from TWinSplitter's, and RelativePosition is left alone.
// Main thread only.
class TToolSplitter : public TWinSplitter
{
    Q_OBJECT

public:
    explicit TToolSplitter(QWidget *parent = nullptr);

    // The frame it resizes, when that is not the widget holding it (a chrome inside the frame).
    void SetFrame(QWidget *frame) { fFrame = frame; }

protected:
    void CalcMaxSize() override;
    void UpdateControlSize() override;
    void CalcSplitSize(int x, int y, int &newSize, int &split) override;
    QWidget *FindControl() override;
    QRect LineRect() const override;

private:
    QPointer<QWidget> fFrame;
};
