// The simulated IDE instances of this process: each with a synthetic process
// id and TCP port, its workspace file, instance id and host.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "analyzers/documents.h"
#include "daqunit.h"
#include "downloadlist.h"
#include "duvalink.h"
#include "flash.h"
#include "hilunit.h"
#include "jtagport.h"
#include "options.h"
#include "project.h"
#include "target/target.h"
#include "test/systemtest.h"
#include "test/testcases.h"

namespace duvasim {

// What an IDE instance keeps for its users: its options (which its
// workspace file stores), the primary download list (which its options show)
// and the target download list, its main window and message-box hooks.
struct IDEState {
    enum EWindowState { WINDOW_NORMAL, WINDOW_MINIMIZED, WINDOW_MAXIMIZED };

    static constexpr DWORD DEFAULT_CAPABILITIES = 0xF;  // debug, trace, profiler, coverage

    IDEState();
    IDEState(const IDEState &) = delete;
    IDEState &operator=(const IDEState &) = delete;

    DownloadList m_downloadList;
    DownloadList m_targetDownloadList;
    DownloadListOptions m_downloadListOptions;
    OptionTree m_options;
    SApplicationInfo m_window;
    EWindowState m_windowState = WINDOW_NORMAL;
    bool m_isActive = false;
    bool m_isHookDuvalinkCalls = false;
    bool m_isHookAll = false;
    DWORD m_dwCapabilities = DEFAULT_CAPABILITIES;
    DWORD m_dwKadroDisconnects = 0;
    test::TestCases m_testCases;
    test::SystemTest m_systemTest;
    // The CPU family DuvalinkDebug::GetInfo reports; the memory map stays ARM's.
    WORD m_wCPUFamily = CCPUInfo::cpu_ARM;
    // Where the IDE's host files live once a test chose it (empty: no host
    // files); until then the workspace's folder (Instance::hostFolder).
    bool m_isHostFolderChosen = false;
    std::string m_strHostFolder;
    // Open documents and the terminal; their options show below "/Document/".
    Documents m_documents;
    // The hardware-in-the-loop unit; its channels are words of the target.
    HILUnit m_hil;
    ProjectState m_project;
    // The device-programming unit; the flash it programs is the target's.
    FlashUnit m_flash;
    // The debug port's services of this core.
    JtagPort m_jtag;
    TlbUnit m_tlb;
    DaqUnit m_daq;
    // Counts the resets of the target and the programs given to it, through
    // the doors Instance::resetTarget and Instance::loadProgram; the test
    // interface reports it with what made the last, so that a test run can
    // tell that its target was restarted under it.
    DWORD m_dwTargetGeneration = 0;
    std::string m_strTargetChange;
    // The programs given to the target (Instance::loadProgram).
    DWORD m_dwDownloads = 0;
    // The test interface's change count: moved whenever an answer of it
    // finds the numbers of the test case used last, the target's generation
    // or the last run's end other than at its previous answer.
    DWORD m_dwTestChanges = 0;
    DWORD m_adwTestSeen[3] = {0, 0, 0};
};

struct Instance {
    DWORD m_dwProcessId = 0;
    WORD m_wTCPPort = 0;
    std::string m_strWorkspace;
    std::string m_strInstanceId;
    std::string m_strHost;        // empty: the local machine
    DWORD m_dwNumClients = 0;
    DWORD m_dwNumCores = 1;
    // Shared by the copies that enumeration makes.
    std::shared_ptr<IDEState> m_ide = std::make_shared<IDEState>();

    // The workspace of a core, the primary core being 0.
    std::string coreWorkspace(DWORD core) const;
    // The core this instance is: k for a workspace that coreWorkspace(k) names, else 0.
    DWORD coreIndex() const;
    // The folder of the IDE's host files: the chosen one, else the folder
    // that download files are taken from; empty: none.
    std::string hostFolder() const;
    // The simulated target, made on first use.
    target::Target &target();
    // The doors of every reset of the target and of every program given to
    // it (its code, or with isCode false its symbols only): each begins a
    // new generation of the target.
    void resetTarget();
    void loadProgram(std::shared_ptr<const target::Program> program, bool isCode);

private:
    std::shared_ptr<target::Target> m_target;
};

// What Launch looks for: null fields match anything.
struct InstanceQuery {
    const char *m_pszHost = nullptr;
    const char *m_pszInstanceId = nullptr;
    const char *m_pszWorkspace = nullptr;
};

class InstanceRegistry {
public:
    static constexpr DWORD FIRST_PROCESS_ID = 4100;
    static constexpr DWORD PROCESS_ID_STEP = 4;
    static constexpr WORD FIRST_TCP_PORT = 5800;

    void reset();
    Instance &create(const std::string &workspace, const std::string &instanceId, const std::string &host);
    void remove(DWORD processId);

    Instance *findByProcessId(DWORD processId);
    Instance *findByPort(const char *host, DWORD tcpPort);
    Instance *findFirst(const InstanceQuery &query);
    std::vector<Instance *> findAll(const InstanceQuery &query);
    // The target of primary has count cores: the primary and the instances of
    // its cores that exist get per-core options for each ("/KADRO/MC.Cores").
    void setCoreCount(Instance &primary, DWORD count);
    size_t size() const { return m_instances.size(); }

    // The workspace file that a query names, found once for all instances.
    static std::string wantedWorkspace(const InstanceQuery &query);
    // workspace: wantedWorkspace(query).
    static bool matches(const Instance &instance, const InstanceQuery &query, const std::string &workspace);
    static bool isSameHost(const std::string &instanceHost, const char *host);
    static bool isSameWorkspace(const std::string &a, const std::string &b);

private:
    std::vector<std::unique_ptr<Instance>> m_instances;
    DWORD m_dwNextProcessId = FIRST_PROCESS_ID;
    WORD m_wNextPort = FIRST_TCP_PORT;
};

}  // namespace duvasim
