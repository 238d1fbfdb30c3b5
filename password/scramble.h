// The scrambler's old place, kept for the holder's prompt, which still includes it from here;
// the scrambler itself lies in lockcore/scramble.h. Remove this once nothing includes it.
#pragma once
#include "lockcore/scramble.h"
