#include "catalogue/datafiles.h"

#include "catalogue/listorder.h"
#include "state/textfile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <thread>

namespace {
// The header of a script (its first four items) lies in its first lines;
// reading more of a large file only to find them would be wasted work.
constexpr qint64 kScriptHeadBytes = 64 * 1024;
// kMaxListedItems records of a manual engine file fit in far less.
constexpr qint64 kManualFileBytes = 16 * 1024 * 1024;

// A wait in seconds that a whole number can hold; anything larger is a
// damaged file, not a setting.
bool WaitInRange(double seconds)
{
    return seconds >= -1e6 && seconds <= 1e6;
}

ReadStatus WaitOutOfRange(QString *error)
{
    if (error)
        *error = QStringLiteral("a wait is not a usable number of seconds");
    return ReadStatus::Damaged;
}

// A line break or any other control character in a name or type would
// change the lines of the engine index that it is written into.
bool HoldsControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        const QChar::Category cat = c.category();
        if (cat == QChar::Other_Control || cat == QChar::Separator_Line || cat == QChar::Separator_Paragraph)
            return true;
    }
    return false;
}
} // namespace

QString DataDirPath(const QString &appDir)
{
    return QDir::toNativeSeparators(QDir(appDir).filePath(QStringLiteral("data")));
}

QString AppFilePath(const QString &appDir, const QString &name)
{
    return QDir::toNativeSeparators(QDir(appDir).filePath(name));
}

namespace {
// IsEngineScriptPath for a data folder already worked out: an index of
// many thousand lines asks it once a line.
bool IsScriptPathIn(const QDir &dataDir, const QString &path)
{
    const qsizetype cut = qMax(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    const QString name = path.mid(cut + 1);
    if (name.size() <= 4 || !name.endsWith(QLatin1String(".edt")) || name.contains(QChar(0)))
        return false;
    return path == QDir::toNativeSeparators(dataDir.filePath(name));
}
} // namespace

bool IsEngineScriptPath(const QString &appDir, const QString &path)
{
    return IsScriptPathIn(QDir(DataDirPath(appDir)), path);
}

bool ReadScriptFile(const QString &path, QByteArray &bytes, QString *error)
{
    // One byte more than allowed tells a file that is too large.
    // A link in the data folder may lead to any file on the disk; a script
    // is only ever the folder's own file.
    if (!ReadRegularFile(path, kMaxScriptBytes + 1, bytes, error, LastLink::Refuse))
        return false;
    if (bytes.size() > kMaxScriptBytes) {
        bytes.clear();
        if (error)
            *error = QStringLiteral("it is larger than %1 KB").arg(kMaxScriptBytes / 1024);
        return false;
    }
    return true;
}

// ---- userdata.kvx ---------------------------------------------------------

ReadStatus ReadUserDataFile(const QString &appDir, UserData &out, QString *error)
{
    const QString path = AppFilePath(appDir, QStringLiteral("userdata.kvx"));
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("file not found");
        return ReadStatus::Missing;
    }
    QByteArray bytes;
    if (!ReadRegularFile(path, kUserDataFileBytes, bytes, error))
        return ReadStatus::Unreadable;
    if (LooksBinary(bytes)) {
        if (error)
            *error = QStringLiteral("it is not a text file");
        return ReadStatus::Damaged;
    }
    TextReader r(DecodeFileText(bytes));
    QString item;
    double number = 0;
    if (!r.ReadItem(item) || !r.ReadItem(item))
        return ReadStatus::Short;
    if (!r.ReadItem(item))
        return ReadStatus::Short;
    out.email = item;
    out.settingsRead = 1;
    if (!r.ReadItem(item))
        return ReadStatus::Short;
    // Halves go to the even neighbour, as the options window rounds them.
    if (!r.ReadNumber(number))
        return ReadStatus::Short;
    if (!WaitInRange(number))
        return WaitOutOfRange(error);
    out.serverWaitSeconds = static_cast<int>(std::nearbyint(number));
    out.settingsRead = 2;
    if (!r.ReadNumber(number))
        return ReadStatus::Short;
    if (!WaitInRange(number))
        return WaitOutOfRange(error);
    out.feedbackWaitSeconds = static_cast<int>(std::nearbyint(number));
    out.settingsRead = 3;
    return ReadStatus::Ok;
}

bool WriteUserDataFile(const QString &appDir, const QString &createdBy, const QString &email,
                       const QString &serverWaitText, const QString &feedbackWaitText, QString *error)
{
    TextWriter w;
    w.WriteTextLine(QStringLiteral("Korvane Postrider User Information File"));
    w.WriteTextLine(QuoteItem(createdBy));
    w.WriteTextLine(QuoteItem(email));
    w.WriteTextLine(QString::fromLatin1(kDefaultMailHost));
    w.WriteTextLine(serverWaitText);
    w.WriteTextLine(feedbackWaitText);
    w.WriteTextLine(QStringLiteral("End Of User Data File"));
    const bool ok = w.save(AppFilePath(appDir, QStringLiteral("userdata.kvx")));
    if (!ok && error)
        *error = w.error();
    return ok;
}

QString EmailAddressProblem(const QString &email)
{
    if (HoldsControlCharacter(email))
        return QStringLiteral("An email address cannot contain a line break or another control character.") + QLatin1Char('\r')
            + QStringLiteral("Please check the address and re-try.");
    return {};
}

// ---- wizdata.kvx ----------------------------------------------------------

CategoryFile ParseCategoryText(const QString &text)
{
    CategoryFile out;
    TextReader r(text);
    QString item;
    if (!r.ReadItem(item)) // heading
        return out;
    while (r.ReadItem(item)) {
        if (item == QLatin1String("cats")) {
            out.sawCategoryBlock = true;
            while (r.ReadItem(item) && item != QLatin1String("endcats")) {
                if (item.trimmed().isEmpty())
                    continue;
                if (out.categories.size() >= kMaxListedItems) {
                    out.cut = true;
                    continue;
                }
                out.categories.append(item);
            }
        } else if (item.startsWith(QLatin1String("egr"))) {
            const double count = LeadingNumber(item.mid(3));
            out.countInRange = count >= 0 && count <= 1e9;
            out.expectedScriptCount = out.countInRange ? static_cast<int>(count) : 0;
        } else if (item == QLatin1String("ad1")) {
            out.sponsorPageDuringRun = true;
        } else if (item == QLatin1String("ad2")) {
            out.sponsorPageAfterRun = true;
        }
    }
    return out;
}

ReadStatus ParseCategoryBytes(const QByteArray &bytes, CategoryFile &out, QString *why)
{
    out = CategoryFile();
    const auto damaged = [why](const QString &text) {
        if (why)
            *why = text;
        return ReadStatus::Damaged;
    };
    // A larger file could only be read in part, its block cut anywhere.
    if (bytes.size() > kCategoryFileBytes)
        return damaged(QStringLiteral("it is larger than %1 MB").arg(kCategoryFileBytes / (1024 * 1024)));
    if (LooksBinary(bytes))
        return damaged(QStringLiteral("it is not a text file"));
    const QString text = DecodeFileText(bytes);
    out = ParseCategoryText(text);
    QString first;
    TextReader probe(text);
    if (!probe.ReadItem(first) || !out.sawCategoryBlock)
        return ReadStatus::Short;
    return out.countInRange ? ReadStatus::Ok : damaged(QStringLiteral("its count of scripts is out of range"));
}

ReadStatus ReadCategoryFile(const QString &appDir, CategoryFile &out, QString *error)
{
    const QString path = AppFilePath(appDir, QStringLiteral("wizdata.kvx"));
    if (!QFileInfo::exists(path)) {
        if (error)
            *error = QStringLiteral("file not found");
        return ReadStatus::Missing;
    }
    QByteArray bytes;
    // One byte more than a category file may hold tells a file too large.
    if (!ReadRegularFile(path, kCategoryFileBytes + 1, bytes, error))
        return ReadStatus::Unreadable;
    return ParseCategoryBytes(bytes, out, error);
}

// ---- englist.dat ----------------------------------------------------------

bool ParseScriptHead(const QByteArray &bytes, bool whole, ScriptHead &head, QString &reason)
{
    if (LooksBinary(bytes)) {
        reason = QStringLiteral("it is not a text file");
        return false;
    }
    TextReader r(DecodeFileText(bytes));
    QString items[4];
    for (int i = 0; i < 4; ++i) {
        if (!r.ReadItem(items[i])) {
            reason = QStringLiteral("it ends before the engine's name and type");
            return false;
        }
    }
    // A head that ran past the part read would be cut at an arbitrary place.
    if (r.atEnd() && !whole) {
        reason = QStringLiteral("its first lines are too long");
        return false;
    }
    if (items[2].size() < 5 || items[3].size() < 5) {
        reason = QStringLiteral("its name or type line is too short");
        return false;
    }
    // The labels cut off in place: one engine's head is read at every start.
    head.name = std::move(items[2].remove(0, 5));
    head.type = std::move(items[3].remove(0, 5));
    if (HoldsControlCharacter(head.name) || HoldsControlCharacter(head.type)) {
        reason = QStringLiteral("its name or type holds a line break or another control character");
        return false;
    }
    return true;
}

namespace {
// A file the folder's listing gave as a regular file is read without
// asking the file system about it first; anything else is looked at and
// refused as it always was. A symbolic link is never read: wherever it
// leads, that file is not the folder's own.
bool ReadScriptHead(const ListedFolder &folder, const QString &path, const FolderFile &file, ScriptHead &head,
                    QByteArray &bytes, QString &reason)
{
    if (file.link) {
        reason = LinkRefusalText();
        return false;
    }
    QString why;
    const bool read = !file.regular ? ReadRegularFile(path, kScriptHeadBytes, bytes, &why, LastLink::Refuse)
        : folder.isOpen()           ? folder.readListedFile(file.name, kScriptHeadBytes, bytes, &why)
                                    : ReadListedFile(path, kScriptHeadBytes, bytes, &why);
    if (!read) {
        reason = QStringLiteral("it could not be read (%1)").arg(why);
        return false;
    }
    // Only a file that filled the part read can be too large to post; the
    // size of the thousands of ordinary scripts is never asked for.
    if (bytes.size() == kScriptHeadBytes && !LooksBinary(bytes) && QFileInfo(path).size() > kMaxScriptBytes) {
        reason = QStringLiteral("it is larger than %1 KB").arg(kMaxScriptBytes / 1024);
        return false;
    }
    return ParseScriptHead(bytes, bytes.size() < kScriptHeadBytes, head, reason);
}

struct HeadRead {
    FolderFile file;
    QString path;
    ScriptHead head;
    QByteArray bytes; // what was read: the whole script when it is shorter than the part read
    QString reason;   // why the script is left out
    bool ok;
};

// Reads the heads, a large folder's halves on two threads at once: each
// read waits on its own file, and the results keep their places.
void ReadScriptHeads(const ListedFolder &folder, QVector<HeadRead> &heads, bool keepWhole)
{
    HeadRead *const each = heads.data(); // unshared from here: written in place
    const auto readRange = [&folder, each, keepWhole](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            HeadRead &h = each[i];
            h.ok = ReadScriptHead(folder, h.path, h.file, h.head, h.bytes, h.reason);
            if (!h.ok || !keepWhole || h.bytes.size() >= kScriptHeadBytes)
                h.bytes = QByteArray();
        }
    };
    constexpr qsizetype kWorthASecondThread = 512;
    if (heads.size() < kWorthASecondThread || std::thread::hardware_concurrency() < 2) {
        readRange(0, heads.size());
        return;
    }
    const qsizetype half = heads.size() / 2;
    std::thread secondHalf(readRange, half, heads.size());
    readRange(0, half);
    secondHalf.join();
}

// Lists the data folder and reads every script's head, in index order;
// rows gets the usable ones, and whole (when given) those of them that
// were read whole. False when the folder cannot be listed or is empty (res
// says which).
bool IndexScripts(const QString &appDir, IndexResult &res, EngineCatalogue &rows, ScriptBytes *whole = nullptr)
{
    const QString dataDir = DataDirPath(appDir);
    QDir dir(dataDir);
    const QFileInfo dirInfo(dataDir);
    if (dirInfo.exists() && (!dirInfo.isDir() || !dirInfo.isReadable())) {
        res.error = dirInfo.isDir() ? QStringLiteral("the folder cannot be read")
                                    : QStringLiteral("it is not a folder");
        return false;
    }
    if (!dirInfo.exists()) {
        res.error = QStringLiteral("the folder does not exist");
        return false;
    }
    // Thousands of scripts: the listing's own entry types spare a look at
    // each file before it is read.
    QVector<FolderFile> files;
    if (!ListFolderFiles(dataDir, files)) {
        res.error = QStringLiteral("the folder cannot be read");
        return false;
    }
    // Sorted without regard to case; ties keep a stable, case-sensitive order.
    std::sort(files.begin(), files.end(),
              [](const FolderFile &a, const FolderFile &b) { return ListTextLess(a.name, b.name); });
    res.listed = true;
    res.fileCount = static_cast<int>(files.size());
    if (files.isEmpty())
        return false;
    // Each path as QDir::filePath gives it, from the folder's path taken once.
    QString pathPrefix = dir.filePath(QString());
    if (!pathPrefix.isEmpty() && !pathPrefix.endsWith(QLatin1Char('/')))
        pathPrefix += QLatin1Char('/');
    pathPrefix = QDir::toNativeSeparators(pathPrefix);
    // The listing and the heads are moved from, not copied: thousands of
    // names pass through here at every start.
    QVector<HeadRead> heads;
    heads.reserve(files.size());
    for (FolderFile &file : files)
        if (file.name.endsWith(QLatin1String(".edt"))) {
            QString path = pathPrefix + file.name;
            heads.append({std::move(file), std::move(path), {}, {}, {}, false});
        }
    ReadScriptHeads(ListedFolder(dataDir), heads, whole != nullptr);
    if (whole)
        whole->reserve(std::size_t(heads.size()));
    rows.reserve(rows.size() + heads.size());
    for (HeadRead &h : heads) {
        if (h.ok) {
            if (whole && !h.bytes.isNull())
                whole->emplace(h.path, std::move(h.bytes));
            rows.append({std::move(h.head.name), std::move(h.head.type), std::move(h.path)});
        } else
            res.skipped.append({std::move(h.file.name), std::move(h.reason)});
    }
    return true;
}

} // namespace

IndexResult RebuildEngineIndex(const QString &appDir)
{
    IndexResult res;
    EngineCatalogue rows;
    if (!IndexScripts(appDir, res, rows))
        return res;
    TextWriter w;
    w.WriteNumberLine(res.fileCount + 1);
    // Items are quoted only where they must be to read back whole: a
    // comma, a double quote, or the blank that followed a name's prefix.
    for (const EngineRow &row : rows)
        w.WriteTextLine(QuoteItem(row.type) + QLatin1Char(',') + QuoteItem(row.name) + QLatin1Char(',')
                        + QuoteItem(row.file));
    // The index is made afresh at every start from the scripts themselves,
    // so it need not wait for the disk: a copy lost in a crash is rebuilt.
    const QString indexPath = QDir::toNativeSeparators(QDir(DataDirPath(appDir)).filePath(QStringLiteral("englist.dat")));
    if (!w.save(indexPath, false)) {
        res.error = QStringLiteral("englist.dat could not be written (%1)").arg(w.error());
        return res;
    }
    res.written = true;
    return res;
}

IndexResult ReadEngineIndexFromScripts(const QString &appDir, EngineCatalogue &out, ScriptBytes *whole)
{
    IndexResult res;
    IndexScripts(appDir, res, out, whole);
    return res;
}

bool LoadEngineIndex(const QString &appDir, EngineCatalogue &out, QString *error)
{
    TextReader r;
    const QDir dataDir(DataDirPath(appDir));
    const QString path = QDir::toNativeSeparators(dataDir.filePath(QStringLiteral("englist.dat")));
    if (!r.open(path)) {
        if (error)
            *error = r.error();
        return false;
    }
    QString line;
    if (!r.ReadTextLine(line)) // the file count, not used
        return true;
    // One engine a line; reading line by line keeps a damaged line from
    // shifting every line after it.
    while (r.ReadTextLine(line)) {
        if (line.isEmpty())
            continue;
        TextReader items(line);
        QString type, name, file;
        if (!items.ReadItem(type) || !items.ReadItem(name) || !items.ReadItem(file))
            continue;
        if (!IsScriptPathIn(dataDir, file))
            continue;
        out.append({name, type, file});
    }
    return true;
}

// ---- mansub.kvx -----------------------------------------------------------

bool IsManualEngineAddress(const QString &address)
{
    const QUrl url(address.trimmed(), QUrl::TolerantMode);
    return url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        && !url.host().isEmpty();
}

QStringList FillManualEngineList(const QString &appDir, ManualEngineList &list, int &count, bool *cut,
                                 QString *problem, QVector<SkippedManualEngine> *skipped)
{
    count = 0;
    if (cut)
        *cut = false;
    QStringList entries;
    const QString path = AppFilePath(appDir, QStringLiteral("mansub.kvx"));
    if (!QFileInfo::exists(path))
        return entries;
    QByteArray bytes;
    QString why;
    if (!ReadRegularFile(path, kManualFileBytes, bytes, &why)) {
        if (problem)
            *problem = QStringLiteral("it could not be read (%1)").arg(why);
        return entries;
    }
    if (LooksBinary(bytes)) {
        if (problem)
            *problem = QStringLiteral("it is not a text file");
        return entries;
    }
    TextReader r(DecodeFileText(bytes));
    QString name, url, des;
    // Only complete records count; a trailing empty line, a cut-off record
    // or a record without a name is passed over.
    while (r.ReadItem(name) && r.ReadItem(url) && r.ReadItem(des)) {
        if (name.trimmed().isEmpty())
            continue;
        if (!IsManualEngineAddress(url)) {
            if (skipped)
                skipped->append({name, QStringLiteral("its address is not a web address (http or https)")});
            continue;
        }
        if (count >= kMaxListedItems) {
            if (cut)
                *cut = true;
            break;
        }
        ++count;
        list.append({name, url, des});
        entries.append(name);
    }
    return entries;
}
