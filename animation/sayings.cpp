// The text inside a heart: a random saying for a candy heart, the user's three lines for the
// personalised one, in the 9-point "Arial Bold", each line centred on the heart's anchor.
#include <string.h>

#include "animation/hearts.h"
#include "settings/settings.h"

const char szSaying[88][10] = {
    "GOT\nCHA",   "EZ 2\nLOVE", "MY\nLOVE",   "CUTIE\nPIE", "U R A\n10", "LOVE\nME",   "COME\nON",
    "NO\nLOVE",   "MY\nGUY",    "MY\nGIRL",   "NO\nWAY",    "HUG\nME",   "U R\n#1",    "HINT\nHINT",
    "BE\nTRUE",   "MELT\nME",   "TELL",       "DO A\nDUET", "MY\nLOVE",  "JUST\nONE",  "SOUL\nMATE",
    "SURE\nLOVE", "GET\nME",    "SHOW\nME",   "GIVE\nME",   "KISS",      "SMILE",      "WINK",
    "U R\nCOOL",  "BE\nYOU",    "MISS\nYOU",  "BIG\nKISS",  "NICE",      "HOLD\nON",   "HOLD\nME",
    "BE\nMINE",   "BE\nTHERE",  "I'M\nTHERE", "KISS\nME",   "FALL\n4 U", "MY\nLIFE",   "YOUR\nLIPS",
    "BIG\nHUGS",  "AWE\nSOME",  "COOL",       "U R\nFINE",  "BEST\nBET", "COOL\nGIRL", "JOE\nCOOL",
    "MY\nPAL",    "C U\nSOON",  "U AND\nI",   "ANY\nTIME",  "BUSY\nBEE", "BIG\nLOVE",  "YOU\nBET",
    "LOVE\nBUG",  "LUCKY\nDOG", "FLYIN\nHI",  "U R\nFUN",   "FUN\nDATE", "SWEET\nGUY", "HAY\nROLL",
    "BIG\nHIT",   "HER\nMAN",   "BIG\nHUG",   "JOY",        "ONE",       "SWEET\nPEA", "SEE\nME",
    "MY\nTOY",    "WHY\nNOT",   "YOU",        "MY\nBABY",   "HONEY",     "COZY",       "DANG\nGOOD",
    "MY\nDISH",   "DOVE",       "FOXY",       "MY\nHI",     "HUNK",      "JOIN\nME",   "LACE",
    "PLAY",       "PURE",       "SILK",       "",
};

#define SAYINGS 87
#define CANDY_YSZ 35

// Copies at most cbMax - 1 characters and always ends the copy.
static void CopyLine(char *szDst, const char *szSrc, int16_t cbMax) {
    int16_t i;

    for (i = 0; i < cbMax - 1 && szSrc[i]; i++) szDst[i] = szSrc[i];
    szDst[i] = 0;
}

// Writes one line centred on xPos; the top of its cell is at trunc(base - 0.1 * ysz + add),
// where base = yPos + height * n is integer arithmetic and the rest extended precision.
static void WriteLine(HDC hDC, const char *szWord, int16_t n, int16_t ysz, int16_t add) {
    DWORD dwExtent;
    int16_t x, y, base;

    dwExtent = GetTextExtent(hDC, szWord, lstrlen(szWord));
    x = xPos - LOWORD(dwExtent) / 2;
    base = yPos + (int16_t)HIWORD(dwExtent) * n;
    y = RealToInt((long double)base - (long double)0.1 * (long double)ysz + (long double)add);
    ExtTextOut(hDC, x, y, 0, NULL, szWord, lstrlen(szWord), NULL);
}

void WriteHeartText(HDC hDC, int16_t ysz) {
    char szThisSay[20];
    char szWord[30];
    int16_t wordCnt, lineCnt;
    int16_t i;
    LOGFONT plf;
    HFONT hfont, hfontOld;

    SetBkMode(hDC, TRANSPARENT);

    // The saying is drawn for the personalised heart too, which does not show it.
    CopyLine(szThisSay, szSaying[NextRandom() % SAYINGS], sizeof(szThisSay));
    wordCnt = 0;
    lineCnt = 0;

    memset(&plf, 0, sizeof(plf));
    plf.lfHeight = -MulDiv(9, GetDeviceCaps(hDC, LOGPIXELSY), 72);
    lstrcpy(plf.lfFaceName, "Arial Bold");
    hfont = CreateFontIndirect(&plf);
    hfontOld = (HFONT)SelectObject(hDC, hfont);

    if (ysz == CANDY_YSZ) {
        for (i = 0;; i++) {
            if (szThisSay[i] == '\n' || szThisSay[i] == 0) {
                szWord[wordCnt] = 0;
                WriteLine(hDC, szWord, lineCnt, ysz, 0);
                wordCnt = 0;
                lineCnt++;
                if (szThisSay[i] == 0) break;
            } else if (wordCnt < (int16_t)sizeof(szWord) - 1) {
                szWord[wordCnt++] = szThisSay[i];
            }
        }
    } else {
        // The lines are written as they stand; an empty one leaves its place empty.
        CopyLine(szWord, szPersText1, sizeof(szWord));
        WriteLine(hDC, szWord, 0, ysz, 10);
        CopyLine(szWord, szPersText2, sizeof(szWord));
        WriteLine(hDC, szWord, 1, ysz, 10);
        CopyLine(szWord, szPersText3, sizeof(szWord));
        WriteLine(hDC, szWord, 2, ysz, 10);
    }

    SelectObject(hDC, hfontOld);
    DeleteObject(hfont);
}
