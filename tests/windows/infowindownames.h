#pragma once
// The splash, its disclaimer strip and the About box as the tests find
// them, by object name.
inline constexpr char kSplashWindow[] = "Start";
inline constexpr char kSplashPicture[] = "Picture1";
inline constexpr char kDisclaimerStrip[] = "Disclaimer";
inline constexpr char kDisclaimerTermsLabel[] = "Label1_0";
inline constexpr char kDisclaimerIndemnityLabel[] = "Label1_1";
inline constexpr char kDisclaimerTrademarksLabel[] = "Label2";
inline constexpr char kDisclaimerRightLabel[] = "Label3";
inline constexpr char kAboutTitleLabel[] = "Label4";
inline constexpr char kAboutTrademarksLabel[] = "Label1";
inline constexpr char kAboutContactLabel[] = "Label5_1";
inline constexpr char kAboutExitButton[] = "Command1";
