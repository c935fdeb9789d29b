"""What users run, each row against its peer in the same run: decoding
JPEG, 16-bit PNG and 4K JPEG; render to PNG and JPEG against ffmpeg and
`xargs -P mogrify`; render to H.264 against ffmpeg; a coalesced GIF at one
worker and at one a core; trelmog's resize and blur against ffmpeg's scale
and gblur. Every group runs interleaved, every other round in the opposite
order; each row gives its median, the spread of its runs, its CPU time and
the summed Pss of its whole process tree."""

import glob
import os
import shutil
import statistics
import subprocess
import sys

REPS = 5  # rounds of each group; more than the earlier rows, since peers run on a shared machine


def mogrify():
    return shutil.which("mogrify-im6.q16") or shutil.which("mogrify")


class Delivery:
    def __init__(self, bench):
        self.b = bench
        quick = bench.args.quick
        self.frames = 15 if quick else 60
        self.frames4k = 6 if quick else 20
        self.gif_frames = 100 if quick else 300
        self.reps = max(3 if quick else REPS, bench.args.reps if bench.args.reps > 3 else 0)
        self.dir = os.path.join(bench.fixtures, "delivery")
        self.keys = []
        self.sizes = {}
        self.lines = []
        self.mogrify = mogrify()

    # --- fixtures -----------------------------------------------------------

    def path(self, *parts):
        return os.path.join(self.dir, *parts)

    def make_fixtures(self):
        done = self.path("complete-%d-%d" % (self.frames, self.gif_frames))
        if os.path.exists(done) or not self.b.ffmpeg:
            return
        print("bench: making the delivery fixtures once", file=sys.stderr)
        ff = [self.b.ffmpeg, "-v", "error", "-y"]
        src = ["-start_number", "0", "-i", self.b.png()]
        for name in ("jpg1080", "jpg4k", "flat"):
            os.makedirs(self.path(name), exist_ok=True)
        # Camera-like JPEGs: 4:2:0 at quality 90 or so, from the photographic PNGs.
        subprocess.run(ff + src + ["-frames:v", str(self.frames), "-vf", "scale=1920:1080",
                                   "-pix_fmt", "yuvj420p", "-q:v", "3", "-start_number", "0",
                                   self.path("jpg1080", "f%04d.jpg")], check=True)
        subprocess.run(ff + src + ["-frames:v", str(self.frames4k), "-vf", "scale=3840:2160",
                                   "-pix_fmt", "yuvj420p", "-q:v", "3", "-start_number", "0",
                                   self.path("jpg4k", "f%04d.jpg")], check=True)
        # Flat synthetic frames: large areas of one colour, sharp edges.
        subprocess.run(ff + ["-f", "lavfi", "-i", "testsrc2=s=1280x720:r=25", "-frames:v",
                             str(self.frames), "-start_number", "0",
                             self.path("flat", "f%04d.png")], check=True)
        # A GIF as ffmpeg writes one: later images only the rectangle that
        # changed, with transparency, so every frame needs the ones before.
        subprocess.run(ff + ["-f", "lavfi", "-i", "testsrc=s=640x480:r=25", "-frames:v",
                             str(self.gif_frames), self.path("anim.gif")], check=True)
        open(done, "w").close()

    # --- cases --------------------------------------------------------------

    def seq(self, pattern, count, extra=""):
        return 'trelreadseq("%s", start=0, stop=%d%s)' % (pattern, count - 1, extra)

    def out(self, key, name):
        """A fresh output folder for one run, and the output name in it."""
        folder = self.b.fresh_out("d-" + key)
        return os.path.join(folder, name)

    def folder_bytes(self, key):
        folder = os.path.join(self.b.out_dir, "d-" + key)
        return sum(os.path.getsize(f) for f in glob.glob(os.path.join(folder, "*")))

    def group(self, cases):
        """Interleaved rounds of (key, label, argv or callable, frames[, env])."""
        b = self.b
        ffmpeg = (b.ffmpeg is not None, "ffmpeg not installed")
        mog = (self.mogrify is not None, "mogrify not installed (imagemagick-6.q16)")
        full = []
        for c in cases:
            key, label, argv, frames = c[:4]
            env = c[4] if len(c) > 4 else None
            need = mog if "mogrify" in label else ffmpeg if "ffmpeg" in label else (True, "")
            full.append((key, label, argv, frames, need, env))
            self.keys.append(key)
        b.interleaved(full, reps=self.reps)
        for key, *_ in full:
            if b.results[key].ok:
                size = self.folder_bytes(key)
                if size:
                    self.sizes[key] = size

    def mogrify_all(self, key, pattern, count, settings):
        """xargs -P<cores> -n 1 mogrify over the pictures, into a fresh folder."""
        def argv():
            folder = os.path.dirname(self.out(key, "x"))
            files = " ".join("'%s'" % (pattern % k) for k in range(count))
            return ["/bin/sh", "-c", "printf '%%s\\n' %s | xargs -P %d -n 1 '%s' -path '%s' %s" % (
                files, self.b.n, self.mogrify, folder, settings)]
        return argv

    def run(self):
        b = self.b
        if not b.ffmpeg:
            self.lines.append("- the delivery rows need ffmpeg")
            return
        self.make_fixtures()
        trel = b.trel
        asis = dict(os.environ)  # ffmpeg and mogrify as they come
        free = {k: v for k, v in os.environ.items() if k not in ("OMP_NUM_THREADS", "MAGICK_THREAD_LIMIT")}
        n, n4 = self.frames, self.frames4k
        j1080, j4k = self.path("jpg1080", "f%04d.jpg"), self.path("jpg4k", "f%04d.jpg")
        flat = self.path("flat", "f%04d.png")
        raw_out = ["-f", "rawvideo", "-pix_fmt", "bgra", "-y", "/dev/null"]

        def decode(key, what, pattern, count):
            ff_in = [b.ffmpeg, "-v", "error"]
            src = ["-start_number", "0", "-i", pattern, "-frames:v", str(count)]
            return [
                (key, "trel raw, %s" % what, [trel, "raw", "-e", self.seq(pattern, count)], count),
                (key + "-ff", "ffmpeg, %s to bgra" % what, ff_in + src + raw_out, count, asis),
                (key + "-1", "trel raw --jobs 1, %s" % what,
                 [trel, "raw", "--jobs", "1", "-e", self.seq(pattern, count)], count),
                (key + "-ff1", "ffmpeg -threads 1, %s to bgra" % what,
                 ff_in + ["-threads", "1"] + src + ["-threads", "1"] + raw_out, count, asis),
            ]

        self.group(decode("jpg", "JPEG 4:2:0 1920x1080", j1080, n))
        self.group(decode("png16", "16-bit PNG 1280x720", b.png16(), min(n, b.deep_frames)))
        self.group(decode("jpg4k", "JPEG 4:2:0 3840x2160", j4k, n4))

        # render to pictures, against ffmpeg and against mogrify over the
        # same files with as many at once as there are cores.
        def render(key, what, pattern, ext, trel_extra, ff_extra, mog_settings):
            script = self.seq(pattern, n)
            return [
                (key, "trel render, %s" % what,
                 lambda: [trel, "render", "--quiet"] + trel_extra + ["-o", self.out(key, "f%04d." + ext),
                                                                    "-e", script], n),
                (key + "-ff", "ffmpeg, %s" % what,
                 lambda: [b.ffmpeg, "-v", "error", "-start_number", "0", "-i", pattern, "-frames:v", str(n)] +
                 ff_extra + [self.out(key + "-ff", "f%04d." + ext)], n, asis),
                (key + "-mog", "xargs -P %d mogrify, %s" % (b.n, what),
                 self.mogrify_all(key + "-mog", pattern, n, mog_settings), n, asis),
                (key + "-1", "trel render --jobs 1, %s" % what,
                 lambda: [trel, "render", "--quiet", "--jobs", "1"] + trel_extra +
                 ["-o", self.out(key + "-1", "f%04d." + ext), "-e", script], n),
                (key + "-ff1", "ffmpeg -threads 1, %s" % what,
                 lambda: [b.ffmpeg, "-v", "error", "-threads", "1", "-start_number", "0", "-i", pattern,
                          "-frames:v", str(n), "-threads", "1"] + ff_extra +
                 [self.out(key + "-ff1", "f%04d." + ext)], n, asis),
            ]

        self.group(render("png", "photographic 1280x720 PNG to PNG", b.png(), "png", [], [],
                          "-format png"))
        self.group(render("flat", "flat synthetic 1280x720 PNG to PNG", flat, "png", [], [],
                          "-format png"))
        self.group(render("tojpg", "JPEG 1080p to JPEG 92 4:2:0", j1080, "jpg", [],
                          ["-q:v", "2"], "-format jpg -quality 92 -sampling-factor 2x2"))

        # render to H.264, against ffmpeg reading the same JPEGs.
        self.group([
            ("h264", "trel render -o a.mp4, JPEG 1080p",
             lambda: [trel, "render", "--quiet", "-o", self.out("h264", "a.mp4"), "-e", self.seq(j1080, n)], n),
            ("h264-ff", "ffmpeg -framerate 25 -i %04d.jpg, libx264",
             lambda: [b.ffmpeg, "-v", "error", "-framerate", "25", "-start_number", "0", "-i", j1080,
                      "-frames:v", str(n), "-c:v", "libx264", "-pix_fmt", "yuv420p",
                      self.out("h264-ff", "a.mp4")], n, asis),
        ])

        # A coalesced GIF, one worker against one a core.
        g = self.gif_frames
        gif = 'trelreadanim("%s", coalesce=true)' % self.path("anim.gif")
        self.group([
            ("gif1", "trel raw --jobs 1, coalesced GIF 640x480", [trel, "raw", "--jobs", "1", "-e", gif], g),
            ("gif", "trel raw, coalesced GIF 640x480, one worker a core", [trel, "raw", "-e", gif], g),
        ])

        # The library's filters against ffmpeg's: ratios, no target. The
        # blur at --jobs 1 runs with no thread limit set, so its one process
        # spreads the blur over every core.
        m = min(n, 30)
        mog = lambda words: self.seq(b.png(), m).replace("trelreadseq", "trelmog(trelreadseq", 1) + \
            ", %s)" % words
        ff_f = lambda vf, extra=(): [b.ffmpeg, "-v", "error"] + list(extra) + [
            "-start_number", "0", "-i", b.png(), "-frames:v", str(m), "-vf", vf] + raw_out
        self.group([
            ("resize", "trel raw, trelmog -resize 50%", [trel, "raw", "-e", mog('"-resize", "50%"')], m),
            ("resize-ff", "ffmpeg scale=iw/2:ih/2", ff_f("scale=iw/2:ih/2"), m, asis),
            ("blur", "trel raw, trelmog -blur 0x2", [trel, "raw", "-e", mog('"-blur", "0x2"')], m),
            ("blur-ff", "ffmpeg gblur=sigma=2", ff_f("gblur=sigma=2"), m, asis),
            ("blur-1", "trel raw --jobs 1, trelmog -blur 0x2, no thread limit set",
             [trel, "raw", "--jobs", "1", "-e", mog('"-blur", "0x2"')], m, free),
            ("blur-ff1", "ffmpeg -threads 1 -filter_threads 1 gblur=sigma=2",
             ff_f("gblur=sigma=2", ["-threads", "1", "-filter_threads", "1"]), m, asis),
        ])

    # --- report -------------------------------------------------------------

    def ratio(self, a, c):
        """Median time of a over c's, and the range of the round-by-round pairs."""
        R = self.b.results
        pairs = [x / y for x, y in zip(R[a].walls, R[c].walls) if y > 0]
        return R[a].seconds / R[c].seconds, min(pairs), max(pairs)

    def report(self):
        R, b = self.b.results, self.b
        out = ["", "### What users run", "",
               "Each group ran %d rounds, interleaved, every other round in the opposite order. "
               "Seconds: the median, and the fastest and slowest run; CPU: the median CPU time of the "
               "whole tree; Pss: the largest sum of the proportional set sizes of every process of "
               "the tree, sampled every 10 ms (memory shared between the command and its workers "
               "counts once). trel runs with OMP_NUM_THREADS=1 except where a row says no limit; "
               "ffmpeg and mogrify as they come." % self.reps, "",
               "| Case | Frames | Seconds (range) | CPU s | Pss MiB | Output KB a frame |",
               "|---|---:|---|---:|---:|---:|"]
        for key in self.keys:
            r = R[key]
            if not r.ok:
                out.append("| %s | %d | %s | | | |" % (b.labels[key], r.frames, r.error))
                continue
            size = "%.0f" % (self.sizes[key] / 1000.0 / r.frames) if key in self.sizes else ""
            out.append("| %s | %d | %.2f (%.2f to %.2f) | %.2f | %.1f | %s |" % (
                b.labels[key], r.frames, r.seconds, min(r.walls), max(r.walls), r.cpu, r.peak_mib, size))
        out += ["", "| Target | Measured | Goal | Result |", "|---|---|---|---|"]

        def ok(*keys):
            return all(k in R and R[k].ok for k in keys)

        def line(name, measured, goal, met):
            verdict = "stated" if met is None else "met" if met else "not met"
            out.append("| %s | %s | %s | %s |" % (name, measured, goal, verdict))

        for key, peer, name in (("jpg", "jpg-ff", "JPEG 1080p decode"), ("png16", "png16-ff", "16-bit PNG decode"),
                                ("jpg4k", "jpg4k-ff", "4K JPEG decode")):
            if ok(key, peer, key + "-1", peer + "1"):
                r, lo, hi = self.ratio(key, peer)
                r1, lo1, hi1 = self.ratio(key + "-1", peer + "1")
                line(name, "one worker a core %.2fx ffmpeg's time (rounds %.2f to %.2f); one worker "
                     "%.2fx ffmpeg -threads 1's (%.2f to %.2f)" % (r, lo, hi, r1, lo1, hi1),
                     "stated", None)
        for key, name in (("png", "render PNG, photographic"), ("flat", "render PNG, flat synthetic")):
            for suffix, peer, how in (("", "-ff", "one worker a core vs ffmpeg"),
                                      ("-1", "-ff1", "one worker vs ffmpeg -threads 1")):
                a, c = key + suffix, key + peer
                if not ok(a, c) or a not in self.sizes or c not in self.sizes:
                    continue
                r, lo, hi = self.ratio(a, c)
                size = self.sizes[a] / self.sizes[c]
                line("%s, %s" % (name, how), "%.2fx the time (rounds %.2f to %.2f), %.2fx the size" % (
                    r, lo, hi, size), "<= 1.0x the time and the size", r <= 1.0 and size <= 1.0)
            if ok(key, key + "-mog"):
                r, lo, hi = self.ratio(key, key + "-mog")
                line("%s vs xargs -P %d mogrify" % (name, b.n), "%.2fx the time (rounds %.2f to %.2f)" % (
                    r, lo, hi), "stated", None)
        if ok("tojpg", "tojpg-mog"):
            r, lo, hi = self.ratio("tojpg", "tojpg-mog")
            size = self.sizes.get("tojpg", 0) / max(1, self.sizes.get("tojpg-mog", 1))
            line("render JPEG 92 4:2:0 vs xargs -P %d mogrify, same settings" % b.n,
                 "%.2fx the time (rounds %.2f to %.2f), %.2fx the size" % (r, lo, hi, size), "<= 1.2x",
                 r <= 1.2)
        if ok("tojpg", "tojpg-ff"):
            r, lo, hi = self.ratio("tojpg", "tojpg-ff")
            line("render JPEG vs ffmpeg -q:v 2", "%.2fx the time (rounds %.2f to %.2f)" % (r, lo, hi),
                 "stated", None)
        if ok("h264", "h264-ff"):
            r, lo, hi = self.ratio("h264", "h264-ff")
            line("render H.264 vs ffmpeg from the JPEGs", "%.2fx the time (rounds %.2f to %.2f)" % (
                r, lo, hi), "stated", None)
        if ok("gif", "gif1"):
            cpu = R["gif"].cpu / R["gif1"].cpu
            wall, lo, hi = self.ratio("gif", "gif1")
            line("coalesced GIF, one worker a core vs --jobs 1", "CPU %.2fx; wall %.2fx (rounds %.2f to "
                 "%.2f)" % (cpu, wall, lo, hi), "CPU <= 1.5x, wall < 1.0x", cpu <= 1.5 and wall < 1.0)
        for key, name in (("resize", "trelmog -resize 50% vs ffmpeg scale"),
                          ("blur", "trelmog -blur 0x2 vs ffmpeg gblur")):
            if ok(key, key + "-ff"):
                r, lo, hi = self.ratio(key, key + "-ff")
                line(name, "%.2fx the time (rounds %.2f to %.2f)" % (r, lo, hi), "ratio only", None)
        if ok("blur-1", "blur-ff1"):
            r = R["blur-1"]
            line("--jobs 1 blur, no thread limit set", "CPU %.2f s in %.2f s wall: %.1f cores busy; "
                 "%.2fx ffmpeg -threads 1's time" % (r.cpu, r.seconds, r.cpu / r.seconds,
                                                    r.seconds / R["blur-ff1"].seconds),
                 "all cores for the library's threads", r.cpu / r.seconds > 1.5)
        return out + self.lines
