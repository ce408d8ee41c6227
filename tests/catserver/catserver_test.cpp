// The catalogue server: its text helpers, the paths it serves, what it
// refuses, where uploads go, how the demonstration engines behave, and the
// program folder it prepares.
#include "catalogue.h"
#include "catserverfixture.h"
#include "formdata.h"

#include <httplib.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace catserver;

namespace {

std::string Utf8(const QString &s)
{
    return s.toStdString();
}

// Returns an empty array when the file cannot be opened, so a missing file compares equal to an
// expected empty body instead of failing on its own.
QByteArray ReadAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool WriteAll(const QString &path, const QByteArray &bytes)
{
    // Creates the parent folders first, so fixtures can write nested paths such as engs/acme.edt
    // or pages/one.html without preparing the folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    // True only if the file was opened, truncated and every byte was written. A short write counts
    // as failure.
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString ServerBinary()
{
    // The server executable, which the PrepareAppDir tests start as a separate process.
    return CatServerFixture::ServerProgram();
}

} // namespace

// ---- text helpers ---------------------------------------------------------

TEST(FormData, DecodesComponents)
{
    // A plus becomes a space and well-formed escapes are decoded. A trailing lone percent or a
    // non-hex escape, as in "100%" and "%zz%4", passes through unchanged. "%2B" yields a literal
    // plus, so a plus produced by an escape is never turned into a space.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"plain", "plain"},
        {"a+b", "a b"},
        {"%22x%26y%22", "\"x&y\""},
        {"Stra%C3%9Fe", "Stra\xc3\x9f" "e"},
        {"100%", "100%"},
        {"%zz%4", "%zz%4"},
        {"%2B", "+"},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(DecodeFormComponent(in), out) << in;
}

TEST(FormData, ParsesFieldsInOrder)
{
    // Order and duplicates are kept. "a=" and a bare "flag" both give an empty value, and the
    // empty segment between "&&" is skipped. Names and values are decoded only after splitting, so
    // "e%3Dq" becomes the name "e=q" rather than splitting at the escaped equals sign.
    const FieldList got = ParseFormFields("z=1&a=&flag&&z=2&e%3Dq=x%3Dy");
    const FieldList want{{"z", "1"}, {"a", ""}, {"flag", ""}, {"z", "2"}, {"e=q", "x=y"}};
    EXPECT_EQ(got, want);
    // FieldValue gives the first match, "1" not "2". A missing name gives "", the same as the
    // present but empty "a".
    EXPECT_EQ(FieldValue(got, "z"), "1");
    EXPECT_EQ(FieldValue(got, "missing"), "");
}

TEST(FormData, JsonStringsAreAlwaysValid)
{
    const std::vector<std::pair<std::string, std::string>> cases{
        {"a\"b\\c", "\"a\\\"b\\\\c\""},
        {"l1\r\nl2\t", "\"l1\\r\\nl2\\t\""},
        {std::string("\x01", 1), "\"\\u0001\""},
        {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"caf\xe9", "\"caf\\u00e9\""},           // Latin-1 byte
        {"\xc3", "\"\\u00c3\""},                  // cut-off sequence
        {"\xed\xa0\x80", "\"\\u00ed\\u00a0\\u0080\""}, // surrogate
    };
    for (const auto &[in, out] : cases) {
        EXPECT_EQ(JsonString(in), out);
        QJsonParseError error;
        // Qt's parser wants an object or array at the top level, so the string is wrapped in an
        // array before it is checked.
        QJsonDocument::fromJson(QByteArray::fromStdString("[" + JsonString(in) + "]"), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << in;
    }
}

TEST(FormData, PlainFileNames)
{
    // Spaces are allowed. Empty names, any leading dot, either slash, a colon, an embedded NUL and
    // control characters are refused. The NUL case gives its length of 3 explicitly so the string
    // is not cut at the NUL.
    const std::vector<std::pair<std::string, bool>> cases{
        {"acme.edt", true}, {"my engine.edt", true}, {"", false}, {".", false}, {"..", false},
        {".hidden", false}, {"../x", false}, {"a/b", false}, {"a\\b", false}, {"c:x", false},
        {std::string("a\0b", 3), false}, {"tab\there", false},
    };
    for (const auto &[name, plain] : cases)
        EXPECT_EQ(IsPlainFileName(name), plain) << name;
}

TEST(FormData, SafeNameParts)
{
    // A run of disallowed characters collapses to one underscore, and underscores at either end
    // are dropped: "Acme Search!" gives "Acme_Search". When nothing is left, the fallback is used.
    // The third argument caps the length, so 100 'a's become 10.
    EXPECT_EQ(SafeNamePart("Acme Search!", "x"), "Acme_Search");
    EXPECT_EQ(SafeNamePart("../../etc/passwd", "x"), "etc_passwd");
    EXPECT_EQ(SafeNamePart("///", "script"), "script");
    EXPECT_EQ(SafeNamePart(std::string(100, 'a'), "x", 10), std::string(10, 'a'));
}

TEST(Catalogue, ReadsItemsAndScriptHeaders)
{
    // Items split at commas and at CRLF or LF line ends, and quotes protect a comma inside an
    // item. Empty items between commas are kept, but a final line end adds no empty item:
    // "a,,b\r\n" gives three items.
    EXPECT_EQ(ReadItems("a,b\r\n\"c,d\",e\nf"), (std::vector<std::string>{"a", "b", "c,d", "e", "f"}));
    EXPECT_EQ(ReadItems("a,,b\r\n"), (std::vector<std::string>{"a", "", "b"}));
    // The header is read from items 2 and 3, after their "Name:" and "Type:" prefixes.
    const auto header = ReadScriptHeader("x\r\ny\r\nName:Acme, Inc\r\nType:SPIDER\r\nmore");
    ASSERT_TRUE(header);
    EXPECT_EQ(header->name, "Acme");
    EXPECT_EQ(header->type, ""); // a comma splits the name, as the program reads it: " Inc" is item 4
    // With fewer than four items there is no header at all.
    EXPECT_FALSE(ReadScriptHeader("only\r\nthree\r\nitems"));
    // An item without the "Name:" prefix still yields a header, with an empty name.
    EXPECT_EQ(ReadScriptHeader("1\r\n2\r\nabc\r\nType:NEW\r\n")->name, "");
}

// The sample catalogue is consistent: as many scripts as the category file
// promises, every one readable, of a known type, pointing at the server.
TEST(DemoCatalogue, IsConsistent)
{
    const Catalogue demo(Utf8(CatServerFixture::DemoCatalogueDir()));
    const auto names = demo.ScriptNames();
    const auto categories = demo.ReadFile("wizdata.kvx");
    ASSERT_TRUE(categories);
    // The category file must hold a line "egr" followed by the script count, for example
    // "egr57\r\n" for 57 scripts.
    EXPECT_NE(categories->find("egr" + std::to_string(names.size()) + "\r\n"), std::string::npos);
    EXPECT_EQ(names.size(), 57u);
    std::set<std::string> types, engineNames;
    for (const auto &name : names) {
        const auto text = demo.ReadFile("engs/" + name);
        ASSERT_TRUE(text) << name;
        const auto header = ReadScriptHeader(*text);
        ASSERT_TRUE(header) << name;
        types.insert(header->type);
        EXPECT_TRUE(engineNames.insert(header->name).second) << "two engines named " << header->name;
        const auto items = ReadItems(*text);
        // Items 0 to 9 hold the header, [ENGINE INFO], the URL line and [FIELD INFO], and the last
        // item is [EOF]. That makes 11 at least, with field triples in between.
        ASSERT_GE(items.size(), 11u) << name;
        EXPECT_EQ(items[5], "[ENGINE INFO]") << name;
        // rfind from position 0 is a prefix test: the engine address must start with the @SERVER@
        // placeholder.
        EXPECT_EQ(items[7].rfind("URL=@SERVER@/engine/", 0), 0u) << name;
        EXPECT_EQ(items[9], "[FIELD INFO]") << name;
        EXPECT_EQ((items.size() - 11) % 3, 0u) << name << ": fields come in threes before [EOF]";
        EXPECT_EQ(items.back(), "[EOF]") << name;
        // Scripts must use CRLF line ends.
        EXPECT_NE(text->find("\r\n"), std::string::npos) << name;
    }
    EXPECT_EQ(types, (std::set<std::string>{"DIRECTORY", "SPIDER", "RANDOM", "FFA", "NEW"}));
    const auto manual = demo.ReadFile("mansub.dat");
    ASSERT_TRUE(manual);
    const auto manualItems = ReadItems(*manual);
    ASSERT_FALSE(manualItems.empty());
    EXPECT_EQ(manualItems.size() % 3, 0u);
    // The manual list comes in triples, with the start page second, at indices 1, 4, 7 and so on.
    // The "@SERVER@/" prefix is removed to get a path relative to the catalogue.
    for (std::size_t i = 1; i < manualItems.size(); i += 3) {
        const std::string page = manualItems[i].substr(std::string("@SERVER@/").size());
        EXPECT_TRUE(demo.ReadFile(page)) << "manual start page " << page;
    }
}

// ---- the running server ---------------------------------------------------

class CatServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString cat = server.catalogueDir();
        // "egr2" matches the two .edt scripts written below. notes.txt and .hidden.edt exist to
        // prove that only visible .edt files are listed.
        WriteAll(cat + "/wizdata.kvx", "Heading\r\ncats\r\nArts\r\nendcats\r\negr2\r\n");
        WriteAll(cat + "/mansub.dat", "Manual One,@SERVER@/pages/one.html,NA\r\n");
        WriteAll(cat + "/engs/acme.edt",
                 CatServerFixture::ScriptText("Acme Search", "SPIDER", "@SERVER@/engine/ok/acme", "POST",
                                              {"text,url,%URL%"}));
        WriteAll(cat + "/engs/zeta.edt",
                 CatServerFixture::ScriptText("Zeta Links", "FFA", "@SERVER@/engine/ok/zeta", "GET", {}));
        WriteAll(cat + "/engs/notes.txt", "not a script");
        WriteAll(cat + "/engs/.hidden.edt", "hidden");
        WriteAll(cat + "/ad1.html", "<p>Sponsor one at @SERVER@</p>");
        WriteAll(cat + "/pages/one.html", "<form action=\"@SERVER@/engine/ok/one\"></form>");
        // Something outside the catalogue that must never be served.
        WriteAll(QFileInfo(cat).absolutePath() + "/secret.html", "TOP SECRET");
        QString error;
        // ASSERT inside SetUp ends the test if the server cannot start. The client is built
        // afterwards because the port is known only once the server is running.
        ASSERT_TRUE(server.start(&error)) << error.toStdString();
        client = std::make_unique<httplib::Client>("127.0.0.1", server.port());
        // A 10 second read timeout makes a hung server fail the test instead of blocking it.
        client->set_read_timeout(10, 0);
    }

    // The address the server puts in place of @SERVER@ in every text file it serves.
    std::string base() const { return Utf8(server.baseUrl()); }

    CatServerFixture server;
    std::unique_ptr<httplib::Client> client;
};

TEST_F(CatServerTest, ServesTheCataloguePaths)
{
    struct Case {
        const char *path;
        int status;
        std::string body; // exact body; empty: only the status is checked
    };
    // Served text has @SERVER@ replaced by base(). Without englist.dat or checklist.dat in the
    // catalogue, both are built from the visible .edt files in engs, in name order. Paths outside
    // the known set give 404.
    const std::vector<Case> cases{
        {"/wizard/wizdata.kvx", 200, "Heading\r\ncats\r\nArts\r\nendcats\r\negr2\r\n"},
        {"/wizdata/englist.dat", 200, "acme.edt,Acme Search\r\nzeta.edt,Zeta Links\r\n"},
        {"/wizdata/checklist.dat", 200, "[acme.edt]\r\n[zeta.edt]\r\n"},
        {"/wizdata/mansub.dat", 200, "Manual One," + base() + "/pages/one.html,NA\r\n"},
        {"/wizdata/engs/acme.edt", 200,
         CatServerFixture::ScriptText("Acme Search", "SPIDER", QString::fromStdString(base()) + "/engine/ok/acme",
                                      "POST", {"text,url,%URL%"})
             .toStdString()},
        {"/wizard/ad1.html", 200, "<p>Sponsor one at " + base() + "</p>"},
        {"/pages/one.html", 200, "<form action=\"" + base() + "/engine/ok/one\"></form>"},
        {"/wizard/ad2.html", 404, ""},
        {"/wizdata/engs/missing.edt", 404, ""},
        {"/wizdata/other.dat", 404, ""},
    };
    for (const auto &c : cases) {
        const auto res = client->Get(c.path);
        ASSERT_TRUE(res) << c.path;
        EXPECT_EQ(res->status, c.status) << c.path;
        // An empty expected body means only the status is compared.
        if (!c.body.empty()) {
            EXPECT_EQ(res->body, c.body) << c.path;
        }
    }
    // A published download list is served as it is.
    WriteAll(server.catalogueDir() + "/englist.dat", "acme.edt,Acme\r\n");
    // Once englist.dat exists in the catalogue, it is served as written instead of the built list.
    EXPECT_EQ(client->Get("/wizdata/englist.dat")->body, "acme.edt,Acme\r\n");
}

TEST_F(CatServerTest, UploadsGoToTheInboxOnly)
{
    // The Name: item carries path parts, which the stored file name must flatten to "Evil_Engine".
    const std::string script = "1\r\n2\r\nName:../../Evil/Engine\r\nType:NEW\r\n[EOF]\r\n";
    httplib::Params form{{"email", "me@site.example"}, {"recipient", "maker@example"},
                         {"subject", "New Wizard Data File"}, {"data", script}};
    auto res = client->Post("/cgi-bin/wizard/updateeng.cgi", form);
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The same script again, this time by GET: a second file, the first kept.
    res = client->Get("/cgi-bin/wizard/updateeng.cgi?email=me&data=" + httplib::detail::encode_query_param(script));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // Only records of kind "upload" are returned.
    const auto uploads = server.received("upload");
    ASSERT_EQ(uploads.size(), 2);
    EXPECT_EQ(uploads[0].field("subject"), "New Wizard Data File");
    // The script is recorded by size and digest only, not as text.
    for (const auto &upload : uploads) {
        // The script is compared by size and digest only. The data field is dropped from both the
        // recorded fields and the recorded query, leaving "email=me".
        EXPECT_TRUE(upload.dataIs(QByteArray::fromStdString(script)));
        EXPECT_FALSE(upload.hasField("data"));
        EXPECT_FALSE(upload.query.contains("data="));
    }
    EXPECT_EQ(uploads[1].query, "email=me");
    // records.jsonl sits beside the inbox folder and must not contain any script text.
    EXPECT_FALSE(ReadAll(server.inboxDir() + "/../records.jsonl").contains("Type:NEW"));
    QStringList stored = QDir(server.inboxDir()).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(stored.size(), 2);
    // Sorted by name, the stored files must match the order in which the uploads arrived. Two
    // identical uploads must still get two distinct names.
    EXPECT_EQ(stored, (QStringList{uploads[0].inboxFile, uploads[1].inboxFile}));
    for (const auto &name : stored) {
        EXPECT_TRUE(name.endsWith("-Evil_Engine.edt")) << name.toStdString();
        EXPECT_EQ(ReadAll(server.inboxDir() + "/" + name).toStdString(), script);
    }
    // Nothing reached the published catalogue.
    EXPECT_EQ(QDir(server.catalogueDir() + "/engs").entryList(QDir::Files | QDir::Hidden).size(), 4);
    EXPECT_EQ(client->Get("/wizdata/checklist.dat")->body, "[acme.edt]\r\n[zeta.edt]\r\n");

    // An upload without a data file is refused and stores nothing.
    res = client->Post("/cgi-bin/wizard/updateeng.cgi", httplib::Params{{"email", "me"}});
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 400);
    EXPECT_EQ(QDir(server.inboxDir()).entryList(QDir::Files).size(), 2);
}

TEST_F(CatServerTest, RecordsLogEntriesAndEnginePostsInOrder)
{
    // Non-ASCII UTF-8, quotes and an ampersand check that a value survives encoding, decoding and
    // recording unchanged.
    const std::string tricky = "Zo\xc3\xab \"quoted\" & more";
    ASSERT_TRUE(client->Post("/cgi-bin/wizard/rivlog.cgi",
                             "realname=" + httplib::detail::encode_query_param(tricky) + "&username=a%40b&url=http%3A%2F%2Fx",
                             "application/x-www-form-urlencoded"));
    // The repeated key b and the original order must both be kept, in the query and in the fields.
    ASSERT_TRUE(client->Get("/engine/ok/acme?b=2&a=1&b=3"));
    ASSERT_TRUE(client->Get("/wizard/wizdata.kvx")); // catalogue fetches are not records

    // Without a kind, received() returns log and engine records but not catalogue fetches.
    const auto got = server.received();
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got[0].kind, "log");
    EXPECT_EQ(got[0].method, "POST");
    EXPECT_EQ(got[0].field("realname").toStdString(), tricky);
    EXPECT_EQ(got[0].field("username"), "a@b");
    EXPECT_EQ(got[1].kind, "engine");
    EXPECT_EQ(got[1].path, "/engine/ok/acme");
    EXPECT_EQ(got[1].query, "b=2&a=1&b=3");
    const QList<QPair<QString, QString>> fields{{"b", "2"}, {"a", "1"}, {"b", "3"}};
    EXPECT_EQ(got[1].fields, fields);
    // Sequence numbers strictly increase. Times may be equal within the clock's resolution.
    EXPECT_LT(got[0].seq, got[1].seq);
    EXPECT_LE(got[0].time, got[1].time);

    // The same records, read over http.
    const auto json = client->Get("/_test/received");
    ASSERT_TRUE(json);
    const QJsonArray array = QJsonDocument::fromJson(QByteArray::fromStdString(json->body)).array();
    ASSERT_EQ(array.size(), 2);
    EXPECT_EQ(array[1].toObject().value("path").toString(), "/engine/ok/acme");

    // Every request, catalogue files included, is listed.
    const QJsonArray all = server.allRequests();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[2].toObject().value("path").toString(), "/wizard/wizdata.kvx");
    EXPECT_EQ(all[2].toObject().value("status").toInt(), 200);

    // After clearing, only requests made from then on are recorded, so exactly one remains.
    server.clearReceived();
    ASSERT_TRUE(client->Get("/engine/ok/again"));
    ASSERT_EQ(server.received().size(), 1);
    EXPECT_EQ(server.received()[0].path, "/engine/ok/again");
}

TEST_F(CatServerTest, DemonstrationEnginesBehaveAsNamed)
{
    struct Case {
        const char *path;
        int status;        // 0: no answer at all
        int minimumMs;
    };
    // The path picks the behaviour: ok answers at once, delay/N waits N milliseconds, status/N
    // answers with code N and ignores any further segments, and drop closes without answering.
    const std::vector<Case> cases{
        {"/engine/ok", 200, 0},
        {"/engine/ok/named-engine", 200, 0},
        {"/engine/delay/300", 200, 300},
        {"/engine/status/500", 500, 0},
        {"/engine/status/418/teapot", 418, 0},
        {"/engine/drop", 0, 0},
    };
    for (const auto &c : cases) {
        // A new client for each case keeps a dropped or delayed connection from affecting the next
        // case.
        httplib::Client fresh("127.0.0.1", server.port());
        fresh.set_read_timeout(10, 0);
        QElapsedTimer clock;
        clock.start();
        const auto res = fresh.Post(c.path, "a=1", "application/x-www-form-urlencoded");
        if (c.status == 0) {
            EXPECT_FALSE(res) << c.path;
        } else {
            ASSERT_TRUE(res) << c.path;
            EXPECT_EQ(res->status, c.status) << c.path;
        }
        // Only a lower bound is checked. Every case but the delay has a minimum of 0.
        EXPECT_GE(clock.elapsed(), c.minimumMs) << c.path;
    }
    // The last path segment "named-engine" comes back in the body as "Named Engine".
    EXPECT_NE(client->Get("/engine/ok/named-engine")->body.find("Named Engine"), std::string::npos);

    // Never: no answer within the client's patience; the request is on record.
    httplib::Client patient("127.0.0.1", server.port());
    // A 400 millisecond read timeout: 0 seconds and 400000 microseconds.
    patient.set_read_timeout(0, 400000);
    EXPECT_FALSE(patient.Get("/engine/never/sleepy"));
    // The request is recorded when it arrives, even though it is never answered.
    EXPECT_EQ(server.received().back().path, "/engine/never/sleepy");
    // The server still answers others, and stops promptly though a
    // connection is being held.
    std::thread holder([this] {
        httplib::Client c("127.0.0.1", server.port());
        c.set_read_timeout(30, 0);
        c.Get("/engine/never/held");
    });
    ASSERT_TRUE(client->Get("/engine/ok"));
    QElapsedTimer stopping;
    stopping.start();
    server.stop();
    holder.join();
    EXPECT_LT(stopping.elapsed(), 4000);
}

// ---- the demonstration program folder -------------------------------------

TEST(PrepareAppDir, WritesAReadyProgramFolder)
{
    QTemporaryDir temp;
    // A folder name with a space checks that paths with spaces are handled.
    const QString dir = temp.filePath("demo app");
    // The stale script must be removed. Files that are not .edt, and the saved session, must
    // survive.
    WriteAll(dir + "/data/retired.edt", "an engine the catalogue dropped");
    WriteAll(dir + "/data/notes.txt", "kept");
    WriteAll(dir + "/mysite.sav", "a saved session");

    auto prepare = [&] {
        QProcess p;
        p.start(ServerBinary(), {"--root", CatServerFixture::DemoCatalogueDir(), "--port", "9321", "--prepare-appdir",
                                 dir, "--email", "owner@my-site.example", "--prepare-only"});
        // Succeeds only if the process ends within 20 seconds, by a normal exit, with code 0.
        // --prepare-only makes it exit after writing the folder.
        return p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    };
    ASSERT_TRUE(prepare());

    // A fixed user file, with the --email value as its third line.
    EXPECT_EQ(ReadAll(dir + "/userdata.kvx"),
              "Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\n"
              "owner@my-site.example\r\nmail.korvane.example\r\n45\r\n6\r\nEnd Of User Data File\r\n");
    // The category file is copied byte for byte.
    EXPECT_EQ(ReadAll(dir + "/wizdata.kvx"), ReadAll(CatServerFixture::DemoCatalogueDir() + "/wizdata.kvx"));
    // mansub.dat becomes mansub.kvx, with @SERVER@ replaced by the address built from --port.
    const QByteArray manual = ReadAll(dir + "/mansub.kvx");
    EXPECT_TRUE(manual.contains(",http://127.0.0.1:9321/pages/"));
    EXPECT_FALSE(manual.contains("@SERVER@"));

    const QStringList scripts = QDir(dir + "/data").entryList({"*.edt"}, QDir::Files);
    EXPECT_EQ(scripts.size(), 57);
    EXPECT_FALSE(scripts.contains("retired.edt"));
    EXPECT_TRUE(QFile::exists(dir + "/data/notes.txt"));
    EXPECT_TRUE(QFile::exists(dir + "/mysite.sav"));
    for (const auto &name : scripts) {
        const QByteArray text = ReadAll(dir + "/data/" + name);
        EXPECT_TRUE(text.contains("\r\nURL=http://127.0.0.1:9321/engine/")) << name.toStdString();
        EXPECT_FALSE(text.contains("@SERVER@")) << name.toStdString();
    }
    // Split at LF, so each CR stays on its line. The size 1 + 57 + 1 counts the count line, one
    // line per script and the empty piece after the final LF.
    const QList<QByteArray> index = ReadAll(dir + "/data/englist.dat").split('\n');
    EXPECT_EQ(index[0], " 58 \r");
    EXPECT_EQ(index.size(), 1 + 57 + 1);
    // Each entry is type, name and the absolute path of the script inside the data folder.
    EXPECT_TRUE(index[1].startsWith("SPIDER,Acorn Web Index," + QDir(dir).absolutePath().toUtf8() + "/data/acornweb.edt"))
        << index[1].toStdString();

    // Preparing again keeps the user's own settings.
    WriteAll(dir + "/userdata.kvx", "changed by the user");
    ASSERT_TRUE(prepare());
    EXPECT_EQ(ReadAll(dir + "/userdata.kvx"), "changed by the user");
}

TEST(PrepareAppDir, ReportsBadArguments)
{
    QTemporaryDir temp;
    // Each case must end with a nonzero exit code and a message on standard error.
    const std::vector<QStringList> cases{
        {"--port", "1"},                                                        // no --root
        {"--root", temp.filePath("absent")},                                    // folder missing
        {"--root", temp.path(), "--inbox", temp.filePath("inbox")},             // inbox inside the catalogue
        {"--root", temp.path(), "--port", "http"},                              // bad port
        {"--root", temp.path(), "--bogus"},                                     // unknown option
    };
    for (const auto &args : cases) {
        QProcess p;
        p.start(ServerBinary(), args);
        // waitForFinished returns false on timeout, and ASSERT then stops the whole loop.
        ASSERT_TRUE(p.waitForFinished(10000)) << args.join(' ').toStdString();
        EXPECT_NE(p.exitCode(), 0) << args.join(' ').toStdString();
        EXPECT_FALSE(p.readAllStandardError().isEmpty()) << args.join(' ').toStdString();
    }
}
