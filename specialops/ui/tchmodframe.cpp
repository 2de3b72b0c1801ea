/*
 * Turns twelve check boxes into a permission code whose digits are octal but which is held as a
 * decimal number, so rw-r--r-- is the int 644. Each box carries its share of the code as a
 * property. The constructor spreads a given code over the boxes; from then on a toggle runs
 * CheckBox4Click, which sums the checked shares into edPermissions and notifies the dialog. Values
 * reads that text back, so the line edit holds the result, not the boxes. The folder choice stands
 * apart: it neither alters the code nor notifies.
 */
#include "specialops/ui/tchmodframe.h"

#include "foundation/languages.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>

namespace chmodframe {

constexpr int kTextHint = 41285;
constexpr int kTextSetUserId = 41286;
constexpr int kTextRead = 41287;
constexpr int kTextWrite = 41288;
constexpr int kTextExecute = 41289;
constexpr int kTextSetGroupId = 41290;
constexpr int kTextSticky = 41291;
constexpr int kTextOwner = 41292;
constexpr int kTextGroup = 41293;
constexpr int kTextOthers = 41294;
constexpr int kTextPermissions = 41295;
constexpr int kTextIncludeFolders = 41296;

const char *const kTag = "tag";

// The tag is the box's share of the code, such as 40 for the group's read bit.
int tagOf(const QCheckBox *box)
{
    return box->property(kTag).toInt();
}

// Whether the box with tag is set in code: the digit of code at the tag's place, against the
// tag's own digit there.
bool isSet(int code, int tag)
{
    // Finds the power of ten of the tag's nonzero digit: for 200 it goes 1, 10, 100. With code 644
    // the digit there is 6, and 6 & 2 is 2, so the box is set; with 444 it is 4 & 2, which is 0.
    int place = 1;
    while (tag / place >= 10)
        place *= 10;
    return ((code / place) % 10 & (tag / place)) != 0;
}

} // namespace chmodframe

TCHModFrame::TCHModFrame(int code, const TZelvoDialogNotifyEvent &notify, QWidget *parent)
    : TOperationOptionsFrame(parent)
    , fNotify(notify)
{
    using namespace chmodframe;
    setObjectName(QStringLiteral("TCHModFrame"));
    const auto box = [this](const char *name, int tag) {
        auto *check = new QCheckBox(this);
        check->setObjectName(QLatin1String(name));
        check->setProperty(kTag, tag);
        return check;
    };
    edPermissions = new QLineEdit(this);
    edPermissions->setObjectName(QStringLiteral("edPermissions"));
    edPermissions->setReadOnly(true);
    CheckBox1 = box("CheckBox1", 4000);
    CheckBox2 = box("CheckBox2", 400);
    CheckBox3 = box("CheckBox3", 200);
    CheckBox4 = box("CheckBox4", 100);
    CheckBox5 = box("CheckBox5", 2000);
    CheckBox9 = box("CheckBox9", 1000);
    Label1 = new QLabel(this);
    Label2 = new QLabel(this);
    Label3 = new QLabel(this);
    CheckBox6 = box("CheckBox6", 10);
    CheckBox7 = box("CheckBox7", 40);
    CheckBox8 = box("CheckBox8", 20);
    CheckBox10 = box("CheckBox10", 1);
    CheckBox11 = box("CheckBox11", 4);
    CheckBox12 = box("CheckBox12", 2);
    Label4 = new QLabel(this);
    Label4->setBuddy(edPermissions);
    cbIncludeFolders = box("cbIncludeFolders", 0);

    // Columns: owner, group, others; rows: read, write, execute, then the special bit.
    auto *layout = new QGridLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Label2, 0, 1);
    layout->addWidget(Label3, 0, 2);
    const QCheckBox *const grid[4][3] = {{CheckBox2, CheckBox7, CheckBox11},
                                         {CheckBox3, CheckBox8, CheckBox12},
                                         {CheckBox4, CheckBox6, CheckBox10},
                                         {CheckBox1, CheckBox5, CheckBox9}};
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 3; ++column)
            layout->addWidget(const_cast<QCheckBox *>(grid[row][column]), row + 1, column);
    layout->addWidget(Label4, 5, 0);
    layout->addWidget(edPermissions, 5, 1, 1, 2);
    layout->addWidget(cbIncludeFolders, 6, 0, 1, 3);

    // The boxes are set before they are connected, so filling them neither rewrites the code nor
    // notifies the dialog. A negative code means there is none.
    for (QCheckBox *check : permissionBoxes())
        check->setChecked(code >= 0 && isSet(code, tagOf(check)));
    edPermissions->setText(code >= 0 ? QString::number(code) : QString());
    for (QCheckBox *check : permissionBoxes())
        connect(check, &QCheckBox::toggled, this, [this] { CheckBox4Click(); });
    Translate();
    RegisterTranslatable(this, true);
    // Comes last, when the boxes and the text are ready, because the receiver gets this frame.
    // Event 2 reports that there is no code yet, 3 that there is one; 0 counts as a code.
    if (fNotify)
        fNotify(this, code >= 0 ? 3 : 2, QString());
}

TCHModFrame::~TCHModFrame()
{
    UnregisterTranslatable(this);
}

// The boxes that make up the code, in no order that matters to the sum. A box missing here would
// be neither filled, counted nor connected.
QList<QCheckBox *> TCHModFrame::permissionBoxes() const
{
    return {CheckBox1,
            CheckBox2,
            CheckBox3,
            CheckBox4,
            CheckBox5,
            CheckBox9,
            CheckBox6,
            CheckBox7,
            CheckBox8,
            CheckBox10,
            CheckBox11,
            CheckBox12};
}

void TCHModFrame::CheckBox4Click()
{
    // The shares never overlap, so adding them fills separate bits and no digit can carry: 400 +
    // 200 + 40 + 4 gives 644, and all twelve give 7777. With nothing checked the text is 0, not
    // empty.
    int code = 0;
    for (const QCheckBox *check : permissionBoxes())
        if (check->isChecked())
            code += chmodframe::tagOf(check);
    edPermissions->setText(QString::number(code));
    if (fNotify)
        fNotify(this, 3, QString());
}

TCHModFrameValues TCHModFrame::Values() const
{
    return {edPermissions->text(), cbIncludeFolders->isChecked()};
}

void TCHModFrame::Translate()
{
    using namespace chmodframe;
    setToolTip(GetLangText(kTextHint));
    CheckBox1->setText(GetLangText(kTextSetUserId));
    CheckBox5->setText(GetLangText(kTextSetGroupId));
    CheckBox9->setText(GetLangText(kTextSticky));
    for (QCheckBox *check : {CheckBox2, CheckBox7, CheckBox11})
        check->setText(GetLangText(kTextRead));
    for (QCheckBox *check : {CheckBox3, CheckBox8, CheckBox12})
        check->setText(GetLangText(kTextWrite));
    for (QCheckBox *check : {CheckBox4, CheckBox6, CheckBox10})
        check->setText(GetLangText(kTextExecute));
    Label1->setText(GetLangText(kTextOwner));
    Label2->setText(GetLangText(kTextGroup));
    Label3->setText(GetLangText(kTextOthers));
    Label4->setText(GetLangText(kTextPermissions));
    cbIncludeFolders->setText(GetLangText(kTextIncludeFolders));
}
