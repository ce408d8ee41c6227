/*
 * Checks where the program keeps its data. ChooseProgramFolder weighs a given folder, the current
 * folder and a user folder, and UserProgramFolder is read from XDG_DATA_HOME. The table test
 * builds a fresh scratch root for each case, fills its cwd folder with that case's files, and
 * compares both the chosen folder and the reported reason. Expected paths are written relative to
 * that root, so one table works wherever the temporary folder lands.
 */
#include "state/programfolder.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using Reason = ProgramFolderChoice::Reason;

void touch(const QString &path)
{
    QFile f(path);
    // An ASSERT in a void helper ends only the helper, not the calling test, so a failed create
    // shows up later as a wrong choice.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
}

struct FolderCase {
    const char *name;
    QStringList files;   // made in the current folder; a trailing "/" makes a folder
    const char *given;   // --data-dir, "" for none
    // Absolute expectations are used as they stand. "cwd/pr" means root/cwd/pr, which is where
    // "sub/../pr", given from cwd, lands once cleaned.
    const char *expected; // relative to the scratch root; "<user>" for the user folder
    Reason reason;
};

} // namespace

TEST(ChooseProgramFolder, PicksTheFolderThatKeepsTheDataOutOfTheUsersOwn)
{
    // The "userdata.kvx/" case shows that a folder with the data file's name does not count as
    // data. The ".profile" case shows that hidden files still make the folder someone's own rather
    // than empty.
    const FolderCase cases[] = {
        {"given folder wins over data here", {"userdata.kvx"}, "/elsewhere/postrider", "/elsewhere/postrider",
         Reason::Given},
        {"given relative folder is taken from here", {"notes.txt"}, "sub/../pr", "cwd/pr", Reason::Given},
        {"user data file here", {"userdata.kvx", "notes.txt"}, "", "cwd", Reason::CurrentHoldsData},
        {"category file here only", {"wizdata.kvx", "data/"}, "", "cwd", Reason::CurrentHoldsData},
        {"empty folder: a first run sets up here", {}, "", "cwd", Reason::CurrentEmpty},
        {"someone's files", {"notes.txt", "data/"}, "", "<user>", Reason::UserFolder},
        {"only dot files: a home folder", {".profile"}, "", "<user>", Reason::UserFolder},
        {"a folder named like the data file", {"userdata.kvx/"}, "", "<user>", Reason::UserFolder},
    };
    for (const FolderCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A new scratch root per case keeps one case's files out of the next case's current
        // folder.
        QTemporaryDir root;
        ASSERT_TRUE(root.isValid());
        const QDir cwd(root.filePath(QStringLiteral("cwd")));
        ASSERT_TRUE(cwd.mkpath(QStringLiteral(".")));
        for (const QString &f : c.files) {
            if (f.endsWith(QLatin1Char('/')))
                ASSERT_TRUE(cwd.mkpath(f));
            else
                touch(cwd.filePath(f));
        }
        // This folder is never created; the choice only has to name it.
        const QString userFolder = root.filePath(QStringLiteral("xdg/korpost"));

        const ProgramFolderChoice choice
            = ChooseProgramFolder(QString::fromUtf8(c.given), cwd.path(), userFolder);

        const QString expected = QString::fromUtf8(c.expected);
        // For example, "<user>" maps to userFolder, "/elsewhere/postrider" stays as it is, and
        // "cwd" becomes root/cwd.
        const QString expectedPath = expected == QLatin1String("<user>") ? userFolder
            : expected.startsWith(QLatin1Char('/'))                      ? expected
                                                                         : root.filePath(expected);
        // Only the expectation is cleaned, so the chosen folder must itself come back clean:
        // root/cwd/pr, not root/cwd/sub/../pr.
        EXPECT_EQ(choice.folder.toStdString(), QDir::cleanPath(expectedPath).toStdString());
        EXPECT_EQ(int(choice.reason), int(c.reason));
    }
}

TEST(ChooseProgramFolder, ACurrentFolderThatIsGoneIsNotUsed)
{
    QTemporaryDir root;
    // The path is never created, so the current folder does not exist.
    const QString gone = root.filePath(QStringLiteral("gone"));
    const ProgramFolderChoice choice = ChooseProgramFolder({}, gone, root.filePath(QStringLiteral("user")));
    EXPECT_EQ(choice.folder.toStdString(), root.filePath(QStringLiteral("user")).toStdString());
    EXPECT_EQ(int(choice.reason), int(Reason::UserFolder));
}

TEST(UserProgramFolder, LiesInTheXdgDataFolder)
{
    QTemporaryDir root;
    // A null result means the variable was unset, so afterwards it is removed again rather than
    // left set to an empty value.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", root.path().toUtf8());
    const QString folder = UserProgramFolder();
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
    EXPECT_EQ(folder.toStdString(), root.filePath(QStringLiteral("korpost")).toStdString());
}
