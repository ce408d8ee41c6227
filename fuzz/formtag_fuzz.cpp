// The form tag's attributes taken from a script's method item: whatever the
// item holds, the text keeps to the tag (no "<" or ">", quotes balanced), a
// browser reads from it only the attributes a form may keep, and reading
// the attributes of any text always comes to an end.
#include "fuzzqt.h"
#include "htmltags.h"
#include "submission/formpages.h"
#include "submission/tagreader.h"
#include "state/textfile.h"

#include <QSet>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString item = DecodeFileText(FuzzBytes(data, size));

    qsizetype pos = 0;
    for (const TagAttribute &a : ReadTagAttributes(item, pos))
        FUZZ_CHECK(!a.name.isEmpty() && a.name.size() <= item.size() && a.value.size() <= item.size());

    const QString attributes = FormAttributesText(item);
    FUZZ_CHECK(!attributes.contains(QLatin1Char('<')) && !attributes.contains(QLatin1Char('>')));

    static const QSet<QString> kept = {"method", "enctype", "accept-charset", "name", "id", "autocomplete",
                                       "novalidate"};
    QVector<HtmlTag> tags;
    FUZZ_CHECK(ReadHtmlTags(QStringLiteral("<form action=\"http://x.example/\" ") + attributes
                                + QStringLiteral(">"),
                            tags));
    FUZZ_CHECK(tags.size() == 1 && tags[0].name == QLatin1String("form"));
    FUZZ_CHECK(tags[0].attributes.size() >= 1 && tags[0].attributes[0].name == QLatin1String("action")
               && tags[0].attributes[0].value == QLatin1String("http://x.example/"));
    for (qsizetype i = 1; i < tags[0].attributes.size(); ++i)
        FUZZ_CHECK(kept.contains(tags[0].attributes[i].name));
    return 0;
}
