#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"
#include "foundation/tzelvooperationtype.h"

#include <QObject>
#include <QString>

#include <memory>

class TImageList;

// The fixed vocabulary of every operation type: its key name (also its settings key and colour
// name), six display texts by text id, an icon name for each icon design and a default colour.
// The texts are fetched from the language table and follow it; the rest is constant.

// Key names; empty for otNewTextFile.
extern const char *const OperationTypeNames[ZelvoOperationTypeCount];
// Text ids of ottTitle .. ottOperationInfo (index 0 .. 5); 0 for no text.
extern const int OperationTypeTextIds[ZelvoOperationTypeCount][6];
// Icon names: [0] the standard design, [1] the flat design; empty for otNewTextFile.
extern const char *const OperationTypeIconNames[ZelvoOperationTypeCount][2];
extern const TColor OperationTypeColors[ZelvoOperationTypeCount];

// Fetches all texts from the language table (the language module's Translate calls it again on a
// change of language).
void RefreshOperationTypeTexts();
// The fetched text of a type for ottTitle .. ottOperationInfo; fetched first when it never was.
// Safe on any thread.
QString OperationTypeTexts(TZelvoOperationType type, TZelvoOperationTextType textType);
// The text of a type as operations answer it by default: ottName the name, ottIconName the icon
// name of the loaded icon design, the others the fetched text.
QString OperationTypeText(TZelvoOperationType type, TZelvoOperationTextType textType);

// The image list with one image per operation type (image i shows type i), scaled for the
// screen; the images module is created on first use. Main thread only.
TImageList *OperationTypeImages();

// Holds the operation types' pictures: ImageList1 at the drawn size (16 pixels) and ImageList2
// scaled by the screen's whole-number scale factor. Owned by the application object; it keeps the
// texts translated while it exists.
class TOperationTypesModule : public QObject, public ITranslatable
{
    Q_OBJECT

public:
    static constexpr int DesignSize = 16;

    explicit TOperationTypesModule(QObject *owner = nullptr);
    ~TOperationTypesModule() override;

    void Translate() override;

    TImageList *ImageList1() const { return fImageList1.get(); }
    TImageList *ImageList2() const { return fImageList2.get(); }

    // The screen's pixels per inch over the 96 the pictures are made for, to the nearest whole
    // number with halves to the even one, and at least 1: 144 over 96 gives 2, 120 gives 1, 240
    // gives 2.
    static int ScaleFactor(int screenDpi, int designDpi);

private:
    std::unique_ptr<TImageList> fImageList1;
    std::unique_ptr<TImageList> fImageList2;
};
