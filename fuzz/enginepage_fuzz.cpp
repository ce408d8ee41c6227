// The engine script reader and the form page built from a script: whatever
// the script holds, the page is well formed, has one form whose address is
// the script's web address, holds no tag the builder does not write, and a
// browser reading it finds exactly the script's fields with their values.
// The form read from the script without its page is the form the page's
// reader reads from the page.
#include "fuzzqt.h"
#include "htmltags.h"
#include "submission/formpages.h"
#include "submission/formrequest.h"
#include "state/textfile.h"

#include <QSet>

namespace {

// One form field as kind, name and value. On the script side the kind is the script's word. On the
// page side it is the input's type, or "select" or "area". The defaulted == lets two QVectors of
// fields be compared.
struct Field {
    QString kind;
    QString name;
    QString value;
    bool operator==(const Field &) const = default;
};

// Fixed site data whose texts hold '<', '>', quotes, '&', a newline and "</TEXTAREA>", so any
// placeholder put into the page carries markup characters through the builder.
SiteData Site()
{
    SiteData s;
    s.submitter = QStringLiteral("Ann <Submitter>");
    s.email = QStringLiteral("ann@example.org");
    s.siteTitle = QStringLiteral("Ann's \"Roses\" & more");
    s.siteUrl = QStringLiteral("http://roses.example/?a=1&b=2");
    s.category = QStringLiteral("Gardens");
    s.state = QStringLiteral("Kent");
    s.country = QStringLiteral("England");
    s.description = QStringLiteral("Roses,\ntulips </TEXTAREA> and seeds");
    s.keywords = {QStringLiteral("roses"), QStringLiteral("tulips"), QStringLiteral("seeds"), QStringLiteral("soil")};
    return s;
}

// The tag names the page builder may write, with closing tags spelled with a leading '/'.
// CheckPageTags fails on any other name.
const QSet<QString> &WrittenTags()
{
    static const QSet<QString> tags = {"html", "head", "/head", "title", "/title", "body", "p", "b", "/b", "/p",
                                       "form", "/form", "input", "select", "option", "/select", "textarea",
                                       "/textarea", "/body", "/html"};
    return tags;
}

// The script's form address and fields, read item by item as the script
// format gives them.
struct ExpectedForm {
    QString action;
    QVector<Field> fields;
};

ExpectedForm ReadExpectedForm(QString text, const SiteData &site)
{
    // The text is taken by value so that trailing CR, LF, space and tab can be cut off before the
    // items are read.
    while (!text.isEmpty() && QStringLiteral("\r\n \t").contains(text.back()))
        text.chop(1);
    TextReader r(text);
    QString item;
    ExpectedForm form;
    for (int i = 1; i <= 10; ++i) {
        r.ReadItem(item);
        if (i == 8)
            form.action = item.mid(4).trimmed();
    }
    // After the head, items come in threes: kind, name and value. "[EOF]" stops the reading.
    // Threes of any other kind are still read, so the fields after them stay aligned, but they are
    // not kept.
    static const QSet<QString> kinds = {"text", "radio", "hidden", "select", "area"};
    while (!r.atEnd()) {
        Field f;
        r.ReadItem(f.kind);
        if (f.kind == QLatin1String("[EOF]"))
            break;
        r.ReadItem(f.name);
        r.ReadItem(f.value);
        // The value expected is the script's value with the site's placeholders put in.
        f.value = SubstitutePlaceholders(f.value, site);
        if (kinds.contains(f.kind))
            form.fields << f;
    }
    return form;
}

// Reads the fields back from the tags in page order, as a browser would submit them.
QVector<Field> PageFields(const QVector<HtmlTag> &tags)
{
    QVector<Field> fields;
    for (qsizetype i = 0; i < tags.size(); ++i) {
        const HtmlTag &t = tags[i];
        const HtmlAttribute *name = t.find(QStringLiteral("name"));
        if (t.name == QLatin1String("input")) {
            const HtmlAttribute *type = t.find(QStringLiteral("type"));
            FUZZ_CHECK(type);
            // Submit inputs are buttons, not script fields, so they are skipped.
            if (type->value == QLatin1String("submit"))
                continue;
            const HtmlAttribute *value = t.find(QStringLiteral("value"));
            FUZZ_CHECK(name && value);
            fields << Field{type->value, name->value, value->value};
        } else if (t.name == QLatin1String("select")) {
            // A select must be followed at once by an option tag. The option's text, less its
            // trailing CRLF, is the field's value.
            FUZZ_CHECK(name && i + 1 < tags.size() && tags[i + 1].name == QLatin1String("option"));
            QString text = tags[i + 1].textAfter;
            FUZZ_CHECK(text.endsWith(QLatin1String("\r\n")));
            text.chop(2);
            fields << Field{QStringLiteral("select"), name->value, text};
        } else if (t.name == QLatin1String("textarea")) {
            FUZZ_CHECK(name);
            // A textarea's value is all the text after its opening tag.
            fields << Field{QStringLiteral("area"), name->value, t.textAfter};
        }
    }
    return fields;
}

void CheckPageTags(const QVector<HtmlTag> &tags)
{
    int forms = 0;
    for (const HtmlTag &t : tags) {
        FUZZ_CHECK(WrittenTags().contains(t.name));
        // Counts form tags. A page may have none, but never more than one.
        forms += t.name == QLatin1String("form");
    }
    FUZZ_CHECK(forms <= 1);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The site data is built once per process and reused for every input.
    static const SiteData site = Site();
    const QString script = DecodeFileText(FuzzBytes(data, size));
    // The engine name holds a tag and an entity, so it also goes through the builder's escaping.
    const QString engine = QStringLiteral("Engine <b>&amp;</b>");
    const EnginePage page = BuildEnginePage(script, engine, site);
    const ScriptForm direct = ReadScriptForm(script, engine, site);
    // Reading the script directly and building its page must give the same status and detail.
    FUZZ_CHECK(direct.status == page.status && direct.detail == page.detail);

    QVector<HtmlTag> tags;
    // The page lines joined with CRLF must read as tags and pass the tag checks, even when the
    // page was not written.
    FUZZ_CHECK(ReadHtmlTags(page.lines.join(QStringLiteral("\r\n")), tags));
    CheckPageTags(tags);
    if (page.status != EnginePage::Written)
        return 0;

    // The page's own reader must find the same form as the direct read: presence, action, method,
    // enctype, accept-charset and entries.
    const FormPage fromPage = ReadFormPage(page.lines);
    FUZZ_CHECK(direct.form.hasForm == fromPage.hasForm && direct.form.action == fromPage.action
               && direct.form.method == fromPage.method && direct.form.enctype == fromPage.enctype
               && direct.form.acceptCharset == fromPage.acceptCharset && direct.form.entries == fromPage.entries);

    const ExpectedForm expected = ReadExpectedForm(script, site);
    // The last form tag is kept. CheckPageTags has already allowed at most one.
    const HtmlTag *form = nullptr;
    for (const HtmlTag &t : tags)
        if (t.name == QLatin1String("form"))
            form = &t;
    FUZZ_CHECK(form);
    const HtmlAttribute *action = form->find(QStringLiteral("action"));
    FUZZ_CHECK(action && action->value == expected.action);
    FUZZ_CHECK(action->value.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
               || action->value.startsWith(QLatin1String("https://"), Qt::CaseInsensitive));
    // Exactly one action attribute is allowed, so the one checked above is the only one a browser
    // could use.
    int actions = 0;
    for (const HtmlAttribute &a : form->attributes)
        actions += a.name == QLatin1String("action");
    FUZZ_CHECK(actions == 1);
    // The fields in page order must equal the script's kept fields in script order.
    FUZZ_CHECK(PageFields(tags) == expected.fields);
    return 0;
}
