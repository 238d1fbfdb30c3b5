// The whole stand-in API that the program's code includes.
// Each area has its own header; this one just gathers them.
#pragma once
#include "platform/types.h"
#include "platform/core/user.h"
#include "platform/gdi/gdi.h"
#include "platform/dialog/dialog.h"
#include "platform/profile/profile.h"
