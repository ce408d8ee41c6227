#pragma once
// Shared by the fuzz targets: a property check that stops the run with the
// failing input, and the conversions from the fuzzer's bytes.
#include <QByteArray>
#include <QDir>
#include <QString>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

// A property that does not hold is a finding like a crash: libFuzzer keeps
// the input when the process aborts.
#define FUZZ_CHECK(condition)                                                                            \
    do {                                                                                                 \
        if (!(condition)) {                                                                              \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition);       \
            std::abort();                                                                                \
        }                                                                                                \
    } while (0)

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
