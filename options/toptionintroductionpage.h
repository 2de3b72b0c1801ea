#pragma once

#include "options/toptionspages.h"

class QLabel;
class TAeroPanel;
class TinternetLink;

// The wizard's greeting: what the wizard does and where help and the community are.
class TOptionIntroductionPageFrame : public QWidget
{
    Q_OBJECT
public:
    explicit TOptionIntroductionPageFrame(QWidget *parent);
    void Translate();

    TAeroPanel *AeroPanel1;
    QLabel *Image1;
    QLabel *Label5;
    QLabel *Label4;
    QLabel *Label1;
    QLabel *Label2;
    TinternetLink *internetLink1;
    QLabel *Label3;
    TinternetLink *internetLink2;
};

// The first page of the first-start wizard; on no tab in normal mode, never found by a search.
class TOptionIntroductionPage : public TOptionsPagesCustomItem
{
    Q_OBJECT
public:
    explicit TOptionIntroductionPage(TOptionsPagesMain *owner);
    void CreateControls() override;
    QString GetSearchText() override { return {}; }
    void RefreshTexts() override;
    TOptionIntroductionPageFrame *Frame() const { return fFrame; }

private:
    TOptionIntroductionPageFrame *fFrame = nullptr;
};
