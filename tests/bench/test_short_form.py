"""The short form of the benchmark programs, which the build's tests run
once each: every fixed round count and least time of a benchmark takes its
short value through bench/shortrun.h, and the variable that asks for the
short form reaches a program's registrations.

    python3 tests/bench/test_short_form.py [PROGRAM]

PROGRAM is bench_testspec_file_bench, whose file sizes are its arguments;
without it the rows that run it are skipped."""
import os
import re
import subprocess
import sys
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
BENCH = os.path.join(HERE, "..", "..", "bench")
PROGRAM = sys.argv.pop(1) if len(sys.argv) > 1 and not sys.argv[1].startswith("-") else None

# A round count or least time given to a benchmark, and the forms that
# leave the short run short: the knob's own, or a single round.
SETTING = re.compile(r"\b(Iterations|MinTime)\s*\(")
SHORT_FORMS = {
    "Iterations": re.compile(r"\s*(velmbench::rounds\s*\(|1\s*\))"),
    "MinTime": re.compile(r"\s*velmbench::minTime\s*\("),
}


def long_settings(source):
    """The settings of a source that a short run would keep long, as
    (line, setting)."""
    found = []
    for match in SETTING.finditer(source):
        name = match.group(1)
        if not SHORT_FORMS[name].match(source, match.end()):
            found.append((source.count("\n", 0, match.start()) + 1, name))
    return found


def scan(folder=BENCH):
    """"file:line: setting" for every long setting of the programs' sources."""
    outside = []
    for name in sorted(os.listdir(folder)):
        if name.endswith(".cpp"):
            with open(os.path.join(folder, name)) as source:
                for line, setting in long_settings(source.read()):
                    outside.append("%s:%d: %s" % (name, line, setting))
    return outside


PROBES = [
    ("BENCHMARK(BM_A)->Iterations(5);\n", [(1, "Iterations")]),
    ("BENCHMARK(BM_A)\n    ->Unit(benchmark::kMillisecond)\n    ->MinTime(2.0);\n", [(3, "MinTime")]),
    ("void sizes(benchmark::internal::Benchmark *b)\n{\n    b->Arg(1)->Iterations(ROUNDS);\n}\n",
     [(3, "Iterations")]),
    ("BENCHMARK(BM_A)->Iterations(10 * velmbench::rounds(2));\n", [(1, "Iterations")]),
    ("BENCHMARK(BM_A)->Iterations(velmbench::rounds(5))->MinTime(velmbench::minTime(2.0));\n", []),
    ("BENCHMARK(BM_A)->Iterations(1);\nBENCHMARK(BM_B)->Iterations(10);\n", [(2, "Iterations")]),
]


class ScanTest(unittest.TestCase):

    def test_every_round_count_and_least_time_takes_the_short_form(self):
        self.assertEqual([], scan())

    def test_the_scan_finds_a_probe(self):
        for source, expected in PROBES:
            self.assertEqual(expected, long_settings(source), source)


def listed(value):
    """The benchmarks the program lists with VELM_BENCH_SHORT at value
    (None: unset)."""
    environment = dict(os.environ)
    environment.pop("VELM_BENCH_SHORT", None)
    if value is not None:
        environment["VELM_BENCH_SHORT"] = value
    output = subprocess.check_output([PROGRAM, "--benchmark_list_tests"], env=environment)
    return output.decode("utf-8").split()


@unittest.skipIf(PROGRAM is None, "no benchmark program given")
class KnobTest(unittest.TestCase):

    def test_the_variable_chooses_the_form(self):
        full = ["BM_TestSpecFileCycle/1000/iterations:10", "BM_TestSpecFileCycle/10000/iterations:4",
                "BM_TestSpecFileCycle/100000/iterations:2"]
        short = ["BM_TestSpecFileCycle/60/iterations:1", "BM_TestSpecFileCycle/120/iterations:1",
                 "BM_TestSpecFileCycle/180/iterations:1"]
        rows = [(None, full), ("", full), ("0", full), ("1", short), ("yes", short)]
        for value, expected in rows:
            self.assertEqual(expected, listed(value), value)


if __name__ == "__main__":
    unittest.main()
