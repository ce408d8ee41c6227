#pragma once
// A small reader of the HTML the program writes, the way a browser splits
// it: tags with their attributes (names lower-cased, values with the four
// entities the pages use decoded) and the text between tags. Raw text of a
// TEXTAREA runs to its closing tag. Used by the fuzz targets to read built
// pages back independently of the code that built them.
#include <QString>
#include <QVector>

struct HtmlAttribute {
    QString name;
    QString value;
};

struct HtmlTag {
    QString name;                     // lower case, "/form" for a closing tag
    QVector<HtmlAttribute> attributes;
    QString textAfter;                // decoded text up to the next tag

    const HtmlAttribute *find(const QString &attribute) const
    {
        for (const HtmlAttribute &a : attributes)
            if (a.name == attribute)
                return &a;
        return nullptr;
    }
};

inline QString DecodeEntities(const QString &text)
{
    static const std::pair<QString, QChar> entities[] = {
        {QStringLiteral("&amp;"), QLatin1Char('&')},
        {QStringLiteral("&lt;"), QLatin1Char('<')},
        {QStringLiteral("&gt;"), QLatin1Char('>')},
        {QStringLiteral("&quot;"), QLatin1Char('"')},
    };
    QString out;
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == QLatin1Char('&')) {
            for (const auto &[entity, c] : entities) {
                if (QStringView(text).mid(i).startsWith(entity)) {
                    out += c;
                    i += entity.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

inline bool IsHtmlSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n') || c == QLatin1Char('\r')
        || c == QLatin1Char('\f');
}

// False when the text ends inside a tag.
inline bool ReadHtmlTags(const QString &html, QVector<HtmlTag> &tags)
{
    const qsizetype n = html.size();
    qsizetype i = html.indexOf(QLatin1Char('<'));
    if (i < 0)
        return true;
    while (i < n) {
        ++i; // '<'
        HtmlTag tag;
        const qsizetype nameStart = i;
        while (i < n && !IsHtmlSpace(html[i]) && html[i] != QLatin1Char('>'))
            ++i;
        tag.name = html.mid(nameStart, i - nameStart).toLower();
        while (true) {
            while (i < n && (IsHtmlSpace(html[i]) || html[i] == QLatin1Char('/')))
                ++i;
            if (i >= n)
                return false;
            if (html[i] == QLatin1Char('>')) {
                ++i;
                break;
            }
            HtmlAttribute a;
            const qsizetype start = i;
            ++i; // a name may start with '='
            while (i < n && !IsHtmlSpace(html[i]) && html[i] != QLatin1Char('/') && html[i] != QLatin1Char('>')
                   && html[i] != QLatin1Char('='))
                ++i;
            a.name = html.mid(start, i - start).toLower();
            while (i < n && IsHtmlSpace(html[i]))
                ++i;
            if (i < n && html[i] == QLatin1Char('=')) {
                ++i;
                while (i < n && IsHtmlSpace(html[i]))
                    ++i;
                if (i < n && (html[i] == QLatin1Char('"') || html[i] == QLatin1Char('\''))) {
                    const qsizetype close = html.indexOf(html[i], i + 1);
                    if (close < 0)
                        return false;
                    a.value = DecodeEntities(html.mid(i + 1, close - i - 1));
                    i = close + 1;
                } else {
                    const qsizetype valueStart = i;
                    while (i < n && !IsHtmlSpace(html[i]) && html[i] != QLatin1Char('>'))
                        ++i;
                    a.value = DecodeEntities(html.mid(valueStart, i - valueStart));
                }
            }
            tag.attributes << a;
        }
        qsizetype next;
        if (tag.name == QLatin1String("textarea"))
            next = html.indexOf(QLatin1String("</textarea"), i, Qt::CaseInsensitive);
        else
            next = html.indexOf(QLatin1Char('<'), i);
        if (next < 0)
            next = n;
        tag.textAfter = DecodeEntities(html.mid(i, next - i));
        tags << tag;
        i = next;
    }
    return true;
}
