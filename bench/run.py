#!/usr/bin/env python3
"""Runs trel, ffmpeg and the library limit on the same files and prints a
Markdown table of frames per second, peak memory and the target ratios.

Usage: bench/run.py [--build DIR] [--reps N] [--out FILE] [--quick]

Every case runs --reps times (3 by default) and its median wall time is
reported. Each run is started by build/bench/trel_bench_run, so that time
and peak memory belong to the measured process tree alone: the peak is the
largest resident set of any process of that tree. The longest cases (every
frame of the GIFs, 1500 frames of one clip) run once. trel and the limit
program run with OMP_NUM_THREADS=1: one frame server thread, as the plug-in
is called.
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

from delivery import Delivery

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


RUNNER = None  # build/bench/trel_bench_run, set by Bench
JOBS_REPS = 7  # the least number of runs of the --jobs rows and their floors


def run_once(argv, env, stdout=None):
    """Wall seconds, CPU seconds, the largest summed Pss of the measured
    tree in KiB, exit code and the start of stderr for one run."""
    if callable(argv):
        argv = argv()
    with tempfile.TemporaryFile() as err, tempfile.NamedTemporaryFile("r") as result:
        out = stdout if stdout is not None else subprocess.DEVNULL
        proc = subprocess.run([RUNNER, result.name] + argv, stdout=out, stderr=err, env=env)
        fields = result.read().split()
        err.seek(0)
        text = err.read().decode(errors="replace").strip()
    if proc.returncode != 0 or len(fields) != 5:
        return 0.0, 0.0, 0, proc.returncode or 2, text or "trel_bench_run failed"
    wall, cpu, pss, rc, rss = (float(fields[0]), float(fields[1]), int(fields[2]), int(fields[3]),
                               int(fields[4]))
    # The tree's summed Pss; a run too short to be sampled, its largest process.
    return wall, cpu, pss or rss, rc, text


def time_v_peak(argv, env):
    """Peak resident KiB of the same command as GNU time -v reports it."""
    p = subprocess.run(["/usr/bin/time", "-v"] + argv, stdout=subprocess.DEVNULL,
                       stderr=subprocess.PIPE, env=env, text=True)
    for line in p.stderr.splitlines():
        if "Maximum resident set size" in line:
            return int(line.split(":")[1])
    return None


class Bench:
    def __init__(self, args):
        self.args = args
        self.build = os.path.abspath(args.build)
        self.trel = os.path.join(self.build, "trel")
        self.limit = os.path.join(self.build, "bench", "trel_bench_limit")
        global RUNNER
        RUNNER = os.path.join(self.build, "bench", "trel_bench_run")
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
        self.gif_counts = (50, 100, 200)
        self.render_frames = 5 if args.quick else 20
        self.small_frames = 400 if args.quick else 2000
        self.mog_frames = 10 if args.quick else 30
        self.mixed_frames = 30 if args.quick else 90
        self.deep_frames = 10 if args.quick else 30
        self.long_frames = 300 if args.quick else 1500
        self.jobs = False
        self.time_v = None
        self.out_dir = os.path.join(self.build, "bench", "out")
        self.render_bytes = {}

    # --- set-up -------------------------------------------------------------

    def make_fixtures(self):
        gen = os.path.join(self.build, "bench", "trel_bench_fixtures")
        if not os.path.exists(os.path.join(self.fixtures, "complete2")):
            print("bench: making the fixtures once (about three minutes)", file=sys.stderr)
            subprocess.run([gen, self.fixtures], check=True, env=self.env)
        if not os.path.exists(os.path.join(self.fixtures, "long.miff")):
            print("bench: making the 4095-image MIFF once", file=sys.stderr)
            subprocess.run([gen, "--long", self.fixtures], check=True, env=self.env)
        if not os.path.exists(os.path.join(self.fixtures, "png16", "complete")):
            print("bench: making the 16-bit PNGs once", file=sys.stderr)
            subprocess.run([gen, "--png16", self.fixtures], check=True, env=self.env)

    def png(self, name="f%04d.png"):
        return os.path.join(self.fixtures, "png", name)

    def png16(self):
        return os.path.join(self.fixtures, "png16", "f%04d.png")

    def mixed(self):
        return os.path.join(self.fixtures, "mixed", "f%04d.png")

    def gif(self, count=100):
        return os.path.join(self.fixtures, "anim.gif" if count == 100 else "anim%d.gif" % count)

    def small(self):
        return os.path.join(self.fixtures, "small", "f%04d.png")

    def fresh_out(self, name):
        """An empty output folder for one render run."""
        path = os.path.join(self.out_dir, name)
        shutil.rmtree(path, ignore_errors=True)
        os.makedirs(path)
        return path

    def floors(self, jobs, frames):
        """N copies of the library limit at once, each over its share of the
        pictures, as one shell line: the floor --jobs N is held to."""
        parts, first = [], 0
        for k in range(jobs):
            count = frames // jobs + (1 if k < frames % jobs else 0)
            parts.append("'%s' '%s' %d %d >/dev/null &" % (self.limit, self.png(), first,
                                                            first + count - 1))
            first += count
        return ["/bin/sh", "-c", " ".join(parts) + " wait"]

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
        machine's load falls on all of them alike; every other rep runs them
        in the opposite order, so that none always comes first. A case is
        (key, label, argv, frames, available[, env])."""
        reps = reps or self.args.reps
        cases = [tuple(c) + (None,) * (6 - len(c)) for c in cases]
        runs = {c[0]: ([], [], 0) for c in cases}
        for key, label, argv, frames, available, env in cases:
            self.order.append(key)
            self.labels[key] = label
            if not available[0]:
                self.results[key] = Result(frames, [0], [0], 0, "n/a: " + available[1])
        for rep in range(reps):
            for key, label, argv, frames, available, env in (cases[::-1] if rep % 2 else cases):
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

        # Worker processes against as many library floors at once, pair by
        # pair, and against ffmpeg.
        group = [("jobs1", "trel raw --jobs 1", [self.trel, "raw", "--jobs", "1", "-e", seq], f,
                  have_jobs)]
        for j in self.job_counts():
            group.append(("jobs%d" % j, "trel raw --jobs %d" % j,
                          [self.trel, "raw", "--jobs", str(j), "-e", seq], f, have_jobs))
            group.append(("floors%d" % j, "%d library limits at once, %d pictures in all" % (j, f),
                          self.floors(j, f), f, (True, "")))
        ff_in = ["-v", "error", "-f", "image2", "-start_number", "0", "-i", self.png()]
        ff_out = ["-frames:v", str(f), "-f", "rawvideo", "-pix_fmt", "bgra", "-y", "/dev/null"]
        group.append(("ff1", "ffmpeg -threads 1, PNG to bgra",
                      [self.ffmpeg, "-filter_threads", "1", "-threads", "1"] + ff_in + ["-threads", "1"] + ff_out,
                      f, ffmpeg, dict(os.environ)))
        group.append(("ffd", "ffmpeg default threads, PNG to bgra", [self.ffmpeg] + ff_in + ff_out, f,
                      ffmpeg, dict(os.environ)))
        # What each side pays before its first frame: trel loads the plug-in
        # and evaluates the script once, before it forks its workers (the
        # sequence source reads its first picture to learn the size); a
        # floor only sets the library up.
        group.append(("start", "trel info: the plug-in loaded and the script evaluated, no frame",
                      [self.trel, "info", "-e", seq], 1, have_seq))
        group.append(("limitstart", "library limit started, no picture",
                      [self.limit, self.png(), "1", "0"], 1, (True, "")))
        # The ratios against the floors move with the machine's load more
        # than any other: more pairs.
        self.interleaved(group, reps=max(self.args.reps, JOBS_REPS))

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

        # 16-bit PNGs as RGB64 against the same files as RGB32: the wider
        # frame should cost its extra bytes, not another conversion.
        d = self.deep_frames
        deep = 'trelreadseq("%s", start=0, stop=%d, pixel_type="%s")'
        have_deep = self.probe([], deep % (self.png16(), d - 1, "RGB64"))
        self.interleaved([
            ("deep64", "trel raw, 16-bit PNGs as RGB64, one worker",
             [self.trel, "raw"] + one + ["-e", deep % (self.png16(), d - 1, "RGB64")], d, have_deep),
            ("deep32", "trel raw, the same 16-bit PNGs as RGB32, one worker",
             [self.trel, "raw"] + one + ["-e", deep % (self.png16(), d - 1, "RGB32")], d, have_deep),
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

        # render to PNG, one worker, against the library encoding the same
        # pictures as render did before opaque frames went out without
        # alpha: read, 8-bit RGBA PNG, file.
        r = self.render_frames
        rseq = self.seq(self.png(), r - 1)
        have_render = self.probe([], rseq)

        def render_case(key, label, extra, available):
            return (key, label, lambda: [self.trel, "render", "--quiet"] + one + extra +
                    ["-o", os.path.join(self.fresh_out(key), "f%04d.png"), "-e", rseq], r, available)

        def render_probe(extra):
            if not have_render[0]:
                return have_render
            folder = self.fresh_out("probe")
            argv = [self.trel, "render", "--quiet", "--frames", "0"] + extra + [
                "-o", os.path.join(folder, "f%04d.png"), "-e", rseq]
            _, _, _, rc, err = run_once(argv, self.env)
            return rc == 0, err.splitlines()[0] if err else "exit status %d" % rc

        self.interleaved([
            render_case("render", "trel render -o f%04d.png, one worker, 1280x720", [], have_render),
            render_case("renderkeep", "trel render --alpha keep (every frame with alpha, as before)",
                        ["--alpha", "keep"], render_probe(["--alpha", "keep"])),
            render_case("renderq10", "trel render --quality 10 (zlib level 1, no filter)",
                        ["--quality", "10"], render_probe(["--quality", "10"])),
            render_case("renderq50", "trel render --quality 50 (zlib level 5, adaptive filter)",
                        ["--quality", "50"], render_probe(["--quality", "50"])),
            ("renderrgba", "library, RGBA PNG of each picture (render's encoding before)",
             lambda: [self.limit, "--png", self.fresh_out("renderrgba"), self.png(), "0", str(r - 1)],
             r, (True, "")),
        ])
        for key in ("render", "renderkeep", "renderq10", "renderq50", "renderrgba"):
            folder = os.path.join(self.out_dir, key)
            if os.path.isdir(folder) and key in self.results and self.results[key].ok:
                self.render_bytes[key] = sum(os.path.getsize(os.path.join(folder, x))
                                             for x in os.listdir(folder))
        shutil.rmtree(self.out_dir, ignore_errors=True)

        # Small pictures: the per-call library set-up against their decode.
        sm = self.small_frames
        sseq = self.seq(self.small(), sm - 1)
        self.interleaved([
            ("small", "trel raw, %d pictures of 64x48, one worker" % sm,
             [self.trel, "raw"] + one + ["-e", sseq], sm, self.probe([], sseq)),
            ("smalllimit", "library limit, %d pictures of 64x48" % sm,
             [self.limit, self.small(), "0", str(sm - 1)], sm, (True, "")),
        ])

        # Every frame of GIFs of 50, 100 and 200 frames, each frame asked
        # for on its own, beside ffmpeg decoding each file once.
        for count in self.gif_counts:
            anim = 'trelreadanim("%s")' % self.gif(count)
            g = min(count, 20) if self.args.quick else count
            self.case("anim%d" % count, "trel raw, trelreadanim, every frame of the %d-frame GIF" % count,
                      [self.trel, "raw"] + one + ["--frames", "0-%d" % (g - 1), "-e", anim], g, reps=1,
                      available=self.probe([], anim))
            if self.ffmpeg:
                self.case("ffgif%d" % count, "ffmpeg default threads, the %d-frame GIF to bgra" % count,
                          [self.ffmpeg, "-v", "error", "-i", self.gif(count), "-frames:v", str(g),
                           "-f", "rawvideo", "-pix_fmt", "bgra", "-y", "/dev/null"], g,
                          env=dict(os.environ))
        # A multi-image file read only from the start: frames near its end
        # must cost what frames near its start cost. Per frame, the clip's
        # making (trel info) taken off.
        long_anim = 'trelreadanim("%s")' % os.path.join(self.fixtures, "long.miff")
        have_long = self.probe([], long_anim)
        lf = 40 if self.args.quick else 200
        self.interleaved([
            ("longstart", "trel info, trelreadanim on the 4095-image MIFF",
             [self.trel, "info", "-e", long_anim], 1, have_long),
            ("long10", "trel raw, trelreadanim, %d frames from image 10 of the 4095-image MIFF" % lf,
             [self.trel, "raw"] + one + ["--frames", "10-%d" % (9 + lf), "-e", long_anim], lf,
             have_long),
            ("long4000", "trel raw, trelreadanim, %d frames up to image 4000 of it" % lf,
             [self.trel, "raw"] + one + ["--frames", "%d-4000" % (4001 - lf), "-e", long_anim], lf,
             have_long),
        ])
        # The library's own ways, on the 100-frame GIF: the whole file read
        # for every frame, and its scene selection, which stops after the
        # image asked for. Every 20th image is timed and scaled.
        g = 20 if self.args.quick else 100
        every = 20
        for key, label, extra in (("animwhole", "library, whole-file read per frame", []),
                                  ("animscene", "library, read up to the frame's image", ["--scene"])):
            self.case(key, label + " (every %dth image timed, scaled)" % every,
                      [self.limit, "--anim"] + extra + ["--every", str(every), self.gif()], 100 // every,
                      reps=1)
            res = self.results[key]
            if res.ok:
                timed = 100 // every
                res.walls = [w * g / timed for w in res.walls]
                res.cpus = [c * g / timed for c in res.cpus]
                res.frames = g

        # Memory of one long clip: one file for every frame, so every frame
        # really reads and converts a picture.
        one_file = 'trelreadseq("%s")' % self.png("f0000.png")
        have_one = self.probe([], one_file)
        for key, count in (("mem100", 100), ("memlong", self.long_frames)):
            self.case(key, "trel raw, one file as %d frames" % count,
                      [self.trel, "raw"] + one + ["--frames", "0-%d" % (count - 1), "-e", one_file],
                      count, reps=1, available=have_one)
        if have_one[0]:
            self.time_v = time_v_peak([self.trel, "raw"] + one + ["--frames", "0-99", "-e", one_file],
                                      self.env)

    def job_counts(self):
        return sorted(j for j in {2, 4, self.n} if j <= self.n)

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

    def run_threads(self):
        """The in-process thread table (trel_bench_threads), as report lines."""
        program = os.path.join(self.build, "bench", "trel_bench_threads")
        if not os.access(program, os.X_OK):
            return []
        frames = min(self.frames, 120)
        jpg = os.path.join(self.fixtures, "jpg")
        if not os.path.exists(os.path.join(jpg, "f%04d.jpg" % (frames - 1))):
            # The same pictures as JPEG, 4:2:0 as most cameras write them.
            os.makedirs(jpg, exist_ok=True)
            subprocess.run([self.trel, "render", "--quiet", "-y", "--quality", "85", "-o",
                            os.path.join(jpg, "f%04d.jpg"), "-e", self.seq(self.png(), frames - 1)],
                           check=True, env=self.env)
        # As the frame server runs the plug-in: the library's own threads
        # left at its default, one a core.
        env = {k: v for k, v in os.environ.items() if k not in ("OMP_NUM_THREADS", "MAGICK_THREAD_LIMIT")}
        p = subprocess.run([program, os.path.join(self.build, "libtrel.so"), str(frames),
                            "PNG 1280x720=" + self.png(), "JPEG 1280x720=" + os.path.join(jpg, "f%04d.jpg")],
                           capture_output=True, text=True, env=env)
        table = p.stdout.strip().split("\n")
        out = ["", "### Threads of one process", "",
               "trel_bench_threads: the plug-in loaded by our host in one process, trelreadseq over "
               "%d pictures on 1, 2, 4, 8 and %d threads, as the frame server's Prefetch runs it: each "
               "thread with its own instance, and all threads on one shared instance (the mode the "
               "plug-in declares, nice); each thread takes the next frame nobody has taken. The "
               "library's own threads are left at its default. Frames are compared with one thread's "
               "by a hash of every row." % (frames, self.n), ""] + table
        if p.returncode not in (0, 1):
            out.append("")
            out.append("- trel_bench_threads failed: %s" % p.stderr.strip())
            return out
        goals = {"PNG 1280x720": 6.0, "JPEG 1280x720": 5.0}
        out.append("")
        for row in table[2:]:
            cells = [c.strip() for c in row.strip("|").split("|")]
            if len(cells) < 8 or cells[1] != "8":
                continue
            label, speedup, equal = cells[0], float(cells[5]), cells[7].startswith("equal")
            if label in goals:
                out.append("- %s, 8 threads, instances %s: %.2fx one thread (>= %.0fx)%s: %s" % (
                    label, cells[2], speedup, goals[label],
                    "" if equal else ", frames DIFFER",
                    "met" if speedup >= goals[label] and equal else "not met"))
        return out

    # --- report -------------------------------------------------------------

    def targets(self, micro):
        """(row key -> check texts, [(target, measured, goal, verdict)])."""
        R = self.results
        rows = {}
        lines = []

        def check(key, name, measured, goal, met, note=""):
            verdict = "met" if met else "not met"
            rows.setdefault(key, []).append("%s (%s): %s" % (measured, goal, verdict))
            lines.append((name, "; ".join(x for x in (measured, note) if x), goal, verdict))

        def na(name, goal, why):
            lines.append((name, "n/a: " + (why or "").replace("n/a: ", ""), goal, "n/a"))

        def ok(*keys):
            return all(k in R and R[k].ok for k in keys)

        def why(*keys):
            return next((R[k].error for k in keys if k in R and not R[k].ok), "not run")

        # Frames of a long file read only from the start, near its end
        # against near its start.
        name = "trelreadanim, time per frame at image 4000 vs image 10 (4095-image MIFF)"
        if ok("longstart", "long10", "long4000"):
            start = R["longstart"].seconds
            near = max(R["long10"].seconds - start, 1e-9) / R["long10"].frames
            far = max(R["long4000"].seconds - start, 1e-9) / R["long4000"].frames
            check("long4000", name, "%.2f ms vs %.2f ms, %.2fx" % (far * 1e3, near * 1e3, far / near),
                  "<= 2.0x", far / near <= 2.0)
        else:
            na(name, "<= 2.0x", why("longstart", "long10", "long4000"))
        # Targets first: --jobs against the floors, the GIFs, render.
        for j in self.job_counts():
            name = "--jobs %d vs %d library floors" % (j, j)
            key, floor = "jobs%d" % j, "floors%d" % j
            if ok(key, floor):
                ratio = R[key].fps / R[floor].fps
                pairs = [b / a for a, b in zip(R[key].walls, R[floor].walls)]
                check(key, name, "%.2f x the floors' throughput" % ratio, ">= 0.95", ratio >= 0.95,
                      "run by run %.2f to %.2f; CPU time per frame %.2fx the floors'" % (
                          min(pairs), max(pairs),
                          (R[key].cpu / R[key].frames) / (R[floor].cpu / R[floor].frames)))
            else:
                na(name, ">= 0.95", why(key, floor))

        name = "GIF, every frame of 100, vs ffmpeg decoding once"
        if self.args.quick:
            na(name, "<= 3.0x", "quick run: 20 frames only")
        elif ok("anim100", "ffgif100"):
            ratio = R["anim100"].seconds / R["ffgif100"].seconds
            check("anim100", name, "%.1fx ffmpeg's time" % ratio, "<= 3.0x", ratio <= 3.0)
        else:
            na(name, "<= 3.0x", why("anim100", "ffgif100"))

        name = "GIF, every frame: 200 frames vs 100"
        if self.args.quick:
            na(name, "<= 2.2x", "quick run: 20 frames only")
        elif ok("anim200", "anim100"):
            ratio = R["anim200"].seconds / R["anim100"].seconds
            check("anim200", name, "%.2fx the time of 100" % ratio, "<= 2.2x", ratio <= 2.2,
                  "50 frames: %.2fx the time of 100" % (R["anim50"].seconds / R["anim100"].seconds)
                  if ok("anim50") else "")
        else:
            na(name, "<= 2.2x", why("anim200", "anim100"))

        name = "GIF peak memory, 200 frames vs 50"
        if ok("anim200", "anim50") and not self.args.quick:
            growth = R["anim200"].peak_mib - R["anim50"].peak_mib
            check("anim200", name, "%.1f MiB at 200, %+.1f MiB over 50" % (R["anim200"].peak_mib, growth),
                  "<= +5 MiB: independent of the frame count", growth <= 5.0)
        else:
            na(name, "<= +5 MiB", "quick run" if self.args.quick else why("anim200", "anim50"))

        name = "render 1280x720 PNG, opaque frames, vs every frame with alpha as before"
        before = "renderkeep" if ok("renderkeep") else "renderrgba"
        if ok("render", before):
            speed = R[before].frame_time / R["render"].frame_time
            notes = []
            if "render" in self.render_bytes and before in self.render_bytes:
                notes.append("files %.0f %% of the size" % (
                    100.0 * self.render_bytes["render"] / self.render_bytes[before]))
            if before == "renderkeep" and ok("renderrgba"):
                notes.append("%.2fx as fast as the library's own RGBA encoding" % (
                    R["renderrgba"].frame_time / R["render"].frame_time))
            check("render", name, "%.2fx as fast as %s" % (
                speed, "--alpha keep" if before == "renderkeep" else "the library's RGBA encoding"),
                ">= 1.8x", speed >= 1.8, "; ".join(notes))
        else:
            na(name, ">= 1.8x", why("render", before))

        # Earlier targets, kept.
        name = "trelreadseq one worker vs library limit"
        if ok("seq", "limit"):
            ratio = R["seq"].frame_time / R["limit"].frame_time
            # The two ran in turn; each pair's ratio shows how far the
            # machine's load moved the verdict.
            pairs = [a / b for a, b in zip(R["seq"].walls, R["limit"].walls)]
            check("seq", name, "frame time %.2fx the library limit" % ratio, "<= 1.10x", ratio <= 1.10,
                  "run by run %.2fx to %.2fx" % (min(pairs), max(pairs)))
        else:
            na(name, "<= 1.10x", why("seq", "limit"))

        key = "jobs%d" % self.n
        name = "one worker per core vs ffmpeg"
        if ok(key, "ffd"):
            ratio = R[key].fps / R["ffd"].fps
            if self.n >= 4:
                check(key, name, "one worker per core (%d): %.2fx ffmpeg's fps" % (self.n, ratio),
                      ">= 1.0x ffmpeg, default threads", ratio >= 1.0)
            else:
                rows.setdefault(key, []).append("%.2fx ffmpeg (stated only: %d cores)" % (ratio, self.n))
                lines.append((name, "one worker per core (%d): %.2fx ffmpeg's fps" % (self.n, ratio),
                              "stated for fewer than 4 cores", "stated"))
        else:
            na(name, ">= 1.0x ffmpeg, default threads", why(key, "ffd"))

        name = "GIF all frames vs whole-file reads"
        if ok("anim100", "animwhole"):
            ratio = R["anim100"].seconds / R["animwhole"].seconds
            check("anim100", name, "%.2fx the time with whole-file reads" % ratio, "<= 0.60x",
                  ratio <= 0.60)
        else:
            na(name, "<= 0.60x", why("anim100", "animwhole"))

        # The label's own time, timed apart, is the verdict: end to end its
        # cost is far below the run-to-run spread of a whole frame.
        name = "label cost"
        if ok("seq") and "BM_DrawLabel" in micro:
            share = micro["BM_DrawLabel"] / R["seq"].frame_time
            note = ""
            if ok("label"):
                note = "end to end %+.2f %% CPU time, runs of textmode=0 spread over %.2f %%" % (
                    100.0 * (R["label"].cpu / R["seq"].cpu - 1.0),
                    100.0 * (max(R["seq"].cpus) - min(R["seq"].cpus)) / R["seq"].cpu)
            check("label", name, "DrawLabel %.1f us = %.3f %% of a frame" % (
                micro["BM_DrawLabel"] * 1e6, 100.0 * share), "<= 1 %", share <= 0.01, note)
        else:
            na(name, "<= 1 %", why("seq", "label") if not ok("seq") else "trel_bench_micro missing")

        name = "memory 100 -> %d frames" % self.long_frames
        if ok("mem100", "memlong"):
            growth = R["memlong"].peak_mib - R["mem100"].peak_mib
            check("memlong", name, "peak %.1f MiB after %d frames, %+.1f MiB over 100" % (
                R["memlong"].peak_mib, self.long_frames, growth), "<= +5 MiB", growth <= 5.0)
        else:
            na(name, "<= +5 MiB", why("mem100", "memlong"))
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
        out.append("- %d runs per case, median wall time (the --jobs rows and their floors: %d; the GIF "
                   "and long-clip cases: one run); trel and the library limit with "
                   "OMP_NUM_THREADS=1, ffmpeg as it comes" % (self.args.reps, max(self.args.reps, JOBS_REPS)))
        out.append("- Fixtures: %d PNGs 1280x720, GIFs of 50, 100 and 200 frames at 640x480, %d mixed-size "
                   "PNGs, %d PNGs of 64x48%s" % (self.frames, self.mixed_frames, self.small_frames,
                                                 " (quick run)" if self.args.quick else ""))
        out.append("- Pss MiB: the largest summed Pss of every process of the measured tree, sampled every "
                   "10 ms (trel_bench_run; a --jobs row: the command and all its workers)")
        if same is not None:
            out.append("- trel raw's first frames equal the library limit's byte for byte: %s"
                       % ("yes" if same else "NO"))
        if not self.jobs:
            out.append("- `trel raw --jobs` is not available yet: its rows are n/a")
        out.append("")
        out.append("| Case | Frames | Seconds | FPS | Pss MiB | Check |")
        out.append("|---|---:|---:|---:|---:|---|")
        for key in self.order:
            r = R[key]
            checks = "; ".join(rows.get(key, []))
            if not r.ok:
                out.append("| %s | %d | | | | %s |" % (self.labels[key], r.frames, r.error))
                continue
            out.append("| %s | %d | %.2f | %.1f | %.1f | %s |" % (
                self.labels[key], r.frames, r.seconds, r.fps, r.peak_mib, checks))
        out.append("")
        out.append("| Target | Measured | Goal | Result |")
        out.append("|---|---|---|---|")
        for name, measured, goal, verdict in lines:
            out.append("| %s | %s | %s | %s |" % (name, measured, goal, verdict))
        out.append("")
        extra = []
        if R["deep64"].ok and R["deep32"].ok:
            extra.append("16-bit PNGs of 1280x720: %.1f ms a frame as RGB64, %.1f ms as RGB32 "
                         "(%+.1f %%, for frames of twice the bytes)" % (
                             R["deep64"].frame_time * 1e3, R["deep32"].frame_time * 1e3,
                             100.0 * (R["deep64"].frame_time / R["deep32"].frame_time - 1)))
        if R["mem100"].ok and self.time_v:
            extra.append("peak memory check, trel raw one file as 100 frames: %.1f MiB here, %.1f MiB "
                         "by /usr/bin/time -v" % (R["mem100"].peak_mib, self.time_v / 1024.0))
        if R["small"].ok and R["smalllimit"].ok:
            # The limit sets the library up once; what trel adds on a picture
            # this small is almost all the per-call set-up and teardown,
            # including the configuration the library loads again on the
            # first read after each set-up.
            added = R["small"].frame_time - R["smalllimit"].frame_time
            text = ("64x48 pictures: %.2f ms a frame, %.2fx the library limit's; the per-call library "
                    "bracket is %.0f %% of trel's frame time (its difference to the limit, which sets "
                    "the library up once)" % (R["small"].frame_time * 1e3,
                                              R["small"].frame_time / R["smalllimit"].frame_time,
                                              100.0 * added / R["small"].frame_time))
            if "BM_MagickScope" in micro:
                text += "; a bare scope open and close without a read, %.0f us, is %.0f %%" % (
                    micro["BM_MagickScope"] * 1e6, 100.0 * micro["BM_MagickScope"] / R["small"].frame_time)
            extra.append(text)
        top = "jobs%d" % self.n
        if R["start"].ok and R["limitstart"].ok and top in R and R[top].ok:
            added = R["start"].seconds - R["limitstart"].seconds
            extra.append("start before the first frame: trel %.0f ms (plug-in, script, the first "
                         "picture read at construction), a library floor %.0f ms; the %.0f ms "
                         "between them are %.1f %% of --jobs %d's run" % (
                             R["start"].seconds * 1e3, R["limitstart"].seconds * 1e3, added * 1e3,
                             100.0 * added / R[top].seconds, self.n))
        sizes = []
        for key, what in (("render", "default"), ("renderq10", "--quality 10"),
                          ("renderq50", "--quality 50"), ("renderkeep", "--alpha keep")):
            if key in R and R[key].ok and key in self.render_bytes:
                sizes.append("%s %.0f ms and %.0f KB a frame" % (
                    what, R[key].frame_time * 1e3, self.render_bytes[key] / 1000.0 / R[key].frames))
        if sizes:
            extra.append("render PNG of the 1280x720 pictures, one worker: " + "; ".join(sizes))
        if R["mixed"].ok and R["same"].ok:
            extra.append("resampling every third picture: %.2fx the frame time of the same run without it"
                         % (R["mixed"].frame_time / R["same"].frame_time))
        if R["mog"].ok and R["moglimit"].ok:
            extra.append("trelmog -blur 0x2: %.2fx the library limit's frame time"
                         % (R["mog"].frame_time / R["moglimit"].frame_time))
        if R["seqheap"].ok and R["seq"].ok and R["limit"].ok:
            extra.append("one worker with malloc keeping freed memory: %.2fx the library limit's frame time"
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
                               ("BM_CopyImageToFrame64", "CopyImageToFrame into RGB64"),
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
    ap.add_argument("--delivery-only", action="store_true",
                    help="only the rows of what users run (bench/delivery.py)")
    args = ap.parse_args()
    bench = Bench(args)
    bench.make_fixtures()
    delivery = Delivery(bench)
    if args.delivery_only:
        delivery.run()
        text = "\n".join(delivery.report()) + "\n"
    else:
        same = bench.same_output()
        bench.run_all()
        micro = bench.run_micro()
        delivery.run()
        text = (bench.report(micro, same) + "\n".join(bench.run_threads()) + "\n" +
                "\n".join(delivery.report()) + "\n")
    out = args.out or os.path.join(bench.build, "bench", "report.md")
    with open(out, "w") as f:
        f.write(text)
    print(text)
    print("bench: report written to %s" % out, file=sys.stderr)


if __name__ == "__main__":
    main()
