/*
 * Turns the ledger's enums into the names it stores and the exports write, and back again. Each
 * enum has one small table that both directions search, so a value and its name can only change
 * together. A lookup walks its table from the start, and tables hold two to five entries.
 */
#include "ledger/ledgerrows.h"

#include <array>
#include <utility>

namespace {
// Gives an empty string for a value with no row in the table, such as an enum value that has no
// name yet.
template <typename E, size_t N>
QString nameOf(const std::array<std::pair<E, const char *>, N> &table, E value)
{
    for (const auto &[e, name] : table)
        if (e == value)
            return QString::fromLatin1(name);
    return QString();
}

// The match is exact and case-sensitive: "Failed" does not find Verdict::Failed. On no match the
// value is left untouched and false comes back, so a caller can preset a default in it.
template <typename E, size_t N>
bool valueOf(const std::array<std::pair<E, const char *>, N> &table, const QString &name, E &value)
{
    for (const auto &[e, n] : table)
        if (name == QLatin1String(n)) {
            value = e;
            return true;
        }
    return false;
}

constexpr std::array<std::pair<RunMode, const char *>, 2> kRunModes{
    {{RunMode::Window, "window"}, {RunMode::Batch, "batch"}}};
constexpr std::array<std::pair<EngineKind, const char *>, 2> kEngineKinds{
    {{EngineKind::Automatic, "automatic"}, {EngineKind::Manual, "manual"}}};
// These strings are what the ledger stores. Renaming one makes the names already written
// unreadable through VerdictFromName.
constexpr std::array<std::pair<Verdict, const char *>, 3> kVerdicts{
    {{Verdict::Succeeded, "succeeded"}, {Verdict::Failed, "failed"}, {Verdict::NotJudged, "not_judged"}}};
constexpr std::array<std::pair<EvidenceState, const char *>, 5> kEvidenceStates{
    {{EvidenceState::None, "none"},
     {EvidenceState::Kept, "kept"},
     {EvidenceState::Pruned, "pruned"},
     {EvidenceState::OverBudget, "over_budget"},
     {EvidenceState::Failed, "failed"}}};
} // namespace

// Each pair of functions shares one table, so a name from RunModeName always reads back as the
// same value through RunModeFromName.
QString RunModeName(RunMode mode) { return nameOf(kRunModes, mode); }
QString EngineKindName(EngineKind kind) { return nameOf(kEngineKinds, kind); }
QString VerdictName(Verdict verdict) { return nameOf(kVerdicts, verdict); }
QString EvidenceStateName(EvidenceState state) { return nameOf(kEvidenceStates, state); }
bool RunModeFromName(const QString &name, RunMode &mode) { return valueOf(kRunModes, name, mode); }
bool EngineKindFromName(const QString &name, EngineKind &kind) { return valueOf(kEngineKinds, name, kind); }
bool VerdictFromName(const QString &name, Verdict &verdict) { return valueOf(kVerdicts, name, verdict); }
bool EvidenceStateFromName(const QString &name, EvidenceState &state) { return valueOf(kEvidenceStates, name, state); }
