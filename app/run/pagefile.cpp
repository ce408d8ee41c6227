/*
 * Picks a free tmpN.htm name (N from 0 to 499) in the program folder for the run's page and
 * creates it, or puts in out.error why none could be had; PageFileProblemMessage turns that error
 * into the text shown to the user.
 */
#include "run/pagefile.h"

#include "ui/messages.h"
#include "state/textfile.h"

#include <QDir>
#include <QFileInfo>

namespace {
constexpr int kNames = 500;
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
    QString path;
    // Up to 2000 random names are tried first; e.g. random() giving 0.1234 yields 61, so tmp61.htm
    // is taken when it does not exist.
    for (int draw = 0; draw < kRandomDraws && path.isEmpty(); ++draw) {
        int n = static_cast<int>(random() * kNames);
        // Clamped so that a random() of 1.0, or one outside [0, 1), still names one of the 500
        // files.
        n = qBound(0, n, kNames - 1);
        const QString c = candidate(dir, n);
        if (!QFileInfo::exists(c))
            path = c;
    }
    // When every draw hit a taken name, all 500 names are tried in order.
    for (int n = 0; n < kNames && path.isEmpty(); ++n) {
        const QString c = candidate(dir, n);
        if (!QFileInfo::exists(c))
            path = c;
    }
    if (path.isEmpty()) {
        out.error = QStringLiteral("All 500 names from tmp0.htm to tmp499.htm are already in use in %1.")
                        .arg(QDir::toNativeSeparators(appDir));
        return out;
    }
    QString why;
    if (!WriteFileAtomically(path, QByteArrayLiteral("File Open\r\n"), &why)) {
        out.error = QStringLiteral("The file %1 could not be created: %2").arg(path, why);
        return out;
    }
    out.ok = true;
    out.path = path;
    return out;
}

QString PageFileProblemMessage(const PageFileChoice &choice)
{
    return QStringLiteral("The Wizard could not create its temporary page file.") + CR + CR + choice.error + CR + CR
        + QStringLiteral("No engine can be posted automatically in this run; they are listed as failed in the report.")
        + CR + QStringLiteral("Please delete old tmp files from the Wizard's folder or free some disk space, then try again.");
}
