/*
 * Reads the first form of a page's markup into the entries a browser would submit, then turns them
 * into an HTTP request. MarkupReader walks the markup one tag at a time and hands back the decoded
 * text between tags. ReadFormPage uses it to find the first form tag and collect its inputs,
 * selects with their options, and text areas into FormPage entries, stopping at the form's closing
 * tag. BuildFormRequest checks the method and the address and picks the character set from
 * accept-charset. It then encodes the entries as a GET query or as a POST body in one of three
 * encodings. ContentTypeWithoutBoundary and BodyWithBoundary take the multipart boundary out, so
 * two requests can be compared.
 */
#include "submission/formrequest.h"

#include "submission/tagreader.h"

#include <QHash>
#include <QRandomGenerator>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>

namespace {

bool isAsciiBlank(QChar c) { return IsAsciiBlank(c); }

QString trimAsciiBlanks(const QString &s)
{
    // Strips only what isAsciiBlank accepts, from both ends; an all-blank string gives an empty
    // result once b meets e.
    qsizetype b = 0, e = s.size();
    while (b < e && isAsciiBlank(s[b]))
        ++b;
    while (e > b && isAsciiBlank(s[e - 1]))
        --e;
    return s.mid(b, e - b);
}

// "strip and collapse ASCII whitespace", as an option's text is taken.
QString collapseBlanks(const QString &s)
{
    // Blanks are only remembered, and are written as one space just before the next non-blank
    // character, so leading and trailing runs vanish and inner runs shrink to one: "  a \n b "
    // gives "a b".
    QString out;
    bool blank = false;
    for (const QChar c : s) {
        if (isAsciiBlank(c)) {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += QLatin1Char(' ');
        blank = false;
        out += c;
    }
    return out;
}

bool hasLineBreak(const QString &s) { return s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')); }

// The browser reads a document with every CR LF and lone CR as LF.
QString withLfLineEnds(const QString &s)
{
    if (!s.contains(QLatin1Char('\r')))
        return s;
    QString out = s;
    // CR LF must be replaced before lone CR, or each CR LF would become two LFs.
    out.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    out.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return out;
}

// Forms send every line break as CR LF.
QString withCrLfLineEnds(const QString &s)
{
    if (!hasLineBreak(s))
        return s;
    // Going through LF first keeps an existing CR LF from becoming CR CR LF: "a\r\nb\rc" becomes
    // "a\nb\nc" and then "a\r\nb\r\nc".
    return withLfLineEnds(s).replace(QLatin1String("\n"), QLatin1String("\r\n"));
}

QString decodeEntities(const QString &s)
{
    // Decodes the named references in the table and decimal or hex numeric ones; any '&' that does
    // not start one is kept as literal text.
    if (!s.contains(QLatin1Char('&')))
        return s;
    static const QHash<QString, QString> named{
        {QStringLiteral("amp"), QStringLiteral("&")},   {QStringLiteral("lt"), QStringLiteral("<")},
        {QStringLiteral("gt"), QStringLiteral(">")},    {QStringLiteral("quot"), QStringLiteral("\"")},
        {QStringLiteral("apos"), QStringLiteral("'")},  {QStringLiteral("nbsp"), QString(QChar(0xa0))},
    };
    QString out;
    qsizetype i = 0;
    while (i < s.size()) {
        const qsizetype amp = s.indexOf(QLatin1Char('&'), i);
        if (amp < 0) {
            out += s.mid(i);
            break;
        }
        out += s.mid(i, amp - i);
        const qsizetype semi = s.indexOf(QLatin1Char(';'), amp + 1);
        std::optional<QString> decoded;
        // A reference needs at least one character between '&' and ';' and at most nine, so a ';'
        // far away is not taken; in "&amp;", semi - amp is 4.
        if (semi > amp + 1 && semi - amp <= 10) {
            const QString ref = s.mid(amp + 1, semi - amp - 1);
            if (ref.startsWith(QLatin1Char('#'))) {
                bool ok = false;
                // "&#x41;" reads "41" in base 16 and "&#65;" reads "65" in base 10; both give 'A'.
                const uint code = ref.size() > 1 && (ref[1] == QLatin1Char('x') || ref[1] == QLatin1Char('X'))
                    ? ref.mid(2).toUInt(&ok, 16)
                    : ref.mid(1).toUInt(&ok, 10);
                if (ok) {
                    // NUL, values past U+10FFFF and surrogate code points become U+FFFD, so
                    // fromUcs4 gets only a valid scalar value.
                    const char32_t cp = (code == 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff)) ? 0xfffd : code;
                    decoded = QString::fromUcs4(&cp, 1);
                }
            } else if (named.contains(ref)) {
                decoded = named.value(ref);
            }
        }
        if (decoded) {
            out += *decoded;
            i = semi + 1;
        } else {
            // Only the '&' is consumed here, so scanning resumes right after it and a real
            // reference that follows is still found.
            out += QLatin1Char('&');
            i = amp + 1;
        }
    }
    return out;
}

// One start or end tag as readTag fills it; lookups are linear and match exact lower-case names,
// so callers pass lower-case names.
struct Tag {
    QString name; // lower case
    bool closing = false;
    QList<QPair<QString, QString>> attributes; // names in lower case, values decoded

    bool has(const char *attribute) const
    {
        for (const auto &a : attributes)
            if (a.first == QLatin1String(attribute))
                return true;
        return false;
    }
    std::optional<QString> value(const char *attribute) const
    {
        for (const auto &a : attributes)
            if (a.first == QLatin1String(attribute))
                return a.second;
        return std::nullopt;
    }
};

// Walks a document's tags, with the text between them.
class MarkupReader {
public:
    // Line ends are made LF first, as the browser sees them, so text and text-area content never
    // carry a CR.
    explicit MarkupReader(const QString &markup) : m_text(withLfLineEnds(markup)) {}

    // The next tag; text receives the decoded text before it. False at the end.
    bool next(Tag &tag, QString &text)
    {
        QString raw;
        while (m_pos < m_text.size()) {
            const qsizetype lt = m_text.indexOf(QLatin1Char('<'), m_pos);
            // A '<' that is the document's last character cannot start a tag, so it and the rest
            // are text.
            if (lt < 0 || lt + 1 >= m_text.size()) {
                raw += QStringView(m_text).mid(m_pos);
                m_pos = m_text.size();
                break;
            }
            raw += QStringView(m_text).mid(m_pos, lt - m_pos);
            const QChar after = m_text[lt + 1];
            // Comments, doctypes and other "<!" declarations are skipped and add nothing to the
            // text.
            if (after == QLatin1Char('!')) {
                skipMarkupDeclaration(lt);
                continue;
            }
            const bool closing = after == QLatin1Char('/');
            const qsizetype nameStart = closing ? lt + 2 : lt + 1;
            // A '<' not followed by a letter, as in "a < b" or "</ ", is literal text; only the
            // '<' is consumed.
            if (nameStart >= m_text.size() || !isAsciiLetter(m_text[nameStart])) {
                raw += QLatin1Char('<');
                m_pos = lt + 1;
                continue;
            }
            m_pos = nameStart;
            readTag(tag, closing);
            // Text from both sides of a skipped declaration is joined in raw before decoding.
            text = decodeEntities(raw);
            return true;
        }
        text = decodeEntities(raw);
        return false;
    }

    // The raw text up to the closing tag of name (a text area's content),
    // which is consumed.
    QString rawTextUntilClosing(const QString &name)
    {
        const QString closing = QStringLiteral("</") + name;
        // The search ignores case, so "</TEXTAREA>" also ends it; with no closing tag the rest of
        // the document is the content.
        const qsizetype end = m_text.indexOf(closing, m_pos, Qt::CaseInsensitive);
        if (end < 0) {
            const QString rest = m_text.mid(m_pos);
            m_pos = m_text.size();
            return decodeEntities(rest);
        }
        const QString inside = m_text.mid(m_pos, end - m_pos);
        const qsizetype gt = m_text.indexOf(QLatin1Char('>'), end);
        // The closing tag is consumed up to its '>'; without a '>' reading ends.
        m_pos = gt < 0 ? m_text.size() : gt + 1;
        return decodeEntities(inside);
    }

private:
    static bool isAsciiLetter(QChar c)
    {
        const ushort u = c.unicode();
        return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z');
    }

    void skipMarkupDeclaration(qsizetype lt)
    {
        // "<!--" ends only at "-->", because a comment may contain '>'; other declarations end at
        // the first '>'.
        if (m_text.mid(lt, 4) == QLatin1String("<!--")) {
            const qsizetype end = m_text.indexOf(QLatin1String("-->"), lt + 4);
            m_pos = end < 0 ? m_text.size() : end + 3;
        } else {
            const qsizetype end = m_text.indexOf(QLatin1Char('>'), lt);
            m_pos = end < 0 ? m_text.size() : end + 1;
        }
    }

    void readTag(Tag &tag, bool closing)
    {
        const qsizetype n = m_text.size();
        tag = Tag{};
        tag.closing = closing;
        // The name runs to a blank, '/' or '>' and is lowered one character at a time; m_pos is
        // left where the attributes begin.
        while (m_pos < n && !isAsciiBlank(m_text[m_pos]) && m_text[m_pos] != QLatin1Char('/')
               && m_text[m_pos] != QLatin1Char('>'))
            tag.name += m_text[m_pos++].toLower();
        for (const TagAttribute &a : ReadTagAttributes(m_text, m_pos)) {
            const QString name = a.name.toLower();
            // The first of two attributes of one name counts.
            if (!tag.has(name.toLatin1().constData()))
                tag.attributes.append({name, decodeEntities(a.value)});
        }
    }

    QString m_text;
    qsizetype m_pos = 0;
};

// value is empty when the option has no value attribute, which keeps an explicit empty value apart
// from a missing one; text gathers the text after the option's tag.
struct OptionRow {
    std::optional<QString> value;
    QString text;
    bool selected = false;
    bool disabled = false;
};

// A select being read, up to its closing tag.
struct OpenSelect {
    QString name;
    bool disabled = false;
    bool multiple = false;
    QList<OptionRow> options;
};

void closeSelect(std::optional<OpenSelect> &select, QList<FormEntry> &entries)
{
    // With no open select this does nothing, so callers may call it at every field boundary.
    if (!select)
        return;
    // Copied out before reset, because reset destroys the value the optional holds.
    const OpenSelect s = *select;
    select.reset();
    if (s.disabled || s.name.isEmpty())
        return;
    // An option without a value attribute sends its collapsed text, so "<option> Two
    // words</option>" sends "Two words".
    auto valueOf = [](const OptionRow &o) { return o.value ? *o.value : collapseBlanks(o.text); };
    if (s.multiple) {
        // A multiple select sends each selected option that is not disabled, possibly none, and
        // falls back to no default.
        for (const OptionRow &o : s.options)
            if (o.selected && !o.disabled)
                entries.append({s.name, valueOf(o)});
        return;
    }
    // One choice: the last option marked selected, else the first that can
    // be chosen.
    const OptionRow *chosen = nullptr;
    for (const OptionRow &o : s.options)
        if (o.selected)
            chosen = &o;
    if (!chosen)
        for (const OptionRow &o : s.options)
            if (!o.disabled) {
                chosen = &o;
                break;
            }
    // A disabled option marked selected still wins the choice, and then nothing is sent.
    if (chosen && !chosen->disabled)
        entries.append({s.name, valueOf(*chosen)});
}

void addInput(const Tag &tag, QList<FormEntry> &entries)
{
    // type is trimmed and lowered because attribute values keep their case; a missing type is
    // empty and is handled like a text field.
    const QString type = tag.value("type").value_or(QString()).trimmed().toLower();
    const QString name = tag.value("name").value_or(QString());
    if (tag.has("disabled") || name.isEmpty())
        return;
    static const QStringList buttons{QStringLiteral("submit"), QStringLiteral("image"), QStringLiteral("reset"),
                                     QStringLiteral("button"), QStringLiteral("file")};
    if (buttons.contains(type))
        return;
    QString value = tag.value("value").value_or(QString());
    if (type == QLatin1String("radio") || type == QLatin1String("checkbox")) {
        if (!tag.has("checked"))
            return;
        // A checked box without a value attribute sends "on"; an explicit empty value stays empty.
        if (!tag.has("value"))
            value = QStringLiteral("on");
        // Checking a radio button unchecks the one checked before it in
        // its group.
        if (type == QLatin1String("radio"))
            entries.erase(std::remove_if(entries.begin(), entries.end(),
                                         [&](const FormEntry &e) { return e.radio && e.name == name; }),
                          entries.end());
        // Only radio entries carry the flag, so the removal above never drops a checkbox or text
        // entry of the same name.
        entries.append({name, value, type == QLatin1String("radio")});
        return;
    }
    // Hidden inputs keep line breaks; other types lose every LF, and no CR is left because the
    // reader made all line ends LF.
    if (type != QLatin1String("hidden"))
        value.remove(QLatin1Char('\n')); // a one-line field holds no line break
    entries.append({name, value});
}

} // namespace

// The text handed back with each tag belongs to what came before it, so it is added to the last
// option before the tag is handled. Fields outside the first form are ignored, because hasForm
// stays set after it.
FormPage ReadFormPage(const QString &markup)
{
    FormPage page;
    MarkupReader reader(markup);
    Tag tag;
    QString text;
    std::optional<OpenSelect> select;
    bool inForm = false;
    while (reader.next(tag, text)) {
        // Text before this tag ends the previous option's text; text outside a select's options is
        // dropped.
        if (select && !select->options.isEmpty())
            select->options.last().text += text;
        if (!inForm) {
            if (!page.hasForm && !tag.closing && tag.name == QLatin1String("form")) {
                inForm = true;
                page.hasForm = true;
                page.action = tag.value("action").value_or(QString());
                page.method = tag.value("method").value_or(QString());
                page.enctype = tag.value("enctype").value_or(QString());
                page.acceptCharset = tag.value("accept-charset").value_or(QString());
            }
            continue;
        }
        if (tag.closing) {
            if (tag.name == QLatin1String("select")) {
                closeSelect(select, page.entries);
            } else if (tag.name == QLatin1String("form")) {
                closeSelect(select, page.entries);
                // Reading stops at the form's end; any select left open is closed first, so its
                // choice still counts.
                break;
            }
            continue;
        }
        if (tag.name == QLatin1String("option")) {
            // An option outside a select is ignored.
            if (select)
                select->options.append({tag.value("value"), QString(), tag.has("selected"), tag.has("disabled")});
            continue;
        }
        // Any other field ends a select that was left open.
        if (tag.name == QLatin1String("select") || tag.name == QLatin1String("input")
            || tag.name == QLatin1String("textarea"))
            closeSelect(select, page.entries);
        if (tag.name == QLatin1String("select")) {
            // A new select starts with no options; its entries are written only when it is closed.
            select = OpenSelect{tag.value("name").value_or(QString()), tag.has("disabled"), tag.has("multiple"), {}};
        } else if (tag.name == QLatin1String("input")) {
            addInput(tag, page.entries);
        } else if (tag.name == QLatin1String("textarea")) {
            // The content is read raw, so tags inside a text area are text; entities are still
            // decoded.
            QString content = reader.rawTextUntilClosing(tag.name);
            // One leading line break is dropped; since line ends are already LF, "\r\nabc" reads
            // as "\nabc" and gives "abc".
            if (content.startsWith(QLatin1Char('\n')))
                content.remove(0, 1);
            const QString name = tag.value("name").value_or(QString());
            if (!name.isEmpty() && !tag.has("disabled"))
                page.entries.append({name, content});
        }
    }
    // Text after the last tag, as when the form is never closed, still ends the last option.
    if (select && !select->options.isEmpty())
        select->options.last().text += text;
    // A select left open at the document's end still sends its choice.
    closeSelect(select, page.entries);
    return page;
}

// Lines are joined with CR LF, which the reader then turns into LF.
FormPage ReadFormPage(const QStringList &lines) { return ReadFormPage(lines.join(QLatin1String("\r\n"))); }

QString OptionText(const QString &text) { return collapseBlanks(text); }

namespace {

// The character sets a form can send in, by the names a page may give them.
class EntryCharset {
public:
    enum Kind { Utf8, Windows1252, Other };

    static std::optional<EntryCharset> fromLabel(const QString &label)
    {
        // The label is trimmed and lowered. Known UTF-8 and UTF-16 labels give UTF-8 and the
        // Latin-1 and ASCII labels give windows-1252, each under one fixed name; any other label
        // counts only if QStringEncoder knows it.
        const QString l = label.trimmed().toLower();
        static const QStringList utf8{"utf-8", "utf8", "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",
                                      "x-unicode20utf8", "utf-16", "utf-16le", "utf-16be", "unicode", "ucs-2",
                                      "unicodefffe", "csunicode", "iso-10646-ucs-2", "unicodefeff"};
        static const QStringList w1252{"windows-1252", "x-cp1252", "cp1252", "ansi_x3.4-1968", "ascii", "cp819",
                                       "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100", "iso8859-1",
                                       "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii"};
        if (l.isEmpty())
            return std::nullopt;
        if (utf8.contains(l))
            return EntryCharset(Utf8, "UTF-8");
        if (w1252.contains(l))
            return EntryCharset(Windows1252, "windows-1252");
        // The encoder is built only to test the label; an unknown label gives no charset, and
        // formCharset tries the next one.
        QStringEncoder probe(l.toLatin1().constData());
        if (probe.isValid())
            return EntryCharset(Other, l.toLatin1());
        return std::nullopt;
    }
    static EntryCharset utf8() { return EntryCharset(Utf8, "UTF-8"); }

    QByteArray name() const { return m_name; }

    // The text in this set; a character it cannot hold becomes "&#N;".
    QByteArray encode(const QString &text) const
    {
        if (m_kind == Utf8)
            return text.toUtf8(); // lone surrogates become U+FFFD
        QByteArray out;
        // Each code point is handled alone, so a character outside the BMP becomes one reference:
        // U+1F600 is written "&#128512;".
        const QList<uint> codes = text.toUcs4();
        for (const uint cp : codes) {
            const std::optional<QByteArray> bytes = encodeOne(cp);
            out += bytes ? *bytes : QByteArray("&#") + QByteArray::number(cp) + ';';
        }
        return out;
    }

private:
    EntryCharset(Kind kind, QByteArray name) : m_kind(kind), m_name(std::move(name)) {}

    std::optional<QByteArray> encodeOne(uint cp) const
    {
        if (m_kind == Windows1252) {
            // Code points below 0x80 and from 0xA0 to 0xFF map to the byte of the same value:
            // U+00E9 becomes byte 0xE9.
            if (cp < 0x80 || (cp >= 0xa0 && cp <= 0xff))
                return QByteArray(1, char(cp));
            static const ushort high[32] = {0x20ac, 0x0081, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                            0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008d, 0x017d, 0x008f,
                                            0x0090, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                            0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0x009d, 0x017e, 0x0178};
            // The table holds the code points for bytes 0x80 to 0x9F in byte order, so index i
            // gives byte 0x80 + i; a code point found nowhere gives no bytes, and encode writes a
            // reference instead.
            for (int i = 0; i < 32; ++i)
                if (high[i] == cp)
                    return QByteArray(1, char(0x80 + i));
            return std::nullopt;
        }
        const char32_t c = cp;
        const QString one = QString::fromUcs4(&c, 1);
        // Fresh stateless converters per character keep one character from affecting the next; the
        // decoder round trip rejects any character whose bytes do not decode back to it.
        QStringEncoder enc(m_name.constData(), QStringConverter::Flag::Stateless);
        QStringDecoder dec(m_name.constData(), QStringConverter::Flag::Stateless);
        const QByteArray bytes = enc.encode(one);
        if (enc.hasError() || QString(dec.decode(bytes)) != one)
            return std::nullopt;
        return bytes;
    }

    Kind m_kind;
    QByteArray m_name;
};

// accept-charset: the first known label among those separated by blanks or
// commas; the page's own set (UTF-8) when none is known.
EntryCharset formCharset(const QString &acceptCharset)
{
    QString labels = acceptCharset;
    // Commas become blanks, so "latin1, utf-8" and "latin1 utf-8" split the same way, and both
    // give windows-1252 because latin1 comes first.
    labels.replace(QLatin1Char(','), QLatin1Char(' '));
    for (const QString &label : labels.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        if (const auto charset = EntryCharset::fromLabel(label))
            return *charset;
    return EntryCharset::utf8();
}

// Writes the application/x-www-form-urlencoded form of bytes at out, which
// has room for three bytes each: letters, digits and *-._ as they are, the
// blank as "+", everything else as %XX. Returns where the writing ended.
char *writeUrlEncoded(char *out, QByteArrayView bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    for (const char ch : bytes) {
        const uchar c = uchar(ch);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '*' || c == '-'
            || c == '.' || c == '_') {
            *out++ = char(c);
        } else if (c == ' ') {
            *out++ = '+';
        } else {
            *out++ = '%';
            *out++ = hex[c >> 4];
            *out++ = hex[c & 15];
        }
    }
    return out;
}

QByteArray urlEncodedEntries(const QList<FormEntry> &entries, const EntryCharset &charset)
{
    // No entries give no body at all (a GET then keeps its address without
    // a "?").
    if (entries.isEmpty())
        return {};
    // Each name and value in the form's set first; then the body is written
    // at once into room for the longest it can be.
    QVarLengthArray<QByteArray, 16> pieces;
    qsizetype most = 0;
    for (const FormEntry &e : entries) {
        pieces.append(charset.encode(withCrLfLineEnds(e.name)));
        pieces.append(charset.encode(withCrLfLineEnds(e.value)));
        // Each byte takes at most three output bytes (%XX), plus one each for '=' and '&': name
        // "a" and value "é" in UTF-8 reserve 3*(1+2)+2 = 11 and write "a=%C3%A9", 8 bytes.
        most += 3 * (pieces[pieces.size() - 2].size() + pieces.back().size()) + 2;
    }
    // Uninitialized is enough because the truncate below cuts the buffer to what was written.
    QByteArray out(most, Qt::Uninitialized);
    char *end = out.data();
    // pieces holds a name and then a value for each entry, so even indexes are names.
    for (qsizetype i = 0; i < pieces.size(); i += 2) {
        if (i > 0)
            *end++ = '&';
        end = writeUrlEncoded(end, pieces[i]);
        *end++ = '=';
        end = writeUrlEncoded(end, pieces[i + 1]);
    }
    out.truncate(end - out.constData());
    return out;
}

QByteArray multipartEntries(const QList<FormEntry> &entries, const EntryCharset &charset, const QByteArray &boundary)
{
    QByteArray out;
    for (const FormEntry &e : entries) {
        QByteArray name = charset.encode(withCrLfLineEnds(e.name));
        // A quote, CR or LF in a name is percent-written, so it cannot end the quoted parameter or
        // the header line; values are written raw.
        name.replace("\"", "%22").replace("\r", "%0D").replace("\n", "%0A");
        out += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n";
        out += charset.encode(withCrLfLineEnds(e.value)) + "\r\n";
    }
    // The closing delimiter adds "--" after the boundary; with no entries the body is that line
    // alone.
    out += "--" + boundary + "--\r\n";
    return out;
}

QByteArray plainTextEntries(const QList<FormEntry> &entries, const EntryCharset &charset)
{
    QByteArray out;
    for (const FormEntry &e : entries)
        out += charset.encode(withCrLfLineEnds(e.name)) + '=' + charset.encode(withCrLfLineEnds(e.value)) + "\r\n";
    return out;
}

QByteArray randomBoundary()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QByteArray b("----KorpostFormBoundary");
    for (int i = 0; i < 16; ++i)
        b += alphabet[QRandomGenerator::global()->bounded(62)];
    return b;
}

} // namespace

FormRequest BuildFormRequest(const FormPage &form, const QByteArray &boundary)
{
    FormRequest r;
    if (!form.hasForm) {
        r.error = QStringLiteral("the page holds no form");
        return r;
    }
    // Method and enctype are compared trimmed and lowered, so " POST " counts as post.
    const QString method = trimAsciiBlanks(form.method).toLower();
    // dialog is checked before the address, so such a form reports sendsNothing even without a
    // usable action.
    if (method == QLatin1String("dialog")) {
        r.error = QStringLiteral("the form's method (dialog) sends nothing");
        r.sendsNothing = true;
        return r;
    }
    // Tabs and line breaks inside an address are dropped by the browser.
    QString action = trimAsciiBlanks(form.action);
    action.remove(QLatin1Char('\t')).remove(QLatin1Char('\n')).remove(QLatin1Char('\r'));
    r.url = QUrl(action);
    const QString scheme = r.url.scheme().toLower();
    // A relative or empty action is rejected here: it is not resolved against any page address.
    if (!r.url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || r.url.host().isEmpty()) {
        r.error = QStringLiteral("the form's address is not a web address: ") + action;
        return r;
    }
    const EntryCharset charset = formCharset(form.acceptCharset);
    r.charset = charset.name();
    // Every method but post, an empty or unknown one included, becomes GET.
    if (method != QLatin1String("post")) {
        r.method = "GET";
        // The urlencoded entries are all ASCII; StrictMode takes their percent-escapes as they
        // are.
        r.url.setQuery(QString::fromLatin1(urlEncodedEntries(form.entries, charset)), QUrl::StrictMode);
        r.ok = true;
        return r;
    }
    r.method = "POST";
    const QString enctype = trimAsciiBlanks(form.enctype).toLower();
    if (enctype == QLatin1String("multipart/form-data")) {
        // A given boundary makes the body the same on every call; an empty one gets a random
        // boundary.
        QByteArray b = boundary.isEmpty() ? randomBoundary() : boundary;
        r.body = multipartEntries(form.entries, charset, b);
        r.contentType = "multipart/form-data; boundary=" + b;
    } else if (enctype == QLatin1String("text/plain")) {
        r.body = plainTextEntries(form.entries, charset);
        r.contentType = "text/plain";
    } else {
        r.body = urlEncodedEntries(form.entries, charset);
        r.contentType = "application/x-www-form-urlencoded";
    }
    r.ok = true;
    return r;
}

QByteArray ContentTypeWithoutBoundary(const QByteArray &contentType)
{
    // Cuts a multipart type at its first ';': "multipart/form-data; boundary=x" gives
    // "multipart/form-data"; other types come back unchanged.
    const qsizetype semi = contentType.indexOf(';');
    if (!contentType.trimmed().toLower().startsWith("multipart/") || semi < 0)
        return contentType;
    return contentType.left(semi).trimmed();
}

QByteArray BodyWithBoundary(const QByteArray &body, const QByteArray &contentType, const QByteArray &placeholder)
{
    // The boundary is the parameter's value up to a ';', trimmed and unquoted. Every occurrence in
    // the body is replaced, so bodies built with different random boundaries compare equal.
    const qsizetype at = contentType.indexOf("boundary=");
    if (at < 0)
        return body;
    // 9 is the length of "boundary=".
    QByteArray boundary = contentType.mid(at + 9);
    const qsizetype end = boundary.indexOf(';');
    if (end >= 0)
        boundary.truncate(end);
    boundary = boundary.trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    if (boundary.isEmpty())
        return body;
    QByteArray out = body;
    return out.replace(boundary, placeholder);
}
