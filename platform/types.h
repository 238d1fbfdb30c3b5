// Fixed-width types and constants of the desktop platform that the saver was written for.
// Handles, message numbers and ids are 16-bit; message parameters keep their historic widths.
#pragma once
#include <cstdint>

typedef int16_t BOOL;
typedef uint16_t WORD;
typedef uint16_t UINT;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint8_t BYTE;
typedef uint16_t WPARAM;
typedef int32_t LPARAM;
typedef int32_t LRESULT;
typedef uint32_t COLORREF;
typedef char *LPSTR;
typedef const char *LPCSTR;

typedef uint16_t HANDLE;
typedef HANDLE HWND;
typedef HANDLE HINSTANCE;
typedef HANDLE HDC;
typedef HANDLE HGDIOBJ;
typedef HANDLE HPEN;
typedef HANDLE HBRUSH;
typedef HANDLE HRGN;
typedef HANDLE HFONT;
typedef HANDLE HICON;
typedef HANDLE HCURSOR;
typedef HANDLE HMENU;
typedef HANDLE HMODULE;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#ifndef NULL
#define NULL 0
#endif

typedef LRESULT (*WNDPROC)(HWND, UINT, WPARAM, LPARAM);
typedef BOOL (*DLGPROC)(HWND, UINT, WPARAM, LPARAM);
typedef void (*FARPROC)(void);  // a callable instance of any callback, cast back before use

struct POINT {
    int16_t x, y;
};
struct RECT {
    int16_t left, top, right, bottom;
};
struct MSG {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    DWORD time;
    POINT pt;
};
typedef MSG *LPMSG;
typedef LRESULT (*HOOKPROC)(int16_t code, WPARAM wParam, LPMSG lpMsg);
typedef HOOKPROC HHOOK;

#define LOWORD(l) ((WORD)((DWORD)(l)&0xFFFF))
#define HIWORD(l) ((WORD)(((DWORD)(l) >> 16) & 0xFFFF))
#define MAKELONG(lo, hi) ((LONG)(((DWORD)(WORD)(lo)) | (((DWORD)(WORD)(hi)) << 16)))
#define RGB(r, g, b) \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
#define GetRValue(c) ((BYTE)(c))
#define GetGValue(c) ((BYTE)((c) >> 8))
#define GetBValue(c) ((BYTE)((c) >> 16))

// Window messages.
enum : UINT {
    WM_NULL = 0x0000,
    WM_CREATE = 0x0001,
    WM_DESTROY = 0x0002,
    WM_MOVE = 0x0003,
    WM_SIZE = 0x0005,
    WM_ACTIVATE = 0x0006,
    WM_SETFOCUS = 0x0007,
    WM_KILLFOCUS = 0x0008,
    WM_ENABLE = 0x000A,
    WM_SETTEXT = 0x000C,
    WM_GETTEXT = 0x000D,
    WM_PAINT = 0x000F,
    WM_CLOSE = 0x0010,
    WM_QUIT = 0x0012,
    WM_ERASEBKGND = 0x0014,
    WM_SHOWWINDOW = 0x0018,
    WM_ACTIVATEAPP = 0x001C,
    WM_SETCURSOR = 0x0020,
    WM_NEXTDLGCTL = 0x0028,
    WM_SETFONT = 0x0030,
    WM_GETFONT = 0x0031,
    WM_NCACTIVATE = 0x0086,
    WM_KEYDOWN = 0x0100,
    WM_KEYUP = 0x0101,
    WM_CHAR = 0x0102,
    WM_SYSKEYDOWN = 0x0104,
    WM_SYSKEYUP = 0x0105,
    WM_SYSCHAR = 0x0106,
    WM_INITDIALOG = 0x0110,
    WM_COMMAND = 0x0111,
    WM_SYSCOMMAND = 0x0112,
    WM_TIMER = 0x0113,
    WM_MOUSEMOVE = 0x0200,
    WM_LBUTTONDOWN = 0x0201,
    WM_LBUTTONUP = 0x0202,
    WM_LBUTTONDBLCLK = 0x0203,
    WM_RBUTTONDOWN = 0x0204,
    WM_RBUTTONUP = 0x0205,
    WM_RBUTTONDBLCLK = 0x0206,
    WM_MBUTTONDOWN = 0x0207,
    WM_MBUTTONUP = 0x0208,
    WM_MBUTTONDBLCLK = 0x0209,
    // A notch of the wheel: wParam the signed turn (WHEEL_DELTA a notch, up or right positive),
    // lParam the pointer's place on the screen. The later platforms' messages, with their
    // 32-bit wParam cut to the turn; the saver takes them as it takes a click.
    WM_MOUSEWHEEL = 0x020A,
    WM_MOUSEHWHEEL = 0x020E,
    WM_USER = 0x0400,
};
constexpr int16_t WHEEL_DELTA = 120;
enum : UINT {
    DM_GETDEFID = WM_USER + 0,
    DM_SETDEFID = WM_USER + 1,
    BM_GETCHECK = WM_USER + 0,
    BM_SETCHECK = WM_USER + 1,
    BM_GETSTATE = WM_USER + 2,
    BM_SETSTATE = WM_USER + 3,
    BM_SETSTYLE = WM_USER + 4,
    STM_SETICON = WM_USER + 0,
    STM_GETICON = WM_USER + 1,
    EM_LIMITTEXT = WM_USER + 21,
    // The stand-in's own: wParam 1 makes a password field take any character the keyboard
    // types, not only those of code page 1252; its text is then UTF-8, one star a character, and
    // its limit counts bytes. Returns 1, or 0 for a field that shows its text (which code page
    // 1252 draws).
    EM_SETANYCHAR = WM_USER + 0x70,
};
// An edit field's notifications, in the high word of WM_COMMAND's lParam. EN_MAXTEXT: it refused
// a character that was typed (past its limit or width, or one that code page 1252 cannot hold).
// EN_OUTSIDE_1252 follows it for the last kind alone, which leaves no trace in the field: a dialog
// can tell a field left empty from one whose typing was all thrown away.
enum : WORD { EN_MAXTEXT = 0x0501, EN_OUTSIDE_1252 = 0x0502 };

// Window styles.
enum : DWORD {
    WS_OVERLAPPED = 0x00000000,
    WS_POPUP = 0x80000000,
    WS_CHILD = 0x40000000,
    WS_VISIBLE = 0x10000000,
    WS_DISABLED = 0x08000000,
    WS_CAPTION = 0x00C00000,
    WS_BORDER = 0x00800000,
    WS_DLGFRAME = 0x00400000,
    WS_SYSMENU = 0x00080000,
    WS_GROUP = 0x00020000,
    WS_TABSTOP = 0x00010000,
    DS_MODALFRAME = 0x80,
    DS_SETFONT = 0x40,
    WS_EX_TOPMOST = 0x00000008,
    SS_LEFT = 0x0,
    SS_ICON = 0x3,
    ES_LEFT = 0x0,
    ES_PASSWORD = 0x20,
    ES_AUTOHSCROLL = 0x80,
    BS_PUSHBUTTON = 0x0,
    BS_DEFPUSHBUTTON = 0x1,
    BS_CHECKBOX = 0x2,
    BS_AUTOCHECKBOX = 0x3,
    BS_GROUPBOX = 0x7,
};
enum : UINT { CS_VREDRAW = 0x0001, CS_HREDRAW = 0x0002, CS_DBLCLKS = 0x0008, CS_SAVEBITS = 0x0800 };

// System commands, compared as whole values.
enum : WPARAM {
    SC_SIZE = 0xF000,
    SC_MOVE = 0xF010,
    SC_MINIMIZE = 0xF020,
    SC_MAXIMIZE = 0xF030,
    SC_NEXTWINDOW = 0xF040,
    SC_PREVWINDOW = 0xF050,
    SC_CLOSE = 0xF060,
    SC_TASKLIST = 0xF130,
    SC_SCREENSAVE = 0xF140,
    SC_HOTKEY = 0xF150,
};

// Virtual-key codes.
enum : WPARAM {
    VK_BACK = 0x08,
    VK_TAB = 0x09,
    VK_RETURN = 0x0D,
    VK_SHIFT = 0x10,
    VK_CONTROL = 0x11,
    VK_MENU = 0x12,
    VK_ESCAPE = 0x1B,
    VK_SPACE = 0x20,
    VK_PRIOR = 0x21,
    VK_NEXT = 0x22,
    VK_END = 0x23,
    VK_HOME = 0x24,
    VK_LEFT = 0x25,
    VK_UP = 0x26,
    VK_RIGHT = 0x27,
    VK_DOWN = 0x28,
    VK_INSERT = 0x2D,
    VK_DELETE = 0x2E,
    VK_F1 = 0x70,
    VK_F2 = 0x71,
    VK_F4 = 0x73,
    VK_F10 = 0x79,
    VK_F12 = 0x7B,
};
// lParam bit 29 of a key message: Alt was held.
#define KF_ALTDOWN_LPARAM 0x20000000L

enum : int16_t { IDOK = 1, IDCANCEL = 2 };
enum : int16_t { SM_CXSCREEN = 0, SM_CYSCREEN = 1, SM_PENWINDOWS = 41 };
enum : int16_t { GWL_STYLE = -16, GWW_HINSTANCE = -6, GWW_HWNDPARENT = -8, GWW_ID = -12 };
enum : int16_t { WH_MSGFILTER = -1, MSGF_DIALOGBOX = 0 };
enum : int16_t { SW_HIDE = 0, SW_SHOWNORMAL = 1, SW_SHOW = 5 };
enum : UINT {
    MF_BYCOMMAND = 0x0000,
    MF_ENABLED = 0x0000,
    MF_GRAYED = 0x0001,
    MF_DISABLED = 0x0002
};
enum : UINT { MB_OK = 0x0000, MB_ICONHAND = 0x0010, MB_ICONEXCLAMATION = 0x0030 };
enum : UINT { HELP_CONTEXT = 0x0001, HELP_QUIT = 0x0002 };
enum : uint16_t { IDI_HAND = 32513, IDI_EXCLAMATION = 32515 };
enum : uint16_t { IDC_ARROW = 32512, IDC_IBEAM = 32513 };
enum : int16_t { BLACK_BRUSH = 4, WHITE_BRUSH = 0, NULL_BRUSH = 5, BLACK_PEN = 7 };
enum : int16_t { PS_SOLID = 0, TRANSPARENT = 1, OPAQUE = 2, ALTERNATE = 1, WINDING = 2 };
enum : int16_t { LOGPIXELSX = 88, LOGPIXELSY = 90 };
enum : int16_t { BST_UNCHECKED = 0, BST_CHECKED = 1 };

// A font description: the fields that matter here, in the classic order.
#define LF_FACESIZE 32
struct LOGFONT {
    int16_t lfHeight, lfWidth, lfEscapement, lfOrientation, lfWeight;
    BYTE lfItalic, lfUnderline, lfStrikeOut, lfCharSet, lfOutPrecision, lfClipPrecision, lfQuality,
        lfPitchAndFamily;
    char lfFaceName[LF_FACESIZE];
};
typedef LOGFONT *LPLOGFONT;
