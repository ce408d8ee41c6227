/*
 * Names integer control identifiers for tests; all twelve values differ, and IDC_T_EXBUTTON and
 * IDC_T_EXEDIT exceed 65535.
 */
#pragma once
#define IDC_T_EDIT      201
#define IDC_T_BUTTON    101
#define IDC_T_EDIT2     102
#define IDC_T_LIST      103
#define IDC_T_BIGEDIT   104
#define IDC_T_CHECK     105
#define IDC_T_MISSING   106
#define IDC_T_LABEL     107
#define IDC_T_COMBO     108
#define IDC_T_SCROLL    109
#define IDC_T_EXBUTTON  70001
#define IDC_T_EXEDIT    70002
