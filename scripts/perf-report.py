#!/usr/bin/env python3
# Turns the JSON of bench_hearts and bench_report into docs/performance.md, with each figure
# beside its target. Called by scripts/perf-report.sh: perf-report.py HEARTS.json REPORT.json SECONDS
import json
import os
import platform
import sys


def load(path):
    with open(path) as f:
        return json.load(f)


def by_name(doc, aggregate=None):
    out = {}
    for b in doc["benchmarks"]:
        if b.get("error_occurred"):
            out[b.get("run_name", b["name"])] = {"error": b.get("error_message", "error")}
            continue
        if aggregate and b.get("aggregate_name") not in (aggregate, None):
            continue
        if aggregate and b.get("run_type") == "iteration":
            continue
        out[b.get("run_name", b["name"])] = b
    return out


hearts = by_name(load(sys.argv[1]), "median")
report = by_name(load(sys.argv[2]))
drawing = {h: report.get(f"Drawing/width:{w}/height:{h}/iterations:1/manual_time", {})
           for w, h in ((1920, 1080), (3840, 2160))}
growths = ", ".join(str(int(drawing[1080][k])) for k in ("growth_1", "growth_2", "growth_3")
                    if k in drawing[1080])
seconds = sys.argv[3]
ctx = load(sys.argv[2])["context"]


def get(table, name, key):
    b = table.get(name)
    if not b or "error" in b or key not in b:
        return None
    return float(b[key])


def fmt(v, digits=1):
    return "n/a" if v is None else f"{v:.{digits}f}"


def verdict(ok):
    return "n/a" if ok is None else ("met" if ok else "**missed**")


lines = []
say = lines.append
say("# Performance")
say("")
say("Measured by `scripts/perf-report.sh` (rerun it to refresh this page; it builds `build-perf/` and")
say(f"takes about four minutes). Each Xvfb figure is a {seconds}-second measurement of one run;")
say("CPU is the scheduler's run time of each process (`/proc/<pid>/schedstat`, in nanoseconds);")
say("`utime + stime` of `/proc/<pid>/stat` (10 ms steps) is given beside it. Machine: "
    f"{ctx.get('num_cpus', '?')} CPUs at {ctx.get('mhz_per_cpu', '?')} MHz, {platform.system()} "
    f"{platform.release()}, load average {', '.join(f'{x:.1f}' for x in ctx.get('load_avg', []))} at the start.")
say("")

# ---- CPU on the X server ----
say("## CPU on Xvfb at the default interval (50 ms)")
say("")
say("Milliseconds of CPU per second of wall time, of the program and of the X server. What the")
say("targets compare runs side by side, each program on an Xvfb of its own, in the same seconds:")
say("the saver without the wipe at both sizes, `qix` at both sizes and the floor; then the saver")
say("with the wipe at both sizes beside the wipe's floor; `greynetic` runs alone after them. The")
say("modules are Debian's xscreensaver `qix` and `greynetic` run as `-root -delay 50000`, the")
say("saver's pace. The floor is `bench_floor`, a bare Xlib client that wakes every 50 ms and does")
say("nothing (`wake`), sends a 64x50 image, a heart's rectangle, through the socket (`put`) or from")
say("shared memory without waiting for the server to read it (`shm`), or sends the rectangles of")
say("the saver's wipe ticks the way the saver sends them, without drawing them (`rects`). The runs with the wipe are seeded with one fixed calendar time, so that every")
say("run shows the same three wipes" + (f" (growths {growths})" if growths else "") + ".")
say("")
say("| What | Screen | Program ms/s | X server ms/s | Together ms/s | utime + stime, program and server |")
say("|---|---|---|---|---|---|")
rows = [
    ("saver, candy only (no wipe)", "Saver/width:{w}/height:{h}/phase:0/iterations:1/manual_time"),
    ("saver with the wipe: wipe phase", "Saver/width:{w}/height:{h}/phase:1/iterations:1/manual_time"),
    ("saver with the wipe: candy phase", "Saver/width:{w}/height:{h}/phase:2/iterations:1/manual_time"),
    ("qix -root -delay 50000", "Module/qix/width:{w}/height:{h}/iterations:1/manual_time"),
    ("greynetic -root -delay 50000", "Module/greynetic/width:{w}/height:{h}/iterations:1/manual_time"),
    ("floor: wake-up alone", "Floor/wake/width:{w}/height:{h}/iterations:1/manual_time"),
    ("floor: wake-up and a 64x50 image through the socket", "Floor/put/width:{w}/height:{h}/iterations:1/manual_time"),
    ("floor: wake-up and a 64x50 image from shared memory", "Floor/shm/width:{w}/height:{h}/iterations:1/manual_time"),
    ("floor: wake-up and the wipe's rectangles", "FloorWipe/width:{w}/height:{h}/iterations:1/manual_time"),
]
total = {}
per_tick = {}
for w, h in ((1920, 1080), (3840, 2160)):
    for label, pattern in rows:
        name = pattern.format(w=w, h=h)
        if name not in report and label.startswith("floor"):
            continue
        c = get(report, name, "client_cpu_ms_per_s")
        s = get(report, name, "xserver_cpu_ms_per_s")
        t = None if c is None or s is None else c + s
        total[(label, h)] = t
        per_tick[(label, h)] = (get(report, name, "client_us_per_tick"), get(report, name, "xserver_us_per_tick"))
        cs = get(report, name, "client_stat_ms_per_s")
        ss = get(report, name, "xserver_stat_ms_per_s")
        err = report.get(name, {}).get("error")
        extra = f" ({err})" if err else ""
        say(f"| {label}{extra} | {w}x{h} | {fmt(c)} | {fmt(s)} | {fmt(t)} | {fmt(cs)}, {fmt(ss)} |")
say("")

# ---- Per tick ----
say("## One candy tick broken down, 1920x1080")
say("")
say("Microseconds of CPU a tick (50 ms), by the same runs: what waking costs on this machine, what")
say("sending a heart-sized image adds, and what the saver spends beyond that.")
say("")
say("| Part of a tick | Program µs | X server µs |")
say("|---|---|---|")


def us(label, h=1080):
    return per_tick.get((label, h), (None, None))


def minus(a, b):
    return None if a is None or b is None else a - b


wake = us("floor: wake-up alone")
put = us("floor: wake-up and a 64x50 image from shared memory")
candy = us("saver, candy only (no wipe)")
qix = us("qix -root -delay 50000")
say(f"| the wake-up (a bare `poll` of 50 ms) | {fmt(wake[0])} | 0 |")
say(f"| sending a 64x50 image from shared memory (floor `shm` less the wake-up) | {fmt(minus(put[0], wake[0]))} | {fmt(put[1])} |")
say(f"| the floor together (`shm`) | {fmt(put[0])} | {fmt(put[1])} |")
say(f"| the saver's own work: drawing, its wait loop, Xlib (saver less `shm`) | {fmt(minus(candy[0], put[0]))} | {fmt(minus(candy[1], put[1]))} |")
cold = get(report, "Drawing/width:1920/height:1080/iterations:1/manual_time", "drawing_us_per_candy_tick")
say(f"| of it the drawing, caches cold (headless, ticks 50 ms apart) | {fmt(cold)} | |")
say(f"| of it the rest: the wait, the timer, the DC, handing the rectangle to Xlib | {fmt(minus(minus(candy[0], put[0]), cold))} | |")
say(f"| the saver's candy tick | {fmt(candy[0])} | {fmt(candy[1])} |")
say(f"| `qix`, a frame | {fmt(qix[0])} | {fmt(qix[1])} |")
say("")

# ---- The wipe tick ----
say("## One wipe tick broken down")
say("")
say("Microseconds of CPU a wipe tick, by the runs with the wipe (the same three wipes in each): the")
say("wake-up, the drawing of the outline measured alone on the headless display (its ticks 50 ms")
say("apart), and sending the tick's changed rectangles without drawing them (`bench_floor rects`")
say("less the wake-up), beside what the saver's wipe ticks cost on Xvfb.")
say("")
say("| Part of a wipe tick | 1920x1080 program µs | X server µs | 3840x2160 program µs | X server µs |")
say("|---|---|---|---|---|")
wipe_rows = {}
for h in (1080, 2160):
    d = get(report, f"Drawing/width:{1920 if h == 1080 else 3840}/height:{h}/iterations:1/manual_time", "drawing_us_per_wipe_tick")
    rects = us("floor: wake-up and the wipe's rectangles", h)
    saver = us("saver with the wipe: wipe phase", h)
    send = minus(rects[0], wake[0])
    parts = [wake[0], d, send]
    together = None if any(p is None for p in parts) else sum(parts)
    wipe_rows[h] = dict(drawing=d, send=(send, rects[1]), together=(together, rects[1]), saver=saver)
def cells(key, server=True):
    out = []
    for h in (1080, 2160):
        v = wipe_rows[h][key]
        out += [fmt(v[0]), fmt(v[1])] if isinstance(v, tuple) else [fmt(v), ""]
    return " | ".join(out)
say(f"| the wake-up (floor `wake`, 1080p) | {fmt(wake[0])} | 0 | {fmt(wake[0])} | 0 |")
say(f"| drawing the outline, caches cold (headless) | {cells('drawing')} |")
say(f"| sending its rectangles (floor `rects` less the wake-up) | {cells('send')} |")
say(f"| the three together | {cells('together')} |")
say(f"| the saver's wipe tick | {cells('saver')} |")
kib = [get(report, f"Drawing/width:{w}/height:{h}/iterations:1/manual_time", "bytes_per_wipe_tick") for w, h in ((1920, 1080), (3840, 2160))]
nrects = [get(report, f"Drawing/width:{w}/height:{h}/iterations:1/manual_time", "rects_per_wipe_tick") for w, h in ((1920, 1080), (3840, 2160))]
say(f"| (what a wipe tick sends: KiB in rectangles) | {fmt(None if kib[0] is None else kib[0] / 1024, 0)} KiB in {fmt(nrects[0])} | | "
    f"{fmt(None if kib[1] is None else kib[1] / 1024, 0)} KiB in {fmt(nrects[1])} | |")
say("")


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


candy1080 = total[("saver, candy only (no wipe)", 1080)]
candy2160 = total[("saver, candy only (no wipe)", 2160)]
modules1080 = [total[(m, 1080)] for m in ("qix -root -delay 50000", "greynetic -root -delay 50000")]
modules1080 = [m for m in modules1080 if m is not None]
cheaper = min(modules1080) if modules1080 else None
wipe_ratio = {h: ratio(total[("saver with the wipe: wipe phase", h)], total[("saver with the wipe: candy phase", h)])
              for h in (1080, 2160)}

# ---- Ticks beside cairo ----
say("## One tick beside raw cairo")
say("")
say("`bench_hearts` (the drawing layer's benchmark): one saver tick on the headless display beside")
say("the same shapes drawn straight onto the same pixels with cairo; median of five repetitions.")
say("")
say("| Tick | Screen | Tick µs | Raw cairo µs | Ratio |")
say("|---|---|---|---|---|")
tick_ratio = {}
for kind, pattern in (("candy", "heart_tick/candy/{w}/{h}/manual_time"),
                      ("personalised", "heart_tick/personalised/{w}/{h}/manual_time"),
                      ("wipe", "wipe_tick/{w}/{h}/manual_time")):
    for w, h in ((1920, 1080), (3840, 2160)):
        name = pattern.format(w=w, h=h)
        t = get(hearts, name, "real_time")
        unit = hearts.get(name, {}).get("time_unit", "us")
        if t is not None and unit == "ns":
            t /= 1000
        cairo = get(hearts, name, "cairo_us")
        r = get(hearts, name, "ratio")
        tick_ratio[(kind, h)] = r
        say(f"| {kind} | {w}x{h} | {fmt(t)} | {fmt(cairo)} | {fmt(r, 2)} |")
say("")

# ---- Bytes, memory, start ----
say("## What a tick sends, memory, start-up")
say("")
say("| Figure | 1920x1080 | 3840x2160 |")
say("|---|---|---|")


def pair(pattern, key, digits=1, scale=1.0):
    vals = []
    for w, h in ((1920, 1080), (3840, 2160)):
        v = get(report, pattern.format(w=w, h=h), key)
        vals.append(fmt(None if v is None else v * scale, digits))
    return vals


cells = pair("PresentedPerTick/width:{w}/height:{h}/wipe:0/iterations:1/manual_time", "presented_bytes_per_tick", 1, 1 / 1024)
say(f"| pixels presented per candy tick (KiB, 4 bytes a pixel) | {cells[0]} | {cells[1]} |")
cells = pair("PresentedPerTick/width:{w}/height:{h}/wipe:1/iterations:1/manual_time", "presented_bytes_per_tick", 1, 1 / 1024)
say(f"| pixels presented per tick of a run with the wipe (KiB) | {cells[0]} | {cells[1]} |")
cells = pair("Saver/width:{w}/height:{h}/phase:0/iterations:1/manual_time", "socket_bytes_per_tick", 1, 1 / 1024)
say(f"| bytes written to the X connection per candy tick (KiB) | {cells[0]} | {cells[1]} |")
peaks = {}
for w, h in ((1920, 1080), (3840, 2160)):
    vals = [get(report, f"Saver/width:{w}/height:{h}/phase:{p}/iterations:1/manual_time", "peak_rss_mib") for p in (0, 1, 2)]
    vals = [v for v in vals if v is not None]
    peaks[h] = max(vals) if vals else None
say(f"| peak memory of the saver, VmHWM (MiB) | {fmt(peaks[1080])} | {fmt(peaks[2160])} |")
fb = {h: w * h * 4 / (1 << 20) for w, h in ((1920, 1080), (3840, 2160))}
say(f"| its limit: the framebuffer twice over + 30 MiB (MiB) | {fmt(2 * fb[1080] + 30)} | {fmt(2 * fb[2160] + 30)} |")
cells = pair("Saver/width:{w}/height:{h}/phase:0/iterations:1/manual_time", "first_frame_ms", 0)
say(f"| start-up: from the start of `sweetsav /s` to its window on the screen, on the screen's picture (ms) | {cells[0]} | {cells[1]} |")
say("")

# ---- Targets ----
say("## Against the targets")
say("")
say("| Target | Measured | Verdict |")
say("|---|---|---|")
half = None if cheaper is None else cheaper / 2
say(f"| saver + X server, 1080p, candy: at most half the cheaper module ({fmt(half)} ms/s) | {fmt(candy1080)} ms/s | "
    f"{verdict(None if candy1080 is None or half is None else candy1080 <= half)} |")
r = ratio(candy2160, candy1080)
say(f"| 4K within 1.2x of 1080p | {fmt(r, 2)}x | {verdict(None if r is None else r <= 1.2)} |")
floor = total.get(("floor: wake-up and a 64x50 image from shared memory", 1080))
r = ratio(candy1080, floor)
say(f"| (beside it) the candy phase against the floor `shm`, 1080p ({fmt(floor)} ms/s) | {fmt(r, 2)}x | |")
for h in (1080, 2160):
    r = wipe_ratio[h]
    say(f"| wipe phase within 3x of the candy phase, {h}p | {fmt(r, 2)}x | {verdict(None if r is None else r <= 3)} |")
for kind, limit in (("candy", 2.0), ("wipe", 1.5)):
    for h in (1080, 2160):
        r = tick_ratio[(kind, h)]
        say(f"| {kind} tick within {limit}x of raw cairo, {h}p | {fmt(r, 2)}x | {verdict(None if r is None else r <= limit)} |")
for h in (1080, 2160):
    limit = 2 * fb[h] + 30
    say(f"| peak memory at most {fmt(limit)} MiB, {h}p | {fmt(peaks[h])} MiB | "
        f"{verdict(None if peaks[h] is None else peaks[h] <= limit)} |")
say("")

notes = sys.argv[4] if len(sys.argv) > 4 else None
if notes and os.path.exists(notes):
    with open(notes) as f:
        say(f.read().rstrip())
    say("")
print("\n".join(lines))
