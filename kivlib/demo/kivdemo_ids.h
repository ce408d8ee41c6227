/*
 * Control identifiers for the demo's dialogs, each a distinct number.
 */
#pragma once
#define IDC_DEMO_NAME     101
#define IDC_DEMO_ADDRESS  102
#define IDC_DEMO_ITEMS    103
#define IDC_DEMO_SHIPPING 104
#define IDC_DEMO_GIFT     105
#define IDC_DEMO_NOTE     106
#define IDC_DEMO_TITLE    201
#define IDC_DEMO_NOTES    202
