#pragma once
// The program's plain-text data files: CR LF lines, items separated by
// commas or line ends, double quotes protecting commas. Files are read whole
// and decoded as UTF-8 (Latin-1 for lines that are not UTF-8), and written
// whole as UTF-8 with CR LF through a temporary file that replaces the old
// one only when everything was written.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

class TextReader {
public:
    TextReader() = default;
    explicit TextReader(const QString &text) : m_text(text) {}

    // Reads the whole file. False (with error() set) when it cannot be read.
    bool open(const QString &path, qint64 maxBytes = -1);
    void setText(const QString &text) { m_text = text; m_pos = 0; }

    bool atEnd() const { return m_pos >= m_text.size(); }
    // The next whole line without its line end. False past the end.
    bool ReadTextLine(QString &line);
    // The next item. False past the end of the file.
    bool ReadItem(QString &item);
    // An item read as a number: the decimal number at its start, 0 if none.
    bool ReadNumber(double &value);

    QString error() const { return m_error; }

private:
    void consumeLineEnd();
    QString m_text;
    qsizetype m_pos = 0;
    QString m_error;
};

class TextWriter {
public:
    void WriteTextLine(const QString &text);
    // A number on its own line, in print form: " 5 " or "-3 ".
    void WriteNumberLine(long long n);
    // Writes everything to path, replacing the file only on success.
    bool save(const QString &path, bool durable = true);
    QString error() const { return m_error; }
    QByteArray bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QString m_error;
};

// Decodes file bytes: UTF-8 where valid, otherwise Latin-1 line by line.
QString DecodeFileText(const QByteArray &bytes);
// Bytes that are not text: a NUL byte, or more than a few control
// characters other than line ends and tabs, one in twenty or more.
bool LooksBinary(const QByteArray &bytes);
// The decimal number at the start of a text (leading blanks skipped, a
// decimal point allowed); 0 when it does not start with one.
double LeadingNumber(const QString &text, bool *found = nullptr);
// An item as it must be written so that ReadItem gives it back whole:
// unchanged unless it holds a comma, a double quote, a line break or leading
// blanks. A quoted item may run over several lines.
QString QuoteItem(const QString &item);
// The text with each line break (CR LF, CR or LF) made one blank: a value
// that must stay on one line of a file or of a one-line field.
QString OneLineText(const QString &text);
// Writes one text to a file through a new file beside it that replaces the
// old one only when every byte was written and, when durable, flushed to the
// disk. On any failure (a full disk, a file size limit, a lost device) the
// old file stays as it was and error says why. A file marked read-only is
// never replaced.
bool WriteFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr,
                         bool durable = true);
// The same for a file only the user may read (mode 0600 from its first
// byte), without the flush to the disk: for records worth less than the
// time of a run, which a crash still leaves whole, old or new.
bool WritePrivateFileAtomically(const QString &path, const QByteArray &bytes, QString *error = nullptr);

// Whether a symbolic link as the last part of a path is followed. Files
// that must really lie in their folder (engine scripts, which are posted and
// sent to the maker) refuse links: a link's text says nothing of where it
// leads.
enum class LastLink { Follow, Refuse };
// The reason given when a refused link was met.
QString LinkRefusalText();

// Reads at most maxBytes (everything when negative) of a regular file.
// Anything else (a named pipe, a device, a folder, and a symbolic link when
// refused) is refused without waiting on it, so that no entry in a data
// folder can block the program.
bool ReadRegularFile(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *error = nullptr,
                     LastLink links = LastLink::Follow);
// The same from offset on: at most maxBytes of what lies there. An offset
// past the file's end fails.
bool ReadRegularFilePart(const QString &path, qint64 offset, qint64 maxBytes, QByteArray &bytes,
                         QString *error = nullptr, LastLink links = LastLink::Follow);

// Reads at most maxBytes of a file that its folder's listing gave as a
// regular file: opened, read, closed, without asking its size first. A read
// that gives less than asked is the end (as it is for a regular file);
// whatever the entry has become since the listing (a pipe, a device) is
// opened without blocking, so the read never waits on it, and a link it
// has become is refused. The bytes are held in a block of their own size.
bool ReadListedFile(const QString &path, qint64 maxBytes, QByteArray &bytes, QString *error = nullptr);

// A folder held open while many files its listing gave are read: each is
// opened by its name within the folder, so that the folder's path is not
// walked again for every file, and every file comes from the one folder
// opened. Not copied: it owns the folder's descriptor.
class ListedFolder {
public:
    explicit ListedFolder(const QString &path);
    ~ListedFolder();
    ListedFolder(const ListedFolder &) = delete;
    ListedFolder &operator=(const ListedFolder &) = delete;

    bool isOpen() const { return m_fd >= 0; }
    // As ReadListedFile, for the file of that name in the folder. Safe to
    // call from several threads at once.
    bool readListedFile(const QString &name, qint64 maxBytes, QByteArray &bytes, QString *error = nullptr) const;

private:
    int m_fd;
};

// An entry of a folder that is not a folder itself.
struct FolderFile {
    QString name;
    // A regular file of the folder itself; otherwise a pipe, a socket, a
    // device or a symbolic link (wherever it leads).
    bool regular = false;
    bool link = false; // a symbolic link
};
// Lists the entries of a folder other than folders (and links to folders),
// hidden ones included, in the order the folder gives them. The entry types
// come with the listing; only a link, or an entry of a file system that
// does not give types, is looked at on its own.
bool ListFolderFiles(const QString &path, QVector<FolderFile> &files, QString *error = nullptr);

// Creates a new, empty regular file at path and writes bytes into it. Fails
// (exists set) when anything is already there, a symbolic link included,
// which is never followed.
bool CreateNewFile(const QString &path, const QByteArray &bytes, QString *error = nullptr, bool *exists = nullptr);

// A file only the user may read (0600) that grows by whole records, for a
// log written many times a second where a new file and a rename for each
// record would cost more than the record. An append is written in full or
// taken back (the file cut to where it was), so the file never holds half a
// record unless the program dies in the middle of one; whoever names a
// record (by where it begins and its size) does so only after append()
// returned. A symbolic link in the file's place is refused.
class AppendOnlyFile {
public:
    AppendOnlyFile() = default;
    ~AppendOnlyFile();
    AppendOnlyFile(const AppendOnlyFile &) = delete;
    AppendOnlyFile &operator=(const AppendOnlyFile &) = delete;

    // Opens path for appending, created when missing.
    bool open(const QString &path, QString *error = nullptr);
    bool isOpen() const { return m_fd >= 0; }
    // Appends bytes; at is where they begin.
    bool append(const QByteArray &bytes, qint64 &at, QString *error = nullptr);
    // Closes the file, saying whether the close (and so every write) held.
    bool close(QString *error = nullptr);

private:
    int m_fd = -1;
    qint64 m_size = 0;
};
