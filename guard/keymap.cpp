// The keyboard's map as the drawing process takes it, from either display: its text with the
// terminating zero in a sealed memfd, which the receiver maps and cannot change.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "guard/holder.h"

bool keymap_keep(const char *text, size_t size) {
    int fd = memfd_create("sweetsav-keymap", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    bool ok = fd >= 0;
    for (size_t done = 0; ok && done < size;) {
        ssize_t n = write(fd, text + done, size - done);
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    ok =
        ok && fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) == 0;
    if (!ok) {
        if (fd >= 0) close(fd);
        return false;
    }
    if (g.keymap_fd >= 0) close(g.keymap_fd);
    g.keymap_fd = fd;
    g.keymap_size = static_cast<uint32_t>(size);
    return true;
}

void keymap_send() {
    if (g.keymap_fd < 0) return;
    lockcore::channel::Message m;
    m.kind = lockcore::channel::Kind::Keymap;
    m.code = g.keymap_size;
    m.fd = g.keymap_fd;
    child_send(m);
}
