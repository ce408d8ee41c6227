// The category refresh and the upload of scripts the maker lacks.
#include "fakehtmlview.h"
#include "submission/catalogrefresh.h"
#include "run/runprocedure.h"
#include "run/viewfetch.h"
#include "submission/formpages.h"
#include "state/programstate.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A well-formed category file: a heading line, then a cats ... endcats block with two names, every
// line ending in CRLF. Rows that expect a replacement compare the stored file with exactly these
// bytes.
const char *kCategoryFile = "Korvane categories\r\ncats\r\nArts\r\nBusiness\r\nendcats\r\n";
// init writes this before each test. Every row that rejects the download expects these bytes to
// remain unchanged.
const char *kOldFile = "old\r\ncats\r\nOld\r\nendcats\r\n";

// Returns an empty array when the file cannot be opened, so a missing file fails the comparison
// instead of stopping the test.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
} // namespace

// All tests share one temporary directory for the object's lifetime. init rewrites the program
// state and the old category file in it before each test function and each data row.
class CatalogRefreshTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

    // Posts a maker page as the run window does: through its page file.
    EngineOutcome postThroughPageFile(PageSubmitter &submitter, const MakerPage &page)
    {
        // The page goes to a file in the temporary directory first, and its local file address is
        // handed to SubmitPage. If that write fails, the submitter is never called and PageError
        // with 0 comes back.
        const QString pagePath = m_dir.filePath("tmp3.htm");
        if (!WritePageFile(pagePath, page.lines))
            return {EngineOutcome::PageError, 0};
        return submitter.SubmitPage({QUrl::fromLocalFile(pagePath).toString(), page.engineName, page.displayUrl, page.upload});
    }

private slots:
    void init()
    {
        // Program state is global, so it is reset first. The 0.2 second waits keep the rows that
        // expect no answer in time short.
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = m_dir.path();
        s.MakerServer = "http://maker.example";
        s.CategoryRefreshSeconds = 0.2;
        s.ChecklistSeconds = 0.2;
        QFile f(m_dir.filePath("wizdata.kvx"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(kOldFile);
    }

    void checklistItems_data()
    {
        QTest::addColumn<QString>("checklist");
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("holds");
        // Items are the texts between brackets and match case-sensitively, so "[Acme.edt]" does
        // not hold "acme.edt". An unclosed final item still counts, and a page without brackets
        // yields no items.
        QTest::newRow("found") << "[a.edt][acme.edt]" << "acme.edt" << true;
        QTest::newRow("letter case differs") << "[Acme.edt]" << "acme.edt" << false;
        QTest::newRow("text outside brackets is ignored") << "acme.edt [b.edt]" << "acme.edt" << false;
        QTest::newRow("last item without ]") << "[a.edt] [acme.edt" << "acme.edt" << true;
        QTest::newRow("empty checklist") << "" << "acme.edt" << false;
        QTest::newRow("error page") << "<html>Not Found</html>" << "acme.edt" << false;
    }
    void checklistItems()
    {
        QFETCH(QString, checklist);
        QFETCH(QString, name);
        QFETCH(bool, holds);
        QCOMPARE(ChecklistHolds(checklist, name), holds);
        QCOMPARE(ChecklistItems(checklist).contains(name), holds);
        // These file-name checks do not depend on the row: backslash and slash paths both reduce
        // to their last component, and a bare name comes back unchanged.
        QCOMPARE(ScriptFileName("C:\\Korvane\\data\\acme.edt"), QString("acme.edt"));
        QCOMPARE(ScriptFileName("/home/ann/data/acme.edt"), QString("acme.edt"));
        QCOMPARE(ScriptFileName("acme.edt"), QString("acme.edt"));
    }

    void refresh_data()
    {
        QTest::addColumn<FakeDocument>("document");
        QTest::addColumn<QByteArray>("file");
        QTest::newRow("a category file replaces the old one")
            << FakeDocument{kCategoryFile} << QByteArray(kCategoryFile);
        // Holds one byte above 0x7F and has no final CRLF. The document's text and its raw bytes
        // differ, and the expected file is the raw bytes, so the refresh must store the body it
        // received rather than re-encode the text.
        const QByteArray latin1 = "Korvane categories\r\ncats\r\nCaf\xe9s\r\nBusiness\r\nendcats";
        QTest::newRow("stored byte for byte, not converted")
            << FakeDocument{QString::fromLatin1(latin1), 200, false, false, latin1} << latin1;
        QTest::newRow("an error status leaves it") << FakeDocument{kCategoryFile, 404} << QByteArray(kOldFile);
        QTest::newRow("a page that is no category file leaves it")
            << FakeDocument{"<html>Server busy</html>"} << QByteArray(kOldFile);
        // The same content as kCategoryFile behind a leading quote character, which the row name
        // says the next start could not read.
        QTest::newRow("a file the next start could not read leaves it")
            << FakeDocument{"\"Korvane categories\r\ncats\r\nArts\r\nBusiness\r\nendcats\r\n"} << QByteArray(kOldFile);
        QTest::newRow("a count out of range leaves it")
            << FakeDocument{"Korvane\r\ncats\r\nArts\r\nBusiness\r\nendcats\r\negr99999999999\r\n"} << QByteArray(kOldFile);
        // QByteArrayLiteral keeps the embedded NUL byte, where a plain C string would end.
        QTest::newRow("binary bytes leave it")
            << FakeDocument{QString(), 200, false, false, QByteArrayLiteral("Korvane\r\ncats\r\nA\0\r\nB\r\nendcats\r\n")}
            << QByteArray(kOldFile);
        // The third FakeDocument field stands for no answer in time and the fourth for a refused
        // connection, as the row names show; neither may touch the file.
        QTest::newRow("nothing in time leaves it") << FakeDocument{QString(), 0, true} << QByteArray(kOldFile);
        QTest::newRow("a refused connection leaves it") << FakeDocument{QString(), 0, false, true} << QByteArray(kOldFile);
    }
    void refresh()
    {
        QFETCH(FakeDocument, document);
        QFETCH(QByteArray, file);
        FakeHtmlView view(nullptr, false);
        // Only the category file's address is answered. RefreshCategoryFile fetches through the
        // view and writes into AppDir, and the bytes on disk are then compared with the row's
        // expectation.
        view.documents.insert("http://maker.example/wizard/wizdata.kvx", document);
        RefreshCategoryFile(FetchThroughView(&view), programState().AppDir);
        QCOMPARE(readAll(m_dir.filePath("wizdata.kvx")), file);
    }

    void refreshLeavesAReadOnlyFile()
    {
        const QString path = m_dir.filePath("wizdata.kvx");
        // With the old file read-only, the refresh must report failure, keep the old bytes and
        // leave the write permission off rather than forcing it back on.
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        FakeHtmlView view(nullptr, false);
        view.documents.insert("http://maker.example/wizard/wizdata.kvx", {kCategoryFile});
        QVERIFY(!RefreshCategoryFile(FetchThroughView(&view), programState().AppDir));
        QCOMPARE(readAll(path), QByteArray(kOldFile));
        QCOMPARE(QFileInfo(path).permissions() & QFile::WriteOwner, QFile::Permissions());
        // Restores owner write, because the next init opens this file for writing and its QVERIFY
        // would fail on a read-only file.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    }

    void upload()
    {
        FakeHtmlView workingView(nullptr, false), fetch(nullptr, false);
        RunScreen screen;
        PageSubmitter submitter(&workingView, screen, nullptr);
        QVector<MakerPage> posts;
        // Records every MakerPage it receives and posts it through a page file, so the test can
        // check both the page data and the HTML the working view got.
        const MakerPagePoster post = [&](const MakerPage &p) {
            posts << p;
            return postThroughPageFile(submitter, p);
        };
        ScriptUpload upload;
        upload.email = "ann@example.com";
        upload.appDir = m_dir.path();
        QVector<EngineRow> work;
        const QString dataDir = m_dir.filePath("data");
        QDir().mkpath(dataDir);
        for (const char *name : {"known.edt", "Mine.edt", "theirs.edt"}) {
            QFile f(dataDir + "/" + name);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Each script holds a closing TEXTAREA tag. The form must escape it so the script
            // cannot end the form's text area early; the check on the posted page expects it as
            // &lt;/TEXTAREA&gt;.
            f.write(QByteArray("script ") + name + "\r\n</TEXTAREA>\r\n");
            work.append({name, "SPIDER", f.fileName()});
        }
        // The items span two CRLF lines. Mine.edt appears only as mine.edt, and matching is
        // case-sensitive, so it is the one script the maker lacks; known and theirs are listed,
        // which gives a count of 1.
        fetch.documents.insert("http://maker.example/wizdata/checklist.dat", {"[known.edt][mine.edt]\r\n[theirs.edt]"});
        QCOMPARE(UploadNewScripts(FetchThroughView(&fetch), work, upload, post), 1);
        QCOMPARE(workingView.postedPages.size(), 1);
        const QString page = workingView.postedPages[0];
        QVERIFY(page.contains("<FORM ACTION=\"http://maker.example/cgi-bin/wizard/updateeng.cgi\" METHOD=GET>"));
        QVERIFY(page.contains("script Mine.edt\r\n&lt;/TEXTAREA&gt;\r\n</TEXTAREA>"));
        QVERIFY(page.contains("name=email Value=\"ann@example.com\""));
        QCOMPARE(posts.size(), 1);
        QCOMPARE(posts[0].engineName, QString("Updating The Data Files at Korvane to Reflect your new additions"));
        QVERIFY(posts[0].upload);

        // No checklist in time: nothing is sent.
        FakeHtmlView silent(nullptr, false);
        silent.documents.insert("http://maker.example/wizdata/checklist.dat", {QString(), 0, true});
        QCOMPARE(UploadNewScripts(FetchThroughView(&silent), work, upload, post), 0);
        // Besides sending nothing, the view must have cancelled its unanswered fetch.
        QVERIFY(silent.cancels > 0);
        // An empty checklist: everything is sent.
        FakeHtmlView empty(nullptr, false);
        empty.documents.insert("http://maker.example/wizdata/checklist.dat", {QString()});
        QCOMPARE(UploadNewScripts(FetchThroughView(&empty), work, upload, post), 3);
    }

    // Only scripts of the data folder, of a script's size, ever leave the
    // machine, whatever the work list names.
    void uploadSendsNothingElse()
    {
        FakeHtmlView workingView(nullptr, false), fetch(nullptr, false);
        RunScreen screen;
        PageSubmitter submitter(&workingView, screen, nullptr);
        const MakerPagePoster post = [&](const MakerPage &p) { return postThroughPageFile(submitter, p); };
        ScriptUpload upload;
        upload.appDir = m_dir.path();
        const QString dataDir = m_dir.filePath("data");
        QDir().mkpath(dataDir);
        // secret.edt sits in the temporary folder itself, outside data, so naming it in the work
        // list must not send it.
        QFile secret(m_dir.filePath("secret.edt"));
        QVERIFY(secret.open(QIODevice::WriteOnly));
        secret.write("private\r\n");
        secret.close();
        QFile big(dataDir + "/big.edt");
        QVERIFY(big.open(QIODevice::WriteOnly));
        QVERIFY(big.resize(100LL * 1024 * 1024)); // sparse: no disk used
        big.close();
        // A link inside the data folder, named like a script, that leads to
        // a file outside it.
        const QString link = dataDir + "/key.edt";
        QVERIFY(QFile::link(secret.fileName(), link));
        // Four entries, each refused for its own reason: outside the data folder, a system file,
        // too large, and a link. Refusals come back in work-list order, named by file name.
        const QVector<EngineRow> work{{"Secret", "SPIDER", secret.fileName()},
                                      {"Passwords", "SPIDER", "/etc/passwd"},
                                      {"Big", "SPIDER", big.fileName()},
                                      {"Key", "SPIDER", QDir::toNativeSeparators(link)}};
        fetch.documents.insert("http://maker.example/wizdata/checklist.dat", {QString()});
        QStringList refused;
        QCOMPARE(UploadNewScripts(FetchThroughView(&fetch), work, upload, post, &refused), 0);
        QVERIFY(workingView.postedPages.isEmpty());
        QCOMPARE(refused.size(), 4);
        QVERIFY(refused[2].startsWith("big.edt (it is larger than"));
        QCOMPARE(refused[3], QString("key.edt (it is a symbolic link, not a file of its own)"));
    }
};

QTEST_MAIN(CatalogRefreshTest)
#include "catalogrefresh_test.moc"
