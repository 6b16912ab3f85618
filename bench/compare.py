#!/usr/bin/python3
"""Runs nulbase's benchmarks and their numpy and pandas counterparts side by side on one core,
and prints the ratios, every figure measured in this run (medians of the rounds).

    /usr/bin/python3 bench/compare.py [--build build] [--cpu N] [--rounds 5] [--quick]
                                [--part all|spectrum|export]

The spectrum: bench_spectrum's whole spectrum and figures, and its floor (the window, the
transform and each bin's power on a measured plan), beside numpy.fft.rfft of the same windowed
block and each bin's power; against the floor both as the two run in turn pair by pair in one
benchmark (steady on a shared machine) and as the ratio of their separate runs. The export: bench_export's CSV export of 16 x 1,000,000 and
1 x 1,000,000 samples (formatting, writing, flushing to the disk) and its formatting alone,
beside numpy.savetxt and pandas.DataFrame.to_csv of the same block into a file flushed to the
disk. --quick leaves out the 16 x 1,000,000 export, whose peers take minutes.

The BufferReady path (--part bufferready): bench_acquisition's whole handler at 16 x 1,000,000
and its memory-traffic floor block by block in turn, in rounds of one run of the program each,
real and processor time; the floor on fresh pages; and the memory a shown block costs.
"""

import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np
import pandas as pd

SPECTRUM_SIZES = [5000, 100000, 1000000, 1048576]
EXPORT_SIZES = [(16, 1000000), (1, 1000000)]


def bench_records(program, pattern, cpu, repetitions, *extra):
    """The records of one run of `program` pinned to core `cpu`."""
    out = subprocess.run(
        ["taskset", "-c", str(cpu), program, "--benchmark_filter=" + pattern,
         "--benchmark_format=json", "--benchmark_repetitions=%d" % repetitions, *extra],
        check=True, capture_output=True, text=True,
        env=dict(os.environ, QT_QPA_PLATFORM="offscreen")).stdout
    return json.loads(out)["benchmarks"]


def with_ms(b):
    """`b` with "ms" its real time and "cpu_ms" its processor time in milliseconds; only for
    records in time units (an iteration, not every aggregate)."""
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    return dict(b, ms=b["real_time"] * scale, cpu_ms=b["cpu_time"] * scale)


def run_bench(program, pattern, cpu, rounds):
    """Medians per iteration in milliseconds by benchmark name: "ms" the real time, "cpu_ms"
    the processor time (what a loaded machine's other work does not inflate)."""
    medians = {}
    for b in bench_records(program, pattern, cpu, rounds,
                           "--benchmark_report_aggregates_only=true"):
        if b.get("aggregate_name") == "median":
            medians[b["run_name"]] = with_ms(b)
    return medians


def median_ms(work, rounds, clock=time.perf_counter):
    times = []
    for _ in range(rounds):
        start = clock()
        work()
        times.append((clock() - start) * 1e3)
    return statistics.median(times)


def median_cpu_ms(work, rounds, at_least_ms=200.0):
    """Processor time of one call, from batches long enough for the clock's resolution (each
    call's result let go at once, as the program lets a spectrum go)."""
    def batch(calls):
        def run():
            for _ in range(calls):
                work()
        return run

    calls = 1
    while median_ms(batch(calls), 1, time.process_time) < at_least_ms:
        calls *= 2
    return median_ms(batch(calls), rounds, time.process_time) / calls


def blackman_harris(n):
    # The program's window: periodic, the four terms of WindowFunction.cpp.
    k = np.arange(n) * (2.0 * np.pi / n)
    return 0.35875 - 0.48829 * np.cos(k) + 0.14128 * np.cos(2 * k) - 0.01168 * np.cos(3 * k)


def spectrum_block(n):
    # bench_spectrum's block: a 5 V sine off coherence with noise, interleaved with a second
    # entry; the window reads every second value.
    rng = np.random.default_rng(3)
    x = np.empty(2 * n)
    x[0::2] = 5.0 * np.sin(2 * np.pi * 1000.37 / 100000.0 * np.arange(n)) + rng.normal(0, 3e-4, n)
    x[1::2] = 1.0
    return x


def export_block(channels, samples):
    # bench_export's block: counts over the whole bipolar range, their volts at +/-10 V, and
    # the time column at 62,500 samples per second per entry of a 16-entry list.
    rng = np.random.default_rng(88172645463325252 % 2**32)
    counts = rng.integers(-32768, 32768, size=(samples, channels), dtype=np.int32)
    volts = counts * (10.0 / 32768.0)
    t = np.arange(samples) / (1e7 / 160)
    return t, volts, counts


def flushed(path, write):
    with open(path, "w", newline="\n") as f:
        write(f)
        f.flush()
        os.fsync(f.fileno())


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(here, "..", "build"))
    parser.add_argument("--cpu", type=int, default=max(os.sched_getaffinity(0)))
    parser.add_argument("--rounds", type=int, default=5)
    parser.add_argument("--quick", action="store_true")
    parser.add_argument("--part", choices=["all", "spectrum", "export", "bufferready"],
                        default="all")
    args = parser.parse_args()
    os.sched_setaffinity(0, {args.cpu})
    bench = os.path.join(args.build, "bench")
    print("One core (CPU %d), medians of %d rounds, numpy %s, pandas %s" %
          (args.cpu, args.rounds, np.__version__, pd.__version__))

    if args.part in ("all", "spectrum"):
        spectrum(args, bench)
    if args.part in ("all", "export"):
        export(args, bench)
    if args.part in ("all", "bufferready"):
        bufferready(args, bench)
    return 0


def spectrum_round(program, cpu):
    """One run of bench_spectrum's whole spectrum, its floor, and the two in turn pair by pair, at
    every size, the benchmarks in random order: processor ms by benchmark name, and the pairs'
    median ratio by size."""
    out = subprocess.run(
        ["taskset", "-c", str(cpu), program,
         "--benchmark_filter=BM_SpectrumAndFigures/[0-9]+/0$|BM_WindowTransformPower|"
         "BM_SpectrumBesideFloor",
         "--benchmark_format=json", "--benchmark_enable_random_interleaving=true"],
        check=True, capture_output=True, text=True).stdout
    scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
    records = [b for b in json.loads(out)["benchmarks"] if b.get("run_type") == "iteration"]
    times = {b["run_name"]: b["cpu_time"] * scale[b["time_unit"]] for b in records}
    pairs = {int(b["run_name"].split("/")[1]): b["ratio"] for b in records
             if b["run_name"].startswith("BM_SpectrumBesideFloor/")}
    return times, pairs


def spectrum(args, bench):
    # Round by round: ours, then numpy's, so a busy spell of the shared machine moves the
    # figures of one round together. Against the floor: the whole and the floor run in turn,
    # pair by pair, in one benchmark, each round giving the median of its pairs' ratios; the
    # median of the rounds is printed, beside the ratio of the separate runs' times.
    program = os.path.join(bench, "bench_spectrum")
    blocks = {n: (spectrum_block(n), blackman_harris(n)) for n in SPECTRUM_SIZES}
    times = {n: {"whole": [], "floor": [], "numpy": [], "pairs": []} for n in SPECTRUM_SIZES}
    for _ in range(args.rounds):
        ours, pairs = spectrum_round(program, args.cpu)
        for n in SPECTRUM_SIZES:
            x, w = blocks[n]

            def numpy_spectrum():
                z = np.fft.rfft(x[0::2] * w)
                return z.real * z.real + z.imag * z.imag

            times[n]["whole"].append(ours["BM_SpectrumAndFigures/%d/0" % n])
            times[n]["floor"].append(ours["BM_WindowTransformPower/%d" % n])
            times[n]["pairs"].append(pairs[n])
            times[n]["numpy"].append(median_cpu_ms(numpy_spectrum, 1))
    print("\nSpectrum, Blackman-Harris, processor ms  nulbase  floor  numpy  vs floor: in turn  "
          "apart  numpy/nulbase")
    for n in SPECTRUM_SIZES:
        t = times[n]
        apart = statistics.median(a / b for a, b in zip(t["whole"], t["floor"]))
        vs_numpy = statistics.median(a / b for a, b in zip(t["numpy"], t["whole"]))
        print("  %9d points                        %7.3f %6.3f %6.3f            %5.2fx  %5.2fx"
              "      %5.2fx" % (n, statistics.median(t["whole"]), statistics.median(t["floor"]),
                                statistics.median(t["numpy"]), statistics.median(t["pairs"]),
                                apart, vs_numpy))


def export(args, bench):
    sizes = EXPORT_SIZES[1:] if args.quick else EXPORT_SIZES
    pattern = "|".join("(ExportCsv|FormatRows|PlainWriteUncached)/%dx%d" % s for s in sizes)
    ours = run_bench(os.path.join(bench, "bench_export"), pattern, args.cpu, args.rounds)
    # Real time: the disk is part of what the operator waits for. "write" is the same bytes
    # written alone as the export writes them (uncached, flushed, renamed): the disk's share.
    print("\nCSV export, ns per value (real time) export  format  write  savetxt  to_csv  "
          "savetxt/export  to_csv/export")
    with tempfile.TemporaryDirectory(prefix="nulbase-compare-") as folder:
        path = os.path.join(folder, "peer.csv")
        for channels, samples in sizes:
            t, volts, counts = export_block(channels, samples)
            values = samples * (1 + 2 * channels)
            table = np.empty((samples, 1 + 2 * channels))
            table[:, 0] = t
            table[:, 1::2] = volts
            table[:, 2::2] = counts
            fmt = ["%.17g"] + ["%.17g", "%d"] * channels
            frame = pd.DataFrame({"time_s": t})
            for c in range(channels):
                frame["ch%d_V" % c] = volts[:, c]
                frame["ch%d_counts" % c] = counts[:, c]
            peer_rounds = 1 if channels > 1 else args.rounds
            savetxt = median_ms(lambda: flushed(path, lambda f: np.savetxt(
                f, table, fmt=fmt, delimiter=",")), peer_rounds)
            to_csv = median_ms(lambda: flushed(path, lambda f: frame.to_csv(f, index=False)),
                               peer_rounds)
            size = "%dx%d" % (channels, samples)
            export = ours["ExportCsv/%s/iterations:3/real_time" % size]["ms"]
            fmt_only = ours["FormatRows/%s/iterations:3" % size]["ms"]
            write_only = ours["PlainWriteUncached/%s/iterations:3/real_time" % size]["ms"]
            per = 1e6 / values
            print("  %-28s     %6.1f  %6.1f  %5.1f  %7.1f  %6.1f      %5.1fx          %5.1fx" %
                  (size, export * per, fmt_only * per, write_only * per, savetxt * per,
                   to_csv * per, savetxt / export, to_csv / export))


def bench_repetitions(program, pattern, cpu, repetitions):
    """Every repetition's figures by benchmark name, in the order they ran: "ms" the real time,
    "cpu_ms" the processor time, per iteration."""
    runs = {}
    for b in bench_records(program, pattern, cpu, repetitions):
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(with_ms(b))
    return runs


def spread(values):
    return "%.2f (%.2f-%.2f)" % (statistics.median(values), min(values), max(values))


def bufferready(args, bench):
    program = os.path.join(bench, "bench_acquisition")
    size = "16x1000000"
    repetitions = 3
    # The path and its floor block by block in turn in one benchmark: each repetition's ratio
    # divides figures taken a few milliseconds apart.
    name = "BufferReadyBesideFloor/%s/manual_time" % size
    rounds = []
    for _ in range(args.rounds):
        rounds.append(bench_repetitions(program, "^BufferReadyBesideFloor/%s" % size, args.cpu,
                                        repetitions)[name])
    print("\nBufferReady path, %s, ms per block, block by block beside its floor (%d rounds "
          "of %d repetitions)" % (size, args.rounds, repetitions))
    print("  round  real: path  floor  ratio    processor: path  floor  ratio")
    for i, reps in enumerate(rounds):
        m = {k: statistics.median(r[k] for r in reps)
             for k in ("path_ms", "floor_ms", "ratio", "path_cpu_ms", "floor_cpu_ms", "cpu_ratio")}
        print("  %5d        %5.1f  %5.1f  %5.2fx              %5.1f  %5.1f  %5.2fx" %
              (i + 1, m["path_ms"], m["floor_ms"], m["ratio"], m["path_cpu_ms"],
               m["floor_cpu_ms"], m["cpu_ratio"]))
    every = [r for reps in rounds for r in reps]
    for suffix, what in (("", "real"), ("_cpu", "processor")):
        print("  %-9s time, median (lowest-highest) of all %d repetitions: path %s ms, floor %s "
              "ms, ratio %s" % (what, len(every), spread([r["path%s_ms" % suffix] for r in every]),
                                spread([r["floor%s_ms" % suffix] for r in every]),
                                spread([r["ratio" if not suffix else "cpu_ratio"]
                                        for r in every])))
    print("  pages the handler faulted in per block, most in any repetition: %g" %
          max(r["page_faults"] for r in every))
    fresh = bench_repetitions(program, "^BufferReadyFloorFreshPages/%s$" % size, args.cpu,
                              repetitions)["BufferReadyFloorFreshPages/%s" % size]
    print("  the floor on fresh pages each block, alone: %s ms" % spread([r["ms"] for r in fresh]))
    memory = bench_repetitions(program, "^BlockMemory/%s" % size, args.cpu, repetitions)
    reps = memory["BlockMemory/%s/iterations:1" % size]
    print("  memory above the window at rest, bytes per sample, after one block / the next: " +
          ", ".join("%.2f / %.2f" % (r["bytes_per_sample_after_one_block"],
                                     r["bytes_per_sample_after_the_next"]) for r in reps) +
          " (repetitions in the order they ran)")


if __name__ == "__main__":
    sys.exit(main())
