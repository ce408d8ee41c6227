#pragma once
// Saved sessions: the site data of the main window kept as a named text
// file ("*.sav") in the data directory, and read back into the window.
#include "state/sitedata.h"

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

// What a session file gave back; a field the file did not give stays empty
// (std::nullopt) and leaves the window's field as it was.
struct LoadedSession {
    std::optional<QString> submitter;
    std::optional<QString> email;
    std::optional<QString> siteTitle;
    std::optional<QString> siteUrl;
    std::optional<QString> category;
    std::optional<QString> state;
    std::optional<QString> country;
    std::optional<QString> description;
    std::array<std::optional<QString>, 4> keywords;
    std::optional<QString> indexNowKey; // files written before it existed have none
};

// The file name for a site title: lower case, every character other than
// a-z and 0-9 replaced by one blank, "temp" when nothing is left, ".sav".
QString SessionFileName(const QString &siteTitle);
// The session's name as the list shows it: the file name less ".sav".
QString SessionDisplayName(const QString &fileName);
// True when the name ends in ".sav" in any mix of case.
bool IsSessionFileName(const QString &fileName);

// The first line of every session file.
inline constexpr char kSessionHeader[] = "[KORVANE PRO POSTRIDER DATA FILE]";
// The complete file, CR LF lines, tags in their fixed order.
QByteArray SessionFileBytes(const SiteData &site);
// A session is a few kilobytes; only this much of a file is ever read.
inline constexpr qint64 kMaxSessionBytes = 1024 * 1024;
// Reads a session file's text the way the session window loads it.
LoadedSession ParseSessionText(const QString &text);
// Reads a session file: what it holds, a partial file included. False, with
// why set and out empty, when it cannot be read, is larger than a session
// can be, is not text or holds none of a session's fields.
bool ReadSessionFile(const QString &path, LoadedSession &out, QString *why = nullptr);

// The session files of the data directory, sorted by name.
QStringList ListSessionFiles(const QString &dataDir);


// Message texts shared by the save command and the session window.
QString NoSessionsText();
QString SessionSavedText();
QString SessionIncompleteText();
QString SessionDuplicateText();
// A session that could not be loaded: its name and why.
QString SessionNotLoadedText(const QString &sessionName, const QString &why);
