// The saver's own run before the display: what decides that a protected run goes to the guard,
// and the handing over itself.
#pragma once
#include "host/skeleton.h"

// Whether the settings ask for password protection (read as the entry reads them).
BOOL ProtectionOn(void);
// A Wayland session with protection on, where the saver cannot keep the keyboard to itself.
BOOL WaylandWithPassword(void);
// Executes sweetsav-guard, which keeps the instance lock and runs this program as its child.
// Returns only when it cannot: the line that says so is written, and EXIT_NOLOCK returned.
int RunGuard(void);
