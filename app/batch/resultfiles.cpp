/*
 * Checks and writes the run's result outputs along three paths: "-" goes to the given stream, an
 * existing path that is not a regular file is opened and written directly, and anything else goes
 * through WriteFileAtomically. CheckOutputPath tests the same cases before anything is sent.
 */
#include "batch/resultfiles.h"

#include "state/textfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int err) { return QString::fromLocal8Bit(std::strerror(err)); }

bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A device or a pipe: written straight, every byte and the close checked.
bool writeStraight(const QByteArray &path, const QByteArray &bytes, QString *error)
{
    // Without O_CREAT only an existing device or pipe takes this path; O_NOCTTY keeps a terminal
    // from becoming the controlling one.
    const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return fail(error, systemError(errno));
    qsizetype done = 0;
    int err = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        // A write of zero bytes is turned into EIO so the loop cannot spin forever.
        if (n <= 0) {
            err = n < 0 ? errno : EIO;
            break;
        }
        done += n;
    }
    // A close failure is reported only when no write failed first, so the earliest error wins.
    if (::close(fd) != 0 && err == 0)
        err = errno;
    return err == 0 || fail(error, systemError(err));
}

} // namespace

bool CheckOutputPath(const QString &path, QString *error)
{
    if (path == QLatin1String("-"))
        return true;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return fail(error, QStringLiteral("it is a folder"));
        // Devices and pipes need only be writable themselves; nothing is created beside them, so
        // their folder is not checked.
        if (!S_ISREG(st.st_mode))
            return ::access(name.constData(), W_OK) == 0 || fail(error, systemError(errno));
        // A writable regular file still falls through to the folder check, since its replacement
        // is a new file made in that folder.
        if (::access(name.constData(), W_OK) != 0)
            return fail(error, systemError(errno));
    }
    const QString folder = QFileInfo(path).absolutePath();
    if (!QFileInfo(folder).isDir())
        return fail(error, QStringLiteral("the folder %1 does not exist").arg(QDir::toNativeSeparators(folder)));
    // The new file is made beside the old one.
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) != 0)
        return fail(error, QStringLiteral("the folder %1 cannot be written (%2)")
                               .arg(QDir::toNativeSeparators(folder), systemError(errno)));
    return true;
}

bool WriteStream(std::FILE *stream, const QByteArray &bytes, QString *error)
{
    // Cleared first so a stale errno is not reported; when none is set the generic text is used.
    errno = 0;
    const size_t written = std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    const bool flushed = std::fflush(stream) == 0;
    if (written == size_t(bytes.size()) && flushed && !std::ferror(stream))
        return true;
    return fail(error, errno ? systemError(errno) : QStringLiteral("the output could not be written"));
}

bool WriteOutput(const QString &path, const QByteArray &bytes, std::FILE *standardOutput, QString *error)
{
    if (path == QLatin1String("-"))
        return WriteStream(standardOutput, bytes, error);
    const QByteArray name = QFile::encodeName(path);
    struct stat st {};
    if (::stat(name.constData(), &st) == 0 && !S_ISREG(st.st_mode))
        return writeStraight(name, bytes, error);
    return WriteFileAtomically(path, bytes, error);
}

bool SameOutput(const QString &a, const QString &b)
{
    if (a == QLatin1String("-") || b == QLatin1String("-"))
        return a == b;
    const QFileInfo fa(a), fb(b);
    // Paths that both exist are compared after links are resolved; otherwise only their absolute
    // forms are, so "out.json" and "./out.json" match.
    if (fa.exists() && fb.exists())
        return fa.canonicalFilePath() == fb.canonicalFilePath();
    return fa.absoluteFilePath() == fb.absoluteFilePath();
}
