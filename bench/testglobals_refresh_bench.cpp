// CTestGlobalsContainer::refresh over a simulated target of two cores, each
// an IDE instance of its own running a generated program of 25 000
// functions in 10 modules of one partition (50 000 functions in all), with
// and without types. Goal: under 0.5 s per refresh. The reference is what
// the container cannot do without: the data controller's getPartitions,
// getFunctions and getModules of every core, into lists of the benchmark's
// own, through the same multi-core manager (BM_RefreshVsDataControllerLists:
// CPU time of this thread, the two run in turns, the container's and the
// lists' release included; the simulator starts no threads; the goal's
// seconds are of that CPU time).
#include <benchmark/benchmark.h>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>

#include "controllers/cloadercontroller.h"
#include "controllers/cmulticoreconnectionmgr.h"
#include "cputime.h"
#include "execution/ctestglobalscontainer.h"
#include "shortrun.h"
#include "simconnection.h"

namespace {

const int FUNCTIONS_PER_CORE = velmbench::fullOrShort(25000, 500);
const int MODULES_PER_CORE = 10;
const char *const CORE_IDS[] = {"core0", "core1"};

void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
    if (!out) {
        throw std::runtime_error("can not write " + path);
    }
}

// The list file of one core's partition, in the folder: modules of
// FUNCTIONS_PER_CORE functions with names of the core's own, main in the
// first one.
std::string writeProgram(const std::string &folder, int core)
{
    const std::string prefix = "c" + std::to_string(core) + "_";
    const int perModule = FUNCTIONS_PER_CORE / MODULES_PER_CORE;
    std::string list;
    for (int module = 0; module < MODULES_PER_CORE; ++module) {
        std::string source;
        for (int i = 0; i < perModule; ++i) {
            // Empty bodies: 25 000 functions fill most of the code area.
            source += "void " + prefix + "f" + std::to_string(module * perModule + i) + "(void)\n{\n}\n";
        }
        if (module == 0) {
            source += "int main(void)\n{\n    " + prefix + "f0();\n    return 0;\n}\n";
        }
        const std::string name = prefix + "m" + std::to_string(module) + ".c";
        writeFile(folder + "/" + name, source);
        list += name + "\n";
    }
    const std::string listPath = folder + "/" + prefix + "app.lst";
    writeFile(listPath, list);
    return listPath;
}

// The simulator beside the program with one IDE instance of two cores, each
// core's program downloaded; the workspace and the sources lie in a private
// folder of the run.
struct Connection {
    Connection() : folder("velm_bench_")
    {
        const std::string workspace = folder.file("testglobals_bench.xjrf");
        const std::string path = velm_bench::binFolder() + "/" + DUVALINK_DLL_NAME;
        library = dlopen(path.c_str(), RTLD_NOW);
        if (library == nullptr) {
            throw std::runtime_error("no simulator at " + path);
        }
        velm_bench::exported<PFN_DuvalinkSim_Reset>(library, "DuvalinkSim_Reset")();
        DWORD processId = 0;
        WORD port = 0;
        velm_bench::exported<PFN_DuvalinkSim_CreateInstance>(library, "DuvalinkSim_CreateInstance")(
            workspace.c_str(), "bench", nullptr, &processId, &port);
        velm_bench::exported<PFN_DuvalinkSim_SetCoreCount>(library, "DuvalinkSim_SetCoreCount")(processId, 2);
        multicore = std::make_shared<velm::CMulticoreConnectionMgr>();
        multicore->connectPrimaryCore(velm::StrVector(), workspace, true, "bench", CORE_IDS[0],
                                      velm_bench::binFolder());
        multicore->connectCore(1, CORE_IDS[1]);
        for (int core = 0; core < 2; ++core) {
            velm::CLoaderControllerSPtr loader = multicore->getCLoaderController(CORE_IDS[core]);
            loader->clearDownloadList(velm::CLoaderController::DLIST_PRIMARY);
            loader->addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, writeProgram(folder.path(), core),
                                      false, "");
            if (loader->download() != 0) {
                throw std::runtime_error("the program does not download");
            }
        }
        // The first reads after the compile pay for the allocator sorting
        // out the compiler's freed memory; the benchmarks measure later ones.
        velm::CTestGlobalsContainer first;
        first.refresh(multicore, true);
    }
    ~Connection()
    {
        multicore->disconnectAll();
        dlclose(library);
    }
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;

    velm::testsupport::CScratchFolder folder;
    void *library = nullptr;
    velm::CMulticoreConnectionMgrSPtr multicore;
};

Connection &connection()
{
    static Connection shared;
    return shared;
}

size_t functionCount(velm::CTestGlobalsContainer &globals)
{
    size_t count = 0;
    for (const char *coreId : CORE_IDS) {
        for (const auto &partition : globals.getCoreData(coreId).m_partitions) {
            count += partition.m_functions.size();
        }
    }
    return count;
}

void BM_Refresh(benchmark::State &state)
{
    Connection &bench = connection();
    const bool isReadTypes = state.range(0) != 0;
    size_t functions = 0;
    for (auto _ : state) {
        velm::CTestGlobalsContainer globals;
        globals.refresh(bench.multicore, isReadTypes);
        functions = functionCount(globals);
        benchmark::DoNotOptimize(functions);
    }
    state.counters["functions"] = static_cast<double>(functions);
}
BENCHMARK(BM_Refresh)->ArgName("readTypes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A refresh of a container that already holds the catalogue.
void BM_RefreshAgain(benchmark::State &state)
{
    Connection &bench = connection();
    velm::CTestGlobalsContainer globals;
    globals.refresh(bench.multicore, true);
    for (auto _ : state) {
        globals.refresh(bench.multicore, false);
        benchmark::DoNotOptimize(globals);
    }
    state.counters["functions"] = static_cast<double>(functionCount(globals));
}
BENCHMARK(BM_RefreshAgain)->Unit(benchmark::kMillisecond);

// The reference's work: the lists of every core; the functions listed.
size_t dataControllerLists(Connection &bench)
{
    size_t functions = 0;
    for (const char *coreId : CORE_IDS) {
        velm::CDataController2SPtr data = bench.multicore->getCDataController2(coreId);
        velm::StrVector paths;
        velm::StrVector names;
        data->getPartitions(paths, names);
        for (size_t partition = 0; partition < paths.size(); ++partition) {
            velm::FunctionVector functionList;
            velm::ModuleVector moduleList;
            data->getFunctions(static_cast<int>(partition), functionList);
            data->getModules(static_cast<int>(partition), moduleList);
            functions += functionList.size();
        }
    }
    return functions;
}

void BM_Reference_DataControllerLists(benchmark::State &state)
{
    Connection &bench = connection();
    size_t functions = 0;
    for (auto _ : state) {
        functions = dataControllerLists(bench);
        benchmark::DoNotOptimize(functions);
    }
    state.counters["functions"] = static_cast<double>(functions);
}
BENCHMARK(BM_Reference_DataControllerLists)->Unit(benchmark::kMillisecond);

void BM_RefreshVsDataControllerLists(benchmark::State &state)
{
    Connection &bench = connection();
    const bool isReadTypes = state.range(0) != 0;
    size_t functions = 0;
    size_t listed = 0;
    const velmbench::SCpuRatio sums = velmbench::interleaved(
        state,
        [&] {
            velm::CTestGlobalsContainer globals;
            globals.refresh(bench.multicore, isReadTypes);
            functions = functionCount(globals);
        },
        [&] { listed = dataControllerLists(bench); });
    velmbench::reportRatio(state, sums, "data_controller_lists");
    if (sums.rounds > 0) {
        velmbench::reportGoal(state, "seconds", sums.measured / sums.rounds, 0.5);
    }
    state.counters["functions"] = static_cast<double>(functions);
    state.counters["listed"] = static_cast<double>(listed);
}
BENCHMARK(BM_RefreshVsDataControllerLists)->ArgName("readTypes")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
