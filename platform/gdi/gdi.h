// Device contexts and drawing objects on cairo: pens, brushes, polygon regions, fonts and text.
// Shapes are drawn without antialiasing; colours are COLORREF 0x00BBGGRR.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_GDI
#error "a lower layer of the stand-in includes the drawing layer"
#endif
#include "platform/types.h"

// Further stock objects, pen styles, text-output options and device capabilities.
enum : int16_t {
    LTGRAY_BRUSH = 1,
    GRAY_BRUSH = 2,
    DKGRAY_BRUSH = 3,
    WHITE_PEN = 6,
    NULL_PEN = 8,
    ANSI_VAR_FONT = 12,
    SYSTEM_FONT = 13
};
enum : int16_t { PS_NULL = 5 };
enum : UINT { ETO_OPAQUE = 0x0002, ETO_CLIPPED = 0x0004 };
enum : int16_t { HORZRES = 8, VERTRES = 10, BITSPIXEL = 12, PLANES = 14 };
// FW_DONTCARE resolves as 400 unless the face name ends in a style word: "Arial Bold" can then
// give 700.
enum : int16_t { FW_DONTCARE = 0, FW_NORMAL = 400, FW_BOLD = 700 };
#define CLR_INVALID ((COLORREF)0xFFFFFFFF)

struct PAINTSTRUCT {
    HDC hdc;
    BOOL fErase;
    // BeginPaint puts the whole client area here, not just the invalid part.
    RECT rcPaint;
};

// A hidden window still yields a DC, one that draws nothing. Pixels reach the display only on
// release.
HDC GetDC(HWND hWnd);
// Returns 1 only for a GetDC handle of this same window; a BeginPaint handle is refused with 0 and
// stays live.
int16_t ReleaseDC(HWND hWnd, HDC hDC);
// Validates the window before sending WM_ERASEBKGND, so an invalidation made while erasing is not
// wiped out.
HDC BeginPaint(HWND hWnd, PAINTSTRUCT *lpPaint);
void EndPaint(HWND hWnd, const PAINTSTRUCT *lpPaint);

HPEN CreatePen(int16_t fnPenStyle, int16_t nWidth, COLORREF crColor);
HBRUSH CreateSolidBrush(COLORREF crColor);
HGDIOBJ GetStockObject(int16_t fnObject);
HRGN CreatePolygonRgn(const POINT *lppt, int16_t cPoints, int16_t fnPolyFillMode);
HRGN CreateRectRgn(int16_t left, int16_t top, int16_t right, int16_t bottom);
// A negative lfHeight is the em height, a positive one the whole cell: with a cell of 1.15 em, -23
// gives 23 pixels per em and 23 gives 20.
HFONT CreateFontIndirect(const LOGFONT *lplf);
HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject);
BOOL DeleteObject(HGDIOBJ hObject);

BOOL PaintRgn(HDC hDC, HRGN hRgn);
BOOL FillRgn(HDC hDC, HRGN hRgn, HBRUSH hBrush);
BOOL Polyline(HDC hDC, const POINT *lppt, int16_t cPoints);
BOOL Polygon(HDC hDC, const POINT *lppt, int16_t cPoints);
DWORD MoveTo(HDC hDC, int16_t x, int16_t y);
BOOL LineTo(HDC hDC, int16_t x, int16_t y);
BOOL Rectangle(HDC hDC, int16_t left, int16_t top, int16_t right, int16_t bottom);
int16_t FillRect(HDC hDC, const RECT *lprc, HBRUSH hbr);
COLORREF SetPixel(HDC hDC, int16_t x, int16_t y, COLORREF crColor);
COLORREF GetPixel(HDC hDC, int16_t x, int16_t y);

int16_t GetDeviceCaps(HDC hDC, int16_t nIndex);
// Returns the previous mode, or 0 with nothing changed for an unknown DC or mode.
int16_t SetBkMode(HDC hDC, int16_t nBkMode);
// The top byte is masked off before storing, so a returned old colour cannot be mistaken for
// CLR_INVALID.
COLORREF SetTextColor(HDC hDC, COLORREF crColor);
COLORREF SetBkColor(HDC hDC, COLORREF crColor);
// Width in the low word and height in the high word.
DWORD GetTextExtent(HDC hDC, LPCSTR lpString, int16_t nCount);
BOOL ExtTextOut(HDC hDC, int16_t x, int16_t y, UINT fuOptions, const RECT *lprc, LPCSTR lpString,
                UINT cbCount, const int16_t *lpDx);
BOOL TextOut(HDC hDC, int16_t x, int16_t y, LPCSTR lpString, int16_t cbString);
BOOL DrawIcon(HDC hDC, int16_t x, int16_t y, HICON hIcon);
