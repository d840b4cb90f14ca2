// The evaluator's name look-ups over program sizes: the CPU time of one
// evaluation of a global, of the last global of the program, of a static
// named with its module ("b.c#"counter), of a cast to a typedef name
// ((u8_t)300) and of a local, in programs with 1, 2 000 and 10 000 globals
// and as many functions besides. The reference is BM_Global at the same size
// built from d24de36, whose look-up asked its cache first: the goal is at
// most 1.2 times that for a global, a qualified static and a typedef cast
// at every size. The program stands at a breakpoint in main, so that the
// look-ups pass a frame with locals first, as a test's assertions do.
#include "target/evaluator.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "target/program.h"
#include "target/target.h"
#include "shortrun.h"

using namespace duvasim::target;

namespace {

std::string mainModule(int globals)
{
    std::string text = "typedef unsigned char u8_t;\n"
                       "static int counter = 1;\n";
    for (int i = 0; i < globals; ++i) {
        const std::string n = std::to_string(i);
        text += "int g" + n + " = " + n + ";\n"
                "int f" + n + "(void) { return " + n + "; }\n";
    }
    text += "int last = 7;\n"
            "int main(void)\n"
            "{\n"
            "    int local = counter;\n"
            "    return local + last;\n"
            "}\n";
    return text;
}

const char OTHER_MODULE[] = "static int counter = 2;\n"
                            "int tick(void) { return counter; }\n";

// One loaded target per program size, stopped in main's body.
Target &targetOf(int globals)
{
    static std::map<int, std::unique_ptr<Target>> targets;
    std::unique_ptr<Target> &slot = targets[globals];
    if (slot != nullptr) {
        return *slot;
    }
    std::vector<PartitionInput> partitions(1);
    partitions[0].m_strPath = "/bench/a.c";
    partitions[0].m_sources.push_back(SourceText{"/bench/a.c", mainModule(globals)});
    partitions[0].m_sources.push_back(SourceText{"/bench/b.c", OTHER_MODULE});
    std::shared_ptr<const Program> program = compile(partitions).m_program;
    if (program == nullptr) {
        std::fprintf(stderr, "sim_lookup_bench: the generated program does not compile\n");
        std::exit(EXIT_FAILURE);
    }
    slot.reset(new Target);
    slot->load(program);
    CodeBreakpoint stop;
    stop.m_dwAddress = program->findFunction("main")->m_dwBody;
    slot->setBreakpoint(stop);
    slot->start(Target::MODE_FREE);
    slot->runUntilStopped(100000);
    return *slot;
}

void evaluateEach(benchmark::State &state, const std::string &expression)
{
    const int globals = static_cast<int>(state.range(0));
    Evaluator &evaluator = targetOf(globals).evaluator();
    TypedValue value;
    std::string text;
    if (!evaluator.evaluate(expression, value, text)) {
        state.SkipWithError(("'" + expression + "' does not evaluate: " + text).c_str());
        return;
    }
    for (auto _ : state) {
        evaluator.evaluate(expression, value, text);
        benchmark::DoNotOptimize(value.m_qwBits);
    }
    state.SetLabel(expression + " = " + text);
}

void BM_Global(benchmark::State &state)
{
    evaluateEach(state, "g0");
}

void BM_LastGlobal(benchmark::State &state)
{
    evaluateEach(state, "last");
}

void BM_QualifiedStatic(benchmark::State &state)
{
    evaluateEach(state, "\"b.c#\"counter");
}

void BM_TypedefCast(benchmark::State &state)
{
    evaluateEach(state, "(u8_t)300");
}

void BM_Local(benchmark::State &state)
{
    evaluateEach(state, "local");
}

void programSizes(benchmark::internal::Benchmark *benchmark)
{
    if (velmbench::isShortRun())
        benchmark->Arg(1)->Arg(200);
    else
        benchmark->Arg(1)->Arg(2000)->Arg(10000);
    benchmark->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();
}

BENCHMARK(BM_Global)->Apply(programSizes);
BENCHMARK(BM_LastGlobal)->Apply(programSizes);
BENCHMARK(BM_QualifiedStatic)->Apply(programSizes);
BENCHMARK(BM_TypedefCast)->Apply(programSizes);
BENCHMARK(BM_Local)->Apply(programSizes);

}  // namespace

BENCHMARK_MAIN();
