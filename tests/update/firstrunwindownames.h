#pragma once
// The first run's windows and the update window as the tests find them,
// by object name.
inline constexpr char kWelcomeWindow[] = "Form3";
inline constexpr char kWelcomeEmailText[] = "Text1";
inline constexpr char kWelcomeContinueButton[] = "Command1";
inline constexpr char kConnectionPromptWindow[] = "Form4";
inline constexpr char kObtainDataFilesButton[] = "Command2";
inline constexpr char kCategoryProgressWindow[] = "Form5";
inline constexpr char kCategoryProgressView[] = "HTML1";
inline constexpr char kCategoryProgressFirstBox[] = "Check1_0";
inline constexpr char kUpdateWindow[] = "FrmUpdate";
inline constexpr char kUpdatingLabel[] = "Label5";
inline constexpr char kUpdateCancelButton[] = "Cancel";
inline constexpr char kUpdateWaitButton[] = "Command1";
