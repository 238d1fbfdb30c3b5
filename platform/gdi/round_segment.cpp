// One wide segment with round ends, outlined and scan-converted here: the same pixels as cairo's
// unantialiased stroke of it, of which only those not yet of the pen's colour are written and
// marked as changed.
//
// What it buys: the wipe draws 72 of these a tick, mostly over the black of the outlines before.
// Stroked by cairo, each segment's whole box is marked and sent again, and drawing it costs four
// times as much: at 3840x2160 the wipe phase then costs 3.2 to 4.2 times the candy phase (saver
// and server together), past its bound of 3; with this outline 1.8 to 2.2 times. The rounding
// below is cairo's stroker's and scan converter's, the same in cairo 1.16 and 1.18: the tests
// (tests/platform/gdi_coverage_test.cpp) stroke the same segments with the installed cairo
// and compare every pixel, so a cairo that rounds otherwise fails them rather than drawing
// differently unnoticed.
// When to remove it: when the wipe phase keeps within 3 times the candy phase at 3840x2160
// without it (SWEETSAV_PLAIN_SEGMENTS=1 leaves the segments to cairo, for `bench_report` to tell),
// or when a cairo's rounding departs from it and cannot be followed in a few lines.
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "platform/gdi/gdi_internal.h"
#include "platform/session/session.h"

namespace plat::gdi {

namespace {

// cairo's geometry is 24.8 fixed point; every step below rounds where cairo's stroker rounds, so
// the outline has exactly its vertices and the rows exactly its crossings.
using Fixed = int32_t;
constexpr Fixed kOne = 256;
constexpr double kTolerance = 0.1;  // cairo's default, which the DC's context keeps

struct FPoint {
    Fixed x, y;
};
struct Slope {
    Fixed dx, dy;
};

Fixed to_fixed(double d) { return static_cast<Fixed>(std::nearbyint(d * kOne)); }
// The whole pixel of a coordinate as the scan converter counts it: the nearest, halves down.
int pixel(Fixed f) { return (f + kOne / 2 - 1) >> 8; }

// The order of two directions as cairo's stroker sees them: by the cross product, then zero
// vectors last, then opposite directions with the first counted smaller.
int compare(const Slope &a, const Slope &b) {
    int64_t l = int64_t{a.dy} * b.dx, r = int64_t{b.dy} * a.dx;
    if (l != r) return l < r ? -1 : 1;
    bool az = a.dx == 0 && a.dy == 0, bz = b.dx == 0 && b.dy == 0;
    if (az && bz) return 0;
    if (az) return 1;
    if (bz) return -1;
    if ((a.dx ^ b.dx) < 0 || (a.dy ^ b.dy) < 0)
        return (a.dx > 0 || (a.dx == 0 && a.dy > 0)) ? -1 : 1;
    return 0;
}

// The round ends are polygons: vertices on the pen's circle, as many as the tolerance asks.
struct Pen {
    double radius = -1;
    std::vector<FPoint> v;
    std::vector<Slope> to_here, from_here;  // from the previous vertex, to the next

    void make(double r) {
        if (r == radius) return;
        radius = r;
        int n;
        if (kTolerance >= 4 * r) {
            n = 1;
        } else if (kTolerance >= r) {
            n = 4;
        } else {
            n = static_cast<int>(std::ceil(2 * M_PI / std::acos(1 - kTolerance / r)));
            n += n % 2;
            n = std::max(n, 4);
        }
        v.resize(n);
        for (int i = 0; i < n; ++i) {
            double theta = 2 * M_PI * i / static_cast<double>(n);
            v[i] = FPoint{to_fixed(r * std::cos(theta)), to_fixed(r * std::sin(theta))};
        }
        to_here.resize(n);
        from_here.resize(n);
        for (int i = 0, prev = n - 1; i < n; prev = i++) {
            const FPoint &a = v[prev], &b = v[i], &c = v[(i + 1) % n];
            to_here[i] = Slope{b.x - a.x, b.y - a.y};
            from_here[i] = Slope{c.x - b.x, c.y - b.y};
        }
    }

    // The vertices that a counter-clockwise turn from `in` to `out` sweeps, [start, stop),
    // found by the same two bisections as cairo's, so that ties fall the same way.
    void sweep(const Slope &in, const Slope &out, int &start, int &stop) const {
        int n = static_cast<int>(v.size());
        int lo = 0, hi = n, i = (lo + hi) >> 1;
        do {
            if (compare(in, from_here[i]) < 0)
                lo = i;
            else
                hi = i;
            i = (lo + hi) >> 1;
        } while (hi - lo > 1);
        if (compare(in, from_here[i]) < 0 && ++i == n) i = 0;
        start = i;
        if (compare(to_here[i], out) <= 0) {
            lo = i;
            hi = i + n;
            i = (lo + hi) >> 1;
            do {
                int j = i >= n ? i - n : i;
                if (compare(out, from_here[j]) > 0)
                    hi = i;
                else
                    lo = i;
                i = (lo + hi) >> 1;
            } while (hi - lo > 1);
            if (i >= n) i -= n;
        }
        stop = i;
    }
};

struct Box {
    FPoint lo, hi;
    bool contains(FPoint p) const {
        return lo.x <= p.x && p.x <= hi.x && lo.y <= p.y && p.y <= hi.y;
    }
};

// Where the line p-q meets a given x or y, rounded toward zero as cairo rounds it.
Fixed y_for_x(FPoint p, FPoint q, Fixed x) {
    if (x == p.x) return p.y;
    if (x == q.x) return q.y;
    Fixed dx = q.x - p.x;
    return dx ? p.y + static_cast<Fixed>(int64_t{x - p.x} * (q.y - p.y) / dx) : p.y;
}
Fixed x_for_y(FPoint p, FPoint q, Fixed y) {
    if (y == p.y) return p.x;
    if (y == q.y) return q.x;
    Fixed dy = q.y - p.y;
    return dy ? p.x + static_cast<Fixed>(int64_t{y - p.y} * (q.x - p.x) / dy) : p.x;
}

// A quotient rounded toward minus infinity, with its remainder (b > 0).
struct QuoRem {
    int32_t quo, rem;
};
[[gnu::always_inline]] inline QuoRem floor_divrem(int64_t a, int32_t b) {
    // Most edges are the short sides of round ends, whose products fit 32 bits, and dividing
    // those is several times cheaper.
    if (a >= INT32_MIN && a <= INT32_MAX) {
        int32_t q = static_cast<int32_t>(a) / b, r = static_cast<int32_t>(a) % b;
        if (r < 0) q -= 1, r += b;
        return QuoRem{q, r};
    }
    int64_t q = a / b, r = a % b;
    if (r < 0) q -= 1, r += b;
    return QuoRem{static_cast<int32_t>(q), static_cast<int32_t>(r)};
}

// Where an edge crosses a row, and which way it goes there.
struct Crossing {
    Fixed x;
    int dir;
};

// Where the line p1-p2 (p1 above) crosses the centres of rows [row0, row1), less half a fixed
// step, rounded down: the first crossing divided out, the rest stepped without dividing.
template <class Emit>
[[gnu::always_inline]] inline void each_crossing(FPoint p1, FPoint p2, int row0, int row1,
                                                 Emit &&emit) {
    Fixed dx = p2.x - p1.x, dy = p2.y - p1.y;
    if (dx == 0) {
        for (int row = row0; row < row1; ++row) emit(p1.x);
        return;
    }
    QuoRem at0 = floor_divrem(int64_t{row0 * kOne + kOne / 2 - 1 - p1.y} * dx, dy);
    Fixed x = p1.x + at0.quo;
    int32_t rem = at0.rem - dy;  // the crossing is x + (rem + dy) / dy, 0 <= rem + dy < dy
    emit(x);
    if (row1 == row0 + 1) return;
    QuoRem step = floor_divrem(int64_t{dx} * kOne, dy);
    for (int row = row0 + 1; row < row1; ++row) {
        x += step.quo;
        rem += step.rem;
        if (rem >= 0) ++x, rem -= dy;
        emit(x);
    }
}

// The crossings of an outline, row by row, written as its edges are made: most of a round
// end's edges cross one row, so keeping the edges to walk them down the rows later costs more
// than the crossings themselves. A row crosses an outline twice, or a few times more where a
// round end folds or meets the clipping; past a row's slots the rest wait in a list.
struct Rows {
    static constexpr int kSlots = 8;  // at least the two of a plain row
    int lo = 0, hi = 0;               // the rows that count: the segment's, clipped
    std::vector<int> count;           // by row; all zero between scans
    std::vector<Crossing> at;         // kSlots by row
    std::vector<std::pair<int, Crossing>> more;
    std::vector<Crossing> crowded;  // a row of more than kSlots, gathered

    void start(int row_lo, int row_hi) {
        lo = row_lo, hi = row_hi;
        auto n = static_cast<std::size_t>(hi - lo);
        if (count.size() < n) count.resize(n, 0), at.resize(n * kSlots);
    }
    // An edge's crossings, row after row. It steps through the rows' slots instead of finding
    // each row's as put() does: through put() a wipe tick costs 3% more instructions.
    void cross(FPoint p1, FPoint p2, int row0, int row1, int dir) {
        auto t = static_cast<std::size_t>(row0 - lo);
        int *n = &count[t];
        Crossing *slot = &at[t * kSlots];
        each_crossing(p1, p2, row0, row1, [&](Fixed x) {
            int k = (*n)++;
            if (k < kSlots)
                slot[k] = Crossing{x, dir};
            else
                crowd(static_cast<int>(n - count.data()) + lo, x, dir);
            ++n, slot += kSlots;
        });
    }
    // One crossing, of any row that counts.
    void put(int row, Crossing c) {
        auto t = static_cast<std::size_t>(row - lo);
        int k = count[t]++;
        if (k < kSlots)
            at[t * kSlots + static_cast<std::size_t>(k)] = c;
        else
            crowd(row, c.x, c.dir);
    }
    // Past a row's slots: rare, and kept apart so that the common case is written in place.
    [[gnu::cold, gnu::noinline]] void crowd(int row, Fixed x, int dir) {
        more.emplace_back(row, Crossing{x, dir});
    }

    // Scan conversion as cairo's for unantialiased shapes: each row lights from the rounded
    // left crossing to the rounded right one (nonzero winding), and bridges one-pixel gaps.
    // The rows are left empty for the next outline.
    template <class Span>
    void scan(Span &&span) {
        for (int row = lo; row < hi; ++row) {
            auto t = static_cast<std::size_t>(row - lo);
            int n = count[t];
            count[t] = 0;
            Crossing *c = &at[t * kSlots];
            if (n == 2) {
                // Most rows of a segment cross its outline once each way, and need no more.
                if (c[0].dir + c[1].dir == 0) {
                    int p0 = pixel(c[0].x), p1 = pixel(c[1].x);
                    span(row, std::min(p0, p1), std::max(p0, p1));
                }
                continue;
            }
            if (n == 0) continue;
            if (n > kSlots) {
                crowded.assign(c, c + kSlots);
                for (const auto &[r, cr] : more)
                    if (r == row) crowded.push_back(cr);
                c = crowded.data();
            }
            // Crossings at the same place may come in any order: the spans come out the same.
            for (int i = 1; i < n; ++i)
                for (int j = i; j > 0 && c[j].x < c[j - 1].x; --j) std::swap(c[j], c[j - 1]);
            int winding = 0, start = INT_MIN;
            for (int i = 0; i < n; ++i) {
                int end = pixel(c[i].x);
                winding += c[i].dir;
                if (winding == 0) {
                    int next = i + 1 < n ? pixel(c[i + 1].x) : INT_MAX;
                    if (next > end + 1) {
                        span(row, start, end);
                        start = INT_MIN;
                    }
                } else if (start == INT_MIN) {
                    start = end;
                }
            }
        }
        more.clear();
    }
};

// A round end's edges between two of the pen's vertices cross rows the same way around any
// centre on the same fraction of a row, so their crossings are worked out once a pen, from
// the centre, and only moved to each round end's centre.
struct PenRows {
    struct At {
        int row;     // from the centre's row
        Crossing c;  // x from the centre's; dir +1 for an edge going down
    };
    double radius = -1;
    Fixed frac = -1;  // of the centres' rows
    std::vector<At> at;
    std::vector<int> first;  // where the edge from vertex i to vertex i - 1 begins in `at`
    int lo = 0, hi = 0;      // the rows of all of them, from the centre's

    void make(const Pen &pen, Fixed f) {
        if (pen.radius == radius && f == frac) return;
        radius = pen.radius, frac = f;
        int n = static_cast<int>(pen.v.size());
        at.clear();
        first.assign(static_cast<std::size_t>(n) + 1, 0);
        lo = INT_MAX, hi = INT_MIN;
        for (int i = 0; i < n; ++i) {
            first[static_cast<std::size_t>(i)] = static_cast<int>(at.size());
            const FPoint &va = pen.v[static_cast<std::size_t>(i)];
            const FPoint &vb = pen.v[static_cast<std::size_t>(i == 0 ? n - 1 : i - 1)];
            FPoint a{va.x, va.y + f}, b{vb.x, vb.y + f};
            int row_a = pixel(a.y), row_b = pixel(b.y), dir = 1;
            if (row_b < row_a) std::swap(a, b), std::swap(row_a, row_b), dir = -1;
            if (row_a == row_b) continue;  // an edge within a row crosses none
            int row = row_a;
            each_crossing(a, b, row_a, row_b, [&](Fixed x) { at.push_back(At{row++, {x, dir}}); });
            lo = std::min(lo, row_a), hi = std::max(hi, row_b);
        }
        first[static_cast<std::size_t>(n)] = static_cast<int>(at.size());
        if (lo > hi) lo = hi = 0;
    }
};

struct Outliner {
    const Pen &pen;
    const PenRows &pen_rows;
    Rows &rows;
    const Box *limits;  // the clipping, when the stroke reaches past it
    Box fan_bounds;     // round ends centred outside it are left out
    // The contour being drawn: its direction, its first and last points, and whether it has any.
    int contour_dir = -1;
    FPoint first{}, last{};
    bool open = false;

    // An edge on the line a-b (a above) over the rows [row0, row1), of which those that count.
    void cross(FPoint a, FPoint b, int row0, int row1, int dir) {
        row0 = std::max(row0, rows.lo), row1 = std::min(row1, rows.hi);
        if (row0 < row1) rows.cross(a, b, row0, row1, dir);
    }
    // An edge on the line a-b (a above) from `top` to `bottom`. One whose ends round to the
    // same row crosses none, as cairo counts it.
    void add(FPoint a, FPoint b, Fixed top, Fixed bottom, int dir) {
        cross(a, b, pixel(top), pixel(bottom), dir);
    }
    void edge(FPoint a, FPoint b, int dir) {
        if (a.y == b.y) return;
        if (a.y > b.y) std::swap(a, b), dir = -dir;
        if (!limits) return add(a, b, a.y, b.y, dir);
        clipped(a, b, dir);
    }
    // The parts of an edge within the limits, and in place of the parts beside them the sides
    // of the limits, so that the winding inside stays as it was. The limits are whole pixels
    // while the edges are not, so the rounding here decides pixels at the clipping's sides.
    void clipped(FPoint p1, FPoint p2, int dir) {
        const Box &l = *limits;
        if (p2.y <= l.lo.y || p1.y >= l.hi.y) return;
        FPoint bot_left{l.lo.x, l.hi.y}, top_right{l.hi.x, l.lo.y};
        Fixed top_y = std::max(p1.y, l.lo.y), bot_y = std::min(p2.y, l.hi.y);
        Fixed left = std::min(p1.x, p2.x), right = std::max(p1.x, p2.x);
        if (l.lo.x <= left && right <= l.hi.x) return add(p1, p2, top_y, bot_y, dir);
        if (right <= l.lo.x) return add(l.lo, bot_left, top_y, bot_y, dir);
        if (l.hi.x <= left) return add(top_right, l.hi, top_y, bot_y, dir);
        if ((p1.x <= p2.x) == (p1.y <= p2.y)) {  // down to the right
            Fixed left_y = top_y;
            if (left < l.lo.x) {
                left_y = y_for_x(p1, p2, l.lo.x);
                if (x_for_y(p1, p2, left_y) < l.lo.x) ++left_y;
            }
            left_y = std::min(left_y, bot_y);
            if (top_y < left_y) add(l.lo, bot_left, top_y, left_y, dir), top_y = left_y;
            Fixed right_y = bot_y;
            if (right > l.hi.x) {
                right_y = y_for_x(p1, p2, l.hi.x);
                if (x_for_y(p1, p2, right_y) > l.hi.x) --right_y;
            }
            right_y = std::max(right_y, top_y);
            if (bot_y > right_y) add(top_right, l.hi, right_y, bot_y, dir), bot_y = right_y;
        } else {  // down to the left
            Fixed right_y = top_y;
            if (right > l.hi.x) {
                right_y = y_for_x(p1, p2, l.hi.x);
                if (x_for_y(p1, p2, right_y) > l.hi.x) ++right_y;
            }
            right_y = std::min(right_y, bot_y);
            if (top_y < right_y) add(top_right, l.hi, top_y, right_y, dir), top_y = right_y;
            Fixed left_y = bot_y;
            if (left < l.lo.x) {
                left_y = y_for_x(p1, p2, l.lo.x);
                if (x_for_y(p1, p2, left_y) < l.lo.x) --left_y;
            }
            left_y = std::max(left_y, top_y);
            if (bot_y > left_y) add(l.lo, bot_left, left_y, bot_y, dir), bot_y = left_y;
        }
        if (top_y != bot_y) add(p1, p2, top_y, bot_y, dir);
    }
    void begin(int dir) { contour_dir = dir, open = false; }
    void to(FPoint p) {
        if (open)
            edge(last, p, contour_dir);
        else
            first = p, open = true;
        last = p;
    }
    // A round end around `mid`, turning counter-clockwise from `in` to `out`.
    void fan(const Slope &in, const Slope &out, FPoint mid) {
        if (limits && !fan_bounds.contains(mid)) return;
        int start, stop;
        pen.sweep(in, out, start, stop);
        int n = static_cast<int>(pen.v.size());
        auto vertex = [&](int i) {
            return FPoint{mid.x + pen.v[static_cast<std::size_t>(i)].x,
                          mid.y + pen.v[static_cast<std::size_t>(i)].y};
        };
        // Unclipped and after a side, as most are, the edges between two vertices are the
        // pen's, moved to this centre; the edge to the first vertex is worked out as any other.
        int centre_row = mid.y >> 8;
        bool moved = !limits && open && (mid.y & (kOne - 1)) == pen_rows.frac &&
                     centre_row + pen_rows.lo >= rows.lo && centre_row + pen_rows.hi <= rows.hi;
        if (!moved || start == stop) {
            while (start != stop) {
                to(vertex(start));
                if (start-- == 0) start += n;
            }
            return;
        }
        to(vertex(start));
        auto before = [n](int i) { return i == 0 ? n - 1 : i - 1; };
        int i = start;
        for (start = before(start); start != stop; i = start, start = before(start)) {
            auto e = static_cast<std::size_t>(i);
            for (int k = pen_rows.first[e]; k < pen_rows.first[e + 1]; ++k) {
                const PenRows::At &c = pen_rows.at[static_cast<std::size_t>(k)];
                rows.put(centre_row + c.row, Crossing{mid.x + c.c.x, c.c.dir * contour_dir});
            }
        }
        last = vertex(i);
    }
};

// The half-width offset across a direction. A context that is translated has an inverse that
// is not the identity, and cairo then normalizes the direction a second time.
FPoint across(const Slope &s, double half, bool translated) {
    auto normalize = [](double &dx, double &dy) {
        if (dx == 0.0) {
            dy = dy > 0.0 ? 1.0 : -1.0;
        } else if (dy == 0.0) {
            dx = dx > 0.0 ? 1.0 : -1.0;
        } else {
            double mag = std::hypot(dx, dy);
            dx /= mag;
            dy /= mag;
        }
    };
    double dx = s.dx / static_cast<double>(kOne), dy = s.dy / static_cast<double>(kOne);
    normalize(dx, dy);
    if (translated) normalize(dx, dy);
    return FPoint{to_fixed(-dy * half), to_fixed(dx * half)};
}

// The outline of the segment a-b (device fixed point) with round ends, as cairo's stroker
// builds it: the left side with the far end's cap, the near end's cap, then the right side.
void outline(FPoint a, FPoint b, double half, bool translated, const Pen &pen,
             const PenRows &pen_rows, const Box *limits, const Box &fan_bounds, Rows &rows) {
    Outliner o{pen, pen_rows, rows, limits, fan_bounds};
    if (a.x == b.x && a.y == b.y) {
        // A dot: both caps around the point, from an arbitrary direction.
        Slope s{kOne, 0}, back{-kOne, 0};
        FPoint off = across(s, half, translated);
        o.begin(-1);
        o.fan(back, s, a);
        o.to(FPoint{a.x + off.x, a.y + off.y});
        o.fan(s, back, a);
        o.to(FPoint{a.x - off.x, a.y - off.y});
        o.to(o.first);
        return;
    }
    Slope s{b.x - a.x, b.y - a.y}, back{-s.dx, -s.dy};
    FPoint off = across(s, half, translated);
    FPoint a_left{a.x + off.x, a.y + off.y}, a_right{a.x - off.x, a.y - off.y};
    FPoint b_left{a_left.x + s.dx, a_left.y + s.dy}, b_right{a_right.x + s.dx, a_right.y + s.dy};
    o.begin(-1);
    o.to(a_left);
    o.to(b_left);
    o.fan(s, back, b);
    o.to(b_right);
    o.begin(-1);
    o.to(a_right);
    o.fan(back, s, a);
    o.to(a_left);
    o.begin(1);
    o.to(a_right);
    o.to(b_right);
}

// Writes a span and widens `changed` to the pixels that were not the colour already. A wipe's
// outline lies mostly on the black of the outlines before it, and what did not change need not
// be sent to the screen again; so sixteen pixels are compared at once, and only those four by
// four that differ are written.
struct Changed {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    void add(int row, int from, int to) {
        x0 = std::min(x0, from), x1 = std::max(x1, to);
        y0 = std::min(y0, row), y1 = std::max(y1, row + 1);
    }
    bool empty() const { return x1 <= x0; }
};

#ifdef __SSE2__
// Which of sixteen pixels are the colour already, a bit each.
unsigned same16(const __m128i *at, __m128i v) {
    __m128i e0 = _mm_cmpeq_epi32(_mm_loadu_si128(at), v);
    __m128i e1 = _mm_cmpeq_epi32(_mm_loadu_si128(at + 1), v);
    __m128i e2 = _mm_cmpeq_epi32(_mm_loadu_si128(at + 2), v);
    __m128i e3 = _mm_cmpeq_epi32(_mm_loadu_si128(at + 3), v);
    __m128i bytes = _mm_packs_epi16(_mm_packs_epi32(e0, e1), _mm_packs_epi32(e2, e3));
    return static_cast<unsigned>(_mm_movemask_epi8(bytes));
}
#endif

void fill_span(unsigned char *row_start, int row, int from, int to, uint32_t value,
               Changed &changed) {
    auto *px = reinterpret_cast<uint32_t *>(row_start);
    int lo = INT_MAX, hi = INT_MIN, x = from;
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi32(static_cast<int>(value));
    // Sixteen at a time; the last sixteen end at the span's end, over pixels already done.
    auto sixteen = [&](int at_x) {
        auto *at = reinterpret_cast<__m128i *>(px + at_x);
        unsigned same = same16(at, v);
        if (same == 0xFFFF) return;
        for (int k = 0; k < 4; ++k)
            if (((same >> (4 * k)) & 0xF) != 0xF) _mm_storeu_si128(at + k, v);
        unsigned differ = ~same & 0xFFFF;
        lo = std::min(lo, at_x + __builtin_ctz(differ));
        hi = std::max(hi, at_x + 32 - __builtin_clz(differ));
    };
    if (to - x >= 16) {
        for (; to - x >= 16; x += 16) sixteen(x);
        if (x < to) sixteen(to - 16);
        x = to;
    }
    for (; to - x >= 4; x += 4) {
        auto *at = reinterpret_cast<__m128i *>(px + x);
        unsigned same =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_loadu_si128(at), v)));
        if (same == 0xFFFF) continue;
        _mm_storeu_si128(at, v);
        unsigned differ = ~same & 0xFFFF;  // four bits a pixel
        lo = std::min(lo, x + __builtin_ctz(differ) / 4);
        hi = std::max(hi, x + (31 - __builtin_clz(differ)) / 4 + 1);
    }
#endif
    for (; x < to; ++x) {
        if (px[x] == value) continue;
        px[x] = value;
        lo = std::min(lo, x);
        hi = x + 1;
    }
    if (lo < hi) changed.add(row, lo, hi);
}

struct Span {
    int row, from, to;
};

// The buffers of one segment, kept in the session between segments so that a wipe's ticks
// allocate nothing.
struct Scratch {
    Pen pen;
    PenRows pen_rows;
    std::vector<Span> spans;
    Rows rows;
};

}  // namespace

bool round_segments_drawn_here() {
    static const bool drawn = std::getenv("SWEETSAV_PLAIN_SEGMENTS") == nullptr;
    return drawn;
}

bool draw_round_segment(Dc &dc, POINT p, POINT q, int width, COLORREF color) {
    if (!dc.surface || width < 2 || !round_segments_drawn_here()) return false;
    cairo_format_t format = cairo_image_surface_get_format(dc.surface);
    if (format != CAIRO_FORMAT_RGB24 && format != CAIRO_FORMAT_ARGB32) return false;
    // The pen's centre line as the drawing layer gives it to cairo: an odd width on pixel
    // centres, reaching a quarter pixel further on each side.
    double off = (width % 2) ? 0.5 : 0.0, half = (width + 0.5) / 2.0;
    auto fixed = [&](POINT pt) {
        return FPoint{to_fixed(pt.x + off + dc.origin_x), to_fixed(pt.y + off + dc.origin_y)};
    };
    FPoint a = fixed(p), b = fixed(q);
    // What cairo takes the stroke to cover: the points' box grown by half the width, in whole
    // pixels. Beside the clipping it draws nothing; reaching past it, it clips the outline.
    Fixed grow = to_fixed(half);
    int mx0 = (std::min(a.x, b.x) - grow) >> 8, my0 = (std::min(a.y, b.y) - grow) >> 8;
    int mx1 = (std::max(a.x, b.x) + grow + kOne - 1) >> 8;
    int my1 = (std::max(a.y, b.y) + grow + kOne - 1) >> 8;
    const Rect &c = dc.clip;
    int cx0 = std::max(mx0, c.x), cy0 = std::max(my0, c.y);
    int cx1 = std::min(mx1, c.x + c.w), cy1 = std::min(my1, c.y + c.h);
    if (cx1 <= cx0 || cy1 <= cy0) return true;
    bool cut = mx0 < c.x || my0 < c.y || mx1 > c.x + c.w || my1 > c.y + c.h;
    Box limits{FPoint{cx0 * kOne, cy0 * kOne}, FPoint{cx1 * kOne, cy1 * kOne}};
    Box fan_bounds{FPoint{limits.lo.x - grow, limits.lo.y - grow},
                   FPoint{limits.hi.x + grow, limits.hi.y + grow}};

    Scratch &s = session().state<Scratch>();
    s.pen.make(half);
    if (s.pen.v.size() <= 1) return true;
    s.rows.start(cy0, cy1);
    bool translated = dc.origin_x != 0 || dc.origin_y != 0;
    s.pen_rows.make(s.pen, b.y & (kOne - 1));
    outline(a, b, half, translated, s.pen, s.pen_rows, cut ? &limits : nullptr, fan_bounds, s.rows);

    uint32_t value = opaque_pixel(color);
    cairo_surface_flush(dc.surface);
    unsigned char *data = cairo_image_surface_get_data(dc.surface);
    int stride = cairo_image_surface_get_stride(dc.surface);
    s.spans.clear();
    // Written into the scan where it is called: a call of its own cost 25 instructions a span.
    auto keep = [&](int row, int from, int to) __attribute__((always_inline)) {
        from = std::max(from, cx0);
        to = std::min(to, cx1);
        if (to <= from) return;
        s.spans.push_back(Span{row, from, to});
        // Asked for as soon as known, so that the lines come while the rows below are worked out.
        prefetch_pixels(data + static_cast<std::size_t>(row) * stride, from, to);
    };
    s.rows.scan(keep);
    // What changed is marked band by band of 32 rows: the new part of a slanted outline is a
    // thin strip, and one rectangle around all of it would send the old pixels beside it again.
    // Narrower bands send less but make more rectangles, each one request, and past 256 the
    // display merges them all into one.
    constexpr int kBand = 32;
    Changed changed;
    int band_end = INT_MIN;  // the spans come row by row, downwards
    auto mark = [&] {
        if (changed.empty()) return;
        cairo_surface_mark_dirty_rectangle(dc.surface, changed.x0, changed.y0,
                                           changed.x1 - changed.x0, changed.y1 - changed.y0);
        touch(dc, changed.x0 - dc.origin_x, changed.y0 - dc.origin_y, changed.x1 - dc.origin_x,
              changed.y1 - dc.origin_y);
        changed = Changed{};
    };
    for (const Span &sp : s.spans) {
        if (sp.row >= band_end) mark(), band_end = (sp.row / kBand + 1) * kBand;
        fill_span(data + static_cast<std::size_t>(sp.row) * stride, sp.row, sp.from, sp.to, value,
                  changed);
    }
    mark();
    return true;
}

}  // namespace plat::gdi
