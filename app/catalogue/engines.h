#pragma once
// The in-memory engine tables kept by the main window.
#include <QString>
#include <QStringList>

// The automatic engines, in the order of the engine index; three parallel
// columns. A visible entry joins its row by exact comparison with AutoName.
struct EngineCatalogue {
    QStringList AutoName;
    QStringList AutoType;
    QStringList AutoFile;
    int size() const { return static_cast<int>(AutoName.size()); }
};

// The manual engines, appended to by every FillManualEngineList; the first
// ManualEngineCount rows hold one complete copy of the manual engine file.
struct ManualEngineList {
    QStringList EngManName;
    QStringList EngManUrl;
    QStringList EngManDes;
    int size() const { return static_cast<int>(EngManName.size()); }
};

// The engine type codes the filter window knows.
inline const char *const kEngineTypes[] = {"DIRECTORY", "SPIDER", "RANDOM", "FFA", "NEW"};
