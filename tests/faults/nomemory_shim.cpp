// Test-only, preloaded into the saver: memory for pixels runs out above a size. An image surface,
// a shared-memory segment or a memfd larger than SWEET_FAULT_MAX_PIXELS pixels cannot be had.
#include <cairo.h>
#include <dlfcn.h>
#include <sys/ipc.h>
#include <fcntl.h>
#include <sys/shm.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace {

long long max_pixels() {
    const char *v = std::getenv("SWEET_FAULT_MAX_PIXELS");
    return v ? std::atoll(v) : -1;
}

bool too_large(long long pixels) {
    long long most = max_pixels();
    return most >= 0 && pixels > most;
}

}  // namespace

extern "C" {

cairo_surface_t *cairo_image_surface_create(cairo_format_t format, int width, int height) {
    using Fn = cairo_surface_t *(*)(cairo_format_t, int, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "cairo_image_surface_create"));
    // A size cairo refuses gives the surface in error that an allocation failure gives.
    if (too_large(static_cast<long long>(width) * height)) return real(format, -1, -1);
    return real(format, width, height);
}

int shmget(key_t key, size_t size, int flags) {
    using Fn = int (*)(key_t, size_t, int);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "shmget"));
    if (too_large(static_cast<long long>(size / 4))) {
        errno = ENOMEM;
        return -1;
    }
    return real(key, size, flags);
}

// Only a memfd takes seals: other files keep their ordinary sizes.
int ftruncate(int fd, off_t length) {
    using Fn = int (*)(int, off_t);
    static Fn real = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, "ftruncate"));
    if (fcntl(fd, F_GET_SEALS) >= 0 && too_large(static_cast<long long>(length / 4))) {
        errno = ENOMEM;
        return -1;
    }
    return real(fd, length);
}

}  // extern "C"
