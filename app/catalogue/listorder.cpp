#include "catalogue/listorder.h"

#include <algorithm>

bool ListTextLess(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    if (c != 0)
        return c < 0;
    return a < b;
}

int SortedInsertPosition(const QStringList &sorted, const QString &text)
{
    const auto it = std::upper_bound(sorted.begin(), sorted.end(), text, ListTextLess);
    return static_cast<int>(it - sorted.begin());
}
