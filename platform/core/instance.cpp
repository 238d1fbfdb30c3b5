// Callable instances, module entries and failure injection.
// There are no pen services on this platform, so every module entry lookup finds nothing.
#include "platform/core/core_internal.h"

namespace plat {

void inject_fault(Fault f, int count) { core::state().faults[f] = count; }

bool take_fault(Fault f) {
    auto &faults = core::state().faults;
    auto it = faults.find(f);
    if (it == faults.end() || it->second <= 0) return false;
    --it->second;
    return true;
}

}  // namespace plat

FARPROC MakeProcInstance(FARPROC lpProc, HINSTANCE) {
    if (plat::take_fault(plat::Fault::MakeProcInstance)) return nullptr;
    return lpProc;
}

void FreeProcInstance(FARPROC) {}

FARPROC GetProcAddress(HMODULE, LPCSTR) { return nullptr; }
