/*
 * Splits a tag's attribute text into name and value pairs by scanning forward with one shared
 * position. ReadTagAttributes advances that position past names and blanks and hands it to
 * readValue, which leaves it just past each value. A value is taken only when "=" follows the
 * name, with blanks allowed before the "=".
 */
#include "submission/tagreader.h"

bool IsAsciiBlank(QChar c)
{
    const ushort u = c.unicode();
    return u == ' ' || u == '\t' || u == '\n' || u == '\f' || u == '\r';
}

namespace {

// "=" ends a name only after its first character, because ReadTagAttributes always takes the first
// character (pos++), so a name may begin with "=".
bool endsName(QChar c) { return IsAsciiBlank(c) || c == QLatin1Char('/') || c == QLatin1Char('>') || c == QLatin1Char('='); }

// The value after "=" at pos: quoted, or up to a blank or ">".
QString readValue(const QString &text, qsizetype &pos)
{
    const qsizetype n = text.size();
    if (pos < n && (text[pos] == QLatin1Char('"') || text[pos] == QLatin1Char('\''))) {
        // An unclosed quote takes the rest of the text as the value: a="x> at the end of the text
        // gives x> and leaves pos at the end.
        const qsizetype close = text.indexOf(text[pos], pos + 1);
        const qsizetype end = close < 0 ? n : close;
        const QString value = text.mid(pos + 1, end - pos - 1);
        pos = close < 0 ? n : close + 1;
        return value;
    }
    const qsizetype start = pos;
    while (pos < n && !IsAsciiBlank(text[pos]) && text[pos] != QLatin1Char('>'))
        ++pos;
    return text.mid(start, pos - start);
}

} // namespace

QList<TagAttribute> ReadTagAttributes(const QString &text, qsizetype &pos)
{
    QList<TagAttribute> attributes;
    const qsizetype n = text.size();
    while (pos < n) {
        // "/" is skipped like a blank, so a self-closing slash and stray slashes between
        // attributes are both dropped.
        while (pos < n && (IsAsciiBlank(text[pos]) || text[pos] == QLatin1Char('/')))
            ++pos;
        if (pos >= n)
            break;
        if (text[pos] == QLatin1Char('>')) {
            ++pos;
            break;
        }
        const qsizetype nameStart = pos++;
        while (pos < n && !endsName(text[pos]))
            ++pos;
        TagAttribute attribute{text.mid(nameStart, pos - nameStart), {}};
        // look scans ahead without moving pos, so a name with no "=" after it leaves pos on the
        // blanks, and the next round of the loop skips them.
        qsizetype look = pos;
        while (look < n && IsAsciiBlank(text[look]))
            ++look;
        if (look < n && text[look] == QLatin1Char('=')) {
            pos = look + 1;
            while (pos < n && IsAsciiBlank(text[pos]))
                ++pos;
            attribute.value = readValue(text, pos);
        }
        attributes.append(attribute);
    }
    return attributes;
}
