"""The parse benchmark's ratio_vs_yaml_cpp must say what its time columns say:
the time of yaml-cpp's parse over the engine's. Runs the benchmark program
given as the first argument (on a small input, see VELM_BENCH_YAML_BYTES) and
compares the medians of three repetitions."""
import json
import subprocess
import sys

TOLERANCE = 0.25


def medians(program):
    output = subprocess.check_output([
        program, "--benchmark_format=json", "--benchmark_repetitions=3", "--benchmark_report_aggregates_only=true"])
    rows = {}
    for row in json.loads(output.decode("utf-8"))["benchmarks"]:
        if row.get("aggregate_name") == "median":
            rows[row["run_name"].split("/")[0]] = row
    return rows


def main():
    rows = medians(sys.argv[1])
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
