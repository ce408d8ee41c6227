/*
 * Creates the run's temporary page file as tmpN.htm, with N from 0 to 499, in the program's
 * folder, without reusing a name that anything already occupies. Up to 2000 random draws come
 * first, then a scan of all 500 names in order. The first name that CreateNewFile makes wins. A
 * creation failure on a free name stops both phases at once. PageFileProblemMessage wraps the
 * resulting error for the user.
 */
#include "submission/pagefile.h"

#include "state/messagestyle.h"
#include "state/textfile.h"

#include <QDir>

namespace {
// The names tmp0.htm to tmp499.htm, which the message at 141 also names.
constexpr int kNames = 500;
// Caps the random phase before the ordered scan takes over.
constexpr int kRandomDraws = 2000;

QString candidate(const QDir &dir, int n)
{
    return QDir::toNativeSeparators(dir.filePath(QStringLiteral("tmp%1.htm").arg(n)));
}
} // namespace

PageFileChoice ChoosePageFile(const QString &appDir, const std::function<double()> &random)
{
    PageFileChoice out;
    const QDir dir(appDir);
    if (appDir.isEmpty() || !dir.exists()) {
        out.error = QStringLiteral("The folder %1 does not exist.").arg(QDir::toNativeSeparators(appDir));
        return out;
    }
    // A name counts as taken when anything at all is there, a dangling
    // symbolic link included: the page holds the user's data and must be
    // written in this folder, never through a link to somewhere else.
    QString why;
    auto tryName = [&](int n) {
        const QString c = candidate(dir, n);
        bool taken = false;
        if (CreateNewFile(c, QByteArrayLiteral("File Open\r\n"), &why, &taken)) {
            out.path = c;
            return true;
        }
        // A taken name only moves the search on. Any other failure is kept in out.error, which
        // ends both loops.
        if (!taken)
            out.error = QStringLiteral("The file %1 could not be created: %2").arg(c, why);
        return false;
    };
    for (int draw = 0; draw < kRandomDraws && out.path.isEmpty() && out.error.isEmpty(); ++draw)
        tryName(qBound(0, static_cast<int>(random() * kNames), kNames - 1));
    // Runs only when the draws found no name and hit no error. It tries each name once, so a free
    // name the draws missed is still found.
    for (int n = 0; n < kNames && out.path.isEmpty() && out.error.isEmpty(); ++n)
        tryName(n);
    if (!out.error.isEmpty())
        return out;
    if (out.path.isEmpty()) {
        out.error = QStringLiteral("All 500 names from tmp0.htm to tmp499.htm are already in use in %1.")
                        .arg(QDir::toNativeSeparators(appDir));
        return out;
    }
    out.ok = true;
    return out;
}

QString PageFileProblemMessage(const PageFileChoice &choice)
{
    return QStringLiteral("The Wizard could not create its temporary page file.") + CR + CR + choice.error + CR + CR
        + QStringLiteral("No engine can be posted automatically in this run; they are listed as failed in the report.")
        + CR + QStringLiteral("Please delete old tmp files from the Wizard's folder or free some disk space, then try again.");
}
