#pragma once
// Whether the site serves its key file, checked before anything is
// announced: the result says what is wrong and what to put where.
#include "indexnow/webfetch.h"

#include <QString>
#include <QUrl>

// The largest key file read: a key is at most 128 characters, and a file
// much larger than that is not a key file.
inline constexpr qint64 kMaxKeyFileBytes = 4096;

enum class KeyFileState {
    Matches, // the file holds the key
    Missing, // no file: the site answered another status, or not at all
    Wrong,   // a file, but it holds something else
};

struct KeyFileCheck {
    KeyFileState state = KeyFileState::Missing;
    QUrl address;        // where the file was looked for
    int status = 0;      // the site's answer; 0 when none came
    QString problem;     // what is wrong, one sentence; empty when it matches
    QString fileName;    // "<key>.txt"
    QString content;     // what the file must hold: the key
    QString instruction; // what to put where, for the user
    bool matches() const { return state == KeyFileState::Matches; }
};

// Judges a fetched key file: its UTF-8 text, blanks and line ends around it
// dropped, must be the key.
KeyFileCheck JudgeKeyFile(const QUrl &address, const QString &key, const WebDocument &fetched);
// Fetches the key file at address and judges it.
KeyFileCheck CheckKeyFile(const QUrl &address, const QString &key, const FetchWebDocument &fetch);

// Writes "<key>.txt" holding the key into folder, for the user to upload:
// through a new file that replaces an old one only when it was written
// whole. The file's path, or empty with error set.
QString WriteKeyFileLocally(const QString &folder, const QString &key, QString *error = nullptr);
