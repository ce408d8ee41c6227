/*
 * Picks the folder for the program's data files by a fixed order of preference. A folder given on
 * the command line wins. Next comes the current folder when it already holds userdata.kvx or
 * wizdata.kvx, then the current folder when it is an empty folder the user can read and write.
 * Otherwise the user folder is used. Every result is cleaned and taken from the absolute current
 * folder.
 */
#include "state/programfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

// True only for a readable, writable folder with no entries at all, hidden and system ones
// included.
bool isEmptyWritableFolder(const QString &folder)
{
    const QFileInfo info(folder);
    if (!info.isDir() || !info.isReadable() || !info.isWritable())
        return false;
    // Hidden entries count: a folder of dot files is somebody's folder.
    return QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System).isEmpty();
}

} // namespace

bool HoldsProgramData(const QString &folder)
{
    const QDir dir(folder);
    return QFileInfo(dir.filePath(QStringLiteral("userdata.kvx"))).isFile()
        || QFileInfo(dir.filePath(QStringLiteral("wizdata.kvx"))).isFile();
}

ProgramFolderChoice ChooseProgramFolder(const QString &givenFolder, const QString &currentFolder,
                                        const QString &userFolder)
{
    const QString current = QDir::cleanPath(QDir(currentFolder).absolutePath());
    // A relative folder is taken from the current one: "data" with current "/home/a" gives
    // "/home/a/data".
    if (!givenFolder.isEmpty())
        return {QDir::cleanPath(QDir(current).absoluteFilePath(givenFolder)), ProgramFolderChoice::Reason::Given};
    if (HoldsProgramData(current))
        return {current, ProgramFolderChoice::Reason::CurrentHoldsData};
    if (isEmptyWritableFolder(current))
        return {current, ProgramFolderChoice::Reason::CurrentEmpty};
    // An absolute userFolder, such as UserProgramFolder(), is kept as it is.
    return {QDir::cleanPath(QDir(current).absoluteFilePath(userFolder)), ProgramFolderChoice::Reason::UserFolder};
}

QString UserProgramFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
        .filePath(QStringLiteral("korpost"));
}
