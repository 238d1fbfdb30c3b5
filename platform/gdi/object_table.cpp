// The handle table of the drawing layer: pens, brushes, regions, fonts and DCs by 16-bit handle,
// the stock objects, SelectObject and DeleteObject, and the recorder that tests read.
#include <algorithm>
#include <utility>
#include <unordered_map>

#include "platform/gdi/gdi_internal.h"
#include "platform/palette.h"
#include "platform/session/session.h"

namespace plat::gdi {

namespace {

// Stock objects sit at fixed handles below the range that made objects cycle through, so a
// handle is reused only after all others have had their turn: a stale handle rarely names a
// new object by accident.
constexpr HANDLE kStockBase = 0x3F00;
constexpr int kStockCount = 32;
constexpr HANDLE kFirstHandle = 0x4000;
constexpr HANDLE kLastHandle = 0xFFFF;

// Objects made and deleted on every tick (the DC, a brush, a region, a pen, a font) reuse the
// table's nodes and the buffers of their predecessors, so a steady tick allocates nothing.
constexpr std::size_t kSpares = 64;

struct Table {
    using Map = std::unordered_map<HANDLE, Object>;
    Map objects;
    std::vector<HDC> dcs;
    HANDLE next = kFirstHandle;
    std::size_t live_objects = 0;
    std::vector<Map::node_type> spare_nodes;
    std::vector<std::vector<POINT>> spare_points;
    std::vector<std::vector<Rect>> spare_rects;
    Table() {
        spare_nodes.reserve(kSpares);
        spare_points.reserve(kSpares);
        spare_rects.reserve(kSpares);
    }
};

// The drawing layer's part of the session: its objects and the recorder that listens.
struct State {
    Table table;
    Recorder *recorder = nullptr;
};

State &state() { return session().state<State>(); }
Table &table() { return state().table; }

bool is_dc(const Object &o) { return std::holds_alternative<Dc>(o); }

void make_stock(Table &t) {
    if (t.objects.count(kStockBase + BLACK_PEN)) return;
    auto put = [&](int16_t index, Object o) {
        t.objects.emplace(kStockBase + index, std::move(o));
    };
    put(WHITE_BRUSH, Brush{palette::kWhite, false});
    put(LTGRAY_BRUSH, Brush{palette::kSilver, false});
    put(GRAY_BRUSH, Brush{palette::kGrey, false});
    put(DKGRAY_BRUSH, Brush{0x404040, false});
    put(BLACK_BRUSH, Brush{palette::kBlack, false});
    put(NULL_BRUSH, Brush{0, true});
    put(WHITE_PEN, Pen{PS_SOLID, 1, palette::kWhite});
    put(BLACK_PEN, Pen{PS_SOLID, 1, palette::kBlack});
    put(NULL_PEN, Pen{PS_NULL, 1, 0});
    // The system font: a bold sans-serif with a 16-pixel cell, as the classic display had.
    LOGFONT sys{};
    sys.lfHeight = 16;
    sys.lfWeight = FW_BOLD;
    std::copy_n("System", 7, sys.lfFaceName);
    put(SYSTEM_FONT, Font{sys, nullptr});
    LOGFONT var{};
    var.lfHeight = -11;  // 8 points at 96 pixels per inch
    std::copy_n("MS Sans Serif", 14, var.lfFaceName);
    put(ANSI_VAR_FONT, Font{var, nullptr});
}

}  // namespace

HANDLE add_object(Object obj) {
    Table &t = table();
    if (t.live_objects + t.dcs.size() >= static_cast<std::size_t>(kLastHandle - kFirstHandle + 1))
        return 0;
    HANDLE h = t.next;
    while (t.objects.count(h)) h = (h == kLastHandle) ? kFirstHandle : static_cast<HANDLE>(h + 1);
    t.next = (h == kLastHandle) ? kFirstHandle : static_cast<HANDLE>(h + 1);
    bool dc = is_dc(obj);
    if (!t.spare_nodes.empty()) {
        Table::Map::node_type node = std::move(t.spare_nodes.back());
        t.spare_nodes.pop_back();
        node.key() = h;
        node.mapped() = std::move(obj);
        t.objects.insert(std::move(node));
    } else {
        t.objects.emplace(h, std::move(obj));
    }
    if (dc)
        t.dcs.push_back(h);
    else
        ++t.live_objects;
    return h;
}

Object *find_object(HANDLE h) {
    if (!h) return nullptr;
    Table &t = table();
    if (h >= kStockBase && h < kStockBase + kStockCount) make_stock(t);
    auto it = t.objects.find(h);
    return it == t.objects.end() ? nullptr : &it->second;
}

void remove_object(HANDLE h) {
    Table &t = table();
    auto it = t.objects.find(h);
    if (it == t.objects.end() || is_stock(h)) return;
    if (is_dc(it->second))
        std::erase(t.dcs, h);
    else
        --t.live_objects;
    Table::Map::node_type node = t.objects.extract(it);
    Object &o = node.mapped();
    if (auto *r = std::get_if<Region>(&o); r && t.spare_points.size() < kSpares)
        t.spare_points.push_back(std::move(r->points));
    if (auto *d = std::get_if<Dc>(&o); d && t.spare_rects.size() < kSpares)
        t.spare_rects.push_back(std::move(d->dirty_parts));
    o = Pen{};  // lets go of the DC's cairo context or the font's face now
    if (t.spare_nodes.size() < kSpares) t.spare_nodes.push_back(std::move(node));
}

std::vector<POINT> take_point_buffer() {
    Table &t = table();
    if (t.spare_points.empty()) return {};
    std::vector<POINT> v = std::move(t.spare_points.back());
    t.spare_points.pop_back();
    v.clear();
    return v;
}

std::vector<Rect> take_rect_buffer() {
    Table &t = table();
    if (t.spare_rects.empty()) return {};
    std::vector<Rect> v = std::move(t.spare_rects.back());
    t.spare_rects.pop_back();
    v.clear();
    return v;
}

bool is_stock(HANDLE h) { return h >= kStockBase && h < kStockBase + kStockCount; }

bool is_selected(HANDLE h) {
    for (HDC d : table().dcs) {
        const Dc *dc = find<Dc>(d);
        if (dc && (dc->pen == h || dc->brush == h || dc->font == h)) return true;
    }
    return false;
}

const std::vector<HDC> &live_dcs() { return table().dcs; }
std::size_t live_object_count() { return table().live_objects; }
std::size_t live_dc_count() { return table().dcs.size(); }

void reset_gdi() {
    State &s = state();
    Recorder *listening = s.recorder;
    s = State{};
    s.recorder = listening;
}

Recorder::Recorder() { state().recorder = this; }
Recorder::~Recorder() {
    // After its session ended there is nothing to leave.
    Session *session = current_session();
    State *s = session ? session->find_state<State>() : nullptr;
    if (s && s->recorder == this) s->recorder = nullptr;
}
std::vector<Record> Recorder::of(const std::string &op) const {
    std::vector<Record> out;
    for (const Record &r : records_)
        if (r.op == op) out.push_back(r);
    return out;
}
bool recording() { return state().recorder != nullptr; }
void record(Record r) {
    if (Recorder *rec = state().recorder) rec->records_.push_back(std::move(r));
}

}  // namespace plat::gdi

using namespace plat::gdi;

HGDIOBJ GetStockObject(int16_t fnObject) {
    if (fnObject < 0 || fnObject >= kStockCount) return 0;
    HANDLE h = static_cast<HANDLE>(kStockBase + fnObject);
    return find_object(h) ? h : 0;
}

HGDIOBJ SelectObject(HDC hDC, HGDIOBJ hObject) {
    Dc *dc = find<Dc>(hDC);
    Object *o = find_object(hObject);
    HGDIOBJ old = 0;
    if (dc && o) {
        if (std::holds_alternative<Pen>(*o))
            old = std::exchange(dc->pen, hObject);
        else if (std::holds_alternative<Brush>(*o))
            old = std::exchange(dc->brush, hObject);
        else if (std::holds_alternative<Font>(*o))
            old = std::exchange(dc->font, hObject);
        // Regions as clipping and DCs are not selectable here.
    }
    if (recording()) record(Record{"SelectObject", hDC, {}, {hObject}, {}, old});
    return old;
}

BOOL DeleteObject(HGDIOBJ hObject) {
    Object *o = find_object(hObject);
    BOOL ok = FALSE;
    if (o && !std::holds_alternative<Dc>(*o)) {
        if (is_stock(hObject))
            ok = TRUE;                     // deleting a stock object is harmless and does nothing
        else if (!is_selected(hObject)) {  // a selected object stays until it is selected out
            remove_object(hObject);
            ok = TRUE;
        }
    }
    if (recording()) record(Record{"DeleteObject", hObject, {}, {}, {}, ok});
    return ok;
}
