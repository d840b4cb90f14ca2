// The simulator beside a benchmark program, one IDE instance started in it,
// connected and holding a program: what the benchmarks that drive the
// simulated target through the SDK share. The instance's workspace lies in
// a private folder of the run, where the IDE's host keeps its files, so that
// two runs at once share nothing and no name in /tmp can be guessed.
#ifndef VELM_BENCH_SIMCONNECTION_H
#define VELM_BENCH_SIMCONNECTION_H

#include <dlfcn.h>

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "../tests/support/scratchfolder.h"
#include "core/connectionmgr.h"
#include "duvalinksim.h"

namespace velm_bench {

inline std::string binFolder()
{
    return std::filesystem::read_symlink("/proc/self/exe").parent_path().string();
}

template <class Function>
Function exported(void *library, const char *name)
{
    void *symbol = dlsym(library, name);
    if (symbol == nullptr) {
        throw std::runtime_error(std::string("no export ") + name);
    }
    return reinterpret_cast<Function>(symbol);
}

struct SimConnection {
    // workspaceName: the workspace file's name in the private folder.
    SimConnection(const std::string &workspaceName, const char *program)
        : folder("velm_bench_"), workspace(folder.file(workspaceName))
    {
        const std::string path = binFolder() + "/" + DUVALINK_DLL_NAME;
        library = dlopen(path.c_str(), RTLD_NOW);
        if (library == nullptr) {
            throw std::runtime_error("no simulator at " + path);
        }
        exported<PFN_DuvalinkSim_Reset>(library, "DuvalinkSim_Reset")();
        DWORD processId = 0;
        WORD port = 0;
        exported<PFN_DuvalinkSim_CreateInstance>(library, "DuvalinkSim_CreateInstance")(
            workspace.c_str(), "bench", nullptr, &processId, &port);
        manager = std::make_shared<velm::ConnectionMgr>(binFolder());
        manager->connect(processId);
        if (exported<PFN_DuvalinkSim_LoadProgram>(library, "DuvalinkSim_LoadProgram")(
                processId, "bench.c", program, nullptr, 0) != 0) {
            throw std::runtime_error("the program does not compile");
        }
    }
    ~SimConnection()
    {
        manager->disconnect();
        std::error_code ignored;
        for (const std::string &name : folder.names()) {
            std::filesystem::remove_all(folder.file(name), ignored);
        }
    }
    SimConnection(const SimConnection &) = delete;
    SimConnection &operator=(const SimConnection &) = delete;

    velm::testsupport::CScratchFolder folder;
    std::string workspace;
    void *library = nullptr;
    velm::ConnectionMgrSPtr manager;
};

}  // namespace velm_bench

#endif
