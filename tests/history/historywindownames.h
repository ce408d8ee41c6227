/*
 * Object names that the history window's controls must carry. The tests find each control with
 * findChild by one of these strings, so a control whose object name differs from its string here
 * is not found, and findChild returns null.
 */
#pragma once
// The history window's controls as the tests find them, by object name.
inline constexpr char kHistorySiteLine[] = "SiteLine";
inline constexpr char kHistoryFailedOnly[] = "FailedOnly";
inline constexpr char kHistoryEngineFilter[] = "EngineFilter";
inline constexpr char kHistoryRunList[] = "RunList";
inline constexpr char kHistoryEngineTable[] = "EngineTable";
inline constexpr char kHistoryAnswerText[] = "AnswerText";
inline constexpr char kHistoryScreenshot[] = "Screenshot";
inline constexpr char kHistoryExportCsv[] = "ExportCsv";
inline constexpr char kHistoryExportJson[] = "ExportJson";
inline constexpr char kHistorySkipRecentDays[] = "SkipRecentDays";
inline constexpr char kHistoryEvidenceBudget[] = "EvidenceBudget";
inline constexpr char kHistoryClearHistory[] = "ClearHistory";
