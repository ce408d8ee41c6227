/* A plain C program that uses every export of kiv32 through the public
   header and links with -lkiv32, as a program of the library's users does. */
#include <kiv32.h>

typedef void (*AnyFunction)(void);

static AnyFunction const everyExport[] = {
    (AnyFunction)InitKiv,
    (AnyFunction)ExitKiv,
    (AnyFunction)KivSetDialogMode,
    (AnyFunction)KivSetFrameWindow,
    (AnyFunction)KivSetPopupHelpColours,
    (AnyFunction)KivSysColorChange,
    (AnyFunction)KivDialog,
    (AnyFunction)KivCreateDialog,
    (AnyFunction)KivCreateNofocusDialog,
    (AnyFunction)KivBillboard,
    (AnyFunction)KivMDIDialog,
    (AnyFunction)DefKivMDIDlgProc,
    (AnyFunction)KivMsgBox,
    (AnyFunction)KivDrawDialog,
};

int main(void)
{
    return InitKiv(GetModuleHandleA(NULL)) == KIV_OK && everyExport[0] ? 0 : 1;
}
