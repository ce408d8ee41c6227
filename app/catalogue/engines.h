#pragma once
// The in-memory engine tables kept by the main window.
#include <QString>
#include <QVector>

// One automatic engine of the engine index. A visible entry of the engine
// list joins its row by exact comparison with the name.
struct EngineRow {
    QString name;
    QString type; // one of kEngineTypes, or a code the filter does not know
    QString file; // the script's path
    bool operator==(const EngineRow &) const = default;
};
// The automatic engines, in the order of the engine index.
using EngineCatalogue = QVector<EngineRow>;

// One record of the manual engine file.
struct ManualEngine {
    QString name;
    QString url;         // the engine's own submission page
    QString description;
    bool operator==(const ManualEngine &) const = default;
};
// The manual engines, appended to by every FillManualEngineList; the first
// rows (as many as the file holds records) are one complete copy of the file.
using ManualEngineList = QVector<ManualEngine>;

// Whether an engine is posted by the run, visited by the user in the
// manual window, or an IndexNow endpoint the run announces the site's
// addresses to.
enum class EngineKind { Automatic, Manual, IndexNow };

// The type the engine list and the batch run give IndexNow endpoints.
inline constexpr char kIndexNowEngineType[] = "INDEXNOW";

// The text the engine list draws for an engine: a manual engine's name
// with "~" after it.
inline QString EngineListText(const QString &name, EngineKind kind)
{
    return kind == EngineKind::Manual ? name + QLatin1Char('~') : name;
}

// The engine type codes the filter window knows.
inline const char *const kEngineTypes[] = {"DIRECTORY", "SPIDER", "RANDOM", "FFA", "NEW"};
