/*
 * kiv32.h - dialog services for Win32 programs.
 *
 * Call InitKiv on every thread that shows dialogs, before its first dialog,
 * and ExitKiv on that thread when its dialogs are closed. Every dialog the
 * thread then creates (its own, the library's and the system's message box)
 * is placed on the frame window or the screen, turns a command from a button
 * with the identifier IDC_KIVHELP into KIVM_HELP, and gets the face colour.
 *
 * The functions use the system's calling convention (WINAPI) and are exported
 * under their plain names.
 */
#ifndef KIV32_H
#define KIV32_H

#include <windows.h>

/* Messages exchanged with the program's dialogs. */
#define KIVM_GETHELPTEXT   (WM_USER + 200) /* 1224: wParam control id; reply 0, string id, or text address */
#define KIVM_HELP          (WM_USER + 201) /* 1225: posted, help asked for this dialog */
#define KIVM_SIZECHANGED   (WM_USER + 203) /* 1227: lParam low/high word = signed change of width/height */

/* A button with this identifier asks for help instead of sending a command. */
#define IDC_KIVHELP        6002

/* Dialog modes for KivSetDialogMode. */
#define KIV_MODE_NORMAL    0
#define KIV_MODE_LARGE     1

/* Results of InitKiv. */
#define KIV_OK             0
#define KIV_ERR_CTL3D      (-1) /* the three-dimensional controls library is too old */
#define KIV_ERR_HOOK       (-2) /* the system refused one of the thread's hooks; nothing was kept */
#define KIV_ERR_INIT       (-4) /* no room for another thread, or the popup class was not registered */

/* KivMsgBox: extra button sets, options and results.
   The box ends only with the identifier of a button it shows (Help never
   ends it; a hook may end it with any value). Esc and the close command end
   only a box with a Cancel button, and with no default button (the default
   position lies beyond the last button) Enter does nothing: the first button
   has the focus and Space presses it. Button sets 8 to 15 show one OK
   button, as MB_OK does, so that every box can be dismissed. */
#define KIVMB_YESNOALL        6
#define KIVMB_YESNOALLCANCEL  7
#define KIVMB_HELP            0x0001
#define KIVMB_DEFBUTTON4      0x0100
#define KIV_IDHELP            300
#define KIV_IDALL             8

#define KIVAPI WINAPI

#ifndef RC_INVOKED

/* The record of a window made into a dialog by KivMDIDialog: a handle of
   movable global memory in the window property "kiv_windinfo". */
typedef struct KivWindInfo {
    LONG currentWidth;  /* client size last reported with KIVM_SIZECHANGED */
    LONG currentHeight;
    LONG minWidth;      /* natural outer size: the smallest the user can drag it to */
    LONG minHeight;
    HFONT font;         /* font of the controls, deleted with the window */
    HWND focus;         /* control that takes the focus with the window; set by the program */
} KivWindInfo;

#ifdef __cplusplus
extern "C" {
#endif

/* Lifecycle and settings. */
int KIVAPI InitKiv(HINSTANCE hInstance);
BOOL KIVAPI ExitKiv(HINSTANCE hInstance);
void KIVAPI KivSetDialogMode(int mode);
void KIVAPI KivSetFrameWindow(HWND hwndFrame);
void KIVAPI KivSetPopupHelpColours(COLORREF background, COLORREF text);
void KIVAPI KivSysColorChange(void);

/* Dialogs from template resources, following the dialog mode. */
INT_PTR KIVAPI KivDialog(HINSTANCE hInstance, HWND hwndOwner, LPCSTR lpTemplate,
                         DLGPROC lpDialogFunc, LPARAM lInitParam);
HWND KIVAPI KivCreateDialog(HINSTANCE hInstance, HWND hwndOwner, LPCSTR lpTemplate,
                            DLGPROC lpDialogFunc, LPARAM lInitParam);
HWND KIVAPI KivCreateNofocusDialog(HINSTANCE hInstance, HWND hwndOwner, LPCSTR lpTemplate,
                                   DLGPROC lpDialogFunc, LPARAM lInitParam, int takeFocus);
HWND KIVAPI KivBillboard(HINSTANCE hInstance, HWND hwndOwner, LPCSTR lpTemplate);

/* Dialogs inside MDI child windows. KivMDIDialog, called from WM_CREATE,
   sizes the window to the creation record's cx and cy; a size of 0 or
   CW_USEDEFAULT (any size not above 0) takes the template's natural size. */
HWND KIVAPI KivMDIDialog(HWND hwndChild, LPCSTR lpTemplate, LPMDICREATESTRUCTA lpCreate);
LRESULT KIVAPI DefKivMDIDlgProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

/* The library's message box. */
int KIVAPI KivMsgBox(HWND hwndOwner, LPCSTR lpText, LPCSTR lpCaption, UINT style,
                     UINT options, DLGPROC lpHook);

/* Creates a template's controls in an existing window; returns the outer
   size (low word width, high word height) or 0 when the template is missing. */
DWORD KIVAPI KivDrawDialog(HWND hwnd, LPCSTR lpTemplate);

#ifdef __cplusplus
}
#endif
#endif /* RC_INVOKED */

#endif /* KIV32_H */
