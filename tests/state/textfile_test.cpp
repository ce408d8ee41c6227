/*
 * Tests the state layer's text and file helpers. The reader splits comma-separated, quote-aware
 * items and whole lines. The writer emits CR LF lines and numbers with a sign column. Other
 * helpers decode mixed UTF-8 and Latin-1 bytes and tell binary from text. The file routines write
 * atomically, refuse anything but regular files, list folders, read listed entries and create
 * files only under a free name. Reading cases go through Items, which drains one TextReader item
 * by item. File cases work in QTemporaryDir folders and make pipes and links with POSIX calls to
 * reach the refusal paths.
 */
#include "state/programstate.h"
#include "state/textfile.h"

#include <QDir>
#include <QMap>
#include <QFile>
#include <QTemporaryDir>
#include "gtest_qt.h"
#include "writefault.h"

#include <QFileInfo>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <functional>

namespace {
// Collects every item ReadItem yields until it reports the end. Blank lines come back as empty
// items, so the result shows line structure as well as commas.
QStringList Items(const QString &text)
{
    TextReader r(text);
    QStringList out;
    QString item;
    while (r.ReadItem(item))
        out << item;
    return out;
}
} // namespace

// A number that is not negative gets a blank where a minus sign would stand: 57 prints as " 57"
// and -3 as "-3".
TEST(SpacedNumber, SignBlankOrMinus)
{
    const struct {
        long long n;
        const char *text;
    } cases[] = {{0, " 0"}, {5, " 5"}, {57, " 57"}, {-3, "-3"}, {150, " 150"}};
    for (const auto &c : cases)
        EXPECT_EQ(SpacedNumber(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST(AdvanceIconFrame, RunsOneToSevenThenZero)
{
    // The frame counter is program-wide state, so it is reset first; otherwise the sequence would
    // start wherever an earlier test left it.
    resetProgramState();
    QList<int> frames;
    // Nine calls cover the whole cycle of eight frames (1 to 7, then 0) and show that it starts
    // again at 1.
    for (int i = 0; i < 9; ++i)
        frames << AdvanceIconFrame();
    EXPECT_EQ(frames, (QList<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
}

TEST(ReadItem, DelimitersQuotesAndBlanks)
{
    const struct {
        const char *text;
        QStringList items;
    } cases[] = {
        {"alpha,beta\r\n", {"alpha", "beta"}},
        {"\"alpha,beta\"\r\n", {"alpha,beta"}},
        {"  lead,  blanks\r\n", {"lead", "blanks"}},
        {"one\r\n\r\ntwo\r\n", {"one", "", "two"}},
        {"a,b\nc", {"a", "b", "c"}},                  // bare LF and no final line end
        {"\"say \"\"hi\"\"\",x\r\n", {"say \"hi\"", "x"}}, // doubled quote inside quotes
        {"\"unclosed, to the end", {"unclosed, to the end"}},
        {"a,,b\r\n", {"a", "", "b"}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(Items(QString::fromUtf8(c.text)), c.items) << c.text;
}

TEST(ReadItem, PastTheEndIsAnError)
{
    TextReader r(QStringLiteral("only\r\n"));
    QString item;
    EXPECT_TRUE(r.ReadItem(item));
    // After the only item the reader is at its end, and a further read fails rather than yielding
    // an empty item.
    EXPECT_FALSE(r.ReadItem(item));
    // Braces are needed here: with parentheses, "TextReader empty(QString())" would declare a
    // function instead of a reader.
    TextReader empty{QString()};
    EXPECT_FALSE(empty.ReadItem(item));
    EXPECT_FALSE(empty.ReadTextLine(item));
}

TEST(ReadTextLine, WholeLinesWithoutTheirEnds)
{
    // ReadTextLine does not split at commas and keeps the blank after one. The last line is
    // returned even without a line end.
    TextReader r(QStringLiteral("a, b\r\n\r\nlast"));
    QString line;
    QStringList lines;
    while (r.ReadTextLine(line))
        lines << line;
    EXPECT_EQ(lines, (QStringList{"a, b", "", "last"}));
}

TEST(QuoteItem, WrittenItemsReadBackWhole)
{
    // A line break alone (found by fuzzing) or inside an item is quoted too.
    const QStringList values = {"plain", "with, comma", "say \"hi\"", " leading blank", "", "Ünïcødé, too",
                                "\n", "two\r\nlines", "cr\ronly"};
    for (const QString &v : values) {
        // Each quoted value is followed by a second item, so the check also proves that the
        // quoting ends exactly where the value ends.
        const QString line = QuoteItem(v) + QStringLiteral(",next\r\n");
        EXPECT_EQ(Items(line), (QStringList{v, "next"})) << v.toStdString();
    }
    // A value with nothing special in it is written without quotes.
    EXPECT_EQ(QuoteItem(QStringLiteral("plain")), QStringLiteral("plain"));
}

TEST(TextWriter, CrLfLinesAndNumberPrintForm)
{
    TextWriter w;
    w.WriteNumberLine(5);
    w.WriteNumberLine(-2);
    w.WriteTextLine(QStringLiteral("Grüße"));
    // Each number line is the SpacedNumber form, then a blank, then CR LF. Text lines are written
    // as UTF-8.
    EXPECT_EQ(w.bytes(), QByteArray(" 5 \r\n-2 \r\n") + QString::fromUtf8("Grüße").toUtf8() + "\r\n");
}

TEST(TextWriter, FailedSaveKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.txt"));
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old\r\n");
    }
    TextWriter w;
    w.WriteTextLine(QStringLiteral("new"));
    // A target inside a missing folder cannot be written.
    EXPECT_FALSE(w.save(dir.filePath(QStringLiteral("missing/kept.txt"))));
    EXPECT_FALSE(w.error().isEmpty());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The original file must still hold its old bytes after the failed save elsewhere.
    EXPECT_EQ(f.readAll(), QByteArray("old\r\n"));
    // The same writer saves again after a failure, and the folder listing then shows that no
    // temporary file was left beside the target.
    EXPECT_TRUE(w.save(path));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"kept.txt"}); // no temporary left
}

TEST(DecodeFileText, Utf8WithLatin1Fallback)
{
    EXPECT_EQ(DecodeFileText(QString::fromUtf8("Zürich\r\n").toUtf8()), QString::fromUtf8("Zürich\r\n"));
    // A Latin-1 line beside a UTF-8 line: each keeps its letters.
    const QByteArray mixed = QByteArray("M\xfcnchen\r\n") + QString::fromUtf8("Zürich").toUtf8();
    EXPECT_EQ(DecodeFileText(mixed), QString::fromUtf8("München\r\nZürich"));
}

// Text and binary told apart wherever the deciding bytes stand: in the
// blocks counted together or in the bytes after the last whole block.
TEST(LooksBinary, ANulOrManyStrayControlCharacters)
{
    const auto text = [](int length) { return QByteArray(length, 'a'); };
    // Returns a copy of bytes with the character c put at each listed index.
    const auto with = [](QByteArray bytes, const QList<qsizetype> &at, char c) {
        for (qsizetype i : at)
            bytes[i] = c;
        return bytes;
    };
    const struct {
        const char *what;
        QByteArray bytes;
        bool binary;
    } cases[] = {
        {"empty", QByteArray(), false},
        {"plain text", text(100), false},
        {"lines and tabs", QByteArray("a\tb\r\nc\n").repeated(40), false},
        {"a NUL in the first block", with(text(100), {3}, '\0'), true},
        {"a NUL in the last, short part", with(text(100), {98}, '\0'), true},
        {"nine control characters, one in eleven", with(text(100), {0, 1, 2, 40, 41, 42, 97, 98, 99}, '\x01'), true},
        {"eight control characters", with(text(100), {0, 1, 2, 40, 41, 42, 98, 99}, '\x01'), false},
        {"nine, but fewer than one in twenty", with(text(200), {0, 1, 2, 40, 41, 42, 197, 198, 199}, '\x1b'), false},
        {"nine in the short part only", with(text(41), {32, 33, 34, 35, 36, 37, 38, 39, 40}, '\x7'), true},
        {"a block full of them",
         with(text(64), {32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47,
                         48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63},
              '\x1f'),
         true},
        {"bytes above 127 are text", QByteArray(300, '\xe9'), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(LooksBinary(c.bytes), c.binary) << c.what;
}

TEST(LeadingNumber, NumberAtTheStart)
{
    const struct {
        const char *text;
        double value;
        bool found;
    } cases[] = {{"45", 45, true}, {"  30", 30, true}, {"45s", 45, true}, {"12.5", 12.5, true},
                 {"abc", 0, false}, {"", 0, false}, {" 5 ", 5, true}};
    for (const auto &c : cases) {
        bool found = false;
        EXPECT_DOUBLE_EQ(LeadingNumber(QString::fromLatin1(c.text), &found), c.value) << c.text;
        EXPECT_EQ(found, c.found) << c.text;
    }
}

namespace {
// A missing or unreadable file gives a marker instead of empty bytes, so it can never be mistaken
// for an empty file.
QByteArray FileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

void PutFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
} // namespace

TEST(WriteFileAtomically, AFailedWriteKeepsTheOldFileAndSaysWhy)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("userdata.kvx");
    PutFile(path, "old settings\r\n");
    QString error;
    {
        // The writes fail while this object is in scope; the block ends the failure before the
        // file is checked.
        ScopedWriteFailure full;
        EXPECT_FALSE(WriteFileAtomically(path, QByteArray(4096, 'x'), &error));
    }
    EXPECT_EQ(FileBytes(path), "old settings\r\n");
    EXPECT_FALSE(error.isEmpty());
    // Nothing half-written is left beside it.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"userdata.kvx"});

    // The same writer succeeds once the space is back, keeping the file's mode.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    EXPECT_TRUE(WriteFileAtomically(path, "new\r\n", &error)) << error.toStdString();
    EXPECT_EQ(FileBytes(path), "new\r\n");
    EXPECT_FALSE(QFileInfo(path).permission(QFileDevice::ReadGroup));
    EXPECT_TRUE(QFileInfo(path).permission(QFileDevice::WriteOwner));
}

TEST(ReadRegularFile, RefusesWhatIsNotARegularFileWithoutBlocking)
{
    QTemporaryDir dir;
    const QString pipe = dir.filePath("pipe");
    // Opening a FIFO for reading blocks until a writer appears, so a plain open would hang this
    // test. The refusal has to come without opening it that way.
    ASSERT_EQ(mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    QByteArray bytes;
    QString error;
    EXPECT_FALSE(ReadRegularFile(pipe, -1, bytes, &error));
    EXPECT_EQ(error, "it is not a regular file");
    // A folder and a missing path are refused as well; only the pipe's message is checked word for
    // word.
    EXPECT_FALSE(ReadRegularFile(dir.path(), -1, bytes, &error));
    EXPECT_FALSE(ReadRegularFile(dir.filePath("missing"), -1, bytes, &error));

    TextReader reader;
    // TextReader::open refuses the pipe too, so text reading cannot block on it.
    EXPECT_FALSE(reader.open(pipe));

    const QString file = dir.filePath("file");
    PutFile(file, "abcdef");
    // A limit of 4 keeps only the first four bytes, and -1 reads the whole file.
    ASSERT_TRUE(ReadRegularFile(file, 4, bytes, &error));
    EXPECT_EQ(bytes, "abcd");
    ASSERT_TRUE(ReadRegularFile(file, -1, bytes, &error));
    EXPECT_EQ(bytes, "abcdef");
}

TEST(ListFolderFiles, EveryEntryButFoldersWithWhetherItIsRegularOrALink)
{
    QTemporaryDir dir;
    PutFile(dir.filePath("b.edt"), "b");
    PutFile(dir.filePath(".hidden.edt"), "h");
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe.edt")).constData(), 0600), 0);
    ASSERT_TRUE(QFile::link(dir.filePath("b.edt"), dir.filePath("link.edt")));
    // Links to a folder and to a missing target are listed as well. The expected map shows that
    // folders are left out but links are kept, whatever they point at.
    ASSERT_TRUE(QFile::link(dir.filePath("folder"), dir.filePath("folderlink")));
    ASSERT_TRUE(QFile::link(dir.filePath("gone"), dir.filePath("dangling.edt")));
    QVector<FolderFile> files;
    ASSERT_TRUE(ListFolderFiles(dir.path(), files));
    // A link to a regular file is a link, not a regular file of the folder.
    QMap<QString, std::pair<bool, bool>> kinds; // regular, link
    for (const FolderFile &f : files)
        kinds.insert(f.name, {f.regular, f.link});
    // The map holds {regular, link} for each name. The dot file is listed, the pipe is neither,
    // and both links are links only, the dangling one included.
    const QMap<QString, std::pair<bool, bool>> expected{
        {"b.edt", {true, false}},    {".hidden.edt", {true, false}},  {"pipe.edt", {false, false}},
        {"link.edt", {false, true}}, {"dangling.edt", {false, true}}};
    EXPECT_EQ(kinds, expected);
    QString error;
    // A folder that cannot be listed fails and gives a reason.
    EXPECT_FALSE(ListFolderFiles(dir.filePath("missing"), files, &error));
    EXPECT_FALSE(error.isEmpty());
}

// The same reads by the file's path and by its name in the folder held open.
TEST(ReadListedFile, ReadsUpToTheLimitInOneGoByPathOrInTheFolderHeldOpen)
{
    QTemporaryDir dir, elsewhere;
    PutFile(dir.filePath("file"), "abcdef");
    PutFile(elsewhere.filePath("outside"), "secret");
    // The link leads out of the folder, to a file that must not be read through it.
    ASSERT_EQ(symlink(QFile::encodeName(elsewhere.filePath("outside")).constData(),
                      QFile::encodeName(dir.filePath("link")).constData()),
              0);
    // What became a pipe since the listing gives nothing and does not block.
    ASSERT_EQ(mkfifo(QFile::encodeName(dir.filePath("pipe")).constData(), 0600), 0);
    // The folder is opened once, before the reads, and each name is then read relative to it.
    const ListedFolder folder(dir.path());
    ASSERT_TRUE(folder.isOpen());
    using Read = std::function<bool(const QString &name, qint64 max, QByteArray &bytes, QString *error)>;
    const struct {
        const char *how;
        Read read;
    } readers[] = {
        {"by path",
         [&](const QString &name, qint64 max, QByteArray &bytes, QString *error) {
             return ReadListedFile(dir.filePath(name), max, bytes, error);
         }},
        {"in the folder",
         [&](const QString &name, qint64 max, QByteArray &bytes, QString *error) {
             return folder.readListedFile(name, max, bytes, error);
         }},
    };
    for (const auto &reader : readers) {
        const struct {
            qint64 max;
            QByteArray expected;
        } limits[] = {{4, "abcd"}, {6, "abcdef"}, {64 * 1024, "abcdef"}, {0, ""}};
        for (const auto &c : limits) {
            QByteArray bytes;
            QString error;
            ASSERT_TRUE(reader.read("file", c.max, bytes, &error)) << reader.how << " " << c.max;
            EXPECT_EQ(bytes, c.expected) << reader.how << " " << c.max;
        }
        for (const char *refused : {"missing", "link"}) {
            // bytes starts non-empty, so the check proves that a refused read clears it rather
            // than leaving old data.
            QByteArray bytes = "old";
            QString error;
            EXPECT_FALSE(reader.read(refused, 10, bytes, &error)) << reader.how << " " << refused;
            EXPECT_TRUE(bytes.isEmpty()) << reader.how << " " << refused;
            EXPECT_FALSE(error.isEmpty()) << reader.how << " " << refused;
        }
        QByteArray bytes;
        QString error;
        // The result is not checked; what matters is that the call returns at all and leaves bytes
        // empty.
        reader.read("pipe", 10, bytes, &error);
        EXPECT_TRUE(bytes.isEmpty()) << reader.how;
    }
    // Only names of the folder's own entries are read through it.
    QByteArray bytes;
    // A parent step, an absolute path and an empty name are all refused, so nothing outside the
    // listed entries is reached.
    for (const QString &name : {QStringLiteral("../file"), QStringLiteral("/etc/hostname"), QString()})
        EXPECT_FALSE(folder.readListedFile(name, 10, bytes)) << name.toStdString();
    // A folder that failed to open refuses every read and says why.
    const ListedFolder missing(dir.filePath("missing"));
    EXPECT_FALSE(missing.isOpen());
    QString error;
    EXPECT_FALSE(missing.readListedFile("file", 10, bytes, &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST(CreateNewFile, NeverFollowsOrReplacesAnExistingEntry)
{
    QTemporaryDir dir, elsewhere;
    const QString target = elsewhere.filePath("stolen.htm");
    const QString link = dir.filePath("tmp1.htm");
    ASSERT_TRUE(QFile::link(target, link)); // dangling
    bool exists = false;
    // A dangling link counts as an existing entry. exists is set, and the file it points to is not
    // created.
    EXPECT_FALSE(CreateNewFile(link, "data", nullptr, &exists));
    EXPECT_TRUE(exists);
    EXPECT_FALSE(QFileInfo::exists(target));

    const QString fresh = dir.filePath("tmp2.htm");
    EXPECT_TRUE(CreateNewFile(fresh, "File Open\r\n", nullptr, &exists));
    EXPECT_EQ(FileBytes(fresh), "File Open\r\n");
    // A second create under the same name fails with exists set, and the first content stays
    // unchanged.
    EXPECT_FALSE(CreateNewFile(fresh, "again", nullptr, &exists));
    EXPECT_TRUE(exists);
    EXPECT_EQ(FileBytes(fresh), "File Open\r\n");
}
