// Engine pages from scripts, the log page and the upload page.
#include "gtest_qt.h"
#include "samplesite.h"
#include "submission/formpages.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Builds a script of ten header items plus the given field lines, joined with CR LF and ending
// with one. The engine marker is the sixth item, the form action the eighth, the method the ninth
// and the field marker the tenth. Defaults let a case change only the item it tests.
QString script(const QStringList &fields, const QString &item6 = "[ENGINE INFO]",
               const QString &item10 = "[FIELD INFO]", const QString &method = "METHOD=POST",
               const QString &action = "URL=http://acme.example/add.cgi")
{
    QStringList l = {"Korvane engine script", "Version 2", "Name:Name In Script", "Type:SPIDER", "Comment",
                     item6, "Form", action, method, item10};
    l += fields;
    return l.join("\r\n") + "\r\n";
}

// The page start for engine "Acme Search" with the default script. Its last line is the FORM line
// built from the script's URL and METHOD items.
const QStringList kHead = {"<HTML><HEAD></HEAD>", "<TITLE>Korvane Postrider</TITLE>", "<BODY>",
                           "<p><b>Submitting to Acme Search</b></p>",
                           "<FORM ACTION=\"http://acme.example/add.cgi\" METHOD=POST>"};
// The page end, with the closing form tag written in both cases.
const QStringList kTail = {"<input type=\"submit\" value=\"Submit\">", "</form>", "</FORM>", "</BODY></HTML>"};

QStringList page(const QStringList &fieldLines) { return kHead + fieldLines + kTail; }

// One table row: the script, the lines expected, the status expected, an optional change to the
// sample site, and the engine name for the heading.
struct PageCase {
    const char *what;
    QString scriptText;
    QStringList expected;
    EnginePage::Status status = EnginePage::Written;
    // When set, this changes the sample site before the page is built.
    std::function<void(SiteData &)> tweak = nullptr;
    QString engineName = "Acme Search";
};

class EnginePageTable : public ::testing::TestWithParam<PageCase> {
protected:
    // The sample site as the case wants it.
    static SiteData siteOf(const PageCase &c)
    {
        SiteData info = PlainSampleSite();
        if (c.tweak)
            c.tweak(info);
        return info;
    }
};

TEST_P(EnginePageTable, BuildsThePage)
{
    const PageCase &c = GetParam();
    const SiteData info = siteOf(c);
    const EnginePage p = BuildEnginePage(c.scriptText, c.engineName, info);
    // The page's detail is printed on a mismatch, so a failing case shows why the script was
    // judged.
    EXPECT_EQ(p.status, c.status) << c.what << ": " << p.detail.toStdString();
    EXPECT_EQ(p.lines, c.expected) << c.what;
}

// A form as a list of lines, for a readable difference.
QStringList formLines(const FormPage &form)
{
    // The first line holds the form's own attributes, so a mismatch in action, method, encoding or
    // charset shows apart from any entry.
    QStringList lines{QString("form %1 action [%2] method [%3] enctype [%4] charset [%5]")
                          .arg(form.hasForm)
                          .arg(form.action, form.method, form.enctype, form.acceptCharset)};
    for (const FormEntry &e : form.entries)
        lines << QString("[%1]=[%2]%3").arg(e.name, e.value, e.radio ? " radio" : "");
    return lines;
}

// The batch run reads a script's form without writing its page: what it
// reads is what the page's reader reads from the page.
TEST_P(EnginePageTable, ItsFormIsReadAsFromThePage)
{
    const PageCase &c = GetParam();
    const SiteData info = siteOf(c);
    const EnginePage page = BuildEnginePage(c.scriptText, c.engineName, info);
    const ScriptForm direct = ReadScriptForm(c.scriptText, c.engineName, info);
    EXPECT_EQ(direct.status, page.status) << c.what;
    EXPECT_EQ(direct.detail, page.detail) << c.what;
    // Only a written page has lines worth reading back; for script errors, status and detail must
    // match.
    if (page.status == EnginePage::Written) {
        EXPECT_EQ(formLines(direct.form), formLines(ReadFormPage(page.lines))) << c.what;
    }
}

// In "every kind", text, radio and hidden each give one input line, radio with CHECKED. select
// gives three lines and area gives a TEXTAREA. %ALLKEYS% joins the four keys with ", ". A bad
// sixth item gives no lines at all. A bad tenth item stops after the head. A script ending inside
// a field keeps the fields already complete. A non-web action, or an action shorter than "URL=",
// stops before the FORM line.
INSTANTIATE_TEST_SUITE_P(
    Scripts, EnginePageTable,
    ::testing::Values(
        PageCase{"every kind",
                 script({"text,url,%URL%", "radio,kind,free", "hidden,ref,12", "select,cat,%CAT%",
                         "area,desc,%SITEDES%", "[EOF]"}),
                 page({"<input type=text name=url Value=\"http://garden.example/\"> ",
                       "<input type=radio name=kind Value=\"free\" CHECKED > ",
                       "<input type=hidden name=ref Value=\"12\"> ", "<select name=cat>",
                       "<option selected>Gardening", "</select>",
                       "<TEXTAREA NAME=desc>Roses and more</TEXTAREA>"})},
        PageCase{"every placeholder",
                 script({"text,a,%SITEDES%", "text,b,%CAT%", "text,c,%URL%", "text,d,%EMAIL%", "text,e,%SITENAME%",
                         "text,f,%STATE%", "text,g,%COUNTRY%", "text,h,%USER%", "text,i,%KEY1%", "text,j,%KEY2%",
                         "text,k,%KEY3%", "text,l,%KEY4%", "area,m,%ALLKEYS%"}),
                 page({"<input type=text name=a Value=\"Roses and more\"> ",
                       "<input type=text name=b Value=\"Gardening\"> ",
                       "<input type=text name=c Value=\"http://garden.example/\"> ",
                       "<input type=text name=d Value=\"ann@example.com\"> ",
                       "<input type=text name=e Value=\"Ann's Garden\"> ", "<input type=text name=f Value=\"Kent\"> ",
                       "<input type=text name=g Value=\"United Kingdom\"> ",
                       "<input type=text name=h Value=\"Ann Author\"> ", "<input type=text name=i Value=\"roses\"> ",
                       "<input type=text name=j Value=\"tulips\"> ", "<input type=text name=k Value=\"seeds\"> ",
                       "<input type=text name=l Value=\"soil\"> ",
                       "<TEXTAREA NAME=m>roses, tulips, seeds, soil</TEXTAREA>"})},
        PageCase{"lower-case and unknown placeholders are left alone",
                 script({"text,a,%cat%", "text,b,%NOPE%", "text,c,50%"}),
                 page({"<input type=text name=a Value=\"%cat%\"> ", "<input type=text name=b Value=\"%NOPE%\"> ",
                       "<input type=text name=c Value=\"50%\"> "})},
        PageCase{"a replacement that is a later placeholder is replaced again, an earlier one is not",
                 script({"text,a,%SITEDES%", "text,b,%URL%"}),
                 page({"<input type=text name=a Value=\"Gardening\"> ",
                       "<input type=text name=b Value=\"%SITEDES%\"> "}),
                 EnginePage::Written,
                 [](SiteData &i) {
                     // Traced: field a's %SITEDES% becomes "%CAT%", and %CAT%, replaced after it,
                     // then gives "Gardening". Field b's %URL% becomes "%SITEDES%", which stays
                     // because %SITEDES% was already replaced.
                     i.description = "%CAT%";
                     i.siteUrl = "%SITEDES%";
                 }},
        PageCase{"fields to the end of the file without [EOF], trailing blank lines",
                 script({"text,a,1", "hidden,b,2", "", ""}),
                 page({"<input type=text name=a Value=\"1\"> ", "<input type=hidden name=b Value=\"2\"> "})},
        PageCase{"no [EOF] in the page and nothing after it",
                 script({"text,a,1", "[EOF]", "text,late,2"}), page({"<input type=text name=a Value=\"1\"> "})},
        PageCase{"checkbox and other kinds consume their name and value and write nothing",
                 script({"checkbox,agree,yes", "TEXT,upper,x", "text,a,1"}),
                 page({"<input type=text name=a Value=\"1\"> "})},
        PageCase{"quoted items may hold commas", script({"text,title,\"Roses, tulips\""}),
                 page({"<input type=text name=title Value=\"Roses, tulips\"> "})},
        PageCase{"values and names are escaped; non-ASCII letters stay",
                 script({"text,a,%SITENAME%", "text,my field,x", "area,d,%SITEDES%", "select,s,%CAT%",
                         "hidden,\"x\"\"y\",%USER%"}),
                 page({"<input type=text name=a Value=\"Say &quot;Hi&quot; &amp; &lt;b&gt;\"> ",
                       "<input type=text name=\"my field\" Value=\"x\"> ",
                       "<TEXTAREA NAME=d>&lt;/TEXTAREA&gt;&lt;script&gt;</TEXTAREA>", "<select name=s>",
                       "<option selected>A &amp; B", "</select>",
                       "<input type=hidden name=\"x&quot;y\" Value=\"Jürgen Ærøskøbing\"> "}),
                 EnginePage::Written,
                 [](SiteData &i) {
                     // Markup in values and names becomes entities, and a name with a blank is put
                     // in quotes. Letters outside ASCII, like those of the submitter, are written
                     // unchanged.
                     i.siteTitle = "Say \"Hi\" & <b>";
                     i.description = "</TEXTAREA><script>";
                     i.category = "A & B";
                     i.submitter = "Jürgen Ærøskøbing";
                 }},
        PageCase{"item 6 is not [ENGINE INFO]: no page", script({"text,a,1"}, "[ENGINE]"), {},
                 EnginePage::ScriptError},
        PageCase{"item 10 is not [FIELD INFO]: the page stops after the form line",
                 script({"text,a,1"}, "[ENGINE INFO]", "[FIELDS]"), kHead, EnginePage::ScriptError},
        PageCase{"the script ends inside a field", script({"text,a,1", "text,b"}),
                 kHead + QStringList{"<input type=text name=a Value=\"1\"> "}, EnginePage::ScriptError},
        PageCase{"the script ends before its engine information", "Only\r\nthree\r\nitems\r\n", {},
                 EnginePage::ScriptError},
        PageCase{"event handlers in the method item are dropped",
                 script({}, "[ENGINE INFO]", "[FIELD INFO]", "METHOD=GET onsubmit=alert(1)"),
                 QStringList(kHead.mid(0, 4))
                     << "<FORM ACTION=\"http://acme.example/add.cgi\" METHOD=GET>"
                     << kTail},
        PageCase{"the last field's empty value ends the script without [EOF]",
                 script({"text,a,1", "hidden,last,"}),
                 page({"<input type=text name=a Value=\"1\"> ", "<input type=hidden name=last Value=\"\"> "}),
                 EnginePage::Written},
        PageCase{"blanks after the address label are not part of the address",
                 script({}, "[ENGINE INFO]", "[FIELD INFO]", "METHOD=POST", "URL=  http://acme.example/add.cgi"),
                 page({}), EnginePage::Written},
        PageCase{"a form address that is not a web address is a script error",
                 script({"text,a,1"}, "[ENGINE INFO]", "[FIELD INFO]", "METHOD=POST", "URL=javascript:steal()"),
                 QStringList(kHead.mid(0, 4)), EnginePage::ScriptError},
        PageCase{"an address shorter than its label is a script error",
                 script({"text,a,1"}, "[ENGINE INFO]", "[FIELD INFO]", "METHOD=POST", "UR"),
                 QStringList(kHead.mid(0, 4)), EnginePage::ScriptError},
        PageCase{"the engine's name is escaped in the heading", script({}),
                 QStringList{kHead[0], kHead[1], kHead[2], "<p><b>Submitting to A&amp;B &lt;i&gt;</b></p>", kHead[4]}
                     + kTail,
                 EnginePage::Written, nullptr, "A&B <i>"}));

// Scripts made at random from the pieces that the page escapes, changes or
// reads in its own way (line breaks in quoted items, entities, markup,
// control characters, blanks, placeholders, repeated radio names, every
// kind and some that are none): the form read without the page is the
// form read from it, every time.
TEST(ScriptForm, RandomScriptsReadAsFromTheirPages)
{
    // Pieces the page escapes, changes or reads in its own way: line breaks, entities, markup,
    // closing tags, quotes, blanks, control characters, placeholders and letters outside ASCII.
    const QStringList pieces{"a", "Zz", "0", " ", "  ", "\t", "\r\n", "\n", "\r", "&", "&amp;", "&lt;b&gt;", "&#65;",
                             "<", ">", "</form>", "</select>", "</TEXTAREA>", "<!--", "\"", "\"\"", "'", "=", "/", "`",
                             ",", "%URL%", "%SITENAME%", "%ALLKEYS%", "%CAT%", "é", "検", QString(QChar(0xa0)),
                             QString(QChar(0x1)), QString(QChar(0x7f)), "\f"};
    // Besides the known kinds, this includes an upper-case one, an empty one and the field marker
    // itself, which must each be read alike both ways.
    const QStringList kinds{"text", "radio", "hidden", "select", "area", "checkbox", "TEXT", "", "[FIELD INFO]"};
    // Method items vary in case, blanks, quotes, extra attributes, an entity, an embedded line end
    // and emptiness, so the FORM line's reading is tested along with its writing.
    const QStringList methods{"METHOD=POST", "POST", "get", " method=Get ", "METHOD =POST", "METHOD=",
                              "METHOD=\"GET\" enctype=multipart/form-data", "Method=POST\r\n",
                              "method='post' accept-charset=\"iso-8859-1\" onsubmit=x()", "METHOD=P&amp;ST", ""};
    SiteData info = PlainSampleSite();
    // A title with markup and quotes and a category with tabs and runs of blanks make the
    // placeholders bring their own escaping and blank handling into the page.
    info.siteTitle = "Tom & \"Jerry\" <b>";
    info.category = "  Roses\t and  tulips ";
    // A fixed seed makes every run build the same 4000 scripts; a failure prints its index and
    // script so it can be repeated.
    QRandomGenerator random(20261214);
    const auto pick = [&](const QStringList &from) { return from[int(random.bounded(from.size()))]; };
    const auto text = [&](int most) {
        QString t;
        // Joins between zero and most random pieces, so an empty text is a common result.
        for (int n = int(random.bounded(most + 1)); n > 0; --n)
            t += pick(pieces);
        return t;
    };
    // Every item quoted, its quotes doubled: any text is one item.
    const auto quoted = [](QString item) { return "\"" + item.replace("\"", "\"\"") + "\""; };
    for (int i = 0; i < 4000; ++i) {
        // The random part of the address is stripped of commas and quotes, and the whole item is
        // quoted below.
        QStringList lines{"Korvane engine script", "Version 2", "Name:x", "Type:SPIDER", "Comment", "[ENGINE INFO]",
                          "Form", "URL=http://acme.example/add?" + text(2).remove(',').remove('"'),
                          quoted(pick(methods)), "[FIELD INFO]"};
        lines[7] = quoted(lines[7]);
        for (int f = int(random.bounded(6)); f > 0; --f) {
            const QString kind = pick(kinds);
            // One name in four comes from a short list, so radio names repeat and a name with a
            // blank turns up often.
            const QString name = random.bounded(4) == 0 ? pick({"r", "r", "a b"}) : text(3);
            lines << quoted(kind) + "," + quoted(name) + "," + quoted(text(4));
        }
        // Half the scripts end with [EOF] and half run to the end of the file, since both endings
        // finish the fields.
        if (random.bounded(2))
            lines << "[EOF]";
        const QString script = lines.join("\r\n") + "\r\n";
        const EnginePage page = BuildEnginePage(script, "Engine", info);
        const ScriptForm read = ReadScriptForm(script, "Engine", info);
        // ASSERT stops at the first mismatch, so one bad script is reported instead of thousands.
        ASSERT_EQ(read.status, page.status) << i << " " << script.toStdString();
        if (page.status != EnginePage::Written)
            continue;
        ASSERT_EQ(formLines(read.form), formLines(ReadFormPage(page.lines))) << i << " " << script.toStdString();
    }
}

TEST(WriteEnginePage, WritesCrLfLinesAndReportsScriptsThatCannotBeRead)
{
    QTemporaryDir dir;
    const QString scriptPath = dir.filePath("acme.edt");
    const QString pagePath = dir.filePath("tmp1.htm");
    {
        QFile f(scriptPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(script({"text,a,%USER%", "[EOF]"}).toUtf8());
    }
    const SiteData info = PlainSampleSite();
    EnginePage p = WriteEnginePage(scriptPath, "Acme Search", pagePath, info);
    ASSERT_EQ(p.status, EnginePage::Written);
    QFile f(pagePath);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The page file is the page's lines joined with CR LF, ending with one, and written as UTF-8.
    EXPECT_EQ(f.readAll(), page({"<input type=text name=a Value=\"Ann Author\"> "}).join("\r\n").toUtf8() + "\r\n");

    // A script file that cannot be read gives the same ScriptError status as a script that reads
    // wrongly.
    p = WriteEnginePage(dir.filePath("missing.edt"), "Acme Search", pagePath, info);
    EXPECT_EQ(p.status, EnginePage::ScriptError);
    // The message puts two bare CRs between its sentences.
    EXPECT_EQ(ScriptErrorMessage("Acme Search"),
              "There is an error in the script for Acme Search\r\rAborting submission to this engine");
}

TEST(LogPage, OrdinaryValuesGiveTheFixedPageAndOthersAreEscaped)
{
    SiteData v;
    v.siteTitle = "Ann's Garden";
    v.email = "ann@example.com";
    v.siteUrl = "http://garden.example/";
    v.state = "Kent";
    v.country = "United Kingdom";
    const QString appTitle = "Korvane Postrider V2.01d";
    const QStringList expected = {
        "<HTML><HEAD></HEAD>",
        "<TITLE>Korvane Postrider</TITLE>",
        "<BODY>",
        "<p><b>Submitting to Korvane Log</b></p>",
        "<!-- Korvane Sub Log Register -->",
        "<form method=\"POST\" action=\"http://127.0.0.1:8765/cgi-bin/wizard/rivlog.cgi\">",
        "Name<input type=text name=realname size=60 value=\"Ann's Garden\" ><p>",
        "E-Mail<input type=text name=username value=\"ann@example.com\" size=50><p>",
        "URL<input type=text name=url value=\"http://garden.example/\" size=50><p>",
        "State<input type=text name=state value=\"Kent\" size=30><p>",
        "Country<input type=text name=country value=\"United Kingdom\" size=30><p>",
        "Comments<TEXTAREA NAME=comments COLS=50 ROWS=2>\"Korvane Postrider V2.01d\"</textarea><p>",
        "<input type=\"submit\" value=\"Submit\">",
        "</form>",
        "</FORM>",
        "</BODY></HTML>"};
    // With values that need no escaping, the whole page is fixed. The application title appears in
    // quotes in the comments box, and the log address becomes the form's action.
    EXPECT_EQ(BuildLogPage(v, appTitle, "http://127.0.0.1:8765/cgi-bin/wizard/rivlog.cgi"), expected);
    v.siteTitle = "The \"Best\" & <Only>";
    EXPECT_EQ(BuildLogPage(v, appTitle, "http://x/")[6],
              "Name<input type=text name=realname size=60 value=\"The &quot;Best&quot; &amp; &lt;Only&gt;\" ><p>");
}

TEST(UploadPage, ScriptLinesCannotCloseTheTextArea)
{
    // The upload page posts by GET to the given address with a fixed subject. Each script line
    // goes into the data box escaped, so a line holding a closing TEXTAREA tag stays text.
    const QStringList p = BuildUploadPage("ann@example.com", "maker@example.com", "http://m/cgi-bin/wizard/updateeng.cgi",
                                          {"line one", "</TEXTAREA><script>x()</script>", "a & b"});
    const QStringList expected = {"<HTML><HEAD></HEAD>",
                                  "<TITLE>Korvane Postrider</TITLE>",
                                  "<BODY>",
                                  "<FORM ACTION=\"http://m/cgi-bin/wizard/updateeng.cgi\" METHOD=GET>",
                                  "<input type=text name=email Value=\"ann@example.com\"> ",
                                  "<input type=text name=recipient Value=\"maker@example.com\"> ",
                                  "<input type=text name=subject Value=\"New Wizard Data File\"> ",
                                  "<TEXTAREA NAME=data>",
                                  "line one",
                                  "&lt;/TEXTAREA&gt;&lt;script&gt;x()&lt;/script&gt;",
                                  "a &amp; b",
                                  "</TEXTAREA>",
                                  "<input type=\"submit\" value=\"Submit\">",
                                  "</form>",
                                  "</FORM>",
                                  "</BODY></HTML>"};
    EXPECT_EQ(p, expected);
}
} // namespace
