#pragma once
// Shared by the fuzz targets of the program's Qt code: the fuzzer's bytes as
// a QByteArray, and a scratch folder for readers that take a folder.
#include "fuzzcheck.h"

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>

inline QByteArray FuzzBytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
}

// A folder for the targets whose readers take a folder, made once per run
// (in memory where the system offers it) and removed when the run ends.
inline const QString &FuzzFolder()
{
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/korpost-fuzz-XXXXXX")
                                                                    : QDir::tempPath() + QStringLiteral("/korpost-fuzz-XXXXXX"));
    static const QString path = dir.path();
    return path;
}
