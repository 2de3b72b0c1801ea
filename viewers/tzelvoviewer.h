#pragma once

#include "filesystem/tzelvofolder.h"

#include <QImage>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <initializer_list>
#include <memory>

class QWidget;
class TZelvoFile;
class TZelvoViewer;

// What a viewer class offers for an item. vcEditFrame and vcViewExternal are declared for
// completeness; no class offers them today.
enum TZelvoViewerCapability : quint8 {
    vcFrame,        // a frame (CreateViewFrame) hosted by the viewer window
    vcGraphic,      // a picture of the item (CreateViewGraphic)
    vcThumb,        // a thumbnail (CreateViewThumb)
    vcEditFrame,    // an editing frame hosted by the viewer window
    vcEditForm,     // editing in a window of its own (OpenForm)
    vcViewForm,     // read-only in a window of its own (OpenForm)
    vcEditExternal, // handed to another program or the desktop (OpenExternal)
    vcViewExternal
};

// A set of capabilities in one byte, bit n for value n.
class TZelvoViewerCapabilities
{
public:
    constexpr TZelvoViewerCapabilities() = default;
    constexpr TZelvoViewerCapabilities(std::initializer_list<TZelvoViewerCapability> values)
    {
        for (TZelvoViewerCapability value : values)
            fBits = quint8(fBits | (1u << value));
    }
    static constexpr TZelvoViewerCapabilities FromByte(quint8 bits)
    {
        TZelvoViewerCapabilities set;
        set.fBits = bits;
        return set;
    }

    constexpr bool Contains(TZelvoViewerCapability value) const { return (fBits >> value) & 1u; }
    constexpr bool Empty() const { return fBits == 0; }
    constexpr quint8 ToByte() const { return fBits; }
    constexpr TZelvoViewerCapabilities operator|(TZelvoViewerCapabilities other) const
    {
        return FromByte(quint8(fBits | other.fBits));
    }
    constexpr TZelvoViewerCapabilities operator&(TZelvoViewerCapabilities other) const
    {
        return FromByte(quint8(fBits & other.fBits));
    }
    constexpr TZelvoViewerCapabilities &operator|=(TZelvoViewerCapabilities other)
    {
        fBits = quint8(fBits | other.fBits);
        return *this;
    }
    constexpr bool operator==(const TZelvoViewerCapabilities &) const = default;

private:
    quint8 fBits = 0;
};

// The filters of opening for viewing (33) and for editing (88).
inline constexpr TZelvoViewerCapabilities kViewFilter{vcFrame, vcViewForm};
inline constexpr TZelvoViewerCapabilities kEditFilter{vcEditFrame, vcEditForm, vcEditExternal};
static_assert(kViewFilter.ToByte() == 33 && kEditFilter.ToByte() == 88);

// Compared as unsigned bytes: higher goes first in the registry.
enum TZelvoViewerPriority : quint8 { vpLowest, vpLow, vpNormal, vpHigh, vpHighest };

// A viewer class as the registry holds it (the class reference): its name, its class-level
// answers and its constructor. One object per class, made by ZelvoViewerClass<T>(); classes
// compare by the address of this object. The class-level answers may be asked on any thread.
class TZelvoViewerClass
{
public:
    virtual ~TZelvoViewerClass() = default;

    virtual QString ClassName() const = 0;
    // The part of filter (or, for some classes, a set made without looking at it) that the class
    // can do for item; callers test the bit they asked for.
    virtual TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                             TZelvoViewerCapabilities filter) const = 0;
    // CanView with {vcEditFrame, vcEditForm} answers either of them.
    bool CanEdit(const TZelvoFile *item) const;
    virtual bool NeedsDownload() const = 0;
    virtual TZelvoViewerPriority Priority() const = 0;
    // A new viewer bound to a clone of item (and an empty clone of folder); the caller owns it.
    virtual TZelvoViewer *Create(TZelvoFolder *folder, TZelvoFile *item) const = 0;
};

// The class object of T. T has a constructor (TZelvoFolder *folder, TZelvoFile *item), names
// itself with ZELVO_VIEWER_CLASS(T) and redeclares the static CanView (and, where it differs from
// the base, NeedsDownload and Priority).
template<typename T>
const TZelvoViewerClass &ZelvoViewerClass()
{
    struct Class final : TZelvoViewerClass
    {
        QString ClassName() const override { return QString::fromLatin1(T::StaticClassName); }
        TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                         TZelvoViewerCapabilities filter) const override
        {
            return T::CanView(item, filter);
        }
        bool NeedsDownload() const override { return T::NeedsDownload(); }
        TZelvoViewerPriority Priority() const override { return T::Priority(); }
        TZelvoViewer *Create(TZelvoFolder *folder, TZelvoFile *item) const override
        {
            return new T(folder, item);
        }
    };
    static const Class instance;
    return instance;
}

// Inside a viewer class: names it and answers its class object.
#define ZELVO_VIEWER_CLASS(Class)                                                                  \
public:                                                                                            \
    static constexpr const char *StaticClassName = #Class;                                         \
    const TZelvoViewerClass &ViewerClass() const override                                          \
    {                                                                                              \
        return ZelvoViewerClass<Class>();                                                          \
    }                                                                                              \
                                                                                                   \
private:

// The base of every viewer: one object shows one item (and the items it steps to) in one of three
// ways: a frame in the viewer window, a window of its own, or another program. It holds its own
// clones of the item and of the item's folder (without the folder's list).
//
// A subclass's constructor is (TZelvoFolder *folder, TZelvoFile *item) and passes its class's
// NeedsDownload() on: the base constructor fetches a local copy of a non-disk item through the
// shared fetch helper (viewers/zelvofetch.h), which keeps the windows painting and may be
// cancelled; FetchCancelled() then tells the opener to show nothing.
//
// Main thread, except the instances that CreateViewerGraphic/Thumb make on a loader thread.
class TZelvoViewer
{
public:
    static constexpr const char *StaticClassName = "TZelvoViewer";

    TZelvoViewer(TZelvoFolder *folder, TZelvoFile *item, bool needsDownload);
    // Frees the item and releases the folder.
    virtual ~TZelvoViewer();

    TZelvoViewer(const TZelvoViewer &) = delete;
    TZelvoViewer &operator=(const TZelvoViewer &) = delete;

    virtual const TZelvoViewerClass &ViewerClass() const = 0;

    // Class-level answers: a subclass redeclares them (the class object calls T's).
    static TZelvoViewerCapabilities CanView(const TZelvoFile *item,
                                            TZelvoViewerCapabilities filter);
    static bool NeedsDownload() { return true; }
    static TZelvoViewerPriority Priority() { return vpNormal; }

    // The frame the viewer window (or another host) shows; null in the base. Frames derive from
    // TViewerFrame (viewers/tviewerframe.h).
    virtual QWidget *CreateViewFrame(QWidget *owner);
    // A window of its own; viewerOwnerTransferred answers whether the window took this object
    // over. Null in the base.
    virtual QWidget *OpenForm(bool &viewerOwnerTransferred);
    // Hands the item to another program; false in the base.
    virtual bool OpenExternal();
    // Called once, after the frame has its parent: the frame loads its content.
    virtual void Render(QWidget *frame);
    virtual QImage CreateViewGraphic();
    // The full picture's size comes back in imageWidth and imageHeight.
    virtual QImage CreateViewThumb(int &imageWidth, int &imageHeight);
    // Detaches frame from its parent, deletes it and sets it to null.
    virtual void Close(QWidget *&frame);
    // Command button index (from 0) of the viewer window for frame: caption, icon of the global
    // icon set's small list, click handler. False ends the row.
    virtual bool GetCommand(int index,
                            QWidget *frame,
                            QString &commandStr,
                            int &imageIndex,
                            std::function<void()> &event);

    // Steps to the next (previous) item of the active panel that this class shows with the
    // selected capability, and focuses it there; false at the end, changing nothing.
    bool Next();
    bool Prev();
    // Deletes the item through its own parent folder (to the trash when the folder can); asks
    // nothing. True when it was deleted: Item() is then null.
    bool Delete();
    // Deletes item (not the viewer's own) the same way; the viewer's item stays.
    bool DeleteFile(const TZelvoFile *item);
    // Sets the caption of frame's window to the viewer caption with the item's name; false for a
    // capability without frame.
    bool UpdateFormCaption(QWidget *frame);

    TZelvoFile *Item() const { return fItem.get(); }
    TZelvoFolder *Folder() const { return fFolder.get(); }
    QString ItemZelvoPath() const { return fItemZelvoPath; }
    // The local path the viewer reads; empty when there is none (not fetched, or the class does
    // not need one).
    QString FileName() const { return fFileName; }
    TZelvoViewerCapability SelectedCapability() const { return fSelectedCapability; }
    void SetSelectedCapability(TZelvoViewerCapability value) { fSelectedCapability = value; }
    bool Deleted() const { return fDeleted; }
    // The user cancelled the fetch of the item's local copy.
    bool FetchCancelled() const { return fFetchCancelled; }
    // Why CreateViewFrame made no frame, for the opener to tell the user; empty when the
    // viewer has nothing to add to "no viewer" (or told the user itself: see SetFailureTold).
    QString FailureText() const { return fFailureText; }
    // CreateViewFrame told the user why it made no frame: the opener says nothing more.
    bool FailureTold() const { return fFailureTold; }

    // The item's name for captions and messages: the last part of its unified path.
    static QString ItemCaptionName(const TZelvoFile *item);

protected:
    // A frame whose own loading the user cancelled: the opener shows nothing and says nothing.
    void SetFetchCancelled() { fFetchCancelled = true; }
    void SetFailureText(const QString &text) { fFailureText = text; }
    void SetFailureTold() { fFailureTold = true; }

private:
    bool step(bool forward);

    TZelvoFolderPtr fFolder;
    std::unique_ptr<TZelvoFile> fItem;
    QString fItemZelvoPath;
    QString fFileName;
    TZelvoViewerCapability fSelectedCapability = vcFrame;
    bool fDeleted = false;
    bool fFetchCancelled = false;
    QString fFailureText;
    bool fFailureTold = false;
};
