#include "viewers/editor/tmarqueeprogressbar.h"

#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWindow>

TMarqueeProgressBar::TMarqueeProgressBar(QWidget *owner)
    : QProgressBar(owner)
{
    setTextVisible(false);
    apply();
}

void TMarqueeProgressBar::SetActive(bool value)
{
    fActive = value;
    apply();
}

void TMarqueeProgressBar::SetAnimationSpeed(int value)
{
    fAnimationSpeed = value;
    apply();
}

// A range of (0, 0) is the style's busy band; a stopped bar shows empty.
void TMarqueeProgressBar::apply()
{
    if (fActive) {
        setRange(0, 0);
    } else {
        setRange(0, 1);
        setValue(0);
    }
}

TMarqueeProgressBarDialog::TMarqueeProgressBarDialog(QWidget *owner)
    : QWidget(owner ? owner->window() : nullptr, Qt::Tool | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("TMarqueeProgressBarDialog"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFixedSize(300, 80);
    auto *panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    panel->setGeometry(0, 0, 300, 80);
    Lb = new QLabel(panel);
    Lb->setObjectName(QStringLiteral("Lb"));
    Lb->setGeometry(10, 20, 280, 20);
    pb = new TMarqueeProgressBar(panel);
    pb->setObjectName(QStringLiteral("pb"));
    pb->setGeometry(10, 45, 280, 17);
}

void TMarqueeProgressBarDialog::Execute()
{
    pb->SetActive(true);
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->geometry();
        move(area.left() + area.width() / 2 - width() / 2,
             area.top() + area.height() / 2 - height() / 2);
    }
    show();
    raise();
}

QString TMarqueeProgressBarDialog::Caption() const
{
    return Lb->text();
}

void TMarqueeProgressBarDialog::SetCaption(const QString &value)
{
    Lb->setText(value);
    emit CaptionChanged(value);
}
