// The request the batch run builds for a form page against the one the
// browser view sends for the same page: the catalogue server records both,
// and method, address, content type (boundary aside) and body must agree
// byte for byte, for every kind of field and every form attribute a script
// may give.
#include "submission/formposter.h"
#include "submission/formrequest.h"
#include "catalogue/datafiles.h"
#include "catserverfixture.h"
#include "htmlview/browserview.h"
#include "htmlview/htmlview.h"
#include "htmlview/useragent.h"
#include "htmlview/webengineenv.h"
#include "submission/formpages.h"
#include "state/textfile.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Every field kind, with values that a careless encoder would change:
// non-ASCII letters, markup characters, +, %, =, &, line breaks, runs of
// blanks, a name with a blank, two checked radio buttons of one name.
const QStringList kFieldLines{
    "text,title,%SITENAME%",
    "text,oneline,%SITEDES%",
    "hidden,hid,%SITEDES%",
    "hidden,raw,a+b=c%d&e;f*g-h.i_j~k",
    "radio,cat,Arts",
    "radio,cat,%CAT%",
    "radio,other,Science",
    "select,country,%COUNTRY%",
    "area,comments,%SITEDES%",
    "area,empty,",
    "text,Name With Blank,%ALLKEYS%",
    "checkbox,notify,yes",
    "text,,nameless",
    "hidden,last,%USER%",
};

SiteData TrickySite()
{
    SiteData s;
    s.submitter = QString::fromUtf8("J\xc3\xb6rg O'Brien");
    s.email = "jorg+list@example.org";
    s.siteTitle = QString::fromUtf8("Zo\xc3\xab's \"Caf\xc3\xa9\" & <b>Stra\xc3\x9f" "e</b> \xce\xa9 \xe2\x82\xac 100%");
    s.siteUrl = "http://example.org/a?b=c&d=e";
    s.category = "Arts & Crafts";
    s.state = "Kent";
    s.country = "  United   Kingdom  ";
    s.description = QString::fromUtf8("line one\nline  two\twith tab\r\nthird = 50% + more \xe2\x80\x94 end");
    s.keywords = {"alpha", QString::fromUtf8("b\xc3\xa9ta"), "gamma delta", "x&y"};
    return s;
}

QString EngineScript(const QString &action, const QString &item9)
{
    QString quoted = item9;
    quoted.replace("\"", "\"\"");
    return "Korvane script\r\nv2\r\nName:Acme\r\nType:SPIDER\r\nnotes\r\n[ENGINE INFO]\r\ninfo\r\nURL=" + action
        + "\r\n\"" + quoted + "\"\r\n[FIELD INFO]\r\n" + kFieldLines.join("\r\n") + "\r\n[EOF]\r\n";
}

} // namespace

class TestFormRequest : public QObject {
    Q_OBJECT

private:
    CatServerFixture server;
    QTemporaryDir temp;
    std::unique_ptr<QWidget> window;

    // The record of what the browser view sent for the page.
    ReceivedRequest postWithBrowser(const QStringList &page, const QString &kind)
    {
        const QString path = temp.filePath("compare.htm");
        if (!WritePageFile(path, page))
            return {};
        auto view = std::make_unique<BrowserView>(window.get());
        view->widget()->resize(400, 300);
        view->widget()->show();
        QSignalSpy loaded(view.get(), &HtmlView::RetrievalEnded);
        view->LoadUrl(FileUrlForPath(path));
        if (!loaded.wait(10000))
            return {};
        server.clearReceived();
        QSignalSpy ended(view.get(), &HtmlView::RetrievalEnded);
        view->SubmitForm();
        if (!ended.wait(10000))
            return {};
        const auto got = server.received(kind);
        return got.size() == 1 ? got[0] : ReceivedRequest{};
    }

    ReceivedRequest postWithBuilder(const QStringList &page, const QString &kind)
    {
        server.clearReceived();
        const FormRequest request = BuildFormRequest(ReadFormPage(page));
        if (!request.ok)
            return {};
        const PostResult result = PostFormRequest(request, PostSettings{5000, 5000, BrowserIdentity()});
        if (!result.outcome.succeeded())
            return {};
        const auto got = server.received(kind);
        return got.size() == 1 ? got[0] : ReceivedRequest{};
    }

    void compareRequests(const QStringList &page, const QString &kind, const QString &method)
    {
        const ReceivedRequest browser = postWithBrowser(page, kind);
        QVERIFY2(!browser.method.isEmpty(), "the browser view's post did not arrive");
        const ReceivedRequest built = postWithBuilder(page, kind);
        QVERIFY2(!built.method.isEmpty(), "the built request did not arrive");
        QCOMPARE(browser.method, method);
        QCOMPARE(built.method, browser.method);
        QCOMPARE(built.path, browser.path);
        // The network layer's addresses always write "~" as itself, where
        // the browser writes %7E; the two spellings are the same address
        // (an unreserved character), and the only difference allowed.
        QCOMPARE(built.query, QString(browser.query).replace("%7E", "~"));
        const QByteArray browserType = browser.contentType.toLatin1();
        const QByteArray builtType = built.contentType.toLatin1();
        QCOMPARE(ContentTypeWithoutBoundary(builtType), ContentTypeWithoutBoundary(browserType));
        QCOMPARE(BodyWithBoundary(built.body, builtType, "BOUNDARY"),
                 BodyWithBoundary(browser.body, browserType, "BOUNDARY"));
        // The fields really are there (not two empty bodies that agree).
        QCOMPARE(built.fields, browser.fields);
        // An upload's script is recorded by its size and digest only.
        QCOMPARE(built.dataSize, browser.dataSize);
        QCOMPARE(built.dataSha256, browser.dataSha256);
        QVERIFY(!browser.fields.isEmpty());
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(temp.isValid());
        window = std::make_unique<QWidget>();
        window->resize(500, 400);
        window->show();
    }

    void cleanupTestCase()
    {
        window.reset();
        server.stop();
    }

    void engineFormMatchesBrowser_data()
    {
        QTest::addColumn<QString>("item9");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("method");
        QTest::newRow("post") << "METHOD=POST" << "/engine/ok/compare" << "POST";
        QTest::newRow("get") << "METHOD=GET" << "/engine/ok/compare" << "GET";
        QTest::newRow("get replaces the address's query") << "METHOD=GET" << "/engine/ok/compare?old=1&x=2" << "GET";
        QTest::newRow("post keeps the address's query") << "METHOD=POST" << "/engine/ok/compare?old=1" << "POST";
        QTest::newRow("lower case") << "method=post" << "/engine/ok/compare" << "POST";
        QTest::newRow("bare word") << "POST" << "/engine/ok/compare" << "POST";
        QTest::newRow("quoted") << "METHOD='post' " << "/engine/ok/compare" << "POST";
        QTest::newRow("unknown method is GET") << "METHOD=PUT" << "/engine/ok/compare" << "GET";
        QTest::newRow("no method is GET") << "" << "/engine/ok/compare" << "GET";
        QTest::newRow("multipart") << "METHOD=POST ENCTYPE=multipart/form-data" << "/engine/ok/compare" << "POST";
        QTest::newRow("plain text") << "METHOD=POST ENCTYPE=text/plain" << "/engine/ok/compare" << "POST";
        QTest::newRow("unknown encoding") << "METHOD=POST ENCTYPE=application/json" << "/engine/ok/compare" << "POST";
        QTest::newRow("get ignores multipart") << "METHOD=GET ENCTYPE=multipart/form-data" << "/engine/ok/compare" << "GET";
        QTest::newRow("latin-1") << "METHOD=POST ACCEPT-CHARSET=ISO-8859-1" << "/engine/ok/compare" << "POST";
        QTest::newRow("latin-1 get") << "METHOD=GET accept-charset=iso-8859-1" << "/engine/ok/compare" << "GET";
        QTest::newRow("windows-1252 multipart")
            << "METHOD=POST ENCTYPE=multipart/form-data ACCEPT-CHARSET=windows-1252" << "/engine/ok/compare" << "POST";
        QTest::newRow("latin-1 plain text") << "METHOD=POST ENCTYPE=text/plain accept-charset=latin1"
                                            << "/engine/ok/compare" << "POST";
        QTest::newRow("first known charset") << "METHOD=POST accept-charset=\"x-no-such-set, utf-8 iso-8859-1\""
                                             << "/engine/ok/compare" << "POST";
        QTest::newRow("unknown charset") << "METHOD=POST accept-charset=x-no-such-set" << "/engine/ok/compare" << "POST";
        QTest::newRow("other attributes") << "METHOD=POST name=f id=g autocomplete=off novalidate"
                                          << "/engine/ok/compare" << "POST";
    }
    void engineFormMatchesBrowser()
    {
        QFETCH(QString, item9);
        QFETCH(QString, path);
        QFETCH(QString, method);
        const EnginePage page = BuildEnginePage(EngineScript(server.url(path), item9), "Acme", TrickySite());
        QCOMPARE(int(page.status), int(EnginePage::Written));
        compareRequests(page.lines, "engine", method);
    }

    // The two pages of the program's own: the log entry and a script upload.
    void ownPagesMatchBrowser()
    {
        const SiteData site = TrickySite();
        compareRequests(BuildLogPage(site, "Korvane Postrider V2.01d", server.url("/cgi-bin/wizard/rivlog.cgi")),
                        "log", "POST");
        const QStringList script = QString::fromUtf8(EngineScript(server.url("/engine/ok"), "METHOD=POST")
                                                         .toUtf8()).split("\r\n");
        compareRequests(BuildUploadPage(site.email, "maker@example.org", server.url("/cgi-bin/wizard/updateeng.cgi"),
                                        script),
                        "upload", "GET");
    }

    // The largest script the program uploads (1 MB), in the spelling that
    // grows most on its way into the address: a Latin-1 letter on each
    // line, two bytes of the file that become twelve ("%C3%A9%0D%0A").
    // The server takes it whole.
    void largestScriptUploadFits()
    {
        QByteArray file;
        while (file.size() < kMaxScriptBytes)
            file += "\xe9\n";
        TextReader reader(DecodeFileText(file));
        QStringList lines;
        QString line;
        while (reader.ReadTextLine(line))
            lines << line;
        const QStringList page = BuildUploadPage("me@example.org", "maker@example.org",
                                                 server.url("/cgi-bin/wizard/updateeng.cgi"), lines);
        const FormRequest request = BuildFormRequest(ReadFormPage(page));
        QVERIFY(request.ok);
        QVERIFY(request.url.toEncoded().size() > 6 * kMaxScriptBytes);
        const ReceivedRequest got = postWithBuilder(page, "upload");
        QCOMPARE(got.method, QString("GET"));
        QVERIFY(got.dataIs((lines.join("\r\n") + "\r\n").toUtf8()));
    }

    // Pages read as the browser reads them, without a server: what the
    // markup of the program's pages turns into.
    void readsFormPage()
    {
        const FormPage form = ReadFormPage(QStringList{
            "<!-- <form action=\"http://wrong/\"> -->",
            "<FORM ACTION=\"http://h/p?a=1&amp;b=2\" METHOD=POST>",
            "<input type=text name=t Value=\"a &quot;b&quot; &lt;c&gt; &#233;&#x3A9;\"> ",
            "<select name=s>", "<option selected>  one   two  ", "</select>",
            "<TEXTAREA NAME=a>", "x &amp; y", "</TEXTAREA>",
            "<input type=radio name=r Value=\"1\" CHECKED > ",
            "<input type=radio name=r Value=\"2\" CHECKED > ",
            "<input type=hidden name=h disabled Value=\"no\"> ",
            "<input type=\"submit\" value=\"Submit\">", "</form>",
            "<input type=hidden name=after Value=\"no\"> "});
        QVERIFY(form.hasForm);
        QCOMPARE(form.action, QString("http://h/p?a=1&b=2"));
        QCOMPARE(form.method, QString("POST"));
        const QList<FormEntry> expected{{"t", QString::fromUtf8("a \"b\" <c> \xc3\xa9\xce\xa9")},
                                        {"s", "one two"},
                                        {"a", "x & y\n"},
                                        {"r", "2", true}};
        QCOMPARE(form.entries, expected);
    }

    void refusesWhatCannotBeSent_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("error");
        QTest::newRow("no form") << "<p>nothing</p>" << "the page holds no form";
        QTest::newRow("dialog") << "<form action=\"http://h/\" method=dialog></form>" << "the form's method (dialog) sends nothing";
        QTest::newRow("not http") << "<form action=\"javascript:alert(1)\"></form>" << "the form's address is not a web address: javascript:alert(1)";
        QTest::newRow("no address") << "<form method=post></form>" << "the form's address is not a web address: ";
    }
    void refusesWhatCannotBeSent()
    {
        QFETCH(QString, markup);
        QFETCH(QString, error);
        const FormRequest r = BuildFormRequest(ReadFormPage(markup));
        QVERIFY(!r.ok);
        QCOMPARE(r.error, error);
    }

    // A form without fields sends nothing: a GET keeps its address as it
    // stands (no "?" is added, the address's own query is dropped), a POST
    // has an empty body.
    void formWithoutFieldsSendsNoEntries_data()
    {
        QTest::addColumn<QString>("markup");
        QTest::addColumn<QString>("url");
        QTest::newRow("get") << "<form action=\"http://h/add\" method=get></form>"
                             << "http://h/add";
        QTest::newRow("get with a query") << "<form action=\"http://h/add?x=1\" method=get></form>"
                                          << "http://h/add";
        QTest::newRow("post") << "<form action=\"http://h/add?x=1\" method=post></form>"
                              << "http://h/add?x=1";
    }
    void formWithoutFieldsSendsNoEntries()
    {
        QFETCH(QString, markup);
        QFETCH(QString, url);
        const FormRequest r = BuildFormRequest(ReadFormPage(markup));
        QVERIFY(r.ok);
        QCOMPARE(r.url.toString(QUrl::FullyEncoded), url);
        QVERIFY(r.body.isEmpty());
    }
};

int main(int argc, char **argv)
{
    PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    TestFormRequest test;
    return QTest::qExec(&test, argc, argv);
}

#include "formrequest_test.moc"
