/*
 * Holds constant tables of names, text ids, icon names and colours for the operation types, and
 * serves the texts and pictures made from them. RefreshOperationTypeTexts turns the ids into texts
 * and stores them in one locked table, which OperationTypeTexts reads and fills on first need.
 * OperationTypeText adds the name and the icon name, which need no fetch. The module builds its
 * two image lists once, in its constructor, and fetches the texts again on each Translate.
 */
#include "foundation/toperationtypesmodule.h"

#include "controls/icons/bitmaptools.h"
#include "controls/icons/thiresicon.h"
#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"

#include <QCoreApplication>
#include <QPointer>
#include <QReadWriteLock>

#include <array>
#include <cmath>

// Indexed by the operation type, as are the three tables below, so a new type needs its entry at
// the same position in all four.
const char *const OperationTypeNames[ZelvoOperationTypeCount] = {
    "Copy",      "Delete",     "Move",    "NewFolder",   "Compress", "Uncompress", "SFX",
    "Link",      "Attributes", "Encrypt", "Decrypt",     "Convert",  "RipCD",      "Burn",
    "CreateISO", "Split",      "Merge",   "Synchronize", "FileList", "",
};

// The column is the text type minus ottTitle: ottTitle of otCopy is row otCopy, column 0, id
// 40083.
const int OperationTypeTextIds[ZelvoOperationTypeCount][6] = {
    {40083, 40083, 40097, 40114, 40131, 40680}, // otCopy
    {30175, 30175, 40098, 40115, 40132, 40681}, // otDelete
    {40084, 40084, 40099, 40116, 40133, 40682}, // otMove
    {40085, 40095, 40100, 40117, 40117, 40683}, // otNewFolder
    {40086, 40086, 40101, 40118, 40134, 40684}, // otArchive
    {40087, 40087, 40102, 40119, 40135, 40685}, // otUnarchive
    {40088, 40088, 40103, 40120, 40136, 40686}, // otCreateSFX
    {40089, 40089, 40104, 40121, 40137, 40687}, // otLink
    {40090, 40090, 40105, 40122, 40138, 40688}, // otAttributes
    {40091, 40091, 40106, 40123, 40139, 40689}, // otEncrypt
    {40021, 40021, 40107, 40124, 40140, 40690}, // otDecrypt
    {40092, 40096, 40108, 40125, 40141, 40691}, // otConvert
    {40093, 40093, 40109, 40126, 40142, 40692}, // otCDRip
    {40064, 40064, 40110, 40127, 40143, 40693}, // otBurn
    {40094, 40094, 40111, 40128, 40144, 40694}, // otCreateISO
    {40051, 40051, 40112, 40129, 40145, 40695}, // otSplit
    {30009, 30009, 40113, 40130, 40146, 40696}, // otMerge
    {40053, 40053, 40629, 40630, 0, 40697},     // otSynchronize
    {41332, 41333, 41334, 41335, 41336, 41337}, // otFileList
    {0, 0, 0, 0, 0, 0},                         // otNewTextFile
};

// The first column also names the pictures that the module loads for its image lists.
const char *const OperationTypeIconNames[ZelvoOperationTypeCount][2] = {
    {"Copy", "Copy"},
    {"Alert", "Warning"},
    {"Alert", "Warning"},
    {"star_yellow_new", "favourite"},
    {"Compresspack", "ZipCompress"},
    {"Decompresspack", "ZipDecompress"},
    {"Sfx", "ZipSelfExtractor"},
    {"link", "Link"},
    {"Properties", "Properties"},
    {"Lock_add", "Lock"},
    {"Lock_delete", "Unlock"},
    {"Loudspeaker", "Music"},
    {"CD_gold", "Burn"},
    {"CD_gold", "Burn"},
    {"ISO", "Drive"},
    {"Split", "Split"},
    {"Merge", "Merge"},
    {"Sync", "Sync"},
    {"List", "List"},
    {"", ""},
};

const TColor OperationTypeColors[ZelvoOperationTypeCount] = {
    6402184,  6184639, 5804000, 10903468, 6146783, 6146783, 6146783, 12151370, 10007110, 11641147,
    11641147, 7491015, 7491015, 8675502,  3485305, 8203831, 8880707, 8880707,  8880707,  8880707,
};

namespace {

// Operations ask for their texts on their own threads while a change of language may fetch them
// again on the main thread.
struct OperationTypeTextTable
{
    QReadWriteLock lock;
    bool filled = false;                                               // guarded by lock
    std::array<std::array<QString, 6>, ZelvoOperationTypeCount> texts; // guarded by lock
};

OperationTypeTextTable &operationTypeTextTable()
{
    // Built on the first call, which C++ guards against threads arriving together, so it does not
    // depend on the order in which global objects are made.
    static OperationTypeTextTable table;
    return table;
}

// The picture of each type in the images module; the new text file has no icon name of its own.
QString operationTypeModulePicture(int type)
{
    return type == otNewTextFile ? QStringLiteral("TextNew")
                                 : QString::fromLatin1(OperationTypeIconNames[type][0]);
}

} // namespace

void RefreshOperationTypeTexts()
{
    // Collected in a local array without the lock, so readers are not held up by the language
    // lookups. Only the move below needs the write lock, and a reader sees either the whole old
    // set or the whole new one.
    std::array<std::array<QString, 6>, ZelvoOperationTypeCount> texts;
    for (int type = 0; type < ZelvoOperationTypeCount; ++type)
        for (int text = 0; text < 6; ++text)
            texts[type][text] = GetLangText(OperationTypeTextIds[type][text]);
    // Five of the six synchronize texts are set again here; the operation info keeps what the loop
    // fetched for id 40697. The text for multiple items is cleared, so it is empty whatever the
    // lookup gave for id 0.
    auto &sync = texts[otSynchronize];
    sync[ottTitle - 1] = GetLangText(40053);
    sync[ottAction - 1] = GetLangText(40053);
    sync[ottProgress - 1] = GetLangText(40629);
    sync[ottDialogSingle - 1] = GetLangText(40630);
    sync[ottDialogMultiple - 1].clear();

    OperationTypeTextTable &table = operationTypeTextTable();
    QWriteLocker locker(&table.lock);
    table.texts = std::move(texts);
    table.filled = true;
}

QString OperationTypeTexts(TZelvoOperationType type, TZelvoOperationTextType textType)
{
    // The values index a fixed array, so anything outside it gets an empty string.
    if (type < 0 || type >= ZelvoOperationTypeCount || textType < ottTitle
        || textType > ottOperationInfo)
        return {};
    OperationTypeTextTable &table = operationTypeTextTable();
    {
        // The inner block ends the read lock before the refresh below, which takes the write lock
        // on the same object; holding both in one thread would deadlock.
        QReadLocker locker(&table.lock);
        if (table.filled)
            return table.texts[type][textType - ottTitle];
    }
    // Two threads may both find the table unfilled and both fetch; the later set replaces the
    // earlier one. Nothing resets filled, so the second read need not check it.
    RefreshOperationTypeTexts();
    QReadLocker locker(&table.lock);
    return table.texts[type][textType - ottTitle];
}

QString OperationTypeText(TZelvoOperationType type, TZelvoOperationTextType textType)
{
    if (type < 0 || type >= ZelvoOperationTypeCount)
        return {};
    switch (textType) {
    case ottName:
        return QString::fromLatin1(OperationTypeNames[type]);
    case ottIconName:
        return StyledIconName(QString::fromLatin1(OperationTypeIconNames[type][0]),
                              QString::fromLatin1(OperationTypeIconNames[type][1]));
    default:
        return OperationTypeTexts(type, textType);
    }
}

TOperationTypesModule::TOperationTypesModule(QObject *owner)
    : QObject(owner)
{
    RegisterTranslatable(this, true);

    // The design-time pictures: the standard design's operation icons, shared with the global set
    // when it shows that design.
    fImageList1 = std::make_unique<TImageList>(DesignSize, DesignSize);
    TZelvoIconLibrary *pictures = StandardBuiltInIconLibrary();
    for (int type = 0; type < ZelvoOperationTypeCount; ++type) {
        THiResIcon *icon = pictures->GetIcon(operationTypeModulePicture(type), ic16);
        // A missing icon still adds an empty image: skipping it would shift the later ones, and
        // image i has to show type i.
        fImageList1->Add(icon ? icon->Handle() : QImage());
    }

    const int factor = ScaleFactor(ScreenDpi, DesignDpi);
    // At 96 pixels per inch the factor is 1 and the size 16; at 144 the factor is 2 and the size
    // 32.
    const int size = DesignSize * factor;
    fImageList2 = std::make_unique<TImageList>(size, size);
    for (int i = 0; i < fImageList1->Count(); ++i) {
        QImage source = fImageList1->Image(i).convertToFormat(QImage::Format_ARGB32);
        // At factor 1 the picture already has the right size and goes in unstretched.
        if (factor == 1) {
            fImageList2->Add(source);
            continue;
        }
        // Stretched with its alpha channel: a colour key would leave a fringe of the key colour
        // around every smoothed edge.
        QImage scaled(size, size, QImage::Format_ARGB32);
        // A new QImage has uninitialised pixels, so it is cleared before anything is drawn into
        // it.
        scaled.fill(Qt::transparent);
        SmoothStretchBitmap(QRect(0, 0, size, size), source, scaled);
        fImageList2->Add(scaled);
    }
}

TOperationTypesModule::~TOperationTypesModule()
{
    // Ends the registration made in the constructor, so that no change of language calls a
    // destroyed module.
    UnregisterTranslatable(this);
}

void TOperationTypesModule::Translate()
{
    RefreshOperationTypeTexts();
}

int TOperationTypesModule::ScaleFactor(int screenDpi, int designDpi)
{
    // Keeps a zero divisor out of the division below.
    if (designDpi <= 0)
        return 1;
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    const int factor = int(std::nearbyint(double(screenDpi) / designDpi));
    // A screen of 40 over 96 gives 0.42, which rounds to 0; the lower bound keeps the image size
    // from becoming 0.
    return std::max(factor, 1);
}

TImageList *OperationTypeImages()
{
    // The application object deletes the module as its child, and QPointer then turns null, so a
    // later call makes a new module instead of using a dangling pointer.
    static QPointer<TOperationTypesModule> module;
    if (!module)
        module = new TOperationTypesModule(QCoreApplication::instance());
    return module->ImageList2();
}
