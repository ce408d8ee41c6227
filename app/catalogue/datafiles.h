#pragma once
// The local data files: userdata.kvx, wizdata.kvx, mansub.kvx (in AppDir)
// and the engine index englist.dat (in the data directory).
#include "catalogue/engines.h"
#include "state/textmap.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

// AppDir + separator + "data".
QString DataDirPath(const QString &appDir);
QString AppFilePath(const QString &appDir, const QString &name);

// ---- userdata.kvx ------------------------------------------------------
struct UserData {
    QString email;
    int serverWaitSeconds = 45;
    int feedbackWaitSeconds = 6;
    // How many of the three settings (address, server wait, feedback wait)
    // the file gave, in that order; the rest keep their usual values.
    int settingsRead = 0;
};
// The fixed mail host written on line 4.
inline const char *kDefaultMailHost = "mail.korvane.example";

// Damaged: a number in it is out of range, or it is not text.
enum class ReadStatus { Ok, Missing, Unreadable, Short, Damaged };
// Only the start of the user data file is read: its six items are a few
// lines.
inline constexpr qint64 kUserDataFileBytes = 1024 * 1024;
// Reads items 1 to 6. Short: the file ended early; what was read is kept.
// Damaged: error says why.
ReadStatus ReadUserDataFile(const QString &appDir, UserData &out, QString *error = nullptr);
// Rewrites the whole file (seven lines): line 2 is createdBy, line 3 the
// address (both quoted where they must be, so that they read back whole), lines 5
// and 6 the wait texts as given. The old file is replaced only when the new one
// was written completely.
bool WriteUserDataFile(const QString &appDir, const QString &createdBy, const QString &email,
                       const QString &serverWaitText, const QString &feedbackWaitText,
                       QString *error = nullptr);
// The one rule for an e-mail address that the first run and the options
// window store: whatever the file reads back whole (it is quoted, so commas
// and quotes are fine), which is anything but a line break or another
// control character. The message to show when it breaks the rule, empty
// when it keeps it (an empty address is each window's own message).
QString EmailAddressProblem(const QString &email);

// ---- wizdata.kvx -------------------------------------------------------
// Lists longer than this are cut there (and the reader says so): no file
// offers more, and a damaged one must not fill the memory.
inline constexpr int kMaxListedItems = 10000;

struct CategoryFile {
    QStringList categories; // in file order, empty names left out
    bool cut = false;       // more than kMaxListedItems categories
    bool sawCategoryBlock = false;
    int expectedScriptCount = 0;
    bool countInRange = true; // the "egr" count fits a whole number
    bool sponsorPageDuringRun = false; // line "ad1"
    bool sponsorPageAfterRun = false;  // line "ad2"
};
ReadStatus ReadCategoryFile(const QString &appDir, CategoryFile &out, QString *error = nullptr);
CategoryFile ParseCategoryText(const QString &text);
// A real category file is a few kilobytes; a larger one than this is not
// one.
inline constexpr qint64 kCategoryFileBytes = 4 * 1024 * 1024;
// The checks the reader makes of a category file's bytes: Ok, Short (no
// heading or no category block) or Damaged (larger than kCategoryFileBytes,
// not text, or a count out of range; why says which). The category refresh
// stores only what passes them, so that the next start reads it.
ReadStatus ParseCategoryBytes(const QByteArray &bytes, CategoryFile &out, QString *why = nullptr);

// ---- engine scripts ------------------------------------------------------
// Scripts are a few kilobytes; a file far larger is not a script, and is
// neither posted nor uploaded.
inline constexpr qint64 kMaxScriptBytes = 1024 * 1024;
// True only for the path of a "*.edt" file directly inside the data folder,
// written as the engine index writes it. Every path read from the index is
// held to this, so that no line of it can name another file on the disk.
bool IsEngineScriptPath(const QString &appDir, const QString &path);
// Reads a whole script. False, with error set, when it cannot be read, is
// not a regular file (a symbolic link included, wherever it leads) or is
// larger than kMaxScriptBytes.
bool ReadScriptFile(const QString &path, QByteArray &bytes, QString *error = nullptr);
// The engine's name and type, as start-up reads them from a script's head.
struct ScriptHead {
    QString name;
    QString type;
};
// Reads them from a script's text (whole: bytes is the whole script, not
// only its first part). False with reason when the text is not a script
// that start-up can list.
bool ParseScriptHead(const QByteArray &bytes, bool whole, ScriptHead &head, QString &reason);

// ---- englist.dat ---------------------------------------------------------
struct SkippedScript {
    QString fileName;
    QString reason;
};
struct IndexResult {
    bool listed = false;         // the data directory could be listed
    int fileCount = 0;           // files in the listing
    bool written = false;        // englist.dat was written
    QList<SkippedScript> skipped; // scripts left out, with the reason
    QString error;               // what stopped the step, if anything
};
// Lists the data directory (sorted without regard to case), reads the first
// four items of every "*.edt" script and writes englist.dat anew.
IndexResult RebuildEngineIndex(const QString &appDir);
// Scripts by path, as read from the disk.
using ScriptBytes = TextMap<QByteArray>;
// The same index read from the scripts into out, in the same order, with
// nothing written: for a run that must not change the folder. whole (when
// given) gets the listed scripts that were read whole on the way, so that
// a run that posts them need not read them again.
IndexResult ReadEngineIndexFromScripts(const QString &appDir, EngineCatalogue &out, ScriptBytes *whole = nullptr);
// Reads englist.dat back into the catalogue. False when it cannot be read.
// Lines that do not name a script inside the data folder are skipped.
bool LoadEngineIndex(const QString &appDir, EngineCatalogue &out, QString *error = nullptr);

// ---- mansub.kvx ----------------------------------------------------------
// A manual engine's address is loaded into the manual window as it stands:
// only a web address (http or https, with a host) is one, never a local
// file, a "javascript:" address or anything else.
bool IsManualEngineAddress(const QString &address);
// A record of the manual engine file left out, by its engine's name.
struct SkippedManualEngine {
    QString name;
    QString reason;
};
// Counts the complete records of mansub.kvx in appDir, appends them to the
// manual columns and returns their names. Sets count to the number of records (0 when the file is missing).
// Records with an empty name are passed over; records whose address is not
// a manual engine's address are left out and named in skipped. At most
// kMaxListedItems are read (cut tells when the file held more). A file that
// is there but cannot be read, or is not text, gives no records and problem
// says why.
QStringList FillManualEngineList(const QString &appDir, ManualEngineList &list, int &count, bool *cut = nullptr,
                                 QString *problem = nullptr, QVector<SkippedManualEngine> *skipped = nullptr);
