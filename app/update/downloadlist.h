#pragma once
// The download list the maker's server publishes ("/wizdata/englist.dat"):
// one record per script, its file name and the engine's name. The file
// names decide where downloads are written, so a name that is not a plain
// script file name is refused.
#include <QString>
#include <QVector>

struct ScriptListEntry {
    QString fileName;   // stored under this name in the data folder
    QString engineName; // shown while it is fetched
};

struct RefusedScriptName {
    QString name;
    QString reason;
};

struct DownloadList {
    QVector<ScriptListEntry> scripts;   // in list order, names checked
    QVector<RefusedScriptName> refused; // names that could leave the folder
    // Why the list as a whole cannot be used (it is not text, names no
    // script that can be fetched, or more scripts than any catalogue holds);
    // empty when it can.
    QString damaged;
};

// Why a name from the list cannot be a script's file name in the data
// folder; empty when it is a plain name ending ".edt".
QString ScriptNameProblem(const QString &name);

// Reads the list record by record (usually one a line: file name, comma,
// engine name; a line with only a file name shows that name). Blank lines
// are passed over; a record whose engine name is too long to show is
// refused; past kMaxListedItems records, or without one sound record, the
// list is damaged.
DownloadList ParseDownloadList(const QString &text);
// The list as it arrived: damaged when it is not text, otherwise parsed.
DownloadList ReadDownloadList(const QByteArray &bytes);
