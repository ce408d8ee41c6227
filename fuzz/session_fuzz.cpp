// The session file reader: any text is read without harm, and a session
// written from site data reads back as that data. Values stay on one line
// (line breaks become blanks) and a description comes back as its lines,
// each followed by one blank. The file format has no quoting, so a value
// that is itself one of the tag lines, or a description line starting with
// "[", is read as the tag it spells; those data are left out of the check.
#include "fuzzqt.h"
#include "sessions/sessionfile.h"
#include "state/textfile.h"

#include <fuzzer/FuzzedDataProvider.h>

namespace {

bool IsTagLine(const QString &value)
{
    static const char *const tags[] = {"[SUBMITTER]", "[MAILTO]", "[DESCRIP]", "[URL]",  "[CAT]",  "[STATE]",
                                       "[COUNTRY]",   "[KEY1]",   "[KEY2]",    "[KEY3]", "[KEY0]", "[DESC]",
                                       "[EOF]"};
    for (const char *tag : tags)
        if (value == QLatin1String(tag))
            return true;
    return false;
}

QString OneLine(QString value)
{
    value.replace(QLatin1String("\r\n"), QLatin1String(" "));
    value.replace(QLatin1Char('\r'), QLatin1Char(' '));
    value.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return value;
}

QStringList DescriptionLines(QString description)
{
    description.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    description.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return description.split(QLatin1Char('\n'));
}

bool WritableExactly(const SiteData &site)
{
    for (const QString *f : site.fields())
        if (f != &site.description && IsTagLine(OneLine(*f)))
            return false;
    if (IsTagLine(OneLine(site.indexNowKey)))
        return false;
    for (const QString &line : DescriptionLines(site.description))
        if (line.startsWith(QLatin1Char('[')))
            return false;
    return true;
}

void CheckField(const std::optional<QString> &read, const QString &written)
{
    FUZZ_CHECK(read.has_value());
    FUZZ_CHECK(*read == OneLine(written));
}

void ReadsBack(const SiteData &site)
{
    const LoadedSession s = ParseSessionText(DecodeFileText(SessionFileBytes(site)));
    if (!WritableExactly(site))
        return;
    CheckField(s.submitter, site.submitter);
    CheckField(s.email, site.email);
    CheckField(s.siteTitle, site.siteTitle);
    CheckField(s.siteUrl, site.siteUrl);
    CheckField(s.category, site.category);
    CheckField(s.state, site.state);
    CheckField(s.country, site.country);
    for (int k = 0; k < 4; ++k)
        CheckField(s.keywords[k], site.keywords[k]);
    // An empty key is left out of the file; any other reads back.
    if (site.indexNowKey.isEmpty())
        FUZZ_CHECK(!s.indexNowKey.has_value());
    else
        CheckField(s.indexNowKey, site.indexNowKey);
    QString description;
    for (const QString &line : DescriptionLines(site.description))
        description += line + QLatin1Char(' ');
    FUZZ_CHECK(s.description.has_value() && *s.description == description);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = DecodeFileText(FuzzBytes(data, size));
    const LoadedSession loaded = ParseSessionText(text);
    if (loaded.description)
        FUZZ_CHECK(loaded.description->size() <= text.size() + text.count(QLatin1Char('\n')) + 1);

    FuzzedDataProvider provider(data, size);
    SiteData site;
    for (const QString *f : site.fields())
        *const_cast<QString *>(f) = DecodeFileText(QByteArray::fromStdString(provider.ConsumeRandomLengthString(64)));
    site.indexNowKey = DecodeFileText(QByteArray::fromStdString(provider.ConsumeRandomLengthString(64)));
    ReadsBack(site);
    return 0;
}
