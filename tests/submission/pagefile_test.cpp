// Choosing and creating the run's page file.
#include "gtest_qt.h"
#include "submission/pagefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {
// Returns a fake random source that hands out the given values in turn and starts over after the
// last, so {0.0} yields 0.0 on every call.
std::function<double()> draws(QVector<double> values)
{
    return [values, i = 0]() mutable { return values[i++ % values.size()]; };
}

void touch(const QString &path)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
}

// Yields an empty array when the file cannot be opened, so a missing page shows up as a content
// mismatch.
QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(PageFile, DrawsAgainWhileTheNameExistsAndWritesFileOpen)
{
    QTemporaryDir dir;
    touch(dir.filePath("tmp250.htm")); // left by an aborted run
    // The expected names fit a draw times 500, rounded down: 0.5 gives tmp250, which exists, 0.5
    // gives it again, and 0.0999 gives 49.95, so tmp49.
    const PageFileChoice c = ChoosePageFile(dir.path(), draws({0.5, 0.5, 0.0999}));
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(QFileInfo(c.path).fileName(), "tmp49.htm");
    EXPECT_EQ(readAll(c.path), "File Open\r\n");
}

TEST(PageFile, FindsTheLastFreeNameWhenRandomDrawsKeepMeetingFiles)
{
    QTemporaryDir dir;
    for (int n = 0; n < 500; ++n)
        if (n != 317)
            touch(dir.filePath(QStringLiteral("tmp%1.htm").arg(n)));
    // Every draw lands on the existing tmp0.htm, so the chooser must fall back to finding
    // tmp317.htm, the one name not created above.
    const PageFileChoice c = ChoosePageFile(dir.path(), draws({0.0}));
    ASSERT_TRUE(c.ok);
    EXPECT_EQ(QFileInfo(c.path).fileName(), "tmp317.htm");
}

TEST(PageFile, ReportsWhenAllNamesAreTakenOrTheFileCannotBeMade)
{
    QTemporaryDir full;
    for (int n = 0; n < 500; ++n)
        touch(full.filePath(QStringLiteral("tmp%1.htm").arg(n)));
    QTemporaryDir blocked;
    const struct {
        const char *what;
        QString appDir;
        const char *inError;
    } cases[] = {
        {"all 500 taken", full.path(), "All 500 names"},
        {"no such folder", full.filePath("missing"), "does not exist"},
        // Nobody, not even root, can create a file there.
        {"folder that refuses new files", "/proc", "could not be created"},
    };
    for (const auto &c : cases) {
        const PageFileChoice r = ChoosePageFile(c.appDir, draws({0.0}));
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_TRUE(r.error.contains(QLatin1String(c.inError))) << c.what << ": " << r.error.toStdString();
        // The message shown for the problem is expected to carry the error text itself.
        EXPECT_TRUE(PageFileProblemMessage(r).contains(r.error));
    }
    // A candidate that is a folder counts as taken; the next free name is used.
    QDir(blocked.path()).mkdir("tmp0.htm");
    // 0.0 hits the folder named tmp0.htm, and 0.002 times 500 gives 1, hence tmp1.htm.
    const PageFileChoice r = ChoosePageFile(blocked.path(), draws({0.0, 0.002}));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(QFileInfo(r.path).fileName(), "tmp1.htm");
}
TEST(PageFile, DanglingLinksAreLeftAloneAndThePageIsWrittenInTheFolder)
{
    QTemporaryDir dir, elsewhere;
    for (int n = 0; n < 500; ++n) {
        if (n != 42) {
            ASSERT_TRUE(QFile::link(elsewhere.filePath(QStringLiteral("out%1.htm").arg(n)),
                                    dir.filePath(QStringLiteral("tmp%1.htm").arg(n))));
        }
    }
    // 0.3 and 0.7 pick tmp150 and tmp350, both links, so the choice falls through to tmp42, the
    // only name without one.
    const PageFileChoice c = ChoosePageFile(dir.path(), draws({0.3, 0.7}));
    ASSERT_TRUE(c.ok) << c.error.toStdString();
    EXPECT_EQ(QFileInfo(c.path).fileName(), "tmp42.htm");
    EXPECT_FALSE(QFileInfo(c.path).isSymLink());
    EXPECT_EQ(readAll(c.path), "File Open\r\n");
    // No file appeared behind any link target and tmp7 is still a link: the chooser neither
    // followed nor removed the links.
    EXPECT_TRUE(QDir(elsewhere.path()).entryList(QDir::Files).isEmpty());
    EXPECT_TRUE(QFileInfo(dir.filePath("tmp7.htm")).isSymLink());
}
} // namespace
