#!/usr/bin/env python3
# Checks scripts/perf-report.py on small fixtures of its JSON: each verdict against figures worked
# out by hand, the page's hand-written part kept byte for byte, a page without it refused.
# Usage: python3 scripts/perf-report.test.py
import importlib.util
import json
import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "perf-report.py")
spec = importlib.util.spec_from_file_location("perf_report", SCRIPT)
perf_report = importlib.util.module_from_spec(spec)
spec.loader.exec_module(perf_report)

R = "/iterations:1/manual_time"


def xvfb_case(name, client, server):
    """A case of bench_report: ms/s of the program and of its server, µs a tick as it gives them."""
    return {"name": name + R, "run_name": name + R, "client_cpu_ms_per_s": client,
            "xserver_cpu_ms_per_s": server, "client_us_per_tick": client * 50,
            "xserver_us_per_tick": server * 50, "client_stat_ms_per_s": client,
            "xserver_stat_ms_per_s": server}


def report(candy_1080=(3.0, 1.0), candy_2160=(3.25, 1.0), wipe_2160=(9.0, 3.0), peak_1080=18.0):
    cases = [
        xvfb_case("Saver/width:1920/height:1080/phase:0", *candy_1080),
        xvfb_case("Saver/width:1920/height:1080/phase:1", 9.0, 3.0),
        xvfb_case("Saver/width:1920/height:1080/phase:2", 3.0, 1.0),
        xvfb_case("Module/qix/width:1920/height:1080", 6.0, 4.0),
        xvfb_case("Module/greynetic/width:1920/height:1080", 7.0, 20.0),
        xvfb_case("Floor/shm/width:1920/height:1080", 2.0, 1.0),
        xvfb_case("Saver/width:3840/height:2160/phase:0", *candy_2160),
        xvfb_case("Saver/width:3840/height:2160/phase:1", *wipe_2160),
        xvfb_case("Saver/width:3840/height:2160/phase:2", 3.0, 1.0),
    ]
    cases[0]["peak_rss_mib"] = peak_1080
    cases[6]["peak_rss_mib"] = 42.0
    return {"context": {"date": "2026-12-21T20:58:00+00:00", "commit": "abc1234", "kernel": "Linux 6.1.0-test",
                        "num_cpus": 4, "mhz_per_cpu": 3000, "load_avg": [1.0, 0.5, 0.3]},
            "benchmarks": cases}


def hearts(candy_ratio=0.5):
    out = []
    for name, ratio in (("heart_tick/candy/1920/1080", candy_ratio), ("wipe_tick/1920/1080", 0.25)):
        run = name + "/manual_time"
        # The mean differs from the median, so that taking the wrong aggregate shows.
        for agg, scale in (("median", 1.0), ("mean", 3.0)):
            out.append({"name": f"{run}_{agg}", "run_name": run, "run_type": "aggregate", "aggregate_name": agg,
                        "real_time": 20000.0 * scale, "time_unit": "ns", "cairo_us": 10.0 * scale,
                        "ratio": ratio * scale})
    return {"context": {}, "benchmarks": out}


def target(lines, start):
    rows = [l for l in lines if l.startswith("| " + start)]
    assert len(rows) == 1, f"expected one row starting {start!r}, got {rows}"
    return rows[0]


class Verdicts(unittest.TestCase):
    def test_each_target_against_figures_worked_out_by_hand(self):
        # (fixture, row, expected row): the cheaper module is qix, 6 + 4 = 10 ms/s, half of it 5;
        # the candy phase at 1080p is 3 + 1 = 4; a 1080p frame is 1920 * 1080 * 4 bytes =
        # 7.91 MiB, so its limit is 2 * 7.91 + 30 = 45.8 MiB.
        cases = [
            (report(), hearts(), "saver + X server, 1080p, candy",
             "| saver + X server, 1080p, candy: at most half the cheaper module (5.0 ms/s) | 4.0 ms/s | met |"),
            (report(candy_1080=(4.0, 1.5)), hearts(), "saver + X server, 1080p, candy",
             "| saver + X server, 1080p, candy: at most half the cheaper module (5.0 ms/s) | 5.5 ms/s | **missed** |"),
            (report(), hearts(), "saver + X server, candy: 2160p",   # 4.25 / 4
             "| saver + X server, candy: 2160p within 1.2x of 1080p | 1.06x | met |"),
            (report(candy_2160=(4.0, 1.0)), hearts(), "saver + X server, candy: 2160p",   # 5 / 4
             "| saver + X server, candy: 2160p within 1.2x of 1080p | 1.25x | **missed** |"),
            (report(), hearts(), "(no target) the candy phase",   # 4 / (2 + 1)
             "| (no target) the candy phase against the floor `shm`, 1080p (3.0 ms/s) | 1.33x | |"),
            (report(), hearts(), "wipe phase within 3x of the candy phase, 2160p",   # 12 / 4, the limit itself
             "| wipe phase within 3x of the candy phase, 2160p | 3.00x | met |"),
            (report(wipe_2160=(9.75, 3.0)), hearts(), "wipe phase within 3x of the candy phase, 2160p",   # 12.75 / 4
             "| wipe phase within 3x of the candy phase, 2160p | 3.19x | **missed** |"),
            (report(), hearts(), "candy tick within 2.0x of raw cairo, 1080p",
             "| candy tick within 2.0x of raw cairo, 1080p (20.0 µs against 10.0) | 0.50x | met |"),
            (report(), hearts(candy_ratio=2.5), "candy tick within 2.0x of raw cairo, 1080p",
             "| candy tick within 2.0x of raw cairo, 1080p (20.0 µs against 10.0) | 2.50x | **missed** |"),
            (report(), hearts(), "candy tick within 2.0x of raw cairo, 2160p",   # no such benchmark
             "| candy tick within 2.0x of raw cairo, 2160p (n/a µs against n/a) | n/a | n/a |"),
            (report(peak_1080=46.0), hearts(), "peak memory at most 45.8 MiB, 1080p",
             "| peak memory at most 45.8 MiB, 1080p | 46.0 MiB | **missed** |"),
        ]
        for rep, hrt, start, expected in cases:
            with self.subTest(row=start, expected=expected):
                self.assertEqual(target(perf_report.render(hrt, rep, "30"), start), expected)

    def test_the_run_line_names_the_run_from_its_json(self):
        lines = perf_report.render(hearts(), report(), "30")
        self.assertIn("Run: 2026-12-21, commit abc1234; 4 CPUs at 3000 MHz, Linux 6.1.0-test, "
                      "load average 1.0, 0.5, 0.3 at the start; 30 seconds a case on Xvfb.", lines)


class HandPart(unittest.TestCase):
    HAND = (perf_report.MARKER + " -->\n\n## Findings\n\n- Huge pages: 878.8 µs against 883.6, "
            "no gain (abc1234).\n  a continued line with trailing blanks   \n\n")

    def run_script(self, page_text):
        with tempfile.TemporaryDirectory() as tmp:
            paths = {}
            for name, doc in (("hearts.json", hearts()), ("report.json", report())):
                paths[name] = os.path.join(tmp, name)
                with open(paths[name], "w") as f:
                    json.dump(doc, f)
            page = os.path.join(tmp, "performance.md")
            with open(page, "w", encoding="utf-8") as f:
                f.write(page_text)
            return subprocess.run([sys.executable, SCRIPT, paths["hearts.json"], paths["report.json"], "30", page],
                                  capture_output=True, text=True, encoding="utf-8")

    def test_the_figures_are_rendered_again_and_the_hand_part_kept_byte_for_byte(self):
        done = self.run_script("# Performance\n\nstale figures: 99.9 ms/s\n\n" + self.HAND)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertNotIn("99.9", done.stdout)
        self.assertIn("| saver + X server, 1080p, candy: at most half the cheaper module (5.0 ms/s)", done.stdout)
        self.assertTrue(done.stdout.endswith("\n\n" + self.HAND), done.stdout[-300:])
        self.assertEqual(done.stdout.count(perf_report.MARKER), 1)

    def test_a_page_without_the_marker_is_refused(self):
        done = self.run_script("# Performance\n\n## Findings\n\n- written by hand, no marker\n")
        self.assertNotEqual(done.returncode, 0)
        self.assertEqual(done.stdout, "")
        self.assertIn("no line starting with", done.stderr)


if __name__ == "__main__":
    unittest.main()
