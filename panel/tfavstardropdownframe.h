#pragma once

#include <QWidget>

#include <array>

class QLabel;
class QLineEdit;
class QToolButton;
class TZelvoFavItem;

// Five star buttons and a tag edit for one quick-locate entry, shown under the path bar's star
// button. A star click stores the stars and the tags at once; UpdateItem stores both again (the
// owner calls it when the drop-down closes without being cancelled). Main thread only.
class TFavStarDropDownFrame : public QWidget
{
    Q_OBJECT

public:
    explicit TFavStarDropDownFrame(QWidget *owner = nullptr);

    // The entry shown (not owned); Init reads its stars and tags.
    TZelvoFavItem *Item() const { return fItem; }
    void SetItem(TZelvoFavItem *item) { fItem = item; }
    void Init();

    int Stars() const { return fStarCount; }
    QString TagStr() const { return fTagStr; }

    void btnStar1Click(QToolButton *sender);
    void UpdateItem();

    void StartUpdate();
    void StopUpdate();
    void CloseDropDown();

    QToolButton *btnStar(int n) const { return fStars[n - 1]; }
    QLineEdit *edTag() const { return fEdTag; }
    QLabel *Label1() const { return fLabel1; }

private:
    void updateImages();

    std::array<QToolButton *, 5> fStars{};
    QLineEdit *fEdTag;
    QLabel *fLabel1;
    int fStarCount = 0;
    QString fTagStr;
    TZelvoFavItem *fItem = nullptr;
};
