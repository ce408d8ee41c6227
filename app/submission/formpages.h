#pragma once
// The local HTML pages the run posts: an engine's form built from its script,
// the log entry for the maker, and the upload of a script. Values are escaped
// for HTML so that the server receives exactly the user's data and a script
// cannot put markup into the page; ordinary values come out unchanged.
#include "state/sitedata.h"
#include "submission/formrequest.h"

#include <QString>
#include <QStringList>

// Escapes &, <, > and " for an attribute value in double quotes.
QString HtmlAttr(const QString &value);
// Escapes &, < and > for element text (a text area, an option, a heading).
QString HtmlText(const QString &value);
// A field name as written after "name=": unchanged when it is a plain token,
// otherwise in double quotes and escaped.
QString HtmlName(const QString &name);

// The form tag's attributes from the script's method item. The ordinary
// attributes of a form are kept as the script gives them; anything that
// could run code or lead the post elsewhere (event handlers, an action, a
// target window) is dropped. A bare word is the method.
QString FormAttributesText(const QString &item);

// The value after placeholder substitution: the tests run one after another
// over the whole value, so a replacement that is itself a later placeholder
// is replaced again.
QString SubstitutePlaceholders(const QString &value, const SiteData &info);

struct EnginePage {
    enum Status { Written, ScriptError, PageError };
    Status status = ScriptError;
    QStringList lines;  // the page's lines (without line ends)
    QString detail;     // what was wrong (for logs and tests)
};

// Builds the page for one engine from the text of its script. On a script
// error, lines hold what the page had received by then.
EnginePage BuildEnginePage(const QString &scriptText, const QString &engineName, const SiteData &info);
// The form of the page BuildEnginePage would write, as ReadFormPage reads
// it from that page, mostly without writing the page. status and detail as
// the page's.
struct ScriptForm {
    EnginePage::Status status = EnginePage::ScriptError;
    QString detail;
    FormPage form;
};
ScriptForm ReadScriptForm(const QString &scriptText, const QString &engineName, const SiteData &info);
// Reads the script file and writes the page file (replacing it). A missing or
// unreadable script is a script error; a page file that cannot be written is
// a page error.
EnginePage WriteEnginePage(const QString &scriptPath, const QString &engineName, const QString &pagePath,
                           const SiteData &info);
// "There is an error in the script for <name>", two CRs, "Aborting submission
// to this engine"; shown with the title "Error in Script".
QString ScriptErrorMessage(const QString &engineName);

// The log entry for the maker: the site's title, e-mail address, URL, state
// and country, and the program's title as the comment.
QStringList BuildLogPage(const SiteData &site, const QString &appTitle, const QString &logAddress);

// The page that sends one script to the maker (the script's lines go into a
// text area).
QStringList BuildUploadPage(const QString &email, const QString &contact, const QString &uploadAddress,
                            const QStringList &scriptLines);

// Writes page lines with CR LF line ends, replacing the file.
bool WritePageFile(const QString &path, const QStringList &lines, QString *error = nullptr);
