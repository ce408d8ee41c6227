#pragma once
// The order of the program's sorted lists (engines, categories, countries):
// alphabetical without regard to case; names equal but for case keep a fixed
// order. The window lists and the batch run sort the same way.
#include <QString>
#include <QStringList>

bool ListTextLess(const QString &a, const QString &b);
// Where text goes in a list already in that order (after equal entries).
int SortedInsertPosition(const QStringList &sorted, const QString &text);
