// The fresh-process fixture: a new session of the stand-in, the program's reset entries, a new
// headless screen, private folders.
#include "tests/support/program_fixture.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "animation/animation.h"
#include "host/skeleton.h"
#include "password/password.h"
#include "platform/core/runtime.h"
#include "settings/settings.h"

namespace sweet_test {

// The members session_ and config are built before this body, so the resets already run in the new
// session.
ProgramTest::ProgramTest() {
    ResetHost();
    ResetDefSaver();
    ResetAnimation();
    ResetSettings();
    ResetConfigDialog();
    ResetPassword();
    plat::set_calendar_time(0);
    // mkdtemp writes the final name over the X's, so this must be a writable array.
    char tmpl[] = "/tmp/sweetsav-run-XXXXXX";
    runtime_dir_ = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", runtime_dir_.c_str(), 1);
    display_ = plat::headless::install(plat::headless::Options{});
}

ProgramTest::~ProgramTest() {
    std::error_code ec;
    // The error_code overload reports a failure without throwing, which a destructor must not do.
    std::filesystem::remove_all(runtime_dir_, ec);
}

plat::headless::Display &ProgramTest::screen(plat::headless::Options o) {
    plat::reset_core();
    display_ = plat::headless::install(o);
    return *display_;
}

void ProgramTest::load_strings() {
    LoadString(hMainInstance, 1007, szAppName, sizeof(szAppName));
    GetIniEntries();
}

// Expects a surface with four bytes a pixel. The flush brings pending drawing into memory before
// it is read, and the mask drops the top byte: 0xFF336699 gives 0x336699.
uint32_t pixel(cairo_surface_t *s, int x, int y) {
    cairo_surface_flush(s);
    const unsigned char *data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    uint32_t v;
    std::memcpy(&v, data + y * stride + x * 4, 4);
    return v & 0xFFFFFF;
}

}  // namespace sweet_test
