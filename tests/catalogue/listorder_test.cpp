#include "catalogue/listorder.h"

#include "gtest_qt.h"

#include <gtest/gtest.h>

namespace {
// The order the lists have always had: Qt's comparison without regard to
// case, then a case-sensitive one for names equal but for case.
bool ReferenceLess(const QString &a, const QString &b)
{
    const int c = a.compare(b, Qt::CaseInsensitive);
    return c != 0 ? c < 0 : a < b;
}
} // namespace

// Every pair of a set of names that stress the folding: ASCII letters of
// either case, the characters between the two alphabets, letters outside
// ASCII that fold to ASCII ones (the Kelvin sign), accented capitals,
// surrogate pairs, prefixes and the empty name.
TEST(ListOrder, AgreesWithQtsComparisonWithoutCase)
{
    const QStringList names = {
        QString(),
        QStringLiteral("a"),
        QStringLiteral("A"),
        QStringLiteral("ab"),
        QStringLiteral("aB"),
        QStringLiteral("Ab "),
        QStringLiteral("Engine 10"),
        QStringLiteral("engine 9"),
        QStringLiteral("[Z]"),
        QStringLiteral("_z"),
        QStringLiteral("`z"),
        QStringLiteral("{z}"),
        QStringLiteral("Zebra"),
        QStringLiteral("zebra"),
        QStringLiteral("k"),
        QStringLiteral("K"),
        QString::fromUtf8("\u212A"), // Kelvin sign, folds to k
        QString::fromUtf8("\u212Aelvin"),
        QStringLiteral("kelvin"),
        QString::fromUtf8("\u00C9cole"), // É
        QString::fromUtf8("\u00E9cole"), // é
        QStringLiteral("Ecole"),
        QString::fromUtf8("\u00DF"),      // ß
        QString::fromUtf8("\U00010400x"), // Deseret capital long I
        QString::fromUtf8("\U00010428x"), // its small letter
        QString::fromUtf8("a\U00010400"),
        QString::fromUtf8("a\U00010428"),
    };
    for (const QString &a : names)
        for (const QString &b : names)
            EXPECT_EQ(ListTextLess(a, b), ReferenceLess(a, b)) << a.toStdString() << " < " << b.toStdString();
}

TEST(ListOrder, InsertPositionIsAfterEqualEntries)
{
    const QStringList sorted = {QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("beta"),
                                QStringLiteral("gamma")};
    const struct {
        QString text;
        int position;
    } cases[] = {
        {QStringLiteral("aardvark"), 0}, {QStringLiteral("BETA"), 1},  {QStringLiteral("Beta"), 2},
        {QStringLiteral("beta"), 3},     {QStringLiteral("delta"), 3}, {QStringLiteral("zeta"), 4},
    };
    for (const auto &c : cases)
        EXPECT_EQ(SortedInsertPosition(sorted, c.text), c.position) << c.text.toStdString();
}
