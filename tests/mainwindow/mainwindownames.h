#pragma once
// The main window's controls as the tests find them, by object name.
inline constexpr char kSubmitterText[] = "Submitter";
inline constexpr char kEmailText[] = "Text3";
inline constexpr char kSiteTitleText[] = "Text1";
inline constexpr char kSiteUrlText[] = "Text2";
inline constexpr char kCategoryBox[] = "Category";
inline constexpr char kStateText[] = "State";
inline constexpr char kCountryBox[] = "Country";
inline constexpr char kDescriptionText[] = "Description";
inline constexpr char kKeyword0Text[] = "Keys0";
inline constexpr char kKeyword1Text[] = "Keys1";
inline constexpr char kKeyword2Text[] = "Keys2";
inline constexpr char kKeyword3Text[] = "Keys3";
inline constexpr char kEngineList[] = "Engines";
inline constexpr char kEngineCountLabel[] = "Label6";
inline constexpr char kHelpLineLabel[] = "Label2";
inline constexpr char kManualEnginesBox[] = "Check1";
inline constexpr char kSelectAllButton[] = "Command1";
inline constexpr char kSelectNoneButton[] = "Command2";
inline constexpr char kExitButton[] = "Command3";
inline constexpr char kSubmitButton[] = "Command4";
inline constexpr char kInvertButton[] = "Command5";
inline constexpr char kFilterButton[] = "Command6";
