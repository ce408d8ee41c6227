#include "ledger/evidencestore.h"

#include "state/textfile.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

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
    if (name.isEmpty() || name.size() > 18)
        return false;
    for (QChar c : name)
        if (!c.isDigit() || c.unicode() > '9')
            return false;
    bool ok = false;
    id = name.toLongLong(&ok);
    return ok && id > 0;
}
} // namespace

QString EvidenceFileStem(int position, const QString &engineName)
{
    QString slug;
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
    const QString place = QStringLiteral("%1").arg(qMax(0, position), 3, 10, QLatin1Char('0'));
    return slug.isEmpty() ? place : place + QLatin1Char('-') + slug;
}

EvidenceStore::EvidenceStore(const QString &folder) : m_folder(QDir::cleanPath(folder)) {}

QString EvidenceStore::runFolder(qint64 runId) const { return m_folder + QLatin1Char('/') + QString::number(runId); }

bool EvidenceStore::makeFolder(const QString &path, QString *error) const
{
    const QByteArray name = QFile::encodeName(path);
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
    return qMin<qint64>(input.answerHead.size(), kEvidenceHeadBytes) + input.headers.size()
        + input.screenshotPng.size();
}

EvidenceFiles EvidenceStore::keep(qint64 runId, int position, const QString &engineName, const EvidenceInput &input,
                                  QString *error)
{
    EvidenceFiles files;
    files.answerTotalBytes = qMax<qint64>(input.answerTotalBytes, input.answerHead.size());
    files.state = EvidenceState::Failed;
    if (runId <= 0) {
        setError(error, QStringLiteral("no run to keep evidence for"));
        return files;
    }
    if (runId != m_madeRunId) {
        if (!makeFolder(m_folder, error) || !makeFolder(runFolder(runId), error))
            return files;
        m_madeRunId = runId;
    }
    const QString stem = QString::number(runId) + QLatin1Char('/') + EvidenceFileStem(position, engineName);
    const QByteArray head = input.answerHead.left(kEvidenceHeadBytes);
    struct Part {
        QString name;
        const QByteArray *bytes;
        QString *field;
    };
    const QVector<Part> parts{{stem + QStringLiteral("-answer.txt"), &head, &files.answer},
                              {stem + QStringLiteral("-headers.txt"), &input.headers, &files.headers},
                              {stem + QStringLiteral("-screen.png"), &input.screenshotPng, &files.screenshot}};
    QStringList written;
    for (const Part &part : parts) {
        if (part.bytes->isEmpty() && part.field != &files.answer)
            continue;
        QString why;
        if (!WritePrivateFileAtomically(m_folder + QLatin1Char('/') + part.name, *part.bytes, &why)) {
            for (const QString &done : written)
                QFile::remove(m_folder + QLatin1Char('/') + done);
            m_madeRunId = 0; // the folder is looked at again for the next engine
            setError(error, QStringLiteral("%1: %2").arg(part.name, why));
            return EvidenceFiles{{}, {}, {}, 0, files.answerTotalBytes, EvidenceState::Failed};
        }
        written << part.name;
        *part.field = part.name;
    }
    files.answerKeptBytes = head.size();
    files.state = EvidenceState::Kept;
    return files;
}

EvidenceContent EvidenceStore::read(const EvidenceFiles &files) const
{
    EvidenceContent content;
    const QString root = QFileInfo(m_folder).canonicalFilePath();
    auto readOne = [&](const QString &relative, qint64 limit, QByteArray &into) {
        if (relative.isEmpty())
            return;
        const QString path = QDir::cleanPath(m_folder + QLatin1Char('/') + relative);
        const QString real = QFileInfo(path).canonicalFilePath();
        if (root.isEmpty() || real.isEmpty() || !real.startsWith(root + QLatin1Char('/'))
            || relative.startsWith(QLatin1Char('/')) || relative.contains(QLatin1String(".."))) {
            content.problem = QStringLiteral("%1 is not a file of the evidence folder").arg(relative);
            return;
        }
        QString why;
        if (!ReadRegularFile(path, limit, into, &why, LastLink::Refuse))
            content.problem = QStringLiteral("%1: %2").arg(relative, why);
    };
    readOne(files.answer, kEvidenceHeadBytes, content.answer);
    readOne(files.headers, 1024 * 1024, content.headers);
    readOne(files.screenshot, 64 * 1024 * 1024, content.screenshotPng);
    return content;
}

QVector<EvidenceRunFolder> EvidenceStore::runFolders() const
{
    QVector<EvidenceRunFolder> runs;
    if (!isRealFolder(m_folder))
        return runs;
    const QDir dir(m_folder);
    for (const QFileInfo &info : dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks)) {
        qint64 id = 0;
        if (isRunFolderName(info.fileName(), id))
            runs.append({id, folderBytes(info.filePath())});
    }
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
    if (runId == m_madeRunId)
        m_madeRunId = 0;
    const QString path = runFolder(runId);
    if (!isRealFolder(m_folder))
        return true;
    const QFileInfo info(path);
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
