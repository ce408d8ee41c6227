#pragma once
// Where a batch run's results go: the report and the JSON record. Each is
// written whole at the end of the run and checked through its close, so
// that a full disk, a closed pipe or a lost device is an error the run
// reports instead of a silently empty file.
//   "-"               standard output;
//   a regular file,   a new file beside it that replaces it only once every
//   or nothing yet    byte is on the disk: until then the old file stays;
//   anything else     (a device, a named pipe) written straight to it.
#include <QByteArray>
#include <QString>
#include <cstdio>

// Whether path can take a result, asked before anything is sent. False with
// error set when it cannot.
bool CheckOutputPath(const QString &path, QString *error);
// Writes bytes to path ("-": to standardOutput). False with error set when
// any of it could not be written.
bool WriteOutput(const QString &path, const QByteArray &bytes, std::FILE *standardOutput, QString *error);
// Writes to a stream and flushes it; false when either failed.
bool WriteStream(std::FILE *stream, const QByteArray &bytes, QString *error);
// Whether two output paths name the same place.
bool SameOutput(const QString &a, const QString &b);
