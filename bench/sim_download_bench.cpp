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
//
// Beside it, the search for headers: a list file naming 10 000 include
// folders on -I lines and a source that includes 100 headers found in none
// of them but in the list's own folder, searched for last, so that each
// header is looked for in every folder (1 000 100 places in one download),
// downloaded in both simulators in turns the same way (goal: at most 1.05,
// vs_3ebd7ad_median of BM_IncludeSearchVs3ebd7ad).
//
// Without the reference tree, this build's downloads alone run.
#include <dlfcn.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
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

// What an IDE downloads: files, empty folders, the list file, and whether
// the build target names the firmware's Defines and include folders.
struct STree {
    std::vector<SFile> m_files;
    std::vector<std::string> m_folders;  // relative to the tree's folder
    std::string m_strList;               // the list file, relative to the tree's folder
    bool m_isBuildTargetSet = false;
};

// The search for headers: SEARCH_FOLDERS include folders on -I lines and
// SEARCH_HEADERS headers in the list's folder, which is searched last.
const int SEARCH_FOLDERS = velmbench::fullOrShort(10000, 300);
constexpr int SEARCH_HEADERS = 100;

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

STree firmwareTree()
{
    STree tree;
    tree.m_files = generatedTree();
    tree.m_strList = "src/app.lst";
    tree.m_isBuildTargetSet = true;
    return tree;
}

STree searchTree()
{
    STree tree;
    std::string list;
    for (int i = 0; i < SEARCH_FOLDERS; ++i) {
        tree.m_folders.push_back("fw/inc/d" + std::to_string(i));
        list += "-I inc/d" + std::to_string(i) + "\n";
    }
    std::string source;
    for (int i = 0; i < SEARCH_HEADERS; ++i) {
        tree.m_files.push_back({"fw/h" + std::to_string(i) + ".h",
                                "#define H" + std::to_string(i) + " " + std::to_string(i) + "\n"});
        source += "#include \"h" + std::to_string(i) + ".h\"\n";
    }
    source += "long long r;\nint main(void) { r = H1 + H" + std::to_string(SEARCH_HEADERS - 1) + "; return 0; }\n";
    tree.m_files.push_back({"fw/src/main.c", source});
    tree.m_files.push_back({"fw/app.lst", list + "src/main.c\n"});
    tree.m_strList = "fw/app.lst";
    return tree;
}

const STree &firmware()
{
    static const STree tree = firmwareTree();
    return tree;
}

const STree &search()
{
    static const STree tree = searchTree();
    return tree;
}

// One simulated IDE of the connection library in binFolder, its own copy
// of the tree, its primary list naming the tree's list file and, for the
// firmware, its build target holding the Defines and the include folders.
class Ide {
public:
    Ide(const std::string &binFolder, const std::string &name, const STree &tree)
        : m_folder("velm_bench_")
    {
        const std::string library = binFolder + "/" + DUVALINK_DLL_NAME;
        m_pLibrary = dlopen(library.c_str(), RTLD_NOW);
        if (m_pLibrary == nullptr) {
            throw std::runtime_error("no simulator at " + library);
        }
        for (const std::string &folder : tree.m_folders) {
            std::filesystem::create_directories(m_folder.file(folder));
        }
        for (const SFile &file : tree.m_files) {
            const std::filesystem::path path = m_folder.file(file.m_strPath);
            std::filesystem::create_directories(path.parent_path());
            std::ofstream(path) << file.m_strText;
        }
        // The library's second IDE joins the first rather than resetting it.
        static std::set<void *> resetLibraries;
        if (resetLibraries.insert(m_pLibrary).second) {
            velm_bench::exported<PFN_DuvalinkSim_Reset>(m_pLibrary, "DuvalinkSim_Reset")();
        }
        DWORD processId = 0;
        WORD port = 0;
        const std::string workspace = m_folder.file(name + ".xjrf");
        velm_bench::exported<PFN_DuvalinkSim_CreateInstance>(m_pLibrary, "DuvalinkSim_CreateInstance")(
            workspace.c_str(), name.c_str(), nullptr, &processId, &port);
        m_manager = std::make_shared<velm::ConnectionMgr>(binFolder);
        m_manager->connect(processId);
        if (tree.m_isBuildTargetSet) {
            velm::CProjectController project(m_manager);
            for (const std::string &define : defines()) {
                project.options().add(BUILD_TARGET, "Defines", define);
            }
            for (int folder = 0; folder < FOLDERS; ++folder) {
                project.options().add(BUILD_TARGET, "IncludePaths", m_folder.file(folderName(folder)));
            }
        }
        m_loader = std::make_shared<velm::CLoaderController>(m_manager);
        m_loader->clearDownloadList(velm::CLoaderController::DLIST_PRIMARY);
        m_loader->addToDownloadList(velm::CLoaderController::DLIST_PRIMARY, m_folder.file(tree.m_strList), true, "");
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

// One IDE for each library and tree, made at its first use: a static of its
// own, so that it goes before the library's simulator, which its making
// started.
template <int Which>
Ide *madeIde(const std::string &binFolder, const std::string &name, const STree &tree)
{
    static Ide made(binFolder, name, tree);
    return &made;
}

// This build's IDE for a tree, or null with the benchmark ended by the
// reason.
Ide *ide(benchmark::State &state, const STree &tree)
{
    try {
        const std::string folder = velm_bench::binFolder();
        return &tree == &firmware() ? madeIde<0>(folder, "this0", tree) : madeIde<1>(folder, "this1", tree);
    } catch (const std::exception &e) {
        state.SkipWithError((std::string("no IDE: ") + e.what()).c_str());
        return nullptr;
    }
}

Ide *baselineIde(benchmark::State &state, const STree &tree)
{
    try {
        const std::string folder = baselineFolder();
        return &tree == &firmware() ? madeIde<2>(folder, "baseline0", tree) : madeIde<3>(folder, "baseline1", tree);
    } catch (const std::exception &e) {
        state.SkipWithError((std::string("no IDE of 3ebd7ad: ") + e.what()).c_str());
        return nullptr;
    }
}

// Downloads in the IDE given for as long as the state asks.
void downloadLoop(benchmark::State &state, Ide *shared, const char *counter, int count)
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
    state.counters[counter] = count;
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_DownloadTenThousandLines(benchmark::State &state)
{
    downloadLoop(state, ide(state, firmware()), "lines", LINES);
}
BENCHMARK(BM_DownloadTenThousandLines)->Unit(benchmark::kMillisecond);

void BM_IncludeSearchTenThousandFolders(benchmark::State &state)
{
    downloadLoop(state, ide(state, search()), "folders", SEARCH_FOLDERS);
}
BENCHMARK(BM_IncludeSearchTenThousandFolders)->Unit(benchmark::kMillisecond);

// The same downloads in 3ebd7ad's simulator alone (for a profile of either
// side, say).
void downloadIn3ebd7ad(benchmark::State &state)
{
    downloadLoop(state, baselineIde(state, firmware()), "lines", LINES);
}

void includeSearchIn3ebd7ad(benchmark::State &state)
{
    downloadLoop(state, baselineIde(state, search()), "folders", SEARCH_FOLDERS);
}

// This build's download of a tree and 3ebd7ad's in turns; the figure is the
// median of the rounds' ratios.
void downloadsVs3ebd7ad(benchmark::State &state, const STree &tree, const char *counter, int count)
{
    Ide *measured = ide(state, tree);
    Ide *reference = measured != nullptr ? baselineIde(state, tree) : nullptr;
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
    state.counters[counter] = count;
}

void downloadVs3ebd7ad(benchmark::State &state)
{
    downloadsVs3ebd7ad(state, firmware(), "lines", LINES);
}

void includeSearchVs3ebd7ad(benchmark::State &state)
{
    downloadsVs3ebd7ad(state, search(), "folders", SEARCH_FOLDERS);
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
        benchmark::RegisterBenchmark("BM_IncludeSearchTenThousandFoldersIn3ebd7ad", includeSearchIn3ebd7ad)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark("BM_IncludeSearchVs3ebd7ad", includeSearchVs3ebd7ad)
            ->Unit(benchmark::kMillisecond)
            ->Iterations(velmbench::rounds(15));
    } else {
        std::fprintf(stderr, "no simulator of 3ebd7ad at %s (VELM_BENCH_BASELINE names its release tree): "
                             "this build's downloads run alone\n", baseline.c_str());
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
