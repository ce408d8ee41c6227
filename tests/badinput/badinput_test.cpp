// Every file the program reads, given what a damaged disk, an old install,
// a hand edit or a confused server can leave in its place. Each row names a
// reader, a kind of bad input and what the user must get: a message, the
// entry skipped and named, or the file read as what it is. Every row also
// checks that the reader returns in time and leaves every file under the
// program's folder as it was (bytes and mode), apart from the files that
// reader always writes.
#include "catalogue/datafiles.h"
#include "submission/catalogrefresh.h"
#include "submission/formpages.h"
#include "sessions/sessionfile.h"
#include "sessions/sessionwindow.h"
#include "startup/startup.h"
#include "state/programstate.h"
#include "state/textfile.h"
#include "ui/messages.h"
#include "update/categorydownload.h"
#include "update/downloadlist.h"

#include "gtest_qt.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// ---- what a reader gave ------------------------------------------------

struct Outcome {
    enum Kind { Read, Message, Skipped };
    Kind kind = Read;
    QString detail;     // the message's title or text, the skipped entry's name and reason
    QStringList values; // what was read, in order
};

const char *KindName(Outcome::Kind k)
{
    return k == Outcome::Read ? "read" : k == Outcome::Message ? "message" : "skipped";
}

std::string Describe(const Outcome &o)
{
    QString values = o.values.join(QStringLiteral(" | "));
    if (values.size() > 200)
        values = values.left(200) + QStringLiteral("...");
    return QStringLiteral("%1 [%2] {%3}").arg(QLatin1String(KindName(o.kind)), o.detail.left(300), values).toStdString();
}

// What a row expects.
struct Expect {
    enum Kind { AsValid, ReadHolding, Nothing, MessageTitled, SkippedNamed, NotApplicable };
    Kind kind = NotApplicable;
    QString text; // the value that must be read, the title, the name
};
Expect AsValid() { return {Expect::AsValid, {}}; }
Expect ReadHolding(const QString &value) { return {Expect::ReadHolding, value}; }
// Read without error and nothing taken from it.
Expect Nothing() { return {Expect::Nothing, {}}; }
Expect Msg(const QString &title) { return {Expect::MessageTitled, title}; }
Expect Skip(const QString &name) { return {Expect::SkippedNamed, name}; }
Expect NA() { return {Expect::NotApplicable, {}}; }

// "" when the outcome meets the expectation.
QString Check(const Expect &e, const Outcome &got, const Outcome &valid)
{
    switch (e.kind) {
    case Expect::AsValid:
        if (got.kind == Outcome::Read && got.values == valid.values)
            return {};
        return QStringLiteral("expected the same as the valid file: ") + QString::fromStdString(Describe(valid));
    case Expect::ReadHolding:
        for (const QString &v : got.values)
            if (got.kind == Outcome::Read && v.contains(e.text))
                return {};
        return QStringLiteral("expected a read holding ") + e.text;
    case Expect::Nothing:
        if (got.kind == Outcome::Read && got.values.isEmpty())
            return {};
        return QStringLiteral("expected nothing read and no complaint");
    case Expect::MessageTitled:
        if (got.kind == Outcome::Message && got.detail.contains(e.text))
            return {};
        return QStringLiteral("expected the message ") + e.text;
    case Expect::SkippedNamed:
        if (got.kind == Outcome::Skipped && got.detail.contains(e.text))
            return {};
        return QStringLiteral("expected the entry skipped and named: ") + e.text;
    case Expect::NotApplicable:
        return {};
    }
    return {};
}

// ---- the bad inputs ------------------------------------------------------

enum class Bad { Empty, Binary, InvalidUtf8, Huge, LongLine, CrWithoutLf, ReadOnly, Folder, Count };
const char *const kBadNames[] = {"empty",        "binary bytes", "invalid UTF-8", "a 50 MB file",
                                 "a 10 MB line", "CR without LF", "read-only",    "a folder"};

constexpr qint64 kHugeBytes = 50 * 1024 * 1024;
constexpr qint64 kLongLineBytes = 10 * 1024 * 1024;

QByteArray BinaryBytes()
{
    QByteArray b;
    quint32 x = 2463534242u;
    for (int i = 0; i < 4096; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b.append(char(x & 0xff));
    }
    // Commas and line ends among the noise, so that readers find "items".
    for (int i = 0; i < b.size(); i += 37)
        b[i] = i % 2 ? ',' : '\n';
    return b;
}

// ---- one file format and its reader ---------------------------------------

struct Format {
    const char *name;
    QString file;                   // the file read, relative to the program's folder
    QByteArray valid;               // "@DATA@" stands for the data folder's path
    QByteArray filler;              // one more line of what the file repeats, for the 50 MB file
    QByteArray fillerBefore = {};   // the filler goes before this text (at the end when empty)
    QByteArray longLineStart;       // the line that gets 10 MB longer begins with this
    QByteArray utf8Needle;          // a byte that is not UTF-8 goes after this
    QStringList alwaysWritten = {}; // files this reader writes every time (relative)
    std::function<Outcome(const QString &appDir)> read;
    // The program's writer of this file, for the read-only and folder rows:
    // what the user is told. Empty when no writer is reached without a view.
    std::function<Outcome(const QString &appDir)> write = {};
    // For a cut of the valid file: "" when the outcome fits what is left.
    // Values read from a cut file are the starts of the whole file's values.
    bool cutsShortenValues = true;
    std::function<QString(const QByteArray &left, const Outcome &)> cutRule = {};
    Expect expect[int(Bad::Count)];
};

QByteArray Expand(const QByteArray &bytes, const QString &appDir)
{
    QByteArray b = bytes;
    return b.replace("@DATA@", QFile::encodeName(DataDirPath(appDir)));
}

void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Writes what comes before `at` in valid, then filler lines up to the size,
// then the rest, in large blocks.
void WriteHuge(const QString &path, const QByteArray &valid, const QByteArray &filler, const QByteArray &before)
{
    const qsizetype at = before.isEmpty() ? valid.size() : valid.indexOf(before);
    ASSERT_GE(at, 0);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(valid.left(at));
    QByteArray block;
    while (block.size() < 1024 * 1024)
        block += filler;
    while (f.size() + block.size() < kHugeBytes)
        f.write(block);
    f.write(valid.mid(at));
}

void WriteLongLine(const QString &path, const QByteArray &valid, const QByteArray &lineStart)
{
    const qsizetype start = valid.indexOf(lineStart);
    ASSERT_GE(start, 0);
    qsizetype end = start;
    while (end < valid.size() && valid[end] != '\r' && valid[end] != '\n')
        ++end;
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(valid.left(end));
    const QByteArray block(1024 * 1024, 'x');
    for (qint64 n = 0; n < kLongLineBytes; n += block.size())
        f.write(block);
    f.write(valid.mid(end));
}

// Puts the bad input of the given kind where the format's file belongs.
void PlaceBadInput(const Format &fmt, Bad bad, const QString &appDir)
{
    const QString path = QDir(appDir).filePath(fmt.file);
    QFile::remove(path);
    const QByteArray valid = Expand(fmt.valid, appDir);
    switch (bad) {
    case Bad::Empty:
        WriteBytes(path, {});
        break;
    case Bad::Binary:
        WriteBytes(path, BinaryBytes());
        break;
    case Bad::InvalidUtf8: {
        QByteArray b = valid;
        const qsizetype at = b.indexOf(fmt.utf8Needle);
        ASSERT_GE(at, 0) << fmt.name;
        b.insert(at + fmt.utf8Needle.size(), '\xe9');
        WriteBytes(path, b);
        break;
    }
    case Bad::Huge:
        WriteHuge(path, valid, fmt.filler, fmt.fillerBefore);
        break;
    case Bad::LongLine:
        WriteLongLine(path, valid, fmt.longLineStart);
        break;
    case Bad::CrWithoutLf: {
        QByteArray b = valid;
        WriteBytes(path, b.replace("\r\n", "\r"));
        break;
    }
    case Bad::ReadOnly:
        WriteBytes(path, valid);
        ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
        break;
    case Bad::Folder:
        ASSERT_TRUE(QDir().mkpath(path));
        WriteBytes(QDir(path).filePath(QStringLiteral("inside.txt")), "a file in the folder\r\n");
        break;
    case Bad::Count:
        break;
    }
}

// ---- the state of the program's folder -------------------------------------

// Any write, replacement or change of mode moves the change time or the
// inode, so these tell a changed file without reading 50 MB twice.
struct FileState {
    bool folder = false;
    unsigned mode = 0;
    qint64 size = 0;
    quint64 inode = 0;
    qint64 changedNs = 0;
    qint64 modifiedNs = 0;
    bool operator==(const FileState &) const = default;
};

QMap<QString, FileState> FolderState(const QString &root)
{
    QMap<QString, FileState> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            continue;
        FileState s;
        s.folder = S_ISDIR(st.st_mode);
        s.mode = st.st_mode & 07777;
        if (!s.folder) {
            s.size = st.st_size;
            s.inode = st.st_ino;
            s.changedNs = qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
            s.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        }
        out.insert(QDir(root).relativeFilePath(path), s);
    }
    return out;
}

// The names of the files that changed, appeared or went away.
QStringList ChangedFiles(const QMap<QString, FileState> &before, const QMap<QString, FileState> &after,
                         const QStringList &allowed)
{
    QStringList changed;
    for (auto it = before.begin(); it != before.end(); ++it)
        if (!allowed.contains(it.key()) && after.value(it.key()) != it.value())
            changed << it.key();
    for (auto it = after.begin(); it != after.end(); ++it)
        if (!allowed.contains(it.key()) && !before.contains(it.key()))
            changed << it.key() + QStringLiteral(" (new)");
    return changed;
}

// ---- a deadline per row ------------------------------------------------------

// A reader that hangs ends the test at once, naming the row.
char g_rowName[512];
void ReportHang(int)
{
    static const char what[] = "\nA reader did not return in time: ";
    (void)!::write(2, what, sizeof what - 1);
    (void)!::write(2, g_rowName, std::strlen(g_rowName));
    (void)!::write(2, "\n", 1);
    ::_exit(3);
}

class RowDeadline {
public:
    RowDeadline(const std::string &row, unsigned seconds)
    {
        std::snprintf(g_rowName, sizeof g_rowName, "%s", row.c_str());
        std::signal(SIGALRM, ReportHang);
        ::alarm(seconds);
        m_timer.start();
    }
    ~RowDeadline() { ::alarm(0); }
    qint64 elapsedMs() const { return m_timer.elapsed(); }

private:
    QElapsedTimer m_timer;
};

// A reader must be done well within this, even for 50 MB of input on a
// busy machine.
constexpr qint64 kPromptMs = 6000;
constexpr unsigned kHangSeconds = 60;

// ---- a complete program folder -----------------------------------------------

const QByteArray kUserData = "Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\n"
                             "me@site.example\r\nmail.korvane.example\r\n45\r\n6\r\nEnd Of User Data File\r\n";
const QByteArray kCategories = "Korvane Categories\r\ncats\r\nArts\r\nBusiness\r\nComputers\r\nendcats\r\negr2\r\nad1\r\n";
const QByteArray kManual = "Manual One,http://one.example/add,Type your site\r\nManual Two,http://two.example/add,NA\r\n";
const QByteArray kScriptA = "Korvane engine script\r\nVersion 2\r\nName:Engine A\r\nType:SPIDER\r\nComment\r\n"
                            "[ENGINE INFO]\r\nForm\r\nURL=http://a.example/add.cgi\r\nMETHOD=POST\r\n[FIELD INFO]\r\n"
                            "text,url,%URL%\r\n[EOF]\r\n";
const QByteArray kBadScript = "Korvane engine script\r\nVersion 2\r\nName:Bad Engine\r\nType:FFA\r\nComment\r\n"
                              "[ENGINE INFO]\r\nForm\r\nURL=http://bad.example/add.cgi\r\nMETHOD=POST\r\n[FIELD INFO]\r\n"
                              "text,url,%URL%\r\nhidden,greeting,Hello\r\narea,about,%SITEDES%\r\n[EOF]\r\n";
const QByteArray kIndex = " 4 \r\nSPIDER,Engine A,@DATA@/a.edt\r\nFFA,Engine B,@DATA@/b.edt\r\n";
const QByteArray kSession = "[KORVANE PRO POSTRIDER DATA FILE]\r\n[SUBMITTER]\r\nJo Bloggs\r\n[MAILTO]\r\njo@site.example\r\n"
                            "[DESCRIP]\r\nMy Site\r\n[URL]\r\nhttp://site.example/\r\n[CAT]\r\nArts\r\n[STATE]\r\nKent\r\n"
                            "[COUNTRY]\r\nUnited Kingdom\r\n[KEY1]\r\nk1\r\n[KEY2]\r\nk2\r\n[KEY3]\r\nk3\r\n[KEY0]\r\nk0\r\n"
                            "[DESC]\r\nLine one\r\nLine two\r\n[EOF]\r\n";
const QByteArray kDownloadList = "a.edt,Engine A\r\nb.edt,Engine B\r\n";
const QByteArray kChecklist = "Scripts held\r\n[a.edt]\r\n[b.edt]\r\n";

void MakeProgramFolder(const QString &app)
{
    QDir().mkpath(DataDirPath(app));
    WriteBytes(QDir(app).filePath(QStringLiteral("userdata.kvx")), kUserData);
    WriteBytes(QDir(app).filePath(QStringLiteral("wizdata.kvx")), kCategories);
    WriteBytes(QDir(app).filePath(QStringLiteral("mansub.kvx")), kManual);
    WriteBytes(QDir(DataDirPath(app)).filePath(QStringLiteral("a.edt")), kScriptA);
    QByteArray b = kScriptA;
    WriteBytes(QDir(DataDirPath(app)).filePath(QStringLiteral("b.edt")), b.replace("Engine A", "Engine B"));
    WriteBytes(QDir(DataDirPath(app)).filePath(QStringLiteral("englist.dat")), Expand(kIndex, app));
}

SiteData Site()
{
    SiteData s;
    s.submitter = "Jo Bloggs";
    s.email = "jo@site.example";
    s.siteTitle = "My Site";
    s.siteUrl = "http://site.example/";
    s.category = "Arts";
    s.state = "Kent";
    s.country = "United Kingdom";
    s.description = "A site";
    s.keywords = {"k0", "k1", "k2", "k3"};
    return s;
}

// ---- the readers, as the program calls them -------------------------------

// What start-up tells the user under one title, or nothing.
std::optional<StartupMessage> StartupMessageTitled(const StartupOutcome &o, const QString &title)
{
    for (const StartupMessage &m : o.messages)
        if (m.title == title)
            return m;
    return std::nullopt;
}

Outcome StartupUserData(const QString &app)
{
    const StartupOutcome o = ReadStartupFiles(app);
    if (auto m = StartupMessageTitled(o, QStringLiteral("User Data File")))
        return {Outcome::Message, m->title + QLatin1Char(' ') + m->text, {o.data.email}};
    return {Outcome::Read, {},
            {o.data.email, QString::number(o.data.serverWaitSeconds), QString::number(o.data.feedbackWaitSeconds)}};
}

Outcome FirstRunAddress(const QString &app)
{
    const QString email = UserDataEmail(app);
    return {Outcome::Read, {}, email.isEmpty() ? QStringList() : QStringList{email}};
}

Outcome StartupCategories(const QString &app)
{
    const StartupOutcome o = ReadStartupFiles(app);
    if (auto m = StartupMessageTitled(o, QStringLiteral("Category File")))
        return {Outcome::Message, m->title + QLatin1Char(' ') + m->text, o.data.categories};
    return {Outcome::Read, {}, o.data.categories};
}

Outcome StartupScript(const QString &app)
{
    const StartupOutcome o = ReadStartupFiles(app);
    if (auto m = StartupMessageTitled(o, QStringLiteral("Engine Scripts Skipped")))
        return {Outcome::Skipped, m->text, {}};
    if (auto m = StartupMessageTitled(o, QStringLiteral("Engine Data")))
        return {Outcome::Message, m->title + QLatin1Char(' ') + m->text, {}};
    Outcome out;
    for (const EngineRow &row : o.data.catalogue)
        if (row.file.endsWith(QLatin1String("bad.edt")))
            out.values << row.name << row.type;
    return out;
}

Outcome RunScript(const QString &app)
{
    const EnginePage page = WriteEnginePage(QDir(DataDirPath(app)).filePath(QStringLiteral("bad.edt")),
                                            QStringLiteral("Bad Engine"), QDir(app).filePath(QStringLiteral("tmp1.htm")),
                                            Site());
    if (page.status != EnginePage::Written)
        return {Outcome::Message, QStringLiteral("Error in Script ") + page.detail, {}};
    return {Outcome::Read, {}, page.lines};
}

Outcome UploadedScript(const QString &app)
{
    ScriptUpload upload;
    upload.appDir = app;
    upload.email = QStringLiteral("me@site.example");
    QStringList refused;
    QStringList pageLines;
    const bool sent = UploadScript(QDir::toNativeSeparators(QDir(DataDirPath(app)).filePath(QStringLiteral("bad.edt"))),
                                   upload,
                                   [&](const MakerPage &page) {
                                       pageLines = page.lines;
                                       return EngineOutcome{};
                                   },
                                   &refused);
    if (!sent)
        return {Outcome::Skipped, refused.join(QLatin1Char(' ')), {}};
    return {Outcome::Read, {}, pageLines};
}

Outcome EngineIndex(const QString &app)
{
    EngineCatalogue cat;
    QString error;
    if (!LoadEngineIndex(app, cat, &error))
        return {Outcome::Message, QStringLiteral("Engine Data ") + error, {}};
    Outcome out;
    for (const EngineRow &row : cat)
        out.values << row.name;
    return out;
}

Outcome ManualEngines(const QString &app)
{
    ManualEngineList list;
    int count = 0;
    bool cut = false;
    QString problem;
    FillManualEngineList(app, list, count, &cut, &problem);
    if (!problem.isEmpty())
        return {Outcome::Message, QStringLiteral("Manual Engines ") + problem, {}};
    if (cut)
        return {Outcome::Message, QStringLiteral("Manual Engines: more than the list can hold"), {}};
    Outcome out;
    for (const ManualEngine &m : list)
        out.values << m.name;
    return out;
}

Outcome SavedSession(const QString &app)
{
    LoadedSession s;
    QString why;
    if (!ReadSessionFile(QDir(DataDirPath(app)).filePath(QStringLiteral("my site.sav")), s, &why))
        return {Outcome::Message, QStringLiteral("Session Not Loaded ") + why, {}};
    Outcome out;
    for (const auto *field : {&s.submitter, &s.email, &s.siteTitle, &s.siteUrl, &s.category, &s.state, &s.country,
                              &s.keywords[0], &s.keywords[1], &s.keywords[2], &s.keywords[3], &s.description})
        if (*field)
            out.values << **field;
    return out;
}

QString DocumentText(const QString &path)
{
    QByteArray bytes;
    ReadRegularFile(path, -1, bytes);
    return DecodeFileText(bytes);
}

Outcome ServerDownloadList(const QString &app)
{
    QByteArray bytes;
    ReadRegularFile(QDir(app).filePath(QStringLiteral("englist.dat")), -1, bytes);
    const DownloadList list = ReadDownloadList(bytes);
    if (!list.damaged.isEmpty())
        return {Outcome::Message, QStringLiteral("The engine list is not a list: ") + list.damaged, {}};
    Outcome out;
    for (const ScriptListEntry &e : list.scripts)
        out.values << e.fileName << e.engineName;
    if (!list.refused.isEmpty()) {
        out.kind = Outcome::Skipped;
        for (const RefusedScriptName &r : list.refused.mid(0, 3))
            out.detail += r.name.left(40) + QStringLiteral(": ") + r.reason + QLatin1Char(' ');
    }
    return out;
}

Outcome ServerChecklist(const QString &app)
{
    const QString text = DocumentText(QDir(app).filePath(QStringLiteral("checklist.dat")));
    const QSet<QString> held = ChecklistItems(text);
    Outcome out;
    for (const char *name : {"a.edt", "b.edt", "c.edt"}) {
        const QString script = QLatin1String(name);
        // The run reads the items once; asking about one name must agree.
        if (held.contains(script) != ChecklistHolds(text, script))
            return {Outcome::Message, QStringLiteral("the checklist's items and its matcher disagree on ") + script, {}};
        if (held.contains(script))
            out.values << script;
    }
    return out;
}

// ---- the writers, for the read-only rows -------------------------------------

Outcome OptionsSave(const QString &app)
{
    QString error;
    if (!WriteUserDataFile(app, QStringLiteral("Created using Korvane Postrider"), QStringLiteral("new@site.example"),
                           QStringLiteral("60"), QStringLiteral("9"), &error))
        return {Outcome::Message, error, {}};
    return {};
}

Outcome IndexRebuild(const QString &app)
{
    const StartupOutcome o = ReadStartupFiles(app);
    if (auto m = StartupMessageTitled(o, QStringLiteral("Engine Data")))
        return {Outcome::Message, m->title + QLatin1Char(' ') + m->text, {}};
    return {};
}

Outcome SessionSave(const QString &app)
{
    ScriptedMessages messages;
    const bool saved = SaveSession(DataDirPath(app), Site());
    const QString title = messages.shown.isEmpty() ? QString() : messages.shown.last().title;
    return {saved ? Outcome::Read : Outcome::Message, title, {}};
}

// ---- what a cut of the valid file must give ---------------------------------

// The lines of what is left, a cut-off last line included.
QList<QByteArray> LinesLeft(const QByteArray &left)
{
    QList<QByteArray> lines = QByteArray(left).replace("\r\n", "\n").split('\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Nothing read that the file did not hold: every value is the start of a
// value read from the whole file or of one of its items (a cut shortens an
// item, never makes one up).
QString NothingInvented(const Outcome &got, const Outcome &whole, const QByteArray &valid)
{
    QStringList known = whole.values;
    for (const QByteArray &item : QByteArray(valid).replace('\r', '\n').replace(',', '\n').split('\n'))
        known << QString::fromUtf8(item);
    for (const QString &v : got.values) {
        if (std::none_of(known.begin(), known.end(), [&](const QString &k) { return k.startsWith(v); }))
            return QStringLiteral("read a value the file does not hold: ") + v.left(80);
    }
    return {};
}

QString MessageWhen(bool short_, const Outcome &got)
{
    if (short_ && got.kind != Outcome::Message)
        return QStringLiteral("a short file must be explained");
    if (!short_ && got.kind != Outcome::Read)
        return QStringLiteral("a file with everything needed must be read without a message");
    return {};
}

// ---- the table ----------------------------------------------------------------

QVector<Format> Formats()
{
    const QString bad = QStringLiteral("bad.edt");
    const QString script = QStringLiteral("data/bad.edt");
    const QStringList index = {QStringLiteral("data/englist.dat")};
    const QStringList page = {QStringLiteral("tmp1.htm")};
    QVector<Format> f;
    // The expectations, in order: empty, binary bytes, invalid UTF-8, a 50 MB
    // file, a 10 MB line, CR without LF, read-only, a folder.
    f.append({.name = "userdata.kvx at start-up", .file = "userdata.kvx", .valid = kUserData, .filler = "more\r\n",
              .longLineStart = "me@site", .utf8Needle = "me@site", .alwaysWritten = index, .read = StartupUserData,
              .write = OptionsSave,
              .cutRule = [](const QByteArray &left, const Outcome &got) { return MessageWhen(LinesLeft(left).size() < 6, got); },
              .expect = {Msg("User Data File"), Msg("User Data File"), ReadHolding(QStringLiteral("me@siteé.example")),
                         AsValid(), Msg("User Data File"), AsValid(), AsValid(), Msg("User Data File")}});
    f.append({.name = "userdata.kvx for the welcome window", .file = "userdata.kvx", .valid = kUserData,
              .filler = "more\r\n", .longLineStart = "me@site", .utf8Needle = "me@site", .read = FirstRunAddress,
              .expect = {Nothing(), Nothing(), ReadHolding(QStringLiteral("me@siteé.example")), AsValid(), Nothing(),
                         AsValid(), AsValid(), Nothing()}});
    f.append({.name = "wizdata.kvx at start-up", .file = "wizdata.kvx", .valid = kCategories, .filler = "Category\r\n",
              .fillerBefore = "endcats", .longLineStart = "Business", .utf8Needle = "Business", .alwaysWritten = index,
              .read = StartupCategories,
              .cutRule = [](const QByteArray &left, const Outcome &got) {
                  const QList<QByteArray> lines = LinesLeft(left);
                  const qsizetype cats = lines.indexOf("cats");
                  const qsizetype end = lines.indexOf("endcats");
                  const qsizetype names = cats < 0 ? 0 : (end < 0 ? lines.size() : end) - cats - 1;
                  return MessageWhen(names < 2, got);
              },
              .expect = {Msg("Category File"), Msg("Category File"), ReadHolding(QStringLiteral("Businessé")),
                         Msg("Category File"), Msg("Category File"), AsValid(), AsValid(), Msg("Category File")}});
    f.append({.name = "engine script at start-up", .file = script, .valid = kBadScript, .filler = "text,field,value\r\n",
              .fillerBefore = "[EOF]", .longLineStart = "Name:", .utf8Needle = "Bad Engine", .alwaysWritten = index,
              .read = StartupScript,
              .cutRule = [](const QByteArray &left, const Outcome &got) {
                  const QList<QByteArray> lines = LinesLeft(left);
                  const bool short_ = lines.size() < 4 || lines[2].size() < 5 || lines[3].size() < 5;
                  if (short_ != (got.kind == Outcome::Skipped))
                      return QStringLiteral("a script without its name and type must be skipped and named, and only such a one");
                  return QString();
              },
              .expect = {Skip(bad), Skip(bad), ReadHolding(QStringLiteral("Bad Engineé")), Skip(bad), Skip(bad),
                         AsValid(), AsValid(), Nothing()}});
    f.append({.name = "engine script posted by the run", .file = script, .valid = kBadScript,
              .filler = "text,field,value\r\n", .fillerBefore = "[EOF]", .longLineStart = "hidden,", .utf8Needle = "Hello",
              .alwaysWritten = page, .read = RunScript,
              // Page lines are built from the script's values, not cut from them.
              .cutsShortenValues = false,
              .cutRule = [](const QByteArray &left, const Outcome &got) {
                  if (LinesLeft(left).size() < 10 && got.kind != Outcome::Message)
                      return QStringLiteral("a script that ends before its fields is a script error");
                  return QString();
              },
              .expect = {Msg("Error in Script"), Msg("Error in Script"), ReadHolding(QStringLiteral("Helloé")),
                         Msg("Error in Script"), Msg("Error in Script"), AsValid(), AsValid(), Msg("Error in Script")}});
    f.append({.name = "engine script sent to the maker", .file = script, .valid = kBadScript,
              .filler = "text,field,value\r\n", .fillerBefore = "[EOF]", .longLineStart = "hidden,", .utf8Needle = "Hello",
              .alwaysWritten = page, .read = UploadedScript,
              .expect = {Skip(bad), Skip(bad), ReadHolding(QStringLiteral("Helloé")), Skip(bad), Skip(bad), AsValid(),
                         AsValid(), Skip(bad)}});
    f.append({.name = "englist.dat", .file = "data/englist.dat", .valid = kIndex, .filler = "SPIDER,Engine A,@DATA@/a.edt\r\n",
              .longLineStart = "FFA", .utf8Needle = "Engine A", .read = EngineIndex, .write = IndexRebuild,
              .expect = {Nothing(), Nothing(), ReadHolding(QStringLiteral("Engine Aé")), ReadHolding("Engine B"),
                         ReadHolding("Engine A"), AsValid(), AsValid(), Msg("Engine Data")}});
    f.append({.name = "mansub.kvx", .file = "mansub.kvx", .valid = kManual, .filler = "Manual,http://m.example/,NA\r\n",
              .longLineStart = "Manual One", .utf8Needle = "Manual One", .read = ManualEngines,
              .expect = {Nothing(), Msg("Manual Engines"), ReadHolding(QStringLiteral("Manual Oneé")),
                         Msg("Manual Engines"), ReadHolding("Manual Two"), AsValid(), AsValid(), Msg("Manual Engines")}});
    f.append({.name = "saved session", .file = "data/my site.sav", .valid = kSession, .filler = "more of the description\r\n",
              .fillerBefore = "[EOF]", .longLineStart = "Line one", .utf8Needle = "Jo Bloggs", .read = SavedSession,
              .write = SessionSave,
              .expect = {Msg("Session Not Loaded"), Msg("Session Not Loaded"), ReadHolding(QStringLiteral("Jo Bloggsé")),
                         Msg("Session Not Loaded"), Msg("Session Not Loaded"), AsValid(), AsValid(),
                         Msg("Session Not Loaded")}});
    f.append({.name = "the update's download list", .file = "englist.dat", .valid = kDownloadList,
              .filler = "x.edt,Engine X\r\n", .longLineStart = "a.edt", .utf8Needle = "Engine A",
              .read = ServerDownloadList,
              .expect = {Msg("not a list"), Msg("not a list"), ReadHolding(QStringLiteral("Engine Aé")), Msg("more than"),
                         Skip("a.edt"), AsValid(), NA(), NA()}});
    f.append({.name = "the checklist", .file = "checklist.dat", .valid = kChecklist, .filler = "[x.edt]\r\n",
              .longLineStart = "Scripts held", .utf8Needle = "Scripts held", .read = ServerChecklist,
              .expect = {Nothing(), Nothing(), AsValid(), AsValid(), AsValid(), AsValid(), NA(), NA()}});
    return f;
}

struct BadInput : ::testing::Test {
    QTemporaryDir tmp;
    QString app;
    void SetUp() override
    {
        app = tmp.path() + QStringLiteral("/app");
        programState().ServerWaitSeconds = 45;
    }
    // A fresh program folder holding the format's valid file.
    void freshFolder(const Format &fmt)
    {
        QDir(app).removeRecursively();
        MakeProgramFolder(app);
        WriteBytes(QDir(app).filePath(fmt.file), Expand(fmt.valid, app));
    }
    Outcome validOutcome(const Format &fmt)
    {
        freshFolder(fmt);
        return fmt.read(app);
    }
};

// Reads `bad` through the format's reader under a deadline and checks that
// the folder is as it was. Returns the outcome.
Outcome ReadChecked(const Format &fmt, const QString &app, const std::string &row, const QStringList &mayChange)
{
    const QMap<QString, FileState> before = FolderState(app);
    Outcome got;
    qint64 ms = 0;
    {
        RowDeadline deadline(row, kHangSeconds);
        got = fmt.read(app);
        ms = deadline.elapsedMs();
    }
    EXPECT_LT(ms, kPromptMs) << row << ": took " << ms << " ms";
    // BADINPUT_TIMES=1 lists the time of every row, to find a slow reader.
    if (qEnvironmentVariableIsSet("BADINPUT_TIMES"))
        std::fprintf(stderr, "%6lld ms  %s\n", (long long)ms, row.c_str());
    const QStringList changed = ChangedFiles(before, FolderState(app), mayChange);
    EXPECT_TRUE(changed.isEmpty()) << row << ": changed " << changed.join(", ").toStdString();
    return got;
}

} // namespace

TEST_F(BadInput, EveryFormatEveryKind)
{
    for (const Format &fmt : Formats()) {
        const Outcome valid = validOutcome(fmt);
        ASSERT_EQ(valid.kind, Outcome::Read) << fmt.name << ": the valid file " << Describe(valid);
        ASSERT_FALSE(valid.values.isEmpty()) << fmt.name;
        for (int k = 0; k < int(Bad::Count); ++k) {
            const Expect &expect = fmt.expect[k];
            if (expect.kind == Expect::NotApplicable)
                continue;
            const std::string row = std::string(fmt.name) + ", " + kBadNames[k];
            freshFolder(fmt);
            PlaceBadInput(fmt, Bad(k), app);
            const Outcome got = ReadChecked(fmt, app, row, fmt.alwaysWritten);
            const QString wrong = Check(expect, got, valid);
            EXPECT_TRUE(wrong.isEmpty()) << row << ": " << wrong.toStdString() << "\n    got " << Describe(got);

            if ((Bad(k) == Bad::ReadOnly || Bad(k) == Bad::Folder) && fmt.write) {
                // The program writes the file (the user asked for it, or it is
                // rebuilt at every start) where it cannot: the user is told,
                // and the file, or the folder in its place, stays as it was.
                const QMap<QString, FileState> before = FolderState(app);
                const Outcome written = fmt.write(app);
                EXPECT_EQ(written.kind, Outcome::Message) << row << ", writing it: " << Describe(written);
                const QStringList changed = ChangedFiles(before, FolderState(app), {});
                EXPECT_TRUE(changed.isEmpty()) << row << ", writing it: changed " << changed.join(", ").toStdString();
            }
        }
    }
}

// The valid file of every format cut after each item, each line end and in
// the middle of each item: every cut is explained or read as what is left,
// never more.
TEST_F(BadInput, EveryFormatCutAnywhere)
{
    for (const Format &fmt : Formats()) {
        const Outcome whole = validOutcome(fmt);
        const QByteArray valid = Expand(fmt.valid, app);
        QVector<qsizetype> cuts;
        qsizetype itemStart = 0;
        for (qsizetype i = 0; i < valid.size(); ++i) {
            const char c = valid[i];
            if (c == ',' || c == '\r' || c == '\n') {
                if (i > itemStart + 1)
                    cuts << itemStart + (i - itemStart) / 2;
                cuts << i << i + 1;
                itemStart = i + 1;
            }
        }
        // Every reader leaves the folder as it was, which each cut checks, so
        // one folder serves every cut.
        freshFolder(fmt);
        for (const qsizetype cut : cuts) {
            const QByteArray left = valid.left(cut);
            const std::string row = std::string(fmt.name) + ", cut after " + std::to_string(cut) + " bytes";
            WriteBytes(QDir(app).filePath(fmt.file), left);
            const Outcome got = ReadChecked(fmt, app, row, fmt.alwaysWritten);
            if (got.kind == Outcome::Read) {
                const QString invented = NothingInvented(got, whole, valid);
                EXPECT_TRUE(invented.isEmpty() || !fmt.cutsShortenValues) << row << ": " << invented.toStdString();
            }
            if (fmt.cutRule) {
                const QString wrong = fmt.cutRule(left, got);
                EXPECT_TRUE(wrong.isEmpty()) << row << ": " << wrong.toStdString() << "\n    got " << Describe(got);
            }
        }
    }
}
