/*
 * Keeps per-run evidence of engine answers on disk under one folder, with one numbered subfolder
 * per run. To keep a group of items, each screenshot is written as its own file, and all headers
 * and answer heads are added to the run's single answers file in one append; the records then hold
 * offsets into that file. The answers file stays open between calls until another run, a failure
 * or finishRun closes it. read turns records back into bytes and refuses paths outside the folder.
 * runFolders, totalBytes and the removals act only on real folders with numeric names.
 */
#include "ledger/evidencestore.h"

#include "state/textfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <numeric>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

// Always returns false, so callers can write return setError(...).
bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Sums regular, hidden and system files in all subfolders; symbolic links are neither followed nor
// counted.
qint64 folderBytes(const QString &path)
{
    qint64 bytes = 0;
    QDirIterator it(path, QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        bytes += it.fileInfo().size();
    }
    return bytes;
}

// The evidence folder and its run folders are removed and listed only as
// the real folders they should be: a symbolic link put in their place would
// lead the removal of old evidence anywhere.
bool isRealFolder(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRunFolderName(const QString &name, qint64 &id)
{
    // At most 18 digits, so any accepted name fits in a qint64, whose largest value has 19 digits.
    if (name.isEmpty() || name.size() > 18)
        return false;
    for (QChar c : name)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    bool ok = false;
    id = name.toLongLong(&ok);
    // A name of zeros only gives id 0 and is refused.
    return ok && id > 0;
}
} // namespace

QString EvidenceFileStem(int position, const QString &engineName)
{
    QString slug;
    // Lower-case ASCII letters and digits are kept, and each run of other characters becomes one
    // hyphen, up to 32 characters. For example, position 7 and "Big Engine!" give "007-big-engine"
    // once the trailing hyphen is chopped.
    for (QChar c : engineName.toLower()) {
        if (slug.size() >= 32)
            break;
        const bool plain = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
        if (plain)
            slug += c;
        else if (!slug.isEmpty() && !slug.endsWith(QLatin1Char('-')))
            slug += QLatin1Char('-');
    }
    while (slug.endsWith(QLatin1Char('-')))
        slug.chop(1);
    // Zero-padded to three digits: negative positions become 000, and positions above 999 keep all
    // their digits.
    const QString place = QStringLiteral("%1").arg(qMax(0, position), 3, 10, QLatin1Char('0'));
    return slug.isEmpty() ? place : place + QLatin1Char('-') + slug;
}

// The path is cleaned once so that runFolder paths and the prefix check in read start from the
// same form.
EvidenceStore::EvidenceStore(const QString &folder) : m_folder(QDir::cleanPath(folder)) {}

QString EvidenceStore::runFolder(qint64 runId) const { return m_folder + QLatin1Char('/') + QString::number(runId); }

bool EvidenceStore::makeFolder(const QString &path, QString *error) const
{
    const QByteArray name = QFile::encodeName(path);
    // EEXIST is accepted, and lstat then checks that the existing entry is a real folder and not a
    // link or a file.
    if (::mkdir(name.constData(), S_IRWXU) != 0 && errno != EEXIST)
        return setError(error, QStringLiteral("%1: %2").arg(path, systemError(errno)));
    struct stat st {};
    if (::lstat(name.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return setError(error, QStringLiteral("%1 is not a folder").arg(path));
    // A folder made earlier with a looser mask is closed again.
    if ((st.st_mode & 077) != 0 && ::chmod(name.constData(), S_IRWXU) != 0)
        return setError(error, QStringLiteral("%1: %2").arg(path, systemError(errno)));
    return true;
}

qint64 EvidenceStore::bytesFor(const EvidenceInput &input)
{
    // Counts only the part of the answer head that is kept.
    return qMin<qint64>(input.answerHead.size(), kEvidenceHeadBytes) + input.headers.size()
        + input.screenshotPng.size();
}

bool EvidenceStore::openRun(qint64 runId, QString *error)
{
    // The open answers file is reused for the same run. Otherwise both folders are checked again
    // and the file is reopened.
    if (runId == m_madeRunId && m_answers.isOpen())
        return true;
    // Closing first means that a failure below leaves no run marked open.
    forgetRun();
    if (!makeFolder(m_folder, error) || !makeFolder(runFolder(runId), error))
        return false;
    QString why;
    if (!m_answers.open(runFolder(runId) + QLatin1Char('/') + answersFileName(), &why))
        return setError(error, QStringLiteral("%1/%2: %3").arg(runId).arg(answersFileName(), why));
    m_madeRunId = runId;
    return true;
}

// The folder is looked at again for the next engine.
void EvidenceStore::forgetRun()
{
    m_answers.close();
    m_madeRunId = 0;
}

EvidenceFiles EvidenceStore::keep(qint64 runId, int position, const QString &engineName, const EvidenceInput &input,
                                  QString *error)
{
    // The group call returns one record per item, so this takes the single record.
    return keep(runId, {EvidenceItem{position, engineName, input}}, error).value(0);
}

QVector<EvidenceFiles> EvidenceStore::keep(qint64 runId, const QVector<EvidenceItem> &items, QString *error)
{
    // Every record starts as Failed, with the larger of the reported size and the head's size, so
    // each early return still gives one record per item.
    QVector<EvidenceFiles> kept(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        kept[i].answerTotalBytes = qMax<qint64>(items[i].input.answerTotalBytes, items[i].input.answerHead.size());
        kept[i].state = EvidenceState::Failed;
    }
    if (runId <= 0) {
        setError(error, QStringLiteral("no run to keep evidence for"));
        return kept;
    }
    if (!openRun(runId, error))
        return kept;
    const QString run = QString::number(runId) + QLatin1Char('/');
    // Nothing of the group is left behind when a part of it fails.
    const auto failAll = [&](const QString &why) {
        for (EvidenceFiles &files : kept) {
            if (!files.screenshot.isEmpty())
                QFile::remove(m_folder + QLatin1Char('/') + files.screenshot);
            // The record is reset to a failed one; only answerTotalBytes survives.
            files = EvidenceFiles{{}, {}, {}, 0, files.answerTotalBytes, -1, -1, 0, EvidenceState::Failed};
        }
        // The answers file is closed, so the next call checks the folders again and reopens the
        // file.
        forgetRun();
        setError(error, why);
        return kept;
    };
    QByteArray answers;
    // Reserves the exact size of the single append: headers plus kept heads for every item.
    answers.reserve(std::accumulate(items.begin(), items.end(), qsizetype(0), [](qsizetype sum, const EvidenceItem &item) {
        return sum + item.input.headers.size() + qMin<qsizetype>(item.input.answerHead.size(), kEvidenceHeadBytes);
    }));
    for (qsizetype i = 0; i < items.size(); ++i) {
        const EvidenceItem &item = items[i];
        EvidenceFiles &files = kept[i];
        if (!item.input.screenshotPng.isEmpty()) {
            // Names are relative to the evidence folder: "<run>/<stem>-screen.png".
            const QString name = run + EvidenceFileStem(item.position, item.engineName) + QStringLiteral("-screen.png");
            QString why;
            // Screenshots are written before the shared append, and a failure removes those
            // already written for this group.
            if (!WritePrivateFileAtomically(m_folder + QLatin1Char('/') + name, item.input.screenshotPng, &why))
                return failAll(QStringLiteral("%1: %2").arg(name, why));
            files.screenshot = name;
        }
        // Offsets within the group's bytes, until they have their place.
        const QByteArray head = item.input.answerHead.left(kEvidenceHeadBytes);
        files.headersOffset = answers.size();
        files.headersBytes = item.input.headers.size();
        answers += item.input.headers;
        files.answerOffset = answers.size();
        files.answerKeptBytes = head.size();
        answers += head;
    }
    qint64 at = 0;
    QString why;
    // One append covers the whole group, and at receives where it began in the file. For example,
    // at 1000 with an item's headers at 0 and its answer at 300 gives offsets 1000 and 1300.
    if (!m_answers.append(answers, at, &why))
        return failAll(QStringLiteral("%1%2: %3").arg(run, answersFileName(), why));
    for (EvidenceFiles &files : kept) {
        files.headers = files.answer = run + answersFileName();
        files.headersOffset += at;
        files.answerOffset += at;
        files.state = EvidenceState::Kept;
    }
    return kept;
}

bool EvidenceStore::finishRun(qint64 runId, QString *error)
{
    // A run other than the open one has nothing to close and counts as success.
    if (runId != m_madeRunId)
        return true;
    m_madeRunId = 0;
    QString why;
    if (!m_answers.close(&why))
        return setError(error, QStringLiteral("%1/%2: %3").arg(runId).arg(answersFileName(), why));
    return true;
}

EvidenceContent EvidenceStore::read(const EvidenceFiles &files) const
{
    EvidenceContent content;
    // Empty when the evidence folder does not exist, so every part is then refused.
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    // A part with an offset lies in the run's answers file; without one it
    // is the whole file, read up to limit.
    auto readOne = [&](const QString &relative, qint64 offset, qint64 bytes, qint64 limit, QByteArray &into) {
        if (relative.isEmpty())
            return;
        const QString path = QDir::cleanPath(m_folder + QLatin1Char('/') + relative);
        const QString real = QFileInfo(path).canonicalFilePath();
        // The canonical path resolves links, so a record that leads outside the folder through a
        // link is refused. A leading slash or any ".." in the recorded text is refused as well.
        if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + QLatin1Char('/'))
            || relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1String(".."))) {
            content.problem = QStringLiteral("%1 is not a file of the evidence folder").arg(relative);
            return;
        }
        QString why;
        const bool whole = offset < 0;
        // A whole-file part reads up to limit. A part with an offset asks for its recorded size
        // bounded by limit, and a shorter result is reported below.
        const qint64 want = whole ? limit : qBound<qint64>(0, bytes, limit);
        if (!ReadRegularFilePart(path, whole ? 0 : offset, want, into, &why, LastLink::Refuse))
            content.problem = QStringLiteral("%1: %2").arg(relative, why);
        else if (!whole && into.size() != want)
            content.problem = QStringLiteral("%1 is shorter than its record says").arg(relative);
    };
    // Heads are read up to kEvidenceHeadBytes, headers up to 1 MiB and screenshots up to 64 MiB. A
    // problem in a later part replaces an earlier one.
    readOne(files.answer, files.answerOffset, files.answerKeptBytes, kEvidenceHeadBytes, content.answer);
    readOne(files.headers, files.headersOffset, files.headersBytes, 1024 * 1024, content.headers);
    readOne(files.screenshot, -1, 0, 64 * 1024 * 1024, content.screenshotPng);
    return content;
}

QVector<EvidenceRunFolder> EvidenceStore::runFolders() const
{
    QVector<EvidenceRunFolder> runs;
    // A missing folder, or a link in its place, lists no runs.
    if (!isRealFolder(m_folder))
        return runs;
    const QDir dir(m_folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        qint64 id = 0;
        if (isRunFolderName(info.fileName(), id))
            runs.append({id, folderBytes(info.filePath())});
    }
    // Sorted by number, not by name, so run 10 comes after run 9.
    std::sort(runs.begin(), runs.end(), [](const auto &a, const auto &b) { return a.runId < b.runId; });
    return runs;
}

qint64 EvidenceStore::totalBytes() const
{
    qint64 total = 0;
    for (const EvidenceRunFolder &run : runFolders())
        total += run.bytes;
    return total;
}

bool EvidenceStore::removeRun(qint64 runId, QString *error)
{
    // The run's answers file is closed before its folder is removed.
    if (runId == m_madeRunId)
        forgetRun();
    const QString path = runFolder(runId);
    // Nothing is removed when the evidence folder is not a real folder.
    if (!isRealFolder(m_folder))
        return true;
    const QFileInfo info(path);
    // A link in a run folder's place is removed itself, and its target is left alone.
    if (info.isSymLink())
        return QFile::remove(path) || setError(error, QStringLiteral("%1 could not be removed").arg(path));
    QDir dir(path);
    if (!dir.exists())
        return true;
    if (!dir.removeRecursively())
        return setError(error, QStringLiteral("%1 could not be removed whole").arg(dir.path()));
    return true;
}

bool EvidenceStore::removeAll(QString *error)
{
    bool ok = true;
    for (const EvidenceRunFolder &run : runFolders())
        ok = removeRun(run.runId, error) && ok;
    return ok;
}
