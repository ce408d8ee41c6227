#pragma once
// The report window's controls as the tests find them, by object name.
inline constexpr char kReportSuccessList[] = "List1";
inline constexpr char kReportFailureList[] = "List2";
inline constexpr char kReportTitleLabel[] = "Label4";
inline constexpr char kReportElapsedText[] = "Text1";
inline constexpr char kReportExitButton[] = "Command1";
inline constexpr char kReportPrintButton[] = "Command2";
inline constexpr char kReportCopyButton[] = "Command3";
inline constexpr char kReportHistoryButton[] = "HistoryButton";
