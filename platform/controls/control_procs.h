// Internal to platform/controls: the window procedures of the control classes.
// Each lives in its own file; classes.cpp registers them.
#pragma once
#include "platform/layer.h"
#if defined(SWEET_LAYER) && SWEET_LAYER < SWEET_LAYER_CONTROLS
#error "a lower layer of the stand-in includes the controls"
#endif
#include "platform/types.h"

namespace plat::controls {

LRESULT static_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT edit_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT button_proc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

}  // namespace plat::controls
