// The framebuffer display's windows: cairo surfaces of their own, composed over the frozen screen
// image into the holder's shared memory where they changed, at the next wait for input.
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/backends/framebuffer/display.h"
#include "platform/backends/surfaces.h"
#include "platform/palette.h"
#include "platform/session/session.h"

namespace plat::framebuffer {

namespace channel = lockcore::channel;

namespace {

struct Installed {
    FbDisplay *display = nullptr;
};

// Copies what of src, placed at (x, y) on dst, lies inside box, row by row: both are RGB24, so a
// tick's composition is a few memcpy calls, not a cairo context of its own.
void copy_box(cairo_surface_t *dst, cairo_surface_t *src, int x, int y, const Rect &box) {
    int x0 = std::max({box.x, x, 0}), y0 = std::max({box.y, y, 0});
    int x1 = std::min({box.x + box.w, x + cairo_image_surface_get_width(src),
                       cairo_image_surface_get_width(dst)});
    int y1 = std::min({box.y + box.h, y + cairo_image_surface_get_height(src),
                       cairo_image_surface_get_height(dst)});
    if (x1 <= x0 || y1 <= y0) return;
    cairo_surface_flush(src);
    cairo_surface_flush(dst);
    const unsigned char *from = cairo_image_surface_get_data(src);
    unsigned char *to = cairo_image_surface_get_data(dst);
    int ss = cairo_image_surface_get_stride(src), ds = cairo_image_surface_get_stride(dst);
    size_t bytes = static_cast<size_t>(x1 - x0) * 4;
    for (int row = y0; row < y1; ++row)
        std::memcpy(to + static_cast<size_t>(row) * ds + static_cast<size_t>(x0) * 4,
                    from + static_cast<size_t>(row - y) * ss + static_cast<size_t>(x0 - x) * 4,
                    bytes);
    cairo_surface_mark_dirty_rectangle(dst, x0, y0, x1 - x0, y1 - y0);
}

bool contains(const Rect &outer, const Rect &inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

bool intersects(const Rect &a, const Rect &b) {
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

}  // namespace

SharedScreen::SharedScreen(const channel::Message &m) {
    struct stat st;
    size_t bytes = static_cast<size_t>(m.stride) * static_cast<size_t>(m.height);
    // Memory smaller than the screen would end this process on the first pixel past its end.
    if (m.fd < 0 || fstat(m.fd, &st) != 0 || st.st_size < 0 ||
        static_cast<size_t>(st.st_size) < bytes)
        return;
    void *p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, m.fd, 0);
    if (p == MAP_FAILED) return;
    cairo_surface_t *s = cairo_image_surface_create_for_data(
        static_cast<unsigned char *>(p), CAIRO_FORMAT_RGB24, m.width, m.height, m.stride);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        munmap(p, bytes);
        return;
    }
    map_ = p;
    bytes_ = bytes;
    width_ = m.width;
    height_ = m.height;
    surface_ = s;
}

SharedScreen::~SharedScreen() {
    if (surface_) cairo_surface_destroy(surface_);
    if (map_) munmap(map_, bytes_);
}

cairo_surface_t *SharedScreen::copy() const {
    cairo_surface_t *c = new_surface(width_, height_);
    cairo_surface_flush(surface_);
    cairo_surface_mark_dirty(surface_);  // the holder wrote it, not cairo
    blit_surface(c, surface_, 0, 0);
    return c;
}

FbDisplay::FbDisplay(int fd, std::unique_ptr<SharedScreen> screen, const channel::Message &first,
                     std::unique_ptr<Keyboard> keyboard)
    : fd_(fd), screen_(std::move(screen)), keyboard_(std::move(keyboard)) {
    frozen_ = screen_->copy();
    dpi_ = first.dpi;
    for (const channel::Box &b : first.boxes) monitors_.push_back(Rect{b.x, b.y, b.w, b.h});
    cx_ = std::clamp(first.x, 0, screen_->width() - 1);
    cy_ = std::clamp(first.y, 0, screen_->height() - 1);
    session().state<Installed>().display = this;
}

FbDisplay::~FbDisplay() {
    for (auto &[id, w] : windows_) cairo_surface_destroy(w.surface);
    if (frozen_) cairo_surface_destroy(frozen_);
    close(fd_);
    if (Session *s = current_session())
        if (Installed *i = s->find_state<Installed>(); i && i->display == this)
            i->display = nullptr;
}

FbDisplay *current() {
    Session *s = current_session();
    Installed *i = s ? s->find_state<Installed>() : nullptr;
    return i ? i->display : nullptr;
}

std::vector<Rect> FbDisplay::monitors() {
    std::vector<Rect> out;
    // Only monitors on the screen count: the prompt is centred on one of them.
    for (const Rect &m : monitors_)
        if (intersects(m, Rect{0, 0, screen_width(), screen_height()})) out.push_back(m);
    return out.empty() ? Backend::monitors() : out;
}

NativeId FbDisplay::create_window(const NativeDesc &desc) {
    NativeId id = next_id_++;
    FbWindow w;
    w.desc = desc;
    w.surface = new_surface(desc.rect.w, desc.rect.h);
    if (desc.role == NativeRole::Saver) {
        // The saver paints over the picture the screen showed.
        fill_surface(w.surface, 0);
        blit_surface(w.surface, frozen_, -desc.rect.x, -desc.rect.y);
        saver_ = id;
    } else {
        fill_surface(w.surface, palette::pixel(palette::kSilver));
    }
    w.visible = desc.visible;
    windows_[id] = w;
    stack_.push_back(id);
    if (w.visible) add_damage(desc.rect);
    return id;
}

void FbDisplay::destroy_window(NativeId id) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    if (it->second.visible) add_damage(it->second.desc.rect);
    cairo_surface_destroy(it->second.surface);
    windows_.erase(it);
    std::erase(stack_, id);
    if (focus_ == id) focus_ = 0;
    if (saver_ == id) saver_ = 0;
    // Events already taken for the window would reach a window that is no more.
    std::erase_if(queue_, [id](const Event &e) {
        return e.window == id && e.kind != EventKind::Terminate && e.kind != EventKind::Resize;
    });
}

void FbDisplay::move_window(NativeId id, const Rect &rect) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    FbWindow &w = it->second;
    if (w.visible) add_damage(w.desc.rect);
    if (rect.w != w.desc.rect.w || rect.h != w.desc.rect.h) {
        cairo_surface_t *s = new_surface(rect.w, rect.h);
        fill_surface(s, 0);
        blit_surface(s, w.surface, 0, 0);
        cairo_surface_destroy(w.surface);
        w.surface = s;
    }
    w.desc.rect = rect;
    if (w.visible) add_damage(rect);
}

void FbDisplay::set_title(NativeId id, std::string_view title) {
    if (auto it = windows_.find(id); it != windows_.end()) it->second.desc.title = title;
}

void FbDisplay::show_window(NativeId id, bool visible) {
    auto it = windows_.find(id);
    if (it == windows_.end()) return;
    FbWindow &w = it->second;
    if (visible) {
        std::erase(stack_, id);
        stack_.push_back(id);
    }
    if (visible || w.visible) add_damage(w.desc.rect);
    w.visible = visible;
}

cairo_surface_t *FbDisplay::surface(NativeId id) {
    auto it = windows_.find(id);
    return it == windows_.end() ? nullptr : it->second.surface;
}

void FbDisplay::present(NativeId id, const Rect &changed) {
    auto it = windows_.find(id);
    if (it == windows_.end() || !it->second.visible) return;
    const Rect &r = it->second.desc.rect;
    // Only the window's own pixels: what a present names outside them is not the window's.
    int x0 = std::max(changed.x, 0), y0 = std::max(changed.y, 0);
    int x1 = std::min(changed.x + changed.w, r.w), y1 = std::min(changed.y + changed.h, r.h);
    if (x1 > x0 && y1 > y0) add_damage(Rect{r.x + x0, r.y + y0, x1 - x0, y1 - y0});
}

void FbDisplay::add_damage(Rect r) {
    int x0 = std::max(r.x, 0), y0 = std::max(r.y, 0);
    int x1 = std::min(r.x + r.w, screen_width()), y1 = std::min(r.y + r.h, screen_height());
    if (x1 <= x0 || y1 <= y0) return;
    add_damage_part(damage_, Rect{x0, y0, x1 - x0, y1 - y0}, channel::kMaxRects);
}

// The screen image, then the visible windows bottom to top; a window that covers the whole box
// hides everything below it, so the saver's ticks copy each changed pixel once.
void FbDisplay::compose(const Rect &box) {
    size_t first = 0;
    bool covered = false;
    for (size_t i = stack_.size(); i-- > 0;) {
        const FbWindow &w = windows_.at(stack_[i]);
        if (w.visible && contains(w.desc.rect, box)) {
            first = i;
            covered = true;
            break;
        }
    }
    cairo_surface_t *dst = screen_->surface();
    if (!covered) copy_box(dst, frozen_, 0, 0, box);
    for (size_t i = first; i < stack_.size(); ++i) {
        const FbWindow &w = windows_.at(stack_[i]);
        if (w.visible && intersects(w.desc.rect, box))
            copy_box(dst, w.surface, w.desc.rect.x, w.desc.rect.y, box);
    }
}

void FbDisplay::flush() {
    if (!damage_.empty() && !closed_) {
        channel::Message m;
        m.kind = channel::Kind::Damage;
        for (const Rect &r : damage_) {
            compose(r);
            m.boxes.push_back(channel::Box{r.x, r.y, r.w, r.h});
        }
        cairo_surface_flush(screen_->surface());
        // A holder that has not read its socket empty yet hears of these boxes with the next.
        if (send(m)) damage_.clear();
    }
    if (closed_) damage_.clear();
    follow_pointer();
}

// The holder shows the arrow over the prompt and the notice, and nothing over the hearts.
void FbDisplay::follow_pointer() {
    bool over = false;
    for (NativeId id : stack_) {
        const FbWindow &w = windows_.at(id);
        const Rect &r = w.desc.rect;
        if (id != saver_ && w.visible && cx_ >= r.x && cx_ < r.x + r.w && cy_ >= r.y &&
            cy_ < r.y + r.h)
            over = true;
    }
    int shown = over ? 1 : 0;
    if (shown == pointer_shown_ || closed_) return;
    channel::Message m;
    m.kind = channel::Kind::Pointer;
    m.code = static_cast<uint32_t>(shown);
    if (send(m)) pointer_shown_ = shown;
}

void FbDisplay::set_cursor_pos(int x, int y) {
    cx_ = std::clamp(x, 0, screen_width() - 1);
    cy_ = std::clamp(y, 0, screen_height() - 1);
    channel::Message m;
    m.kind = channel::Kind::Warp;
    m.x = cx_;
    m.y = cy_;
    send(m);
    follow_pointer();
}

void FbDisplay::beep() {
    channel::Message m;
    m.kind = channel::Kind::Beep;
    send(m);
}

}  // namespace plat::framebuffer
