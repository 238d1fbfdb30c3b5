// The tests' holder of the screen: a socketpair, memfds for the framebuffer and the keymap, and
// the channel's own encoding for everything sent and taken.
#include "tests/support/fake_holder.h"

#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cstring>

namespace sweet_test {

namespace channel = lockcore::channel;

FakeHolder::FakeHolder() { reopen(); }

// Starts over with a fresh pair, so one object can play several sessions in a row. SOCK_SEQPACKET
// keeps message boundaries, so two sends never run together in one read. If the pair cannot be
// made, both ends stay -1.
void FakeHolder::reopen() {
    release();
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, sv) != 0) return;
    holder_ = sv[0];
    drawer_ = sv[1];
}

FakeHolder::~FakeHolder() { release(); }

void FakeHolder::release() {
    // Messages kept in seen own their descriptors, so these are closed before the list is dropped.
    for (channel::Message &m : seen)
        if (m.fd >= 0) close(m.fd);
    seen.clear();
    if (holder_ >= 0) close(holder_);
    if (drawer_ >= 0) close(drawer_);
    if (map_) munmap(map_, bytes_);
    // Resetting the ends and the mapping makes a second release harmless: reopen and the
    // destructor both come through here.
    holder_ = drawer_ = -1;
    map_ = nullptr;
    closed_ = false;
    masks_.clear();
}

// The caller owns the returned descriptor; the -1 left behind keeps release from closing it too. A
// second call gives -1 until reopen.
int FakeHolder::take_drawer_end() {
    int fd = drawer_;
    drawer_ = -1;
    return fd;
}

bool FakeHolder::send_screen(int width, int height, uint32_t rgb, int stride, int px, int py,
                             std::vector<channel::Box> monitors, int dpi) {
    // The stride is in bytes, and 0 asks for packed rows: a width of 100 gives 400.
    if (stride == 0) stride = width * 4;
    int fd = memfd_create("screen", MFD_CLOEXEC);
    size_t bytes = static_cast<size_t>(stride) * height;
    if (fd < 0 || ftruncate(fd, static_cast<off_t>(bytes)) != 0) return false;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (p == MAP_FAILED) return false;
    // The old picture goes only once the new mapping exists, so a failure above leaves pixel()
    // reading the earlier one.
    if (map_) munmap(map_, bytes_);
    map_ = static_cast<uint32_t *>(p);
    bytes_ = bytes;
    width_ = width;
    height_ = height;
    stride_ = stride;
    // Bytes past each row's end are the stride's padding: a sentinel that nobody should write.
    std::memset(map_, 0xAB, bytes);
    // set_pixel steps by stride_, which must be set by now. With width 100 and stride 416, the
    // last 16 bytes of each row keep the sentinel.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) set_pixel(x, y, rgb);
    channel::Message m;
    m.kind = channel::Kind::Screen;
    m.width = width;
    m.height = height;
    m.stride = stride;
    m.dpi = dpi;
    m.x = px;
    m.y = py;
    m.boxes = std::move(monitors);
    m.fd = fd;
    bool sent = send(m);
    // The mapping outlives its descriptor, so pixel() can go on reading what is drawn into the
    // shared memory.
    close(fd);
    return sent;
}

bool FakeHolder::send_keymap(const std::string &layout, const std::string &variant,
                             const std::string &options) {
    // Without the environment's names, the XKB_DEFAULT_ variables of the machine cannot change the
    // layout under test.
    xkb_context *ctx = xkb_context_new(XKB_CONTEXT_NO_ENVIRONMENT_NAMES);
    if (!ctx) return false;
    xkb_rule_names names{"evdev", "pc105", layout.c_str(), variant.c_str(), options.c_str()};
    xkb_keymap *map = xkb_keymap_new_from_names(ctx, &names, XKB_KEYMAP_COMPILE_NO_FLAGS);
    bool sent = false;
    if (map) {
        // Modifier positions belong to a keymap, so the masks are rebuilt for each one: index 4
        // gives mask 16. A modifier the keymap lacks is left out, and mask() answers 0 for it.
        masks_.clear();
        for (const char *name : {XKB_MOD_NAME_SHIFT, XKB_MOD_NAME_CAPS, XKB_MOD_NAME_CTRL,
                                 XKB_MOD_NAME_ALT, XKB_MOD_NAME_NUM})
            if (xkb_mod_index_t i = xkb_keymap_mod_get_index(map, name); i != XKB_MOD_INVALID)
                masks_.emplace_back(name, 1u << i);
        char *text = xkb_keymap_get_as_string(map, XKB_KEYMAP_FORMAT_TEXT_V1);
        int fd = memfd_create("keymap", MFD_CLOEXEC);
        size_t size = std::strlen(text) + 1;  // with its terminator, as a C string goes
        if (fd >= 0 && write(fd, text, size) == static_cast<ssize_t>(size)) {
            channel::Message m;
            m.kind = channel::Kind::Keymap;
            m.code = static_cast<uint32_t>(size);
            m.fd = fd;
            sent = send(m);
        }
        if (fd >= 0) close(fd);
        free(text);
        xkb_keymap_unref(map);
    }
    xkb_context_unref(ctx);
    return sent;
}

uint32_t FakeHolder::mask(const char *modifier) const {
    for (const auto &[name, m] : masks_)
        if (name == modifier) return m;
    return 0;
}

bool FakeHolder::send(const channel::Message &m) { return channel::send(holder_, m); }

bool FakeHolder::send_modifiers(uint32_t depressed, uint32_t locked) {
    channel::Message m;
    m.kind = channel::Kind::Modifiers;
    m.depressed = depressed;
    m.locked = locked;
    return send(m);
}

bool FakeHolder::send_key(uint32_t keycode, bool down) {
    channel::Message m;
    m.kind = channel::Kind::Key;
    m.code = keycode;
    m.down = down;
    return send(m);
}

// Collects until the deadline rather than returning at the first message, so a wait of 20 ms lasts
// that long unless the channel closes. The caller takes over the messages and their descriptors;
// seen is not touched.
std::vector<channel::Message> FakeHolder::take(int wait_ms) {
    std::vector<channel::Message> out;
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        channel::Message m;
        channel::Received r = channel::receive(holder_, m);
        if (r == channel::Received::Message) {
            out.push_back(std::move(m));
            continue;
        }
        if (r == channel::Received::Closed) {
            closed_ = true;
            return out;
        }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        // Checked only when nothing was received, so a wait of 0 still drains what is queued.
        if (left <= 0) return out;
        pollfd p{holder_, POLLIN, 0};
        poll(&p, 1, static_cast<int>(left));
    }
}

// Hands out the oldest message of the kind and leaves the others in seen, so kinds can be awaited
// in any order.
std::optional<channel::Message> FakeHolder::wait_for(channel::Kind kind, int wait_ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait_ms);
    for (;;) {
        for (size_t i = 0; i < seen.size(); ++i)
            if (seen[i].kind == kind) {
                channel::Message m = std::move(seen[i]);
                seen.erase(seen.begin() + static_cast<long>(i));
                return m;
            }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        end - std::chrono::steady_clock::now())
                        .count();
        // Tested after the search, so a message that came just before the close is still found.
        if (left <= 0 || closed_) return std::nullopt;
        // take uses up its whole wait, so short slices let a match arriving after 5 ms of a 500 ms
        // wait return at about 20 ms.
        std::vector<channel::Message> got = take(static_cast<int>(std::min<long>(left, 20)));
        for (channel::Message &m : got) seen.push_back(std::move(m));
    }
}

void FakeHolder::close_channel() {
    if (holder_ >= 0) close(holder_);
    holder_ = -1;
}

uint32_t FakeHolder::pixel(int x, int y) const {
    // Rows are stride_ / 4 pixels apart: with stride 416, pixel (3, 2) is element 211. The mask
    // drops the unused top byte, so results compare as plain RGB. A screen must have been sent
    // first.
    return map_[static_cast<size_t>(y) * (stride_ / 4) + x] & 0xFFFFFF;
}

void FakeHolder::set_pixel(int x, int y, uint32_t rgb) {
    map_[static_cast<size_t>(y) * (stride_ / 4) + x] = rgb;
}

}  // namespace sweet_test
