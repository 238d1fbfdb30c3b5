// The settings store: the string resources that name the file, sections and keys, the settings
// of the saver's own section, and the integer write that stores them as "%u" text.
#include "host/skeleton.h"
#include "settings/settings.h"

UINT wElapse;
BOOL bShowPers;
BOOL bBlacken;
char szPersText1[50], szPersText2[50], szPersText3[50];
BOOL bPassword;
BOOL bLoginPassword;

char szIsPassword[22];
char szIniFile[13];
char szScreenSaver[22];
char szPassword[16];
char szDifferentPW[255];
char szChangePW[30];
char szBadOldPW[255];
char szHelpFile[13];
char szNoHelpMemory[255];

const char szSpeedName[] = "Speed";
const char szShowPink[] = "ShowPersonalized";
const char szBlacken[] = "DoBlackHeart";
const char szPersTextTag1[] = "PersText1";
const char szPersTextTag2[] = "PersText2";
const char szPersTextTag3[] = "PersText3";
const char szLoginPassword[] = "UseLoginPassword";

void GetIniEntries(void) {
    LoadString(hMainInstance, 1000, szIsPassword, sizeof(szIsPassword));
    LoadString(hMainInstance, 1001, szIniFile, sizeof(szIniFile));
    LoadString(hMainInstance, 1002, szScreenSaver, sizeof(szScreenSaver));
    LoadString(hMainInstance, 1003, szPassword, sizeof(szPassword));
    LoadString(hMainInstance, 1004, szDifferentPW, sizeof(szDifferentPW));
    LoadString(hMainInstance, 1005, szChangePW, sizeof(szChangePW));
    LoadString(hMainInstance, 1006, szBadOldPW, sizeof(szBadOldPW));
    LoadString(hMainInstance, 1009, szHelpFile, sizeof(szHelpFile));
    LoadString(hMainInstance, 1008, szNoHelpMemory, sizeof(szNoHelpMemory));
}

void GetIniSettings(void) {
    wElapse = GetPrivateProfileInt(szAppName, szSpeedName, 50, szIniFile);
    bShowPers = (BOOL)GetPrivateProfileInt(szAppName, szShowPink, 0, szIniFile);
    bBlacken = (BOOL)GetPrivateProfileInt(szAppName, szBlacken, 0, szIniFile);
    // The lines may have been typed in an editor that writes UTF-8; they are read into the
    // code page the program draws in.
    GetPrivateProfileText(szAppName, szPersTextTag1, "", szPersText1, 30, szIniFile);
    GetPrivateProfileText(szAppName, szPersTextTag2, "", szPersText2, 30, szIniFile);
    GetPrivateProfileText(szAppName, szPersTextTag3, "", szPersText3, 30, szIniFile);
    bPassword = (BOOL)GetPrivateProfileInt(szAppName, szIsPassword, 0, szIniFile);
    bLoginPassword = (BOOL)GetPrivateProfileInt(szAppName, szLoginPassword, 0, szIniFile);
    // The xscreensaver module overrides some settings for one run.
    if (pfnSettingsOverride) pfnSettingsOverride();
}

BOOL WriteProfileInt(LPCSTR szSection, LPCSTR szKey, int16_t i) {
    char achBuf[40];

    wsprintf(achBuf, "%u", (UINT)i);
    return WritePrivateProfileString(szSection, szKey, achBuf, szIniFile);
}

void ResetSettings(void) {
    wElapse = 0;
    bShowPers = bBlacken = bPassword = bLoginPassword = 0;
    szPersText1[0] = szPersText2[0] = szPersText3[0] = 0;
    szIsPassword[0] = szIniFile[0] = szScreenSaver[0] = szPassword[0] = 0;
    szDifferentPW[0] = szChangePW[0] = szBadOldPW[0] = szHelpFile[0] = szNoHelpMemory[0] = 0;
    ResetHooks();
}
