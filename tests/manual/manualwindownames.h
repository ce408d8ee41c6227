#pragma once
// The manual window's controls as the tests find them, by object name.
inline constexpr char kManualExitButton[] = "Command1";
inline constexpr char kManualNextButton[] = "Command2";
inline constexpr char kManualFailedButton[] = "Command3";
inline constexpr char kManualReloadButton[] = "Command5";
inline constexpr char kManualHeadingLabel[] = "Label1";
inline constexpr char kManualHintLabel[] = "Label2";
inline constexpr char kManualStatusLabel[] = "Status";
inline constexpr char kManualTimer[] = "Timer1";
