// The saver's own run before the display: what the holder of the screen is told, and the
// handing over to it.
#pragma once
#include "host/skeleton.h"

// Whether the settings ask for password protection (read as the entry reads them).
BOOL ProtectionOn(void);
// Executes the holder, sweetsav-guard, which keeps the instance lock and runs this program as
// its drawing process. Returns only when it cannot: the line that says so is written, and the
// exit code returned (EXIT_NOLOCK for a protected run, 1 otherwise).
int RunHolder(BOOL fProtected);
