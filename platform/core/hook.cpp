// Message-filter hooks: a chain, newest first, that modal loops run each retrieved message through.
// A hook passes a message on with DefHookProc and the next hook it was given when it was installed.
#include <algorithm>

#include "platform/core/core_internal.h"

using namespace plat;
using namespace plat::core;

HHOOK SetWindowsHook(int16_t nFilterType, HOOKPROC pfn) {
    if (nFilterType != WH_MSGFILTER || !pfn) return nullptr;
    auto &hooks = state().hooks;
    HHOOK previous = hooks.empty() ? nullptr : hooks.front();
    hooks.insert(hooks.begin(), pfn);
    return previous;
}

BOOL UnhookWindowsHook(int16_t nHook, HOOKPROC pfn) {
    if (nHook != WH_MSGFILTER) return FALSE;
    auto &hooks = state().hooks;
    auto it = std::find(hooks.begin(), hooks.end(), pfn);
    if (it == hooks.end()) return FALSE;
    hooks.erase(it);
    return TRUE;
}

LRESULT DefHookProc(int16_t code, WPARAM wParam, LPMSG lpMsg, HHOOK *phhook) {
    if (!phhook || !*phhook) return 0;
    return (*phhook)(code, wParam, lpMsg);
}

BOOL CallMsgFilter(LPMSG lpMsg, int16_t nCode) {
    auto &hooks = state().hooks;
    if (hooks.empty()) return FALSE;
    return hooks.front()(nCode, 0, lpMsg) ? TRUE : FALSE;
}
