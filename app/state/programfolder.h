#pragma once
// Which folder holds the program's data files (userdata.kvx, wizdata.kvx and
// the data folder). An installed program is started from anywhere: from a
// desktop menu in the home folder, from a shell in some project. A first run
// there would scatter the data files among the user's own, so the current
// folder is taken only when it already holds them or is empty; otherwise the
// user's program folder under the XDG data folder is.
#include <QString>

struct ProgramFolderChoice {
    enum class Reason {
        Given,            // --data-dir
        CurrentHoldsData, // the current folder has userdata.kvx or wizdata.kvx
        CurrentEmpty,     // an empty current folder the user can write to: a first run sets up there
        UserFolder,       // anything else: the user's program folder
    };
    QString folder; // absolute and clean
    Reason reason = Reason::Given;
};

// givenFolder: the folder asked for on the command line (empty: none); a
// relative one is taken from currentFolder.
ProgramFolderChoice ChooseProgramFolder(const QString &givenFolder, const QString &currentFolder,
                                        const QString &userFolder);

// "korpost" in the XDG data folder ($XDG_DATA_HOME, by default ~/.local/share).
QString UserProgramFolder();

// True when the folder has userdata.kvx or wizdata.kvx.
bool HoldsProgramData(const QString &folder);
