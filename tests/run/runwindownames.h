#pragma once
// The run window's controls as the tests find them, by object name.
inline constexpr char kRunStopButton[] = "Command1";
inline constexpr char kRunPauseButton[] = "Command3";
inline constexpr char kRunSkipButton[] = "skip";
inline constexpr char kRunFinishedPicture[] = "Finished";
inline constexpr char kRunConnectingPicture[] = "Connecting";
inline constexpr char kRunStatusLine[] = "QwikTip";
