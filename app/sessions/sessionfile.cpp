#include "sessions/sessionfile.h"

#include "sessions/sitefields.h"
#include "state/textfile.h"
#include "state/messagestyle.h"

#include <QDir>

#include <algorithm>
#include <iterator>

QString SessionFileName(const QString &siteTitle)
{
    QString name;
    name.reserve(siteTitle.size());
    // One blank per character: a character outside the basic plane (two
    // UTF-16 units) still gives a single blank.
    for (char32_t c : siteTitle.toUcs4()) {
        if (c >= U'A' && c <= U'Z')
            c = c - U'A' + U'a';
        if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9'))
            name += QChar(static_cast<char16_t>(c));
        else
            name += QLatin1Char(' ');
    }
    if (name.isEmpty())
        name = QStringLiteral("temp");
    return name + QStringLiteral(".sav");
}

bool IsSessionFileName(const QString &fileName)
{
    return fileName.size() >= 4 && fileName.right(4).toLower() == QLatin1String(".sav");
}

QString SessionDisplayName(const QString &fileName)
{
    return fileName.left(fileName.size() - 4);
}

QByteArray SessionFileBytes(const SiteData &f)
{
    TextWriter w;
    w.WriteTextLine(QString::fromLatin1(kSessionHeader));
    for (const SiteField &field : kSiteFields) {
        if (field.multiLine() || (field.optional() && field.in(f).isEmpty()))
            continue;
        w.WriteTextLine(QString::fromLatin1(field.sessionTag));
        // A single-line field must stay one line, or the tags that follow it
        // would be read as values.
        w.WriteTextLine(OneLineText(field.in(f)));
    }
    w.WriteTextLine(QStringLiteral("[DESC]"));
    // The description goes in as the field holds it, one file line per line
    // of the field.
    QString desc = f.description;
    desc.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    desc.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    for (const QString &line : desc.split(QLatin1Char('\n')))
        w.WriteTextLine(line);
    w.WriteTextLine(QStringLiteral("[EOF]"));
    return w.bytes();
}

LoadedSession ParseSessionText(const QString &text)
{
    LoadedSession out;
    TextReader r(text);
    QString line;
    r.ReadTextLine(line); // the header is not checked

    // Each tag is compared with the line in hand; after a match the value
    // line becomes the line in hand for the comparisons that follow.
    const auto tag = [&](const char *name, std::optional<QString> &field) {
        if (line != QLatin1String(name))
            return;
        QString value;
        if (!r.ReadTextLine(value))
            return; // the file ended after the tag: the field is left alone
        field = value;
        line = value;
    };

    while (!r.atEnd()) {
        if (!r.ReadTextLine(line))
            break;
        for (const SiteField &field : kSiteFields)
            if (!field.multiLine())
                tag(field.sessionTag, field.in(out));
        if (line == QLatin1String("[DESC]")) {
            QString desc;
            out.description = desc;
            QString next;
            while (r.ReadTextLine(next)) {
                if (next.startsWith(QLatin1Char('['))) {
                    line = next;
                    break;
                }
                desc += next + QLatin1Char(' ');
                out.description = desc;
            }
        }
        if (line == QLatin1String("[EOF]"))
            break;
    }
    return out;
}

namespace {
bool HoldsAnyField(const LoadedSession &s)
{
    return std::any_of(std::begin(kSiteFields), std::end(kSiteFields),
                       [&s](const SiteField &field) { return field.in(s).has_value(); });
}

bool Refuse(QString *why, const QString &text)
{
    if (why)
        *why = text;
    return false;
}
} // namespace

bool ReadSessionFile(const QString &path, LoadedSession &out, QString *why)
{
    out = LoadedSession();
    QByteArray bytes;
    QString error;
    // One byte more than a session may hold tells a file that is too large.
    if (!ReadRegularFile(path, kMaxSessionBytes + 1, bytes, &error))
        return Refuse(why, QStringLiteral("it could not be read (%1)").arg(error));
    if (bytes.size() > kMaxSessionBytes)
        return Refuse(why, QStringLiteral("it is larger than a saved session can be (%1 KB)").arg(kMaxSessionBytes / 1024));
    if (LooksBinary(bytes))
        return Refuse(why, QStringLiteral("it is not a text file"));
    LoadedSession read = ParseSessionText(DecodeFileText(bytes));
    if (!HoldsAnyField(read))
        return Refuse(why, QStringLiteral("it holds none of a saved session's fields"));
    out = std::move(read);
    return true;
}

QStringList ListSessionFiles(const QString &dataDir)
{
    QStringList out;
    const QStringList names = QDir(dataDir).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QString &n : names) {
        if (IsSessionFileName(n))
            out << n;
    }
    return out;
}

QString NoSessionsText()
{
    return QStringLiteral("There are no saved sessions available at present") + CR + CR
        + QStringLiteral("Use cancel to return to the data entry screen.");
}

QString SessionNotLoadedText(const QString &sessionName, const QString &why)
{
    return QStringLiteral("The saved session \"%1\" could not be loaded: %2.").arg(sessionName, why) + CR + CR
        + QStringLiteral("The fields of the main window have not been changed.");
}

QString SessionSavedText() { return QStringLiteral("The information about this site has been saved"); }

QString SessionIncompleteText()
{
    return QStringLiteral("You must complete data entry before saving this session") + CR + CR
        + QStringLiteral("Please complete the empty fields and re-try.");
}

QString SessionDuplicateText()
{
    return QStringLiteral("You already have a site saved under the description you entered for the site title.")
        + CR + CR
        + QStringLiteral("Either alter the site title,  or delete the existing entry to save the current selection.");
}
