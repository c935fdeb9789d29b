#!/usr/bin/env python3
"""Runs trel, ffmpeg and the library limit on the same files and prints a
Markdown table of frames per second, peak memory and the target ratios.

Usage: bench/run.py [--build DIR] [--reps N] [--out FILE] [--quick]

Every case runs --reps times (3 by default) and its median wall time is
reported; the peak memory is the largest resident set of any process of
the run (the children's getrusage). The longest cases (every frame of the
GIF and its library references, 1500 frames of one clip) run once. trel and
the limit program run with OMP_NUM_THREADS=1: one frame server thread, as
the plug-in is called.
"""

import argparse
import datetime
import json
import os
import platform
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Fixed malloc thresholds: large blocks come from the heap and stay there.
TUNABLES = "glibc.malloc.mmap_threshold=134217728:glibc.malloc.trim_threshold=268435456"


def cores():
    return len(os.sched_getaffinity(0))


class Result:
    def __init__(self, frames, walls, cpus, peak_kib, error=None):
        self.frames = frames
        self.walls = walls
        self.cpus = cpus
        self.peak_kib = peak_kib
        self.error = error

    @property
    def ok(self):
        return self.error is None

    @property
    def seconds(self):
        return statistics.median(self.walls)

    @property
    def cpu(self):
        return statistics.median(self.cpus)

    @property
    def fps(self):
        return self.frames / self.seconds

    @property
    def frame_time(self):
        return self.seconds / self.frames

    @property
    def peak_mib(self):
        return self.peak_kib / 1024.0


def frames_of(cases, key):
    return next(c[3] for c in cases if c[0] == key)


def run_once(argv, env, stdout=None):
    """Wall seconds, CPU seconds, peak KiB of the largest process, exit code
    and the start of stderr for one run."""
    with tempfile.TemporaryFile() as err:
        out = stdout if stdout is not None else subprocess.DEVNULL
        start = time.perf_counter()
        proc = subprocess.Popen(argv, stdout=out, stderr=err, env=env)
        _, status, usage = os.wait4(proc.pid, 0)
        wall = time.perf_counter() - start
        proc.returncode = os.waitstatus_to_exitcode(status)
        err.seek(0)
        text = err.read().decode(errors="replace").strip()
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss, proc.returncode, text


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.trel = os.path.join(self.build, "trel")
        self.limit = os.path.join(self.build, "bench", "trel_bench_limit")
        self.micro = os.path.join(self.build, "bench", "trel_bench_micro")
        self.fixtures = os.path.join(self.build, "bench", "fixtures")
        self.ffmpeg = shutil.which("ffmpeg")
        self.env = dict(os.environ, OMP_NUM_THREADS="1")
        self.results = {}
        self.labels = {}
        self.order = []
        self.notes = []
        self.n = cores()
        self.frames = 40 if args.quick else 200
        self.gif_frames = 100
        self.mog_frames = 10 if args.quick else 30
        self.mixed_frames = 30 if args.quick else 90
        self.long_frames = 300 if args.quick else 1500
        self.jobs = False

    # --- set-up -------------------------------------------------------------

    def make_fixtures(self):
        if os.path.exists(os.path.join(self.fixtures, "complete")):
            return
        gen = os.path.join(self.build, "bench", "trel_bench_fixtures")
        print("bench: making the fixtures once (about a minute and a half)", file=sys.stderr)
        subprocess.run([gen, self.fixtures], check=True, env=self.env)

    def png(self, name="f%04d.png"):
        return os.path.join(self.fixtures, "png", name)

    def mixed(self):
        return os.path.join(self.fixtures, "mixed", "f%04d.png")

    def gif(self):
        return os.path.join(self.fixtures, "anim.gif")

    def seq(self, pattern, stop, textmode=0):
        return 'trelreadseq("%s", start=0, stop=%d, textmode=%d)' % (pattern, stop, textmode)

    def probe(self, extra, script):
        """Whether `trel raw` takes these options and this script."""
        if not os.access(self.trel, os.X_OK):
            return False, "build/trel missing"
        argv = [self.trel, "raw", "--frames", "0-0"] + extra + ["-e", script]
        _, _, _, rc, err = run_once(argv, self.env)
        return rc == 0, err.splitlines()[0] if err else "exit status %d" % rc

    def same_output(self):
        """trel raw's first frames equal the library limit's, byte for byte:
        both did the same work."""
        if not os.access(self.trel, os.X_OK):
            return None
        a = subprocess.run([self.trel, "raw", "--frames", "0-1", "-e", self.seq(self.png(), 1)],
                           capture_output=True, env=self.env)
        b = subprocess.run([self.limit, self.png(), "0", "1"], capture_output=True, env=self.env)
        if a.returncode != 0 or b.returncode != 0:
            return None
        return a.stdout == b.stdout

    # --- cases --------------------------------------------------------------

    def case(self, key, label, argv, frames, reps=None, env=None, available=(True, "")):
        self.order.append(key)
        self.labels[key] = label
        ok, why = available
        if not ok:
            self.results[key] = Result(frames, [0], [0], 0, "n/a: " + why)
            return
        reps = reps or self.args.reps
        walls, cpus, peak = [], [], 0
        print("bench: %s" % label, file=sys.stderr)
        for _ in range(reps):
            wall, cpu, kib, rc, err = run_once(argv, env or self.env)
            if rc != 0:
                first = err.splitlines()[0] if err else "exit status %d" % rc
                self.results[key] = Result(frames, [wall], [cpu], kib, "failed: " + first)
                return
            walls.append(wall)
            cpus.append(cpu)
            peak = max(peak, kib)
        self.results[key] = Result(frames, walls, cpus, peak)

    def interleaved(self, cases, reps=None):
        """Runs several cases in turn, rep after rep, so that a change in the
        machine's load falls on all of them alike. A case is (key, label,
        argv, frames, available[, env])."""
        reps = reps or self.args.reps
        cases = [tuple(c) + (None,) * (6 - len(c)) for c in cases]
        runs = {c[0]: ([], [], 0) for c in cases}
        for key, label, argv, frames, available, env in cases:
            self.order.append(key)
            self.labels[key] = label
            if not available[0]:
                self.results[key] = Result(frames, [0], [0], 0, "n/a: " + available[1])
        for _ in range(reps):
            for key, label, argv, frames, available, env in cases:
                if key in self.results:
                    continue
                print("bench: %s" % label, file=sys.stderr)
                wall, cpu, kib, rc, err = run_once(argv, env or self.env)
                if rc != 0:
                    first = err.splitlines()[0] if err else "exit status %d" % rc
                    self.results[key] = Result(frames, [wall], [cpu], kib, "failed: " + first)
                    continue
                w, c, p = runs[key]
                runs[key] = (w + [wall], c + [cpu], max(p, kib))
        for key, *_ in cases:
            if key not in self.results:
                w, c, p = runs[key]
                self.results[key] = Result(frames_of(cases, key), w, c, p)

    def run_all(self):
        n, f = self.n, self.frames
        seq = self.seq(self.png(), f - 1)
        have_seq = self.probe([], seq)
        have_jobs = self.probe(["--jobs", "1"], seq) if have_seq[0] else have_seq
        self.jobs = have_jobs[0]
        one = ["--jobs", "1"] if self.jobs else []
        ffmpeg = (self.ffmpeg is not None, "ffmpeg not installed")

        # trel against the library limit, on the PNGs; the label row and a
        # diagnostic beside them. The diagnostic is not a target: glibc
        # keeps freed memory instead of handing it back to the kernel, which
        # shows what fresh pages for every frame cost.
        self.interleaved([
            ("seq", "trel raw, trelreadseq, one worker", [self.trel, "raw"] + one + ["-e", seq],
             f, have_seq),
            ("label", "trel raw, trelreadseq textmode=1, one worker",
             [self.trel, "raw"] + one + ["-e", self.seq(self.png(), f - 1, 1)], f, have_seq),
            ("limit", "library limit (read + BGRA rows)", [self.limit, self.png(), "0", str(f - 1)], f,
             (True, "")),
            ("seqheap", "trel raw, one worker, malloc keeping freed memory (diagnostic)",
             [self.trel, "raw"] + one + ["-e", seq], f, have_seq,
             dict(self.env, GLIBC_TUNABLES=TUNABLES)),
        ])

        # Worker processes against ffmpeg.
        group = []
        for j in sorted({1, 2, n}):
            group.append(("jobs%d" % j, "trel raw --jobs %d" % j,
                          [self.trel, "raw", "--jobs", str(j), "-e", seq], f,
                          have_jobs if have_seq[0] else have_seq))
        ff_in = ["-v", "error", "-f", "image2", "-start_number", "0", "-i", self.png()]
        ff_out = ["-frames:v", str(f), "-f", "rawvideo", "-pix_fmt", "bgra", "-y", "/dev/null"]
        group.append(("ff1", "ffmpeg -threads 1, PNG to bgra",
                      [self.ffmpeg, "-filter_threads", "1", "-threads", "1"] + ff_in + ["-threads", "1"] + ff_out,
                      f, ffmpeg, dict(os.environ)))
        group.append(("ffd", "ffmpeg default threads, PNG to bgra", [self.ffmpeg] + ff_in + ff_out, f,
                      ffmpeg, dict(os.environ)))
        self.interleaved(group)

        # Resampling: every third picture of the mixed run is 960x540.
        m = self.mixed_frames
        self.interleaved([
            ("mixed", "trel raw, trelreadseq, every third picture resampled",
             [self.trel, "raw"] + one + ["-e", self.seq(self.mixed(), m - 1)], m, have_seq),
            ("mixedlimit", "library limit, every third picture resampled",
             [self.limit, "--fit", self.mixed(), "0", str(m - 1)], m, (True, "")),
            ("same", "trel raw, trelreadseq, same run without resampling",
             [self.trel, "raw"] + one + ["-e", self.seq(self.png(), m - 1)], m, have_seq),
        ])

        # The filter.
        b = self.mog_frames
        mog = 'trelmog(%s, "-blur", "0x2")' % self.seq(self.png(), b - 1)
        have_mog = self.probe([], mog) if have_seq[0] else have_seq
        self.interleaved([
            ("mog", "trel raw, trelmog -blur 0x2", [self.trel, "raw"] + one + ["-e", mog], b, have_mog),
            ("moglimit", "library limit, MogrifyImage -blur 0x2",
             [self.limit, "--blur", self.png(), "0", str(b - 1)], b, (True, "")),
        ])

        # Every frame of the GIF, each one read from the file anew. The
        # whole-file reference costs the same for every frame, so every
        # tenth frame is timed and scaled to the hundred.
        anim = 'trelreadanim("%s")' % self.gif()
        have_anim = self.probe([], anim)
        g = 20 if self.args.quick else self.gif_frames
        self.case("anim", "trel raw, trelreadanim, every frame of the GIF",
                  [self.trel, "raw"] + one + ["--frames", "0-%d" % (g - 1), "-e", anim], g, reps=1,
                  available=have_anim)
        every = self.gif_frames // 10
        for key, label, extra in (("animwhole", "library, whole-file read per frame", []),
                                  ("animscene", "library, read up to the frame's image", ["--scene"])):
            self.case(key, label + " (every %dth image timed, scaled)" % every,
                      [self.limit, "--anim"] + extra + ["--every", str(every), self.gif()], 10, reps=1)
            r = self.results[key]
            if r.ok:
                # Ten frames timed, reported as the ones they stand for.
                r.walls = [w * g / 10 for w in r.walls]
                r.cpus = [c * g / 10 for c in r.cpus]
                r.frames = g
        if self.ffmpeg:
            self.case("ffgif", "ffmpeg default threads, GIF to bgra",
                      [self.ffmpeg, "-v", "error", "-i", self.gif(), "-f", "rawvideo", "-pix_fmt",
                       "bgra", "-y", "/dev/null"], g, env=dict(os.environ))

        # Memory of one long clip: one file for every frame, so every frame
        # really reads and converts a picture.
        one_file = 'trelreadseq("%s")' % self.png("f0000.png")
        have_one = self.probe([], one_file)
        for key, count in (("mem100", 100), ("memlong", self.long_frames)):
            self.case(key, "trel raw, one file as %d frames" % count,
                      [self.trel, "raw"] + one + ["--frames", "0-%d" % (count - 1), "-e", one_file],
                      count, reps=1, available=have_one)

    def run_micro(self):
        if not os.access(self.micro, os.X_OK):
            return {}
        env = dict(self.env, TREL_BENCH_PICTURE=self.png("f0000.png"))
        p = subprocess.run([self.micro, "--benchmark_format=json", "--benchmark_min_time=0.2"],
                           capture_output=True, env=env)
        if p.returncode != 0:
            return {}
        out = {}
        for b in json.loads(p.stdout)["benchmarks"]:
            if b.get("error_occurred"):
                continue
            scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3, "s": 1.0}[b["time_unit"]]
            out[b["name"]] = b["real_time"] * scale
        return out

    # --- report -------------------------------------------------------------

    def targets(self, micro):
        """(row key, text for the row, line for the targets table) per target."""
        R = self.results
        rows = {}
        lines = []

        def check(key, measured, goal, met, note=""):
            verdict = "met" if met else "not met"
            rows.setdefault(key, []).append("%s (%s): %s" % (measured, goal, verdict))
            lines.append((measured, goal, verdict, note))

        def na(key, what, goal, why):
            why = (why or "").replace("n/a: ", "")
            lines.append(("n/a", goal, "n/a", why))

        if R["seq"].ok and R["limit"].ok:
            ratio = R["seq"].frame_time / R["limit"].frame_time
            # The two ran in turn; each pair's ratio shows how far the
            # machine's load moved the verdict.
            pairs = [a / b for a, b in zip(R["seq"].walls, R["limit"].walls)]
            check("seq", "frame time %.2fx the library limit" % ratio, "<= 1.10x", ratio <= 1.10,
                  "run by run %.2fx to %.2fx" % (min(pairs), max(pairs)))
        else:
            na("seq", "frame time vs the library limit", "<= 1.10x", R["seq"].error or R["limit"].error)

        base = R["jobs1"] if R["jobs1"].ok else R["seq"]
        for j in sorted({2, self.n}):
            key = "jobs%d" % j
            if R[key].ok and base.ok:
                eff = R[key].fps / (j * base.fps)
                # CPU time per frame against one worker's shows whether the
                # loss is work added (start-up, hand-over) or cores slowing
                # each other down (shared caches, memory, SMT siblings).
                cpu = (R[key].cpu / R[key].frames) / (base.cpu / base.frames)
                check(key, "--jobs %d: %.2f x %d x one worker" % (j, eff, j), ">= 0.80", eff >= 0.8,
                      "CPU time per frame %.2fx one worker's" % cpu)
            else:
                na(key, "--jobs %d throughput" % j, ">= 0.80 x N x one worker", R[key].error)

        key = "jobs%d" % self.n
        if R[key].ok and R["ffd"].ok:
            ratio = R[key].fps / R["ffd"].fps
            if self.n >= 4:
                check(key, "one worker per core (%d): %.2fx ffmpeg's fps" % (self.n, ratio),
                      ">= 1.0x ffmpeg, default threads", ratio >= 1.0)
            else:
                rows.setdefault(key, []).append("%.2fx ffmpeg (stated only: %d cores)" % (ratio, self.n))
                lines.append(("one worker per core (%d): %.2fx ffmpeg's fps" % (self.n, ratio),
                              "stated for fewer than 4 cores", "stated", ""))
        else:
            na(key, "one worker per core vs ffmpeg", ">= 1.0x ffmpeg, default threads",
               R[key].error or R["ffd"].error)

        if R["anim"].ok and R["animwhole"].ok:
            ratio = R["anim"].seconds / R["animwhole"].seconds
            check("anim", "%.2fx the time with whole-file reads" % ratio, "<= 0.60x", ratio <= 0.60)
        else:
            na("anim", "GIF, all frames vs whole-file reads", "<= 0.60x", R["anim"].error)

        # The label's own time, timed apart, is the verdict: end to end its
        # cost is far below the run-to-run spread of a whole frame.
        if R["seq"].ok and "BM_DrawLabel" in micro:
            share = micro["BM_DrawLabel"] / R["seq"].frame_time
            note = ""
            if R["label"].ok:
                note = "end to end %+.2f %% CPU time, runs of textmode=0 spread over %.2f %%" % (
                    100.0 * (R["label"].cpu / R["seq"].cpu - 1.0),
                    100.0 * (max(R["seq"].cpus) - min(R["seq"].cpus)) / R["seq"].cpu)
            check("label", "DrawLabel %.1f us = %.3f %% of a frame" % (micro["BM_DrawLabel"] * 1e6,
                                                                        100.0 * share),
                  "<= 1 %", share <= 0.01, note)
        elif R["seq"].ok and R["label"].ok:
            cost = R["label"].cpu / R["seq"].cpu - 1.0
            check("label", "label cost %+.2f %% of the CPU time per frame" % (100.0 * cost), "<= 1 %",
                  cost <= 0.01)
        else:
            na("label", "label cost", "<= 1 %", R["label"].error or "trel_bench_micro missing")

        if R["mem100"].ok and R["memlong"].ok:
            growth = R["memlong"].peak_mib - R["mem100"].peak_mib
            check("memlong", "peak %.1f MiB after %d frames, %+.1f MiB over 100" % (
                R["memlong"].peak_mib, self.long_frames, growth), "<= +5 MiB", growth <= 5.0)
        else:
            na("memlong", "memory growth", "<= +5 MiB", R["memlong"].error)
        return rows, lines

    def report(self, micro, same):
        R = self.results
        rows, lines = self.targets(micro)
        out = []
        now = datetime.datetime.now().strftime("%Y-%m-%d %H:%M")
        model = ""
        try:
            with open("/proc/cpuinfo") as f:
                model = next(l.split(":", 1)[1].strip() for l in f if l.startswith("model name"))
        except (OSError, StopIteration):
            pass
        magick = subprocess.run(["pkg-config", "--modversion", "MagickCore"], capture_output=True,
                                text=True).stdout.strip()
        ffv = ""
        if self.ffmpeg:
            ffv = subprocess.run([self.ffmpeg, "-version"], capture_output=True,
                                 text=True).stdout.split("\n")[0].split(" Copyright")[0]
        out.append("## trel bench, %s" % now)
        out.append("")
        out.append("- Cores: %d usable (nproc), %d in the machine; %s" % (self.n, os.cpu_count(), model))
        out.append("- ImageMagick %s; %s; %s" % (magick, ffv or "ffmpeg not installed", platform.platform()))
        out.append("- %d runs per case, median wall time (the GIF and long-clip cases: one run); "
                   "trel and the library limit with OMP_NUM_THREADS=1, ffmpeg as it comes" % self.args.reps)
        out.append("- Fixtures: %d PNGs 1280x720, a 100-frame 640x480 GIF, %d mixed-size PNGs%s"
                   % (self.frames, self.mixed_frames, " (quick run)" if self.args.quick else ""))
        if same is not None:
            out.append("- trel raw's first frames equal the library limit's byte for byte: %s"
                       % ("yes" if same else "NO"))
        if not self.jobs:
            out.append("- `trel raw --jobs` is not available yet: its rows are n/a")
        out.append("")
        out.append("| Case | Frames | Seconds | FPS | Peak MiB | Check |")
        out.append("|---|---:|---:|---:|---:|---|")
        for key in self.order:
            r = R[key]
            check = "; ".join(rows.get(key, []))
            if not r.ok:
                out.append("| %s | %d | | | | %s |" % (self.labels[key], r.frames, r.error))
                continue
            out.append("| %s | %d | %.2f | %.1f | %.1f | %s |" % (
                self.labels[key], r.frames, r.seconds, r.fps, r.peak_mib, check))
        out.append("")
        out.append("| Target | Measured | Goal | Result |")
        out.append("|---|---|---|---|")
        names = ["trelreadseq one worker vs library limit"]
        names += ["--jobs %d throughput" % j for j in sorted({2, self.n})]
        names += ["one worker per core vs ffmpeg", "GIF all frames vs whole-file reads",
                  "label cost", "memory 100 -> %d frames" % self.long_frames]
        for name, (measured, goal, verdict, note) in zip(names, lines):
            measured = "; ".join(x for x in (measured, note) if x)
            out.append("| %s | %s | %s | %s |" % (name, measured, goal, verdict))
        out.append("")
        extra = []
        if R["mixed"].ok and R["same"].ok:
            extra.append("resampling every third picture: %.2fx the frame time of the same run without it"
                         % (R["mixed"].frame_time / R["same"].frame_time))
        if R["mog"].ok and R["moglimit"].ok:
            extra.append("trelmog -blur 0x2: %.2fx the library limit's frame time"
                         % (R["mog"].frame_time / R["moglimit"].frame_time))
        if R["seqheap"].ok and R["seq"].ok and R["limit"].ok:
            extra.append("one worker with malloc keeping freed memory: %.2fx the library limit's frame time "
                         "(fresh pages for every frame's pixels cost the difference to the row above)"
                         % (R["seqheap"].frame_time / R["limit"].frame_time))
        if R["ff1"].ok and R["seq"].ok:
            extra.append("one worker: %.2fx ffmpeg -threads 1's fps" % (R["seq"].fps / R["ff1"].fps))
        if R["animscene"].ok and R["animwhole"].ok:
            extra.append("the library reading up to the frame's image: %.2fx whole-file reads"
                         % (R["animscene"].seconds / R["animwhole"].seconds))
        if micro:
            parts = []
            for name, what in (("BM_MagickScope", "scope open+close"), ("BM_ReadPicture", "PNG read"),
                               ("BM_CopyImageToFrame", "CopyImageToFrame"),
                               ("BM_ExportRows", "library row export"), ("BM_DrawLabel", "DrawLabel")):
                if name in micro:
                    parts.append("%s %.0f us" % (what, micro[name] * 1e6))
            extra.append("parts of one 1280x720 frame (trel_bench_micro): " + ", ".join(parts))
        for e in extra:
            out.append("- " + e)
        return "\n".join(out) + "\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--build", default=os.path.join(ROOT, "build"))
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--out", help="report file (default BUILD/bench/report.md)")
    ap.add_argument("--quick", action="store_true", help="fewer frames, for trying the bench out")
    args = ap.parse_args()
    bench = Bench(args)
    bench.make_fixtures()
    same = bench.same_output()
    bench.run_all()
    micro = bench.run_micro()
    text = bench.report(micro, same)
    out = args.out or os.path.join(bench.build, "bench", "report.md")
    with open(out, "w") as f:
        f.write(text)
    print(text)
    print("bench: report written to %s" % out, file=sys.stderr)


if __name__ == "__main__":
    main()
