// What a window's pixels are known to hold: runs of one colour that the wide segments wrote, kept
// with the surface while no other pixel has been written anywhere since.
#include <algorithm>

#include "platform/gdi/gdi_internal.h"

namespace plat::gdi {

namespace {

cairo_user_data_key_t kKnownKey;

void drop(void *p) { std::unique_ptr<KnownRuns>(static_cast<KnownRuns *>(p)); }

}  // namespace

KnownRuns *known_runs(cairo_surface_t *s, uint32_t value) {
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    if (w <= 0 || h <= 0 || w > UINT16_MAX) return nullptr;
    auto *k = static_cast<KnownRuns *>(cairo_surface_get_user_data(s, &kKnownKey));
    if (!k) {
        auto made = std::make_unique<KnownRuns>();
        made->rows.resize(static_cast<std::size_t>(h));
        if (cairo_surface_set_user_data(s, &kKnownKey, made.get(), drop) != CAIRO_STATUS_SUCCESS)
            return nullptr;
        k = made.release();  // the surface owns it now, and drops it with itself
        k->writes = pixel_writes() - 1;
    }
    if (k->writes != pixel_writes() || k->value != value) {
        // Forgotten by a new epoch rather than cleared: clearing every row would cost each first
        // wipe tick as much as the rows it saves.
        if (++k->epoch == 0) {
            std::fill(k->rows.begin(), k->rows.end(), KnownRuns::Row{});
            k->epoch = 1;
        }
        k->value = value;
        k->writes = pixel_writes();
    }
    return k;
}

std::size_t known_run_rows(cairo_surface_t *s) {
    auto *k = static_cast<const KnownRuns *>(cairo_surface_get_user_data(s, &kKnownKey));
    if (!k || k->writes != pixel_writes()) return 0;
    return static_cast<std::size_t>(std::count_if(k->rows.begin(), k->rows.end(), [&](auto &r) {
        return r.epoch == k->epoch && r.count() > 0;
    }));
}

void KnownRuns::remember(int row, int from, int to) {
    Row &r = rows[static_cast<std::size_t>(row)];
    int n = r.epoch == epoch ? r.count() : 0;
    // The row's runs with this one merged in, in order; any that touch it become one.
    uint16_t out[2 * (kRuns + 1)];
    int m = 0;
    bool placed = false;
    auto put = [&](int a, int b) {
        out[2 * m] = static_cast<uint16_t>(a);
        out[2 * m + 1] = static_cast<uint16_t>(b);
        ++m;
    };
    for (int i = 0; i < n; ++i) {
        int a = r.run[2 * i], b = r.run[2 * i + 1];
        if (b < from) {
            put(a, b);
        } else if (a > to) {
            if (!placed) put(from, to), placed = true;
            put(a, b);
        } else {
            from = std::min(from, a);
            to = std::max(to, b);
        }
    }
    if (!placed) put(from, to);
    // A row with more runs than it has room for forgets the narrowest: what it keeps is still true.
    if (m > kRuns) {
        int narrowest = 0;
        for (int i = 1; i < m; ++i)
            if (out[2 * i + 1] - out[2 * i] < out[2 * narrowest + 1] - out[2 * narrowest])
                narrowest = i;
        std::copy(out + 2 * narrowest + 2, out + 2 * m, out + 2 * narrowest);
        --m;
    }
    r = Row{};
    r.epoch = epoch;
    std::copy(out, out + 2 * m, r.run);
}

}  // namespace plat::gdi
