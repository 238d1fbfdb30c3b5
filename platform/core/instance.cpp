// Callable instances, module entries and failure injection.
// There are no pen services on this platform, so every module entry lookup finds nothing.
#include <map>

#include "platform/core/core_internal.h"

namespace plat {

static std::map<Fault, int> &faults() {
    static std::map<Fault, int> f;
    return f;
}

void inject_fault(Fault f, int count) { faults()[f] = count; }

bool take_fault(Fault f) {
    auto it = faults().find(f);
    if (it == faults().end() || it->second <= 0) return false;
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
