// Compile and download of a generated firmware of 10 076 lines (16 sources
// and the 12 headers they include, found through the build target's three
// include folders) with 20 Defines of the build target: one download of the
// IDE's list file, which compiles every source and loads the program, in
// this build's simulator against the same download in 3ebd7ad's (goal:
// at most 1.05, vs_3ebd7ad_median). The simulator of 3ebd7ad is the release tree
// of that commit (/work/base-3ebd7ad/build-release, or the tree that
// VELM_BENCH_BASELINE names): its bin/Duvalink.dll is loaded beside this
// build's, each with an IDE of its own on a copy of the same files, and
// both are driven through this build's SDK, so that only the simulator
// differs. The two run in turns and are timed by CPU time of this thread,
// on which the simulated IDE answers; the median of the rounds' ratios is
// the figure, so that a round another process slowed counts little.
// Without the reference tree, BM_DownloadTenThousandLines alone runs.
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "../tests/support/scratchfolder.h"
#include "controllers/cbuildoptions.h"
#include "controllers/cloadercontroller.h"
#include "controllers/cprojectcontroller.h"
#include "core/connectionmgr.h"
#include "cputime.h"
#include "duvalinksim.h"
#include "simconnection.h"
#include "shortrun.h"

namespace {

// The headers alone take some 1 700 lines: a short run keeps them and has a
// few functions in each source.
const int LINES = velmbench::fullOrShort(10076, 2400);
constexpr int SOURCES = 16;
constexpr int FOLDERS = 3;
constexpr int HEADERS_PER_FOLDER = 4;
constexpr int DEFINES = 20;
const char DEFAULT_BASELINE[] = "/work/base-3ebd7ad/build-release";
const char BUILD_TARGET[] = "Debug";
constexpr double GOAL_MAX_RATIO = 1.05;

struct SFile {
    std::string m_strPath;  // relative to the tree's folder
    std::string m_strText;
};

int lineCount(const std::string &text)
{
    return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
}

std::string defineName(int index)
{
    return "CFG_" + std::to_string(index);
}

// The build target's Defines: NAME=VALUE, every fifth a bare NAME (1).
std::vector<std::string> defines()
{
    std::vector<std::string> result;
    for (int i = 0; i < DEFINES; ++i) {
        result.push_back(i % 5 == 0 ? defineName(i) : defineName(i) + "=" + std::to_string(i % 4));
    }
    return result;
}

std::string folderName(int folder)
{
    return "inc_" + std::string(1, static_cast<char>('a' + folder));
}

std::string headerName(int folder, int header)
{
    return "dev_" + std::string(1, static_cast<char>('a' + folder)) + std::to_string(header) + ".h";
}

// A device header as vendors write them: a register struct at an address,
// macros, an enum and static inline accessors, shaped by the Defines.
std::string headerText(int folder, int header)
{
    const int n = folder * HEADERS_PER_FOLDER + header;
    const std::string id = std::string(1, static_cast<char>('a' + folder)) + std::to_string(header);
    const std::string cfg = defineName(n % DEFINES);
    const std::string guard = "DEV_" + id + "_H";
    std::string text = "#ifndef " + guard + "\n#define " + guard + "\n\n";
    text += "typedef struct dev_" + id + " {\n"
            "    unsigned int ctrl;\n"
            "    unsigned int status;\n"
            "    unsigned short rate;\n"
            "    unsigned char flags[4];\n"
            "    unsigned int data[8];\n"
            "} dev_" + id + "_t;\n\n"
            "#define DEV_" + id + "_BASE (0x40010000u + 0x100u * " + std::to_string(n) + "u)\n"
            "#define DEV_" + id + " ((volatile dev_" + id + "_t *)DEV_" + id + "_BASE)\n"
            "#define DEV_" + id + "_READY(d) (((d)->status & (1u << " + std::to_string(n % 8) + ")) != 0u)\n"
            "#define DEV_" + id + "_MASK(x) ((x) & 0xFFu)\n"
            "enum dev_" + id + "_mode { DEV_" + id + "_OFF, DEV_" + id + "_ON = " + cfg + " + 1, DEV_" + id +
            "_AUTO };\n\n"
            "#if " + cfg + " > 1\n"
            "#define DEV_" + id + "_SCALE (" + cfg + " * 3)\n"
            "#elif defined(" + defineName((n + 7) % DEFINES) + ")\n"
            "#define DEV_" + id + "_SCALE 5\n"
            "#else\n"
            "#define DEV_" + id + "_SCALE 2\n"
            "#endif\n\n";
    for (int k = 0; k < 12; ++k) {
        const std::string f = "dev_" + id + "_op" + std::to_string(k);
        text += "static inline unsigned int " + f + "(unsigned int x, unsigned int y)\n"
                "{\n"
                "    unsigned int r = DEV_" + id + "_MASK(x) * DEV_" + id + "_SCALE;\n"
                "    if (r > " + std::to_string(100 + k) + "u) {\n"
                "        r -= y;\n"
                "    }\n"
                "    return r + (unsigned int)DEV_" + id + "_ON + " + std::to_string(k) + "u;\n"
                "}\n\n";
    }
    return text + "#endif\n";
}

// A function of a source: loops, a switch, the headers' accessors.
std::string functionText(int source, int index, const std::vector<std::string> &ids)
{
    const std::string f = "mod" + std::to_string(source) + "_f" + std::to_string(index);
    const std::string &id = ids[static_cast<size_t>(index) % ids.size()];
    const std::string op = "dev_" + id + "_op" + std::to_string(index % 12);
    const std::string cfg = defineName((source + index) % DEFINES);
    return "int " + f + "(int x, int y)\n"
           "{\n"
           "    int i, acc = x;\n"
           "    for (i = 0; i < 4; i++) {\n"
           "        acc += (int)" + op + "((unsigned int)(acc + i), (unsigned int)y);\n"
           "    }\n"
           "#if " + cfg + "\n"
           "    acc += " + cfg + " * 2;\n"
           "#endif\n"
           "    switch (acc & 3) {\n"
           "    case 0: acc ^= table" + std::to_string(source) + "[x & 7]; break;\n"
           "    case 1: acc += (int)DEV_" + id + "->rate; break;\n"
           "    default: acc -= y; break;\n"
           "    }\n"
           "    total" + std::to_string(source) + " += (long long)acc;\n"
           "    return acc;\n"
           "}\n\n";
}

// The files of the tree: headers in the include folders, sources and the
// list file that names them, LINES lines in all.
std::vector<SFile> generatedTree()
{
    std::vector<SFile> files;
    int lines = 0;
    for (int folder = 0; folder < FOLDERS; ++folder) {
        for (int header = 0; header < HEADERS_PER_FOLDER; ++header) {
            files.push_back({folderName(folder) + "/" + headerName(folder, header), headerText(folder, header)});
            lines += lineCount(files.back().m_strText);
        }
    }
    std::vector<std::string> sources(SOURCES);
    std::vector<std::vector<std::string>> ids(SOURCES);
    for (int s = 0; s < SOURCES; ++s) {
        std::string &text = sources[static_cast<size_t>(s)];
        for (int folder = 0; folder < FOLDERS; ++folder) {
            const int header = (s + folder) % HEADERS_PER_FOLDER;
            text += "#include \"" + headerName(folder, header) + "\"\n";
            ids[static_cast<size_t>(s)].push_back(std::string(1, static_cast<char>('a' + folder)) +
                                                  std::to_string(header));
        }
        text += "\nstatic int table" + std::to_string(s) + "[8] = { 1, 2, 3, 4, 5, 6, 7, " + std::to_string(s) +
                " };\nlong long total" + std::to_string(s) + ";\n\n";
    }
    const std::string mainText = "int mod0_f0(int x, int y);\nint main(void)\n{\n    return mod0_f0(1, 2) & 0;\n}\n";
    for (const std::string &text : sources) {
        lines += lineCount(text);
    }
    lines += lineCount(mainText);
    const int functionLines = lineCount(functionText(0, 0, ids[0]));
    std::vector<int> functions(SOURCES, 0);
    for (int s = 0; lines + functionLines <= LINES; s = (s + 1) % SOURCES) {
        const size_t at = static_cast<size_t>(s);
        sources[at] += functionText(s, functions[at]++, ids[at]);
        lines += functionLines;
    }
    sources.back() += mainText;
    for (; lines < LINES; ++lines) {
        sources.back() += "/* padding */\n";
    }
    std::string list;
    for (int s = 0; s < SOURCES; ++s) {
        const std::string name = "src/mod" + std::to_string(s) + ".c";
        files.push_back({name, sources[static_cast<size_t>(s)]});
        list += "mod" + std::to_string(s) + ".c\n";
    }
    files.push_back({"src/app.lst", list});
    return files;
}

// One simulated IDE of the connection library in binFolder, its own copy
// of the tree, its primary list naming the list file and its build target
// holding the Defines and the include folders.
class Ide {
public:
    Ide(const std::string &binFolder, const std::string &name)
        : m_folder("velm_bench_")
    {
        const std::string library = binFolder + "/" + DUVALINK_DLL_NAME;
        m_pLibrary = dlopen(library.c_str(), RTLD_NOW);
        if (m_pLibrary == nullptr) {
            throw std::runtime_error("no simulator at " + library);
        }
        for (const SFile &file : tree()) {
            const std::filesystem::path path = m_folder.file(file.m_strPath);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << file.m_strText;
        }
        velm_bench::exported<PFN_DuvalinkSim_Reset>(m_pLibrary, "DuvalinkSim_Reset")();
        DWORD processId = 0;
        WORD port = 0;
        const std::string workspace = m_folder.file(name + ".xjrf");
        velm_bench::exported<PFN_DuvalinkSim_CreateInstance>(m_pLibrary, "DuvalinkSim_CreateInstance")(
            workspace.c_str(), name.c_str(), nullptr, &processId, &port);
        m_manager = std::make_shared<velm::ConnectionMgr>(binFolder);
        m_manager->connect(processId);
        velm::CProjectController project(m_manager);
        for (const std::string &define : defines()) {
            project.options().add(BUILD_TARGET, "Defines", define);
        }
        for (int folder = 0; folder < FOLDERS; ++folder) {
            project.options().add(BUILD_TARGET, "IncludePaths", m_folder.file(folderName(folder)));
        }
        m_loader = std::make_shared<velm::CLoaderController>(m_manager);
        m_loader->clearDownloadList(velm::CLoaderController::DLIST_PRIMARY);
        m_loader->addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, m_folder.file("src/app.lst"), true, "");
    }
    ~Ide()
    {
        m_loader.reset();
        m_manager->disconnect();
        std::error_code ignored;
        for (const std::string &entry : m_folder.names()) {
            std::filesystem::remove_all(m_folder.file(entry), ignored);
        }
    }
    Ide(const Ide &) = delete;
    Ide &operator=(const Ide &) = delete;

    void download() { m_loader->download(); }

    static const std::vector<SFile> &tree()
    {
        static const std::vector<SFile> files = generatedTree();
        return files;
    }

private:
    velm::testsupport::CScratchFolder m_folder;
    void *m_pLibrary = nullptr;
    velm::ConnectionMgrSPtr m_manager;
    std::shared_ptr<velm::CLoaderController> m_loader;
};

std::string baselineFolder()
{
    const char *named = std::getenv("VELM_BENCH_BASELINE");
    return std::string(named != nullptr && *named != '\0' ? named : DEFAULT_BASELINE) + "/bin";
}

// This build's IDE, or null with the benchmark ended by the reason.
Ide *ide(benchmark::State &state)
{
    try {
        static Ide shared(velm_bench::binFolder(), "this");
        return &shared;
    } catch (const std::exception &e) {
        state.SkipWithError((std::string("no IDE: ") + e.what()).c_str());
        return nullptr;
    }
}

Ide *baselineIde(benchmark::State &state)
{
    try {
        static Ide shared(baselineFolder(), "baseline");
        return &shared;
    } catch (const std::exception &e) {
        state.SkipWithError((std::string("no IDE of 3ebd7ad: ") + e.what()).c_str());
        return nullptr;
    }
}

// Downloads in the IDE given for as long as the state asks.
void downloadLoop(benchmark::State &state, Ide *shared)
{
    if (shared == nullptr)
        return;
    try {
        for (auto _ : state) {
            shared->download();
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    state.counters["lines"] = LINES;
    state.SetItemsProcessed(state.iterations() * LINES);
}

void BM_DownloadTenThousandLines(benchmark::State &state)
{
    downloadLoop(state, ide(state));
}
BENCHMARK(BM_DownloadTenThousandLines)->Unit(benchmark::kMillisecond);

// The same download in 3ebd7ad's simulator alone (for a profile of either
// side, say).
void downloadIn3ebd7ad(benchmark::State &state)
{
    downloadLoop(state, baselineIde(state));
}

// This build's download and 3ebd7ad's in turns; the figure is the median of
// the rounds' ratios.
void downloadVs3ebd7ad(benchmark::State &state)
{
    Ide *measured = ide(state);
    Ide *reference = measured != nullptr ? baselineIde(state) : nullptr;
    if (reference == nullptr)
        return;
    velmbench::SCpuRatio sums;
    std::vector<double> ratios;
    try {
        for (auto _ : state) {
            double here = 0;
            double there = 0;
            if (sums.rounds % 2 == 0) {
                here = velmbench::cpuSecondsOf([&] { measured->download(); });
                there = velmbench::cpuSecondsOf([&] { reference->download(); });
            } else {
                there = velmbench::cpuSecondsOf([&] { reference->download(); });
                here = velmbench::cpuSecondsOf([&] { measured->download(); });
            }
            sums.measured += here;
            sums.reference += there;
            ++sums.rounds;
            ratios.push_back(there > 0 ? here / there : 0);
        }
    } catch (const std::exception &e) {
        state.SkipWithError(e.what());
        return;
    }
    velmbench::reportRatio(state, sums, "3ebd7ad");
    std::sort(ratios.begin(), ratios.end());
    if (!ratios.empty()) {
        velmbench::reportGoal(state, "vs_3ebd7ad_median", ratios[ratios.size() / 2], GOAL_MAX_RATIO);
    }
    state.counters["lines"] = LINES;
}
}  // namespace

// The benchmarks against 3ebd7ad run where its release tree is; elsewhere
// this build's download runs alone, and no benchmark ends with an error.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    const std::string baseline = baselineFolder() + "/" + DUVALINK_DLL_NAME;
    std::error_code ignored;
    if (std::filesystem::exists(baseline, ignored)) {
        benchmark::RegisterBenchmark("BM_DownloadTenThousandLinesIn3ebd7ad", downloadIn3ebd7ad)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_DownloadVs3ebd7ad", downloadVs3ebd7ad)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(velmbench::rounds(30));
    } else {
        std::fprintf(stderr, "no simulator of 3ebd7ad at %s (VELM_BENCH_BASELINE names its release tree): "
                             "this build's download runs alone\n", baseline.c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
