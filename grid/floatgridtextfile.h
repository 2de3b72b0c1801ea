#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Text files the data grid reads: UTF-8 from this system, anything else taken as Windows-1252
// (files from Windows); lines end in LF or CR LF.
QString FloatGridDecodeText(const QByteArray &bytes);
QStringList FloatGridTextLines(const QString &text);
// The whole of a regular file: false, with the reason, for one that cannot be read and for
// anything else (a pipe would never end, a device never stop).
bool FloatGridReadFile(const QString &fileName, QByteArray &bytes, QString &error);
