#!/usr/bin/env python3
# Renders docs/performance.md from the JSON of bench_hearts and bench_report: the figures, each
# beside its target, then the page's hand-written part, from its marker line on, as it stands.
# Usage: perf-report.py HEARTS.json REPORT.json SECONDS [PAGE] (prints the page; without PAGE, the figures)
import json
import platform
import sys

# The hand-written part of the page starts at the line that starts with this.
MARKER = "<!-- Written by hand from here on"

SIZES = ((1920, 1080), (3840, 2160))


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


def get(table, name, key):
    b = table.get(name)
    if not b or "error" in b or key not in b:
        return None
    return float(b[key])


def fmt(v, digits=1):
    return "n/a" if v is None else f"{v:.{digits}f}"


def times(r):
    """A ratio as the targets give it: 1.09x, or n/a when a figure is missing."""
    return "n/a" if r is None else f"{r:.2f}x"


def verdict(ok):
    return "n/a" if ok is None else ("met" if ok else "**missed**")


def minus(a, b):
    return None if a is None or b is None else a - b


def ratio(a, b):
    return None if a is None or b is None or b == 0 else a / b


def hand_part(path):
    """The page from the marker line on, exactly as it stands. A page without that line is
    refused, so that a rerun cannot lose what was written by hand."""
    with open(path, encoding="utf-8") as f:
        page = f.read().splitlines()
    for i, line in enumerate(page):
        if line.startswith(MARKER):
            return page[i:]
    sys.exit(f"perf-report.py: {path} has no line starting with '{MARKER}'; "
             "not writing a page that would lose its hand-written part")


def render(hearts_doc, report_doc, seconds):
    hearts = by_name(hearts_doc, "median")
    report = by_name(report_doc)
    ctx = report_doc.get("context", {})

    def drawing(w, h, key):
        return get(report, f"Drawing/width:{w}/height:{h}/iterations:1/manual_time", key)

    growths = ", ".join(str(int(drawing(1920, 1080, k))) for k in ("growth_1", "growth_2", "growth_3")
                        if drawing(1920, 1080, k) is not None)

    # ---- The Xvfb runs: ms/s and µs a tick of each program and its server ----
    rows = [
        ("saver, candy only (no wipe)", "Saver/width:{w}/height:{h}/phase:0/iterations:1/manual_time"),
        ("saver with the wipe: wipe phase", "Saver/width:{w}/height:{h}/phase:1/iterations:1/manual_time"),
        ("saver with the wipe: candy phase", "Saver/width:{w}/height:{h}/phase:2/iterations:1/manual_time"),
        ("qix -root -delay 50000", "Module/qix/width:{w}/height:{h}/iterations:1/manual_time"),
        ("greynetic -root -delay 50000", "Module/greynetic/width:{w}/height:{h}/iterations:1/manual_time"),
        ("floor: wake-up alone", "Floor/wake/width:{w}/height:{h}/iterations:1/manual_time"),
        ("floor: wake-up and a 64x50 image through the socket", "Floor/put/width:{w}/height:{h}/iterations:1/manual_time"),
        ("floor: wake-up and a 64x50 image from shared memory", "Floor/shm/width:{w}/height:{h}/iterations:1/manual_time"),
        ("floor: the same through a second process on its CPU, as a holder relays", "Floor/relay/width:{w}/height:{h}/iterations:1/manual_time"),
        ("floor: wake-up and the wipe's rectangles", "FloorWipe/width:{w}/height:{h}/iterations:1/manual_time"),
    ]
    cpu_rows = []
    total = {}
    per_tick = {}
    for w, h in SIZES:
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
            cpu_rows.append(f"| {label}{extra} | {w}x{h} | {fmt(c)} | {fmt(s)} | {fmt(t)} | {fmt(cs)}, {fmt(ss)} |")

    def us(label, h=1080):
        return per_tick.get((label, h), (None, None))

    # ---- The ticks beside raw cairo ----
    ticks = {}
    for kind, pattern in (("candy", "heart_tick/candy/{w}/{h}/manual_time"),
                          ("personalised", "heart_tick/personalised/{w}/{h}/manual_time"),
                          ("wipe", "wipe_tick/{w}/{h}/manual_time")):
        for w, h in SIZES:
            name = pattern.format(w=w, h=h)
            t = get(hearts, name, "real_time")
            if t is not None and hearts[name].get("time_unit", "us") == "ns":
                t /= 1000
            ticks[(kind, h)] = (t, get(hearts, name, "cairo_us"), get(hearts, name, "ratio"))

    # ---- Memory ----
    peaks = {}
    for w, h in SIZES:
        vals = [get(report, f"Saver/width:{w}/height:{h}/phase:{p}/iterations:1/manual_time", "peak_rss_mib")
                for p in (0, 1, 2)]
        vals = [v for v in vals if v is not None]
        peaks[h] = max(vals) if vals else None
    limit = {h: 2 * w * h * 4 / (1 << 20) + 30 for w, h in SIZES}

    lines = []
    say = lines.append

    say("# Performance")
    say("")
    say("What the saver costs, beside its targets and its floor, as the last run of `scripts/perf-report.sh`")
    say("measured it. Below the figures: what they say, how to run it again, and what was tried and not kept.")
    say("")
    when = ", ".join(p for p in (str(ctx.get("date", ""))[:10],
                                 f"commit {ctx['commit']}" if ctx.get("commit") else "") if p)
    kernel = ctx.get("kernel") or f"{platform.system()} {platform.release()}"
    machine = (f"{ctx.get('num_cpus', '?')} CPUs at {ctx.get('mhz_per_cpu', '?')} MHz, {kernel}, load average "
               f"{', '.join(f'{x:.1f}' for x in ctx.get('load_avg', []))} at the start")
    say("Run: " + "; ".join(p for p in (when, machine, f"{seconds} seconds a case on Xvfb.") if p))
    say("")

    # ---- Targets ----
    say("## Against the targets")
    say("")
    say("CPU is the saver's and its X server's together, the cheaper module the cheaper of `qix` and")
    say("`greynetic` at 1080p. A tick beside raw cairo is `bench_hearts`: one tick on the headless display")
    say("beside the same shapes drawn straight onto the same pixels with cairo, median of five.")
    say("")
    say("| Target | Measured | Verdict |")
    say("|---|---|---|")
    candy1080 = total.get(("saver, candy only (no wipe)", 1080))
    candy2160 = total.get(("saver, candy only (no wipe)", 2160))
    modules = [total.get((m, 1080)) for m in ("qix -root -delay 50000", "greynetic -root -delay 50000")]
    modules = [m for m in modules if m is not None]
    half = min(modules) / 2 if modules else None
    say(f"| saver + X server, 1080p, candy: at most half the cheaper module ({fmt(half)} ms/s) | {fmt(candy1080)} ms/s | "
        f"{verdict(None if candy1080 is None or half is None else candy1080 <= half)} |")
    r = ratio(candy2160, candy1080)
    say(f"| saver + X server, candy: 2160p within 1.2x of 1080p | {times(r)} | {verdict(None if r is None else r <= 1.2)} |")
    floor = total.get(("floor: wake-up and a 64x50 image from shared memory", 1080))
    say(f"| (no target) the candy phase against the floor `shm`, 1080p ({fmt(floor)} ms/s) | {times(ratio(candy1080, floor))} | |")
    for h in (1080, 2160):
        r = ratio(total.get(("saver with the wipe: wipe phase", h)), total.get(("saver with the wipe: candy phase", h)))
        say(f"| wipe phase within 3x of the candy phase, {h}p | {times(r)} | {verdict(None if r is None else r <= 3)} |")
    for kind, limit_x in (("candy", 2.0), ("personalised", None), ("wipe", 1.5)):
        for h in (1080, 2160):
            t, cairo, r = ticks[(kind, h)]
            if limit_x is None:
                say(f"| (no target) {kind} tick against raw cairo, {h}p ({fmt(t)} µs against {fmt(cairo)}) | {times(r)} | |")
            else:
                say(f"| {kind} tick within {limit_x}x of raw cairo, {h}p ({fmt(t)} µs against {fmt(cairo)}) | {times(r)} | "
                    f"{verdict(None if r is None else r <= limit_x)} |")
    for h in (1080, 2160):
        say(f"| peak memory at most {fmt(limit[h])} MiB, {h}p | {fmt(peaks[h])} MiB | "
            f"{verdict(None if peaks[h] is None else peaks[h] <= limit[h])} |")
    say("")

    # ---- CPU on the X server ----
    say("## CPU on Xvfb at the default interval (50 ms)")
    say("")
    say("Milliseconds of CPU per second of wall time by the scheduler's account (`/proc/<pid>/schedstat`;")
    say("`utime + stime`, in 10 ms steps, beside it), each program on an Xvfb of its own; what a target")
    say("compares runs side by side. The modules are Debian's xscreensaver `qix` and `greynetic` at the")
    say("saver's pace (`-root -delay 50000`). The floor is `bench_floor`, a bare Xlib client that wakes")
    say("every 50 ms (`wake`) and sends a heart's 64x50 image through the socket (`put`) or from shared")
    say("memory (`shm`), or the saver's wipe rectangles, undrawn (`rects`). Every run shows the same")
    say("three wipes" + (f" (growths {growths})" if growths else "") + ".")
    say("")
    say("| What | Screen | Program ms/s | X server ms/s | Together ms/s | utime + stime, program and server |")
    say("|---|---|---|---|---|---|")
    lines += cpu_rows
    say("")

    # ---- The candy tick ----
    say("## One candy tick broken down, 1920x1080")
    say("")
    say("Microseconds of CPU a tick (50 ms), by the same runs: the floor's parts, then the saver's beyond it.")
    say("")
    say("| Part of a tick | Program µs | X server µs |")
    say("|---|---|---|")
    wake = us("floor: wake-up alone")
    shm = us("floor: wake-up and a 64x50 image from shared memory")
    candy = us("saver, candy only (no wipe)")
    qix = us("qix -root -delay 50000")
    cold = drawing(1920, 1080, "drawing_us_per_candy_tick")
    say(f"| the wake-up (a bare `poll` of 50 ms) | {fmt(wake[0])} | 0 |")
    say(f"| sending a 64x50 image from shared memory (floor `shm` less the wake-up) | {fmt(minus(shm[0], wake[0]))} | {fmt(shm[1])} |")
    say(f"| the floor together (`shm`) | {fmt(shm[0])} | {fmt(shm[1])} |")
    say(f"| the saver's own work: drawing, its wait loop, Xlib (saver less `shm`) | {fmt(minus(candy[0], shm[0]))} | {fmt(minus(candy[1], shm[1]))} |")
    say(f"| of it the drawing, caches cold (headless, ticks 50 ms apart) | {fmt(cold)} | |")
    say(f"| of it the rest: the wait, the timer, the DC, handing the rectangle to Xlib | {fmt(minus(minus(candy[0], shm[0]), cold))} | |")
    say(f"| the saver's candy tick | {fmt(candy[0])} | {fmt(candy[1])} |")
    say(f"| `qix`, a frame | {fmt(qix[0])} | {fmt(qix[1])} |")
    say("")

    # ---- The wipe tick ----
    say("## One wipe tick broken down")
    say("")
    say("Microseconds of CPU a wipe tick: the wake-up, the outline's drawing alone on the headless display")
    say("(ticks 50 ms apart) and sending its rectangles without drawing, beside the saver's own on Xvfb.")
    say("")
    say("| Part of a wipe tick | 1920x1080 program µs | X server µs | 3840x2160 program µs | X server µs |")
    say("|---|---|---|---|---|")
    wipe = {}
    for w, h in SIZES:
        d = drawing(w, h, "drawing_us_per_wipe_tick")
        rects = us("floor: wake-up and the wipe's rectangles", h)
        send = minus(rects[0], wake[0])
        parts = [wake[0], d, send]
        together = None if any(p is None for p in parts) else sum(parts)
        wipe[h] = dict(drawing=d, send=(send, rects[1]), together=(together, rects[1]),
                       saver=us("saver with the wipe: wipe phase", h))

    def cells(key):
        out = []
        for h in (1080, 2160):
            v = wipe[h][key]
            out += [fmt(v[0]), fmt(v[1])] if isinstance(v, tuple) else [fmt(v), ""]
        return " | ".join(out)

    say(f"| the wake-up (floor `wake`, 1080p) | {fmt(wake[0])} | 0 | {fmt(wake[0])} | 0 |")
    say(f"| drawing the outline, caches cold (headless) | {cells('drawing')} |")
    say(f"| sending its rectangles (floor `rects` less the wake-up) | {cells('send')} |")
    say(f"| the three together | {cells('together')} |")
    say(f"| the saver's wipe tick | {cells('saver')} |")
    sent = []
    for w, h in SIZES:
        kib = drawing(w, h, "bytes_per_wipe_tick")
        sent.append(f"{fmt(None if kib is None else kib / 1024, 0)} KiB in {fmt(drawing(w, h, 'rects_per_wipe_tick'))}")
    say(f"| (what a wipe tick sends: KiB in rectangles) | {sent[0]} | | {sent[1]} | |")
    say("")

    # ---- Bytes, memory, start ----
    say("## What a tick sends, memory, start-up")
    say("")
    say("| Figure | 1920x1080 | 3840x2160 |")
    say("|---|---|---|")

    def pair(pattern, key, digits=1, scale=1.0):
        vals = []
        for w, h in SIZES:
            v = get(report, pattern.format(w=w, h=h), key)
            vals.append(fmt(None if v is None else v * scale, digits))
        return " | ".join(vals)

    say("| pixels presented per candy tick (KiB, 4 bytes a pixel) | "
        + pair("PresentedPerTick/width:{w}/height:{h}/wipe:0/iterations:1/manual_time", "presented_bytes_per_tick", 1, 1 / 1024) + " |")
    say("| pixels presented per tick of a run with the wipe (KiB) | "
        + pair("PresentedPerTick/width:{w}/height:{h}/wipe:1/iterations:1/manual_time", "presented_bytes_per_tick", 1, 1 / 1024) + " |")
    say("| bytes written to the X connection per candy tick (KiB) | "
        + pair("Saver/width:{w}/height:{h}/phase:0/iterations:1/manual_time", "socket_bytes_per_tick", 1, 1 / 1024) + " |")
    say(f"| peak memory of the saver, VmHWM (MiB) | {fmt(peaks[1080])} | {fmt(peaks[2160])} |")
    say(f"| its limit: the framebuffer twice over + 30 MiB (MiB) | {fmt(limit[1080])} | {fmt(limit[2160])} |")
    say("| start-up: from the start of `sweetsav /s` to its window on the screen, on the screen's picture (ms) | "
        + pair("Saver/width:{w}/height:{h}/phase:0/iterations:1/manual_time", "first_frame_ms", 0) + " |")
    say("")
    return lines


def main(argv):
    if len(argv) not in (4, 5):
        sys.exit("usage: perf-report.py HEARTS.json REPORT.json SECONDS [PAGE]")
    lines = render(load(argv[1]), load(argv[2]), argv[3])
    if len(argv) == 5:
        lines += hand_part(argv[4])
    print("\n".join(lines))


if __name__ == "__main__":
    main(sys.argv)
