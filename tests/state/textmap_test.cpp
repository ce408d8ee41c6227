#include "state/textmap.h"

#include "gtest_qt.h"

#include <gtest/gtest.h>

#include <set>

// Every byte of a text counts, wherever it stands: in the words hashed
// together or in the bytes after the last whole word, whatever the length.
TEST(TextHash, TextsThatDifferAnywhereHashApart)
{
    const TextHash hash;
    std::set<std::size_t> seen;
    int texts = 0;
    for (int length = 0; length <= 12; ++length) {
        const QString base(length, QLatin1Char('a'));
        EXPECT_EQ(hash(base), hash(QString(base))) << length;
        seen.insert(hash(base));
        ++texts;
        for (int at = 0; at < length; ++at) {
            for (const QChar other : {QChar(u'b'), QChar(u'\u00e4'), QChar(u'\u0161')}) {
                QString changed = base;
                changed[at] = other;
                seen.insert(hash(changed));
                ++texts;
            }
        }
    }
    EXPECT_EQ(int(seen.size()), texts);
}
