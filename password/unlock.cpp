// Placeholder until the unlock prompt lands: the saver may always close.
#include "password/password.h"

int16_t fnGetPassword(HWND) { return 1; }
