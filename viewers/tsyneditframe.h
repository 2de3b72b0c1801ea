#pragma once

#include "viewers/tviewerframe.h"

#include <QByteArray>

class QsciScintilla;

// The text viewer's frame: one editor control over the whole frame showing a file's text. The
// control is read-only (the viewer never saves), so a key typed into it changes nothing; keys
// and the find box stay the control's own. Main thread only.
class TSynEditFrame : public TViewerFrame
{
    Q_OBJECT

public:
    explicit TSynEditFrame(QWidget *parent = nullptr);
    ~TSynEditFrame() override;

    // Shows utf8 (UTF-8 bytes, zero bytes allowed) as the whole text, from its first line.
    void SetText(const QByteArray &utf8);

    QsciScintilla *SynEdit1 = nullptr;
};
