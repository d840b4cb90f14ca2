"""The parse benchmark's ratio_vs_yaml_cpp must say what the time columns of
the same run say: the time of yaml-cpp's parse over the engine's. Runs the
benchmark program given as the first argument once (on a small input, see
VELM_BENCH_YAML_BYTES)."""
import json
import subprocess
import sys

# Only the two clocks that time the same runs may differ.
TOLERANCE = 0.02


def rows_of(program):
    output = subprocess.check_output([program, "--benchmark_format=json"])
    rows = {}
    for row in json.loads(output.decode("utf-8"))["benchmarks"]:
        rows[row["name"].split("/")[0]] = row
    return rows


def main():
    rows = rows_of(sys.argv[1])
    engine = rows["BM_EngineParse10MB"]
    yaml_cpp = rows["BM_YamlCppParse10MB"]
    columns = yaml_cpp["real_time"] / engine["real_time"]
    ratio = engine["ratio_vs_yaml_cpp"]
    print("ratio_vs_yaml_cpp %.3f, time columns %.3f / %.3f = %.3f"
          % (ratio, yaml_cpp["real_time"], engine["real_time"], columns))
    if abs(ratio / columns - 1) > TOLERANCE:
        print("the ratio does not agree with the time columns")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
