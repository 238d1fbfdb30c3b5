// Placeholder until the configuration dialog lands.
#include "settings/settings.h"

int16_t DoConfigureDialog(HINSTANCE, BOOL) { return 1; }
