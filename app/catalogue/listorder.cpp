#include "catalogue/listorder.h"

#include <algorithm>

namespace {

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? char16_t(c + (u'a' - u'A')) : c; }

// QString::compare(a, b, Qt::CaseInsensitive), with the ASCII letters that
// make up almost every name folded here: Qt's own folding looks each
// character up in its tables, and sorting thousands of engines compares
// tens of thousands of names. Where a character outside ASCII decides, Qt
// compares the whole names, so that its folding (surrogate pairs, letters
// such as the Kelvin sign that fold to ASCII) stays the rule.
int CompareWithoutCase(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    const char16_t *x = a.utf16();
    const char16_t *y = b.utf16();
    for (qsizetype i = 0; i < common; ++i) {
        if (x[i] == y[i])
            continue;
        if (x[i] >= 0x80 || y[i] >= 0x80)
            return QtPrivate::compareStrings(a, b, Qt::CaseInsensitive);
        const char16_t fx = FoldAscii(x[i]);
        const char16_t fy = FoldAscii(y[i]);
        if (fx != fy)
            return fx < fy ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

} // namespace

bool ListTextLess(const QString &a, const QString &b)
{
    const int c = CompareWithoutCase(a, b);
    if (c != 0)
        return c < 0;
    return a < b;
}

int SortedInsertPosition(const QStringList &sorted, const QString &text)
{
    const auto it = std::upper_bound(sorted.begin(), sorted.end(), text, ListTextLess);
    return static_cast<int>(it - sorted.begin());
}
