#include "state/textfile.h"
#include "state/programstate.h"

#include <QFile>
#include <QStringDecoder>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
QString SystemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

bool SetError(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// Writes all of bytes to fd; a short write is continued, an error ends it.
bool WriteAll(int fd, const QByteArray &bytes, int &err)
{
    const char *p = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            err = errno;
            return false;
        }
        if (n == 0) {
            err = ENOSPC;
            return false;
        }
        p += n;
        left -= n;
    }
    return true;
}
// A file that exists and that its owner marked read-only, or that this
// user may not write. The write bits are looked at as well as the access
// check, since an administrator's access check passes every file.
bool IsMarkedReadOnly(const QByteArray &path)
{
    struct stat st {};
    if (::stat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.constData(), W_OK) != 0;
}

// Opening for reading never blocks (a named pipe with no writer would
// otherwise hold the open for ever); a refused link fails with ELOOP.
constexpr int kReadFlags = O_RDONLY | O_NONBLOCK | O_CLOEXEC;

int OpenForReading(const QString &path, LastLink links)
{
    return ::open(QFile::encodeName(path).constData(), kReadFlags | (links == LastLink::Refuse ? O_NOFOLLOW : 0));
}

QString OpenErrorText(int code, LastLink links)
{
    return code == ELOOP && links == LastLink::Refuse ? LinkRefusalText() : SystemError(code);
}
} // namespace

QString DecodeFileText(const QByteArray &bytes)
{
    {
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = dec.decode(bytes);
        if (!dec.hasError())
            return s;
    }
    // Mixed content: decode each line on its own.
    QString out;
    out.reserve(bytes.size());
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype nl = bytes.indexOf('\n', start);
        qsizetype end = nl < 0 ? bytes.size() : nl + 1;
        QByteArray line = bytes.mid(start, end - start);
        QStringDecoder dec(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString s = dec.decode(line);
        out += dec.hasError() ? QString::fromLatin1(line) : s;
        start = end;
    }
    return out;
}

bool TextReader::open(const QString &path, qint64 maxBytes)
{
    m_pos = 0;
    m_text.clear();
    QByteArray bytes;
    if (!ReadRegularFile(path, maxBytes, bytes, &m_error))
        return false;
    m_text = DecodeFileText(bytes);
    return true;
}

void TextReader::consumeLineEnd()
{
    const QStringView text(m_text);
    if (m_pos < text.size() && text[m_pos] == QLatin1Char('\r'))
        ++m_pos;
    if (m_pos < text.size() && text[m_pos] == QLatin1Char('\n'))
        ++m_pos;
}

bool TextReader::ReadTextLine(QString &line)
{
    if (atEnd())
        return false;
    const QStringView text(m_text);
    qsizetype i = m_pos;
    const qsizetype n = text.size();
    while (i < n && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
        ++i;
    line = m_text.mid(m_pos, i - m_pos);
    m_pos = i;
    consumeLineEnd();
    return true;
}

bool TextReader::ReadItem(QString &item)
{
    if (atEnd())
        return false;
    // Scanned through a view: the string's own operator[] would check at
    // every character whether it must be unshared.
    const QStringView text(m_text);
    const qsizetype n = text.size();
    while (m_pos < n && (text[m_pos] == QLatin1Char(' ') || text[m_pos] == QLatin1Char('\t')))
        ++m_pos;
    if (m_pos < n && text[m_pos] == QLatin1Char('"')) {
        // A doubled quote inside a quoted item stands for one quote.
        item.clear();
        qsizetype i = m_pos + 1;
        for (;;) {
            qsizetype close = text.indexOf(QLatin1Char('"'), i);
            if (close < 0) {
                item += text.mid(i);
                m_pos = n;
                break;
            }
            item += text.mid(i, close - i);
            if (close + 1 < n && text[close + 1] == QLatin1Char('"')) {
                item += QLatin1Char('"');
                i = close + 2;
                continue;
            }
            m_pos = close + 1;
            break;
        }
        // Whatever stands between the closing quote and the delimiter is dropped.
        while (m_pos < n && text[m_pos] != QLatin1Char(',') && text[m_pos] != QLatin1Char('\r')
               && text[m_pos] != QLatin1Char('\n'))
            ++m_pos;
    } else {
        qsizetype i = m_pos;
        while (i < n && text[i] != QLatin1Char(',') && text[i] != QLatin1Char('\r') && text[i] != QLatin1Char('\n'))
            ++i;
        item = m_text.mid(m_pos, i - m_pos);
        m_pos = i;
    }
    if (m_pos < n && text[m_pos] == QLatin1Char(','))
        ++m_pos;
    else
        consumeLineEnd();
    return true;
}

namespace {
// 1 for a control character other than a tab or a line end, else 0.
inline unsigned StrayControl(unsigned char u) { return (u < 32) & (u != '\r') & (u != '\n') & (u != '\t'); }
} // namespace

bool LooksBinary(const QByteArray &bytes)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype n = bytes.size();
    if (std::memchr(p, 0, size_t(n)))
        return true;
    // Counted in blocks of a fixed size without a branch, which the compiler
    // turns into instructions that take many bytes at once: every script
    // passes through here at every start.
    constexpr qsizetype kBlock = 32;
    qsizetype control = 0;
    qsizetype i = 0;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned char inBlock = 0;
        for (qsizetype k = 0; k < kBlock; ++k)
            inBlock += StrayControl(p[i + k]);
        control += inBlock;
    }
    for (; i < n; ++i)
        control += StrayControl(p[i]);
    return control > 8 && control * 20 > n;
}

double LeadingNumber(const QString &text, bool *found)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text[i] == QLatin1Char(' '))
        ++i;
    qsizetype start = i;
    if (i < n && (text[i] == QLatin1Char('-') || text[i] == QLatin1Char('+')))
        ++i;
    bool digits = false;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ++i;
        digits = true;
    }
    if (i < n && text[i] == QLatin1Char('.')) {
        ++i;
        while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
            ++i;
            digits = true;
        }
    }
    if (found)
        *found = digits;
    if (!digits)
        return 0;
    return text.mid(start, i - start).toDouble();
}

bool TextReader::ReadNumber(double &value)
{
    QString item;
    if (!ReadItem(item))
        return false;
    value = LeadingNumber(item);
    return true;
}

void TextWriter::WriteTextLine(const QString &text)
{
    m_bytes += text.toUtf8();
    m_bytes += "\r\n";
}

void TextWriter::WriteNumberLine(long long n)
{
    WriteTextLine(SpacedNumber(n) + QLatin1Char(' '));
}

namespace {
// mode: the new file's; -1 keeps the old file's (0644 for a new one).
bool writeAtomically(const QString &path, const QByteArray &bytes, QString *error, bool durable, int mode)
{
    const QByteArray target = QFile::encodeName(path);
    if (IsMarkedReadOnly(target))
        return SetError(error, QStringLiteral("the file is marked read-only"));
    // The new file lies in the same folder, so that the rename that puts it
    // in place is atomic. Its name never ends in a data file's extension.
    QByteArray temp = target + ".XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0)
        return SetError(error, SystemError(errno));
    struct stat old {};
    if (mode < 0)
        mode = ::stat(target.constData(), &old) == 0 && S_ISREG(old.st_mode) ? int(old.st_mode & 07777) : 0644;
    int err = 0;
    bool ok = WriteAll(fd, bytes, err);
    if (ok && ::fchmod(fd, mode_t(mode)) != 0) {
        err = errno;
        ok = false;
    }
    if (ok && durable && ::fsync(fd) != 0) {
        err = errno;
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (ok && ::rename(temp.constData(), target.constData()) != 0) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(temp.constData());
        return SetError(error, SystemError(err));
    }
    return true;
}
} // namespace

bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error, bool durable)
{
    return writeAtomically(path, bytes, error, durable, -1);
}

bool WritePrivateFileAtomically(const QString &path, const QByteArray &bytes, QString *error)
{
    // The temporary file is the user's alone from its creation (mkostemp).
    return writeAtomically(path, bytes, error, false, S_IRUSR | S_IWUSR);
}

QString LinkRefusalText()
{
    return QStringLiteral("it is a symbolic link, not a file of its own");
}

bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *error, LastLink links)
{
    return ReadRegularFilePart(path, 0, maxBytes, bytes, error, links);
}

bool ReadRegularFilePart(const QString &path, qint64 offset, qint64 maxBytes, QByteArray &bytes, QString *error,
                         LastLink links)
{
    bytes.clear();
    // Opening without blocking: a named pipe with no writer would otherwise
    // hold the open for ever.
    const int fd = OpenForReading(path, links);
    if (fd < 0)
        return SetError(error, OpenErrorText(errno, links));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return SetError(error, QStringLiteral("it is not a regular file"));
    }
    if (offset < 0 || offset > st.st_size || ::lseek(fd, off_t(offset), SEEK_SET) != off_t(offset)) {
        ::close(fd);
        return SetError(error, QStringLiteral("it ends before byte %1").arg(offset));
    }
    const qint64 size = st.st_size - offset;
    const qint64 want = maxBytes >= 0 ? qMin<qint64>(maxBytes, size) : size;
    bytes.reserve(want);
    char buffer[64 * 1024];
    while (maxBytes < 0 || bytes.size() < maxBytes) {
        const qint64 room = maxBytes < 0 ? qint64(sizeof buffer) : qMin<qint64>(sizeof buffer, maxBytes - bytes.size());
        const ssize_t n = ::read(fd, buffer, size_t(room));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return SetError(error, SystemError(err));
        }
        if (n == 0)
            break;
        bytes.append(buffer, n);
    }
    ::close(fd);
    return true;
}

namespace {
// Reads at most maxBytes of the file opened as fd, and closes it.
bool ReadOpenedListedFile(int fd, qint64 maxBytes, QByteArray &bytes, QString *error)
{
    if (fd < 0) {
        const int err = errno;
        bytes.clear();
        return SetError(error, OpenErrorText(err, LastLink::Refuse));
    }
    bytes.clear();
    // Read through a buffer on the stack, so that the bytes are held in a
    // block of their own size: a caller may keep thousands of them.
    char chunk[16 * 1024];
    for (;;) {
        const qint64 want = std::min<qint64>(qint64(sizeof chunk), maxBytes - bytes.size());
        if (want <= 0)
            break;
        ssize_t n;
        do
            n = ::read(fd, chunk, size_t(want));
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            const int err = errno;
            ::close(fd);
            bytes.clear();
            return SetError(error, SystemError(err));
        }
        bytes.append(chunk, qsizetype(n));
        if (n < want) // a regular file's end
            break;
    }
    ::close(fd);
    return true;
}
} // namespace

bool ReadListedFile(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *error)
{
    return ReadOpenedListedFile(OpenForReading(path, LastLink::Refuse), maxBytes, bytes, error);
}

ListedFolder::ListedFolder(const QString &path)
    : m_fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC))
{}

ListedFolder::~ListedFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

bool ListedFolder::readListedFile(const QString &name, qint64 maxBytes, QByteArray &bytes, QString *error) const
{
    if (m_fd < 0 || name.isEmpty() || name.contains(QLatin1Char('/'))) {
        bytes.clear();
        return SetError(error, SystemError(m_fd < 0 ? EBADF : EINVAL));
    }
    const int fd = ::openat(m_fd, QFile::encodeName(name).constData(), kReadFlags | O_NOFOLLOW);
    return ReadOpenedListedFile(fd, maxBytes, bytes, error);
}

bool ListFolderFiles(const QString &path, QVector<FolderFile> &files, QString *error)
{
    files.clear();
    const QByteArray folder = QFile::encodeName(path);
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return SetError(error, SystemError(errno));
    const int dirFd = ::dirfd(dir);
    errno = 0;
    while (const dirent *e = ::readdir(dir)) {
        const unsigned char type = e->d_type;
        if (type == DT_DIR)
            continue;
        bool regular = type == DT_REG;
        bool link = type == DT_LNK;
        struct stat st {};
        if (type == DT_UNKNOWN && ::fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
            if (S_ISDIR(st.st_mode))
                continue;
            link = S_ISLNK(st.st_mode);
            regular = S_ISREG(st.st_mode);
        }
        // A link to a folder is left out as a folder is; any other link is
        // listed as what it is, never as the file it leads to.
        if (link && ::fstatat(dirFd, e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            continue;
        // File names are UTF-8 here, as QFile::decodeName reads them; decoded
        // straight from the entry, without a copy of the bytes first.
        files.append({QString::fromUtf8(e->d_name, qsizetype(std::strlen(e->d_name))), regular, link});
        errno = 0;
    }
    const int err = errno;
    ::closedir(dir);
    if (err != 0)
        return SetError(error, SystemError(err));
    return true;
}

bool CreateNewFile(const QString &path, const QByteArray &bytes, QString *error, bool *exists)
{
    if (exists)
        *exists = false;
    // O_EXCL fails on any existing entry, a dangling link included;
    // O_NOFOLLOW keeps a link from being followed in any case.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        if (exists)
            *exists = errno == EEXIST || errno == ELOOP;
        return SetError(error, SystemError(errno));
    }
    int err = 0;
    bool ok = WriteAll(fd, bytes, err);
    if (::close(fd) != 0 && ok) {
        err = errno;
        ok = false;
    }
    if (!ok) {
        ::unlink(name.constData());
        return SetError(error, SystemError(err));
    }
    return true;
}

AppendOnlyFile::~AppendOnlyFile() { close(); }

bool AppendOnlyFile::open(const QString &path, QString *error)
{
    close();
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return SetError(error, OpenErrorText(errno, LastLink::Refuse));
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return SetError(error, QStringLiteral("it is not a regular file"));
    }
    // A file left by an earlier run with a looser mode is closed again.
    if ((st.st_mode & 077) != 0 && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const int err = errno;
        ::close(fd);
        return SetError(error, SystemError(err));
    }
    m_fd = fd;
    m_size = st.st_size;
    return true;
}

bool AppendOnlyFile::append(const QByteArray &bytes, qint64 &at, QString *error)
{
    if (m_fd < 0)
        return SetError(error, QStringLiteral("the file is not open"));
    int err = 0;
    if (!WriteAll(m_fd, bytes, err)) {
        // What part of the record went out is cut off again; a file that
        // cannot be cut is closed, so that a reopening learns its real end.
        if (::ftruncate(m_fd, off_t(m_size)) != 0)
            close();
        return SetError(error, SystemError(err));
    }
    at = m_size;
    m_size += bytes.size();
    return true;
}

bool AppendOnlyFile::close(QString *error)
{
    if (m_fd < 0)
        return true;
    const int result = ::close(m_fd);
    const int err = errno;
    m_fd = -1;
    return result == 0 || SetError(error, SystemError(err));
}

bool TextWriter::save(const QString &path, bool durable)
{
    return WriteFileAtomically(path, m_bytes, &m_error, durable);
}

QString OneLineText(const QString &text)
{
    QString line = text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QString QuoteItem(const QString &item)
{
    const bool plain = !item.contains(QLatin1Char(',')) && !item.contains(QLatin1Char('"'))
        && !item.contains(QLatin1Char('\r')) && !item.contains(QLatin1Char('\n')) && !item.startsWith(QLatin1Char(' '))
        && !item.startsWith(QLatin1Char('\t'));
    if (plain)
        return item;
    QString inner = item;
    inner.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + inner + QLatin1Char('"');
}
