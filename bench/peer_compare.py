#!/usr/bin/python3
"""Our operations against OpenCV on the same work, in one run.

One 256 x 256 RGBA layer of random bytes; for each row our time (the
operation through bench/ops_bench), OpenCV's (Debian's python3-opencv, two
threads, as scripts/bench_setup.sh installs it) and OpenCV / ours, which is
above 1 where ours is faster. Then the realistic texture set's replay
(examples/texture_set.bin through bench/ops_bench, replay/texture_set.bin).
Times are wall-clock milliseconds per call, the best of several repetitions
on both sides. QGEN_VECTOR_LEVEL passes on to ops_bench.

    /usr/bin/python3 bench/peer_compare.py [BUILD_DIR] [--repetitions N]
"""
import argparse
import csv
import io
import os
import subprocess
import sys
import timeit

# (our benchmark, the work as the table names it, what OpenCV runs)
ROWS = [
    ("blurs/median/radius12", "median, radius 12", "medianBlur 25"),
    ("blurs/median/typical", "median, radius 2 (typical)", "medianBlur 5"),
    ("blurs/normal/radius24", "box blur, radius 24, one pass", "blur 49 x 49"),
    ("blurs/normal/typical", "box blur, radius 4, two passes (typical)", "blur 9 x 9, twice"),
    ("color/hsv/typical", "HSV change (colour round trip)", "two cvtColor"),
    ("distort/sine/typical", "distort/sine (bilinear resampling)", "remap, wrap"),
    ("distort/twirl/typical", "distort/twirl (bilinear resampling)", "remap, wrap"),
    ("distort/map/typical", "distort/map (bilinear resampling)", "remap, wrap"),
]
REPLAY = "replay/texture_set.bin"
UNIT_MS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def run_benchmark(binary, pattern, repetitions):
    """Best wall time in ms of every benchmark `pattern` selects."""
    if not os.access(binary, os.X_OK):
        sys.exit(f"{binary} is missing: build the benchmarks first (QGEN_BUILD_BENCHMARKS=ON)")
    out = subprocess.run(
        [binary, f"--benchmark_filter={pattern}", f"--benchmark_repetitions={repetitions}",
         "--benchmark_format=csv"],
        check=True, capture_output=True, text=True).stdout
    best = {}
    # Google Benchmark writes a few lines of context before the CSV header.
    start = out.find("name,iterations,")
    for row in csv.DictReader(io.StringIO(out[start:])):
        name = row["name"]
        if not row["real_time"] or name.endswith(("_mean", "_median", "_stddev", "_cv")):
            continue
        ms = float(row["real_time"]) * UNIT_MS[row["time_unit"]]
        best[name] = min(ms, best.get(name, ms))
    return best


def peer_times(repetitions):
    try:
        import cv2
        import numpy as np
    except ImportError:
        sys.exit("OpenCV for Python is missing: run scripts/bench_setup.sh")
    cv2.setNumThreads(2)
    img = np.random.default_rng(1).integers(0, 256, (256, 256, 4), dtype=np.uint8)
    rgb = np.ascontiguousarray(img[:, :, :3])
    yy, xx = np.mgrid[0:256, 0:256].astype(np.float32)
    mx = (xx + 20 * np.sin(yy * 3 * 2 * np.pi / 256)).astype(np.float32)
    my = (yy + 20 * np.sin(xx * 2 * 2 * np.pi / 256)).astype(np.float32)

    def remap():
        return cv2.remap(img, mx, my, cv2.INTER_LINEAR, borderMode=cv2.BORDER_WRAP)

    work = {
        "blurs/median/radius12": lambda: cv2.medianBlur(img, 25),
        "blurs/median/typical": lambda: cv2.medianBlur(img, 5),
        "blurs/normal/radius24": lambda: cv2.blur(img, (49, 49)),
        "blurs/normal/typical": lambda: cv2.blur(cv2.blur(img, (9, 9)), (9, 9)),
        "color/hsv/typical": lambda: cv2.cvtColor(cv2.cvtColor(rgb, cv2.COLOR_RGB2HSV_FULL),
                                                  cv2.COLOR_HSV2RGB_FULL),
        "distort/sine/typical": remap,
        "distort/twirl/typical": remap,
        "distort/map/typical": remap,
    }
    calls = 50
    return {name: min(timeit.repeat(fn, number=calls, repeat=repetitions)) / calls * 1000
            for name, fn in work.items()}, cv2.__version__


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("build", nargs="?", default="build")
    parser.add_argument("--repetitions", type=int, default=5)
    args = parser.parse_args()

    peer, version = peer_times(args.repetitions)
    names = "|".join([name for name, _, _ in ROWS] + [REPLAY]).replace(".", "[.]")
    ours = run_benchmark(os.path.join(args.build, "bench", "ops_bench"), f"^({names})$", args.repetitions)

    print(f"256 x 256 RGBA, ms per call, best of {args.repetitions}; OpenCV {version}, 2 threads")
    print(f"{'work':42} {'ours':>8} {'OpenCV':>8} {'OpenCV/ours':>12}  OpenCV runs")
    for name, label, what in ROWS:
        o = ours.get(name)
        if o is None:
            sys.exit(f"ops_bench has no benchmark {name}")
        print(f"{label:42} {o:8.3f} {peer[name]:8.3f} {peer[name] / o:12.2f}  {what}")
    if REPLAY not in ours:
        sys.exit(f"ops_bench has no benchmark {REPLAY}")
    print(f"realistic texture set (examples/texture_set.bin), replay: {ours[REPLAY]:.1f} ms")


if __name__ == "__main__":
    main()
