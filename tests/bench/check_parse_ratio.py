"""A benchmark's printed ratios must say what the time columns of the same
run say. Runs the benchmark program given as the first argument once, with
the arguments after it (the parse benchmark on a small input, see
VELM_BENCH_YAML_BYTES), and checks every row that carries a ratio:

- a ratio measured in turns (counters cpu_ms, <reference>_cpu_ms and
  vs_<reference>, per round, one round per iteration): both CPU times
  together make the row's CPU time column, and their quotient is the ratio;
- the parse benchmark's ratio_vs_yaml_cpp: the time of yaml-cpp's parse
  over the engine's, as the two rows' time columns give them.

A run without any ratio fails too."""
import json
import subprocess
import sys

# Only the two clocks that time the same runs may differ.
TOLERANCE = 0.02
# What a round may spend outside its two timed turns, as a share of its CPU
# time; a ratio of one side alone would miss the other side's share by far
# more.
BETWEEN_TURNS = 0.1

MILLISECONDS = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}


def rows_of(command):
    output = subprocess.check_output(command + ["--benchmark_format=json"])
    rows = {}
    for row in json.loads(output.decode("utf-8"))["benchmarks"]:
        if row.get("run_type", "iteration") == "iteration" and not row.get("error_occurred", False):
            rows[row["name"]] = row
    return rows


def agrees(printed, expected):
    return expected > 0 and abs(printed / expected - 1) <= TOLERANCE


def within_column(parts, column):
    """Whether the CPU times of the turns make the row's CPU column: never
    more, and less only by what the rounds spend between the turns, which a
    busy machine (its switches between processes) makes larger."""
    return column > 0 and column * (1 - BETWEEN_TURNS) <= parts <= column * (1 + TOLERANCE)


def interleaved_failures(name, row):
    """The failures of the ratios measured in turns of one row, with the
    number of ratios checked."""
    failures = []
    checked = 0
    for key in sorted(row):
        if not key.startswith("vs_") or key.endswith("_goal") or key.endswith("_goal_met"):
            continue
        reference = key[len("vs_"):]
        if "cpu_ms" not in row or reference + "_cpu_ms" not in row:
            continue
        checked += 1
        measured_ms = row["cpu_ms"]
        reference_ms = row[reference + "_cpu_ms"]
        column_ms = row["cpu_time"] * MILLISECONDS[row["time_unit"]]
        print("%s: %s %.3f, cpu_ms %.4f + %s_cpu_ms %.4f against the CPU column %.4f"
              % (name, key, row[key], measured_ms, reference, reference_ms, column_ms))
        if not within_column(measured_ms + reference_ms, column_ms):
            failures.append("%s: the two CPU times do not make the CPU column" % name)
        if not agrees(row[key], measured_ms / reference_ms if reference_ms > 0 else 0):
            failures.append("%s: %s is not cpu_ms over %s_cpu_ms" % (name, key, reference))
    return failures, checked


def main():
    rows = rows_of(sys.argv[1:])
    failures = []
    checked = 0
    for name in sorted(rows):
        row_failures, row_checked = interleaved_failures(name, rows[name])
        failures += row_failures
        checked += row_checked
    engine = next((row for name, row in rows.items() if name.split("/")[0] == "BM_EngineParse10MB"), None)
    yaml_cpp = next((row for name, row in rows.items() if name.split("/")[0] == "BM_YamlCppParse10MB"), None)
    if engine is not None and yaml_cpp is not None and "ratio_vs_yaml_cpp" in engine:
        checked += 1
        columns = yaml_cpp["real_time"] / engine["real_time"]
        ratio = engine["ratio_vs_yaml_cpp"]
        print("ratio_vs_yaml_cpp %.3f, time columns %.3f / %.3f = %.3f"
              % (ratio, yaml_cpp["real_time"], engine["real_time"], columns))
        if not agrees(ratio, columns):
            failures.append("the ratio does not agree with the time columns")
    if checked == 0:
        failures.append("the run printed no ratio")
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
