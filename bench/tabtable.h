#pragma once

// A tab-separated table of six columns as a user keeps one: names, prices, counts, codes,
// amounts and notes; the same text for the same row count.
#include <QAbstractScrollArea>
#include <QByteArray>
#include <QFile>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSize>
#include <QString>

#include <iterator>

inline QByteArray MakeTabTable(int rows)
{
    static const char *const syllables[] = {"ka", "Lo", "me", "ri", "Sa", "to", "vu", "ne"};
    QRandomGenerator random(4711);
    auto word = [&] {
        QByteArray text;
        const int length = 2 + int(random.bounded(4));
        for (int i = 0; i < length; ++i)
            text += syllables[random.bounded(int(std::size(syllables)))];
        return text;
    };
    QByteArray bytes;
    bytes.reserve(qsizetype(rows) * 50);
    for (int r = 0; r < rows; ++r) {
        bytes += word() + '\t';
        bytes += QByteArray::number(double(int(random.bounded(2000000)) - 1000000) / 100, 'f', 2)
                 + '\t';
        bytes += QByteArray::number(int(random.bounded(100000))) + '\t';
        bytes += word() + '-' + QByteArray::number(r) + '\t';
        bytes += QByteArray::number(double(random.bounded(100000)) / 8, 'f', 3) + '\t';
        bytes += word() + ' ' + word() + '\n';
    }
    return bytes;
}

// Writes that table of rows to path and reads it once, so that every side finds it in the cache.
inline bool WriteWarmTabTable(const QString &path, int rows)
{
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(MakeTabTable(rows)) < 0)
            return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    file.readAll();
    return true;
}

// Gives the area a viewport of exactly that size, with its vertical bar always shown, so that both
// sides of a measure paint the same cells.
inline void SizeViewport(QAbstractScrollArea &area, const QSize &viewport)
{
    area.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    area.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    const int frame = 2 * area.frameWidth();
    area.resize(viewport.width() + frame + area.verticalScrollBar()->sizeHint().width(),
                viewport.height() + frame);
}
