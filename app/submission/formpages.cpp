#include "submission/formpages.h"

#include "catalogue/datafiles.h"
#include "state/messagestyle.h"
#include "state/textfile.h"
#include "submission/formrequest.h"
#include "submission/tagreader.h"

#include <algorithm>

namespace {
const QString Q = QStringLiteral("\"");

QString escape(const QString &s, bool quotes)
{
    QString out;
    out.reserve(s.size());
    for (const QChar c : s) {
        switch (c.unicode()) {
        case '&': out += QLatin1String("&amp;"); break;
        case '<': out += QLatin1String("&lt;"); break;
        case '>': out += QLatin1String("&gt;"); break;
        case '"':
            if (quotes)
                out += QLatin1String("&quot;");
            else
                out += c;
            break;
        default: out += c;
        }
    }
    return out;
}

bool isPlainToken(const QString &s)
{
    if (s.isEmpty())
        return false;
    for (const QChar c : s) {
        const ushort u = c.unicode();
        if (u <= 0x20 || u == 0x7f || c.isSpace())
            return false;
        switch (u) {
        case '"': case '\'': case '=': case '<': case '>': case '`': case '&': case '/':
            return false;
        default: break;
        }
    }
    return true;
}

void fieldLine(const QString &kind, const QString &name, const QString &value, QStringList &lines)
{
    const QString n = HtmlName(name);
    if (kind == QLatin1String("text")) {
        lines << QStringLiteral("<input type=text name=") + n + QStringLiteral(" Value=") + Q + HtmlAttr(value) + Q
                + QStringLiteral("> ");
    } else if (kind == QLatin1String("radio")) {
        lines << QStringLiteral("<input type=radio name=") + n + QStringLiteral(" Value=") + Q + HtmlAttr(value) + Q
                + QStringLiteral(" CHECKED > ");
    } else if (kind == QLatin1String("hidden")) {
        lines << QStringLiteral("<input type=hidden name=") + n + QStringLiteral(" Value=") + Q + HtmlAttr(value) + Q
                + QStringLiteral("> ");
    } else if (kind == QLatin1String("select")) {
        lines << QStringLiteral("<select name=") + n + QStringLiteral(">");
        lines << QStringLiteral("<option selected>") + HtmlText(value);
        lines << QStringLiteral("</select>");
    } else if (kind == QLatin1String("area")) {
        lines << QStringLiteral("<TEXTAREA NAME=") + n + QStringLiteral(">") + HtmlText(value)
                + QStringLiteral("</TEXTAREA>");
    }
}

void pageTail(QStringList &lines)
{
    // The same for every page: shared, never made again.
    static const QString kTail[] = {QStringLiteral("<input type=\"submit\" value=\"Submit\">"),
                                    QStringLiteral("</form>"), QStringLiteral("</FORM>"),
                                    QStringLiteral("</BODY></HTML>")};
    for (const QString &line : kTail)
        lines << line;
}
} // namespace

QString HtmlAttr(const QString &value) { return escape(value, true); }
QString HtmlText(const QString &value) { return escape(value, false); }

QString HtmlName(const QString &name)
{
    if (isPlainToken(name))
        return name;
    return Q + HtmlAttr(name) + Q;
}

QString FormAttributesText(const QString &item)
{
    const QString trimmed = item.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (!trimmed.contains(QLatin1Char('=')) && isPlainToken(trimmed))
        return QStringLiteral("METHOD=") + trimmed;
    static const char *const kept[] = {"method", "enctype", "accept-charset", "name", "id", "autocomplete", "novalidate"};
    QStringList parts;
    qsizetype pos = 0;
    for (const TagAttribute &a : ReadTagAttributes(trimmed, pos)) {
        const bool allowed = std::any_of(std::begin(kept), std::end(kept), [&](const char *k) {
            return a.name.compare(QLatin1String(k), Qt::CaseInsensitive) == 0;
        });
        if (!allowed || !isPlainToken(a.name))
            continue;
        parts << a.name + QLatin1Char('=') + (isPlainToken(a.value) ? a.value : Q + HtmlAttr(a.value) + Q);
    }
    return parts.join(QLatin1Char(' '));
}

QString SubstitutePlaceholders(const QString &value, const SiteData &info)
{
    if (!value.startsWith(QLatin1Char('%')))
        return value;
    // In this order, each to what the one before left: a replacement that
    // is itself a later placeholder is replaced again.
    const std::pair<const char *, const QString *> table[] = {
        {"%SITEDES%", &info.description}, {"%CAT%", &info.category},       {"%URL%", &info.siteUrl},
        {"%EMAIL%", &info.email},         {"%SITENAME%", &info.siteTitle}, {"%STATE%", &info.state},
        {"%COUNTRY%", &info.country},     {"%USER%", &info.submitter},     {"%KEY1%", &info.keywords[0]},
        {"%KEY2%", &info.keywords[1]},    {"%KEY3%", &info.keywords[2]},   {"%KEY4%", &info.keywords[3]},
    };
    QString v = value;
    for (const auto &[placeholder, replacement] : table)
        if (v == QLatin1String(placeholder))
            v = *replacement;
    if (v == QLatin1String("%ALLKEYS%"))
        v = info.keywords[0] + QStringLiteral(", ") + info.keywords[1] + QStringLiteral(", ") + info.keywords[2]
            + QStringLiteral(", ") + info.keywords[3];
    return v;
}

QString ScriptErrorMessage(const QString &engineName)
{
    return QStringLiteral("There is an error in the script for ") + engineName + CR + CR
        + QStringLiteral("Aborting submission to this engine");
}

namespace {
// What an engine's page is made of, told in order as its script is read.
class PageParts {
public:
    virtual ~PageParts() = default;
    virtual void opening(const QString &engineName) = 0;
    virtual void form(const QString &action, const QString &methodItem) = 0;
    // value: after placeholder substitution.
    virtual void field(const QString &kind, const QString &name, const QString &value) = 0;
    virtual void closing() = 0;
};

// Reads a script, telling parts what its page holds. Written, or a script
// error with what was wrong.
EnginePage::Status readScript(const QString &scriptText, const QString &engineName, const SiteData &info,
                              PageParts &parts, QString &detail)
{
    // Blank lines at the very end of a script are not a field.
    QString text = scriptText;
    while (!text.isEmpty() && (text.back() == QLatin1Char('\n') || text.back() == QLatin1Char('\r')
                               || text.back() == QLatin1Char(' ') || text.back() == QLatin1Char('\t')))
        text.chop(1);
    TextReader script(text);
    QString item[11];
    auto fail = [&](const QString &why) {
        detail = why;
        return EnginePage::ScriptError;
    };
    for (int i = 1; i <= 6; ++i)
        if (!script.ReadItem(item[i]))
            return fail(QStringLiteral("the script ends before its engine information"));
    if (item[6] != QLatin1String("[ENGINE INFO]"))
        return fail(QStringLiteral("item 6 is not [ENGINE INFO]"));

    parts.opening(engineName);
    for (int i = 7; i <= 9; ++i)
        if (!script.ReadItem(item[i]))
            return fail(QStringLiteral("the script ends before its form information"));
    const QString action = item[8].mid(4).trimmed();
    // The page is a local file that may read other local files; a form
    // address that is not a web address (a "javascript:" one, say) would run
    // the script's own code there.
    if (!action.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
        && !action.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
        return fail(QStringLiteral("the form's address is not a web address: ") + action);
    parts.form(action, item[9]);
    if (!script.ReadItem(item[10]))
        return fail(QStringLiteral("the script ends before its field information"));
    if (item[10] != QLatin1String("[FIELD INFO]"))
        return fail(QStringLiteral("item 10 is not [FIELD INFO]"));

    while (!script.atEnd()) {
        QString kind, name, value;
        script.ReadItem(kind);
        if (kind == QLatin1String("[EOF]"))
            break;
        if (!script.ReadItem(name))
            return fail(QStringLiteral("the script ends inside the field ") + kind);
        // The last field of a script without "[EOF]" may end in an empty
        // value: the comma before it is the script's last character.
        if (!script.ReadItem(value) && !text.endsWith(QLatin1Char(',')))
            return fail(QStringLiteral("the script ends inside the field ") + kind);
        parts.field(kind, name, SubstitutePlaceholders(value, info));
    }
    parts.closing();
    return EnginePage::Written;
}

QString formTagLine(const QString &action, const QString &methodItem)
{
    return QStringLiteral("<FORM ACTION=") + Q + HtmlAttr(action) + Q + QStringLiteral(" ")
        + FormAttributesText(methodItem) + QStringLiteral(">");
}

// The page's lines.
class PageLines : public PageParts {
public:
    explicit PageLines(QStringList &lines) : m_lines(lines) {}
    void opening(const QString &engineName) override
    {
        m_lines << QStringLiteral("<HTML><HEAD></HEAD>") << QStringLiteral("<TITLE>Korvane Postrider</TITLE>")
                << QStringLiteral("<BODY>")
                << QStringLiteral("<p><b>Submitting to ") + HtmlText(engineName) + QStringLiteral("</b></p>");
    }
    void form(const QString &action, const QString &methodItem) override
    {
        m_lines << formTagLine(action, methodItem);
    }
    void field(const QString &kind, const QString &name, const QString &value) override
    {
        fieldLine(kind, name, value, m_lines);
    }
    void closing() override { pageTail(m_lines); }

private:
    QStringList &m_lines;
};

// The form the page holds, as ReadFormPage reads it from the page, made
// without writing the page: a batch run reads thousands of scripts. A name
// or value the page escapes (&, <, >, ") is read back as it was; one with a
// line break or another control character, which the page's reader
// changes, sends the whole script through its page.
class PageForm : public PageParts {
public:
    void opening(const QString &) override {}
    // The usual form tag (an address the page carries as it is, the method
    // as a bare word or METHOD=word) is taken as it stands; any other is
    // read as the page gives it, by the page's own reader.
    void form(const QString &action, const QString &methodItem) override
    {
        const QString method = plainMethod(methodItem);
        if (method.isNull() || !carriedAsIs(action)) {
            m_form = ReadFormPage(formTagLine(action, methodItem));
            return;
        }
        m_form.hasForm = true;
        m_form.action = action;
        m_form.method = method;
    }
    void field(const QString &kind, const QString &name, const QString &value) override
    {
        // A kind the page does not write leaves nothing, whatever it holds.
        const bool radio = kind == QLatin1String("radio");
        const bool known = radio || kind == QLatin1String("text") || kind == QLatin1String("hidden")
            || kind == QLatin1String("select") || kind == QLatin1String("area");
        if (m_throughPage || !known)
            return;
        if (!carriedAsIs(name) || !carriedAsIs(value)) {
            m_throughPage = true;
            return;
        }
        if (name.isEmpty())
            return;
        QList<FormEntry> &entries = m_form.entries;
        // Checking a radio button unchecks the one of its name before it.
        if (radio)
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&](const FormEntry &e) { return e.radio && e.name == name; }),
                          entries.end());
        // A select's one option sends its text, blanks collapsed.
        entries.append({name, kind == QLatin1String("select") ? OptionText(value) : value, radio});
    }
    void closing() override {}

    bool throughPage() const { return m_throughPage; }
    const FormPage &form() const { return m_form; }

private:
    // "POST", "METHOD=get": the word; a null string for anything else.
    static QString plainMethod(const QString &item)
    {
        QStringView word = QStringView(item).trimmed();
        if (word.startsWith(QLatin1String("method="), Qt::CaseInsensitive))
            word = word.mid(7);
        if (word.isEmpty())
            return {};
        for (const QChar c : word)
            if (!((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
                return {};
        return word.toString();
    }

    static bool carriedAsIs(const QString &s)
    {
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if ((u < 0x20 && u != '\t') || u == 0x7f)
                return false;
        }
        return true;
    }

    FormPage m_form;
    bool m_throughPage = false;
};
} // namespace

EnginePage BuildEnginePage(const QString &scriptText, const QString &engineName, const SiteData &info)
{
    EnginePage page;
    PageLines lines(page.lines);
    page.status = readScript(scriptText, engineName, info, lines, page.detail);
    return page;
}

ScriptForm ReadScriptForm(const QString &scriptText, const QString &engineName, const SiteData &info)
{
    ScriptForm result;
    PageForm form;
    result.status = readScript(scriptText, engineName, info, form, result.detail);
    if (result.status != EnginePage::Written)
        return result;
    if (!form.throughPage()) {
        result.form = form.form();
        return result;
    }
    const EnginePage page = BuildEnginePage(scriptText, engineName, info);
    result.form = ReadFormPage(page.lines);
    return result;
}

bool WritePageFile(const QString &path, const QStringList &lines, QString *error)
{
    TextWriter w;
    for (const QString &l : lines)
        w.WriteTextLine(l);
    // The page is rewritten for every engine and deleted at the end of the
    // run: it needs to be whole, not to survive a power cut.
    if (!w.save(path, /*durable=*/false)) {
        if (error)
            *error = w.error();
        return false;
    }
    return true;
}

EnginePage WriteEnginePage(const QString &scriptPath, const QString &engineName, const QString &pagePath,
                           const SiteData &info)
{
    QByteArray bytes;
    QString why;
    if (!ReadScriptFile(scriptPath, bytes, &why)) {
        EnginePage page;
        page.status = EnginePage::ScriptError;
        page.detail = QStringLiteral("the script %1 cannot be read: %2").arg(scriptPath, why);
        return page;
    }
    const QString text = DecodeFileText(bytes);
    EnginePage page = BuildEnginePage(text, engineName, info);
    // A page cut short by a script error is still written, as far as it got,
    // so the file never holds the page of the engine before.
    if (!page.lines.isEmpty()) {
        if (!WritePageFile(pagePath, page.lines, &why) && page.status == EnginePage::Written) {
            page.status = EnginePage::PageError;
            page.detail = why;
        }
    }
    return page;
}

QStringList BuildLogPage(const SiteData &v, const QString &appTitle, const QString &logAddress)
{
    QStringList l;
    l << QStringLiteral("<HTML><HEAD></HEAD>") << QStringLiteral("<TITLE>Korvane Postrider</TITLE>")
      << QStringLiteral("<BODY>") << QStringLiteral("<p><b>Submitting to Korvane Log</b></p>")
      << QStringLiteral("<!-- Korvane Sub Log Register -->");
    l << QStringLiteral("<form method=") + Q + QStringLiteral("POST") + Q + QStringLiteral(" action=") + Q
            + HtmlAttr(logAddress) + Q + QStringLiteral(">");
    l << QStringLiteral("Name<input type=text name=realname size=60 value=") + Q + HtmlAttr(v.siteTitle) + Q
            + QStringLiteral(" ><p>");
    l << QStringLiteral("E-Mail<input type=text name=username value=") + Q + HtmlAttr(v.email) + Q
            + QStringLiteral(" size=50><p>");
    l << QStringLiteral("URL<input type=text name=url value=") + Q + HtmlAttr(v.siteUrl) + Q
            + QStringLiteral(" size=50><p>");
    l << QStringLiteral("State<input type=text name=state value=") + Q + HtmlAttr(v.state) + Q
            + QStringLiteral(" size=30><p>");
    l << QStringLiteral("Country<input type=text name=country value=") + Q + HtmlAttr(v.country) + Q
            + QStringLiteral(" size=30><p>");
    l << QStringLiteral("Comments<TEXTAREA NAME=comments COLS=50 ROWS=2>") + Q + HtmlText(appTitle) + Q
            + QStringLiteral("</textarea><p>");
    pageTail(l);
    return l;
}

QStringList BuildUploadPage(const QString &email, const QString &contact, const QString &uploadAddress,
                            const QStringList &scriptLines)
{
    QStringList l;
    l << QStringLiteral("<HTML><HEAD></HEAD>") << QStringLiteral("<TITLE>Korvane Postrider</TITLE>")
      << QStringLiteral("<BODY>");
    l << QStringLiteral("<FORM ACTION=") + Q + HtmlAttr(uploadAddress) + Q + QStringLiteral(" METHOD=GET>");
    l << QStringLiteral("<input type=text name=email Value=") + Q + HtmlAttr(email) + Q + QStringLiteral("> ");
    l << QStringLiteral("<input type=text name=recipient Value=") + Q + HtmlAttr(contact) + Q + QStringLiteral("> ");
    l << QStringLiteral("<input type=text name=subject Value=") + Q + QStringLiteral("New Wizard Data File") + Q
            + QStringLiteral("> ");
    l << QStringLiteral("<TEXTAREA NAME=data>");
    for (const QString &s : scriptLines)
        l << HtmlText(s);
    l << QStringLiteral("</TEXTAREA>");
    pageTail(l);
    return l;
}
