// The batch run's library driven in the test's own process, as a
// command-line program links it: Qt Core and Network only (the test beside
// this one reads the program's shared libraries).
#include "gtest_qt.h"
#include "batch/batchrun.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Runs one listing into two temporary streams; returns the exit status.
struct Listing {
    int exit = -1;
    QByteArray out, err;
};

QByteArray readBack(std::FILE *f)
{
    std::rewind(f);
    QByteArray bytes;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0)
        bytes.append(buffer, qsizetype(n));
    std::fclose(f);
    return bytes;
}

Listing list(const QStringList &arguments, const QString &folder)
{
    Listing l;
    BatchOutput io;
    io.out = std::tmpfile();
    io.err = std::tmpfile();
    const BatchCommandLine command = ParseBatchCommandLine(QStringList{"korpost", "--batch"} + arguments, folder);
    l.exit = ListForBatch(command, io);
    l.out = readBack(io.out);
    l.err = readBack(io.err);
    return l;
}

} // namespace

TEST(BatchInProcess, ListsWithoutAWindowOrABrowser)
{
    const Listing types = list({"--list-types"}, QString());
    EXPECT_EQ(types.exit, ExitAllPosted);
    EXPECT_EQ(types.out, QByteArray("DIRECTORY\nSPIDER\nRANDOM\nFFA\nNEW\nINDEXNOW\n"));

    QTemporaryDir dir;
    const QString missing = dir.filePath("nowhere");
    const Listing engines = list({"--list-engines", "--data-dir", missing}, missing);
    EXPECT_EQ(engines.exit, ExitBadArguments);
    EXPECT_TRUE(engines.out.isEmpty());
    EXPECT_TRUE(engines.err.contains("does not exist")) << engines.err.constData();
}
