/*
 * Keeps the running IDE instances in one registry, and carries out resets and program loads on an
 * instance's target. The registry creates an instance with its own process id and port, then finds
 * it again by id, by host and port, or by a query. Names are normalised on creation and again on
 * lookup, so the comparisons rely on both sides having the same form. Resets and loads go through
 * Instance, which updates the target and the test variables, generation count and change reason in
 * its IDE state together. The cores of a multicore workspace are linked only by file name: a
 * secondary core's workspace carries a numbered suffix.
 */
#include "instance.h"

#include <algorithm>
#include <cctype>
#include <utility>

#include "download.h"
#include "files/filenames.h"

namespace duvasim {

namespace {

const char CORE_SUFFIX[] = "-core";
const char CORE_OPTIONS[] = "/KADRO/MC.Cores";
const char LOCAL_HOSTS[][16] = {"localhost", "127.0.0.1"};
// What made the target's last generation, as the test interface names it.
const char TARGET_RESET[] = "reset";
const char TARGET_DOWNLOAD[] = "download";

// The cast to unsigned char is needed because std::tolower is undefined for negative char values,
// which bytes above 127 can be. The length never changes, which equalNoCase relies on to reject
// unequal sizes first.
std::string lowerWithSlashes(const std::string &text)
{
    std::string result(text);
    for (char &c : result) {
        c = c == '\\' ? '/' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return result;
}

// The words of the HIL unit's channels as they stand: the unit drives them,
// so a reset or a download of the target leaves them as they are.
std::vector<std::pair<uint32_t, uint32_t>> channelWords(const HILUnit &hil, const target::Memory &memory)
{
    // Stays empty when no HIL unit is present, so restoreWords then writes nothing.
    std::vector<std::pair<uint32_t, uint32_t>> words;
    if (hil.isPresent()) {
        for (size_t position = 0; position < hil.channels().size(); ++position) {
            uint32_t word = 0;
            memory.load(HILUnit::address(position), 4, word);
            words.emplace_back(HILUnit::address(position), word);
        }
    }
    return words;
}

void restoreWords(target::Memory &memory, const std::vector<std::pair<uint32_t, uint32_t>> &words)
{
    for (const auto &word : words) {
        memory.store(word.first, 4, word.second);
    }
}

bool equalNoCase(const std::string &a, const std::string &b)
{
    return a.size() == b.size() && lowerWithSlashes(a) == lowerWithSlashes(b);
}

}  // namespace

IDEState::IDEState() : m_downloadListOptions(m_downloadList)
{
    // The window starts as 1280 by 800 pixels: 1320 - 40 wide and 830 - 30 high.
    m_window.m_nLeft = 40;
    m_window.m_nTop = 30;
    m_window.m_nRight = 1320;
    m_window.m_nBottom = 830;
    m_window.m_dwProcessId = 0;
    m_options.bind(DownloadListOptions::URL, &m_downloadListOptions);
    m_options.attachDocuments(&m_documents);
}

// Core 0 is the primary and keeps its own workspace name. For another core the suffix goes before
// the extension: "d/app.x" with core 2 gives "d/app-core2.x".
std::string Instance::coreWorkspace(DWORD core) const
{
    if (core == 0) {
        return m_strWorkspace;
    }
    const std::string suffix = CORE_SUFFIX + std::to_string(core);
    const size_t separator = m_strWorkspace.find_last_of("/\\");
    const size_t dot = m_strWorkspace.rfind('.');
    // A dot before the last separator belongs to a folder, as in "a.b/app", so the suffix goes at
    // the end: "a.b/app-core2".
    if (dot == std::string::npos || (separator != std::string::npos && dot < separator)) {
        return m_strWorkspace + suffix;
    }
    return m_strWorkspace.substr(0, dot) + suffix + m_strWorkspace.substr(dot);
}

// Reads the core number back out of the name coreWorkspace builds. In "app-core12.x" the name ends
// at 10, the digits start at 8 and "-core" is found at 3, giving 12. A name without this form
// counts as core 0.
DWORD Instance::coreIndex() const
{
    const size_t separator = m_strWorkspace.find_last_of("/\\");
    const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
    size_t end = m_strWorkspace.rfind('.');
    if (end == std::string::npos || end < nameStart) {
        end = m_strWorkspace.size();
    }
    size_t digits = end;
    while (digits > nameStart && std::isdigit(static_cast<unsigned char>(m_strWorkspace[digits - 1]))) {
        --digits;
    }
    const size_t suffixLength = sizeof(CORE_SUFFIX) - 1;
    // The suffix must lie wholly inside the file name, so a folder name can't supply part of it.
    // The limit of four digits also keeps std::stoul from overflowing.
    if (digits == end || end - digits > 4 || digits < nameStart + suffixLength ||
        m_strWorkspace.compare(digits - suffixLength, suffixLength, CORE_SUFFIX) != 0) {
        return 0;
    }
    return static_cast<DWORD>(std::stoul(m_strWorkspace.substr(digits, end - digits)));
}

// A folder chosen explicitly wins, even an empty one. Otherwise it is the workspace's folder
// without its trailing slash, except that a bare "/" is kept, since removing it would leave no
// root.
std::string Instance::hostFolder() const
{
    if (m_ide->m_isHostFolderChosen) {
        return m_ide->m_strHostFolder;
    }
    std::string folder = workspaceFolderOf(m_strWorkspace);
    if (folder.size() > 1 && folder.back() == '/') {
        folder.pop_back();
    }
    return folder;
}

// The target is made on first use, so callers never have to check for null.
target::Target &Instance::target()
{
    if (m_target == nullptr) {
        m_target = std::make_shared<target::Target>();
    }
    return *m_target;
}

void Instance::resetTarget()
{
    // The words must be read before the reset and written back after it.
    const auto channels = channelWords(m_ide->m_hil, target().memory());
    target().reset();
    restoreWords(target().memory(), channels);
    m_ide->m_testCases.m_variables.targetReset();
    m_ide->m_dwTargetGeneration++;
    m_ide->m_strTargetChange = TARGET_RESET;
}

// With isCode false only symbols are loaded, so memory isn't saved and restored. Both kinds still
// count as a download and start a new generation.
void Instance::loadProgram(std::shared_ptr<const target::Program> program, bool isCode)
{
    if (isCode) {
        const auto channels = channelWords(m_ide->m_hil, target().memory());
        target().load(std::move(program));
        restoreWords(target().memory(), channels);
    } else {
        target().loadSymbols(std::move(program));
    }
    m_ide->m_testCases.m_variables.programLoaded();
    m_ide->m_dwTargetGeneration++;
    m_ide->m_strTargetChange = TARGET_DOWNLOAD;
    m_ide->m_dwDownloads++;
}

// Destroys the instances, so pointers and references handed out earlier become invalid. Ids and
// ports start again from their first values.
void InstanceRegistry::reset()
{
    m_instances.clear();
    m_dwNextProcessId = FIRST_PROCESS_ID;
    m_wNextPort = FIRST_TCP_PORT;
}

Instance &InstanceRegistry::create(const std::string &workspace, const std::string &instanceId,
                                   const std::string &host)
{
    std::unique_ptr<Instance> instance = std::make_unique<Instance>();
    instance->m_dwProcessId = m_dwNextProcessId;
    instance->m_wTCPPort = m_wNextPort;
    instance->m_strWorkspace = workspaceFileName(workspace);
    instance->m_strInstanceId = instanceId;
    // Every local spelling is stored as an empty host, because isSameHost normalises only the host
    // asked for, not the stored one.
    instance->m_strHost = isSameHost(std::string(), host.c_str()) ? std::string() : host;
    m_dwNextProcessId += PROCESS_ID_STEP;
    ++m_wNextPort;
    m_instances.push_back(std::move(instance));
    // The vector holds pointers, so this reference stays valid while later instances are added,
    // until the instance is removed or the registry reset.
    return *m_instances.back();
}

void InstanceRegistry::remove(DWORD processId)
{
    m_instances.erase(std::remove_if(m_instances.begin(), m_instances.end(),
                                     [processId](const std::unique_ptr<Instance> &instance) {
                                         return instance->m_dwProcessId == processId;
                                     }),
                      m_instances.end());
}

Instance *InstanceRegistry::findByProcessId(DWORD processId)
{
    for (auto &instance : m_instances) {
        if (instance->m_dwProcessId == processId) {
            return instance.get();
        }
    }
    return nullptr;
}

Instance *InstanceRegistry::findByPort(const char *host, DWORD tcpPort)
{
    for (auto &instance : m_instances) {
        if (instance->m_wTCPPort == tcpPort && isSameHost(instance->m_strHost, host)) {
            return instance.get();
        }
    }
    return nullptr;
}

// Where several instances match, the one created earliest is returned.
Instance *InstanceRegistry::findFirst(const InstanceQuery &query)
{
    const std::string workspace = wantedWorkspace(query);
    for (auto &instance : m_instances) {
        if (matches(*instance, query, workspace)) {
            return instance.get();
        }
    }
    return nullptr;
}

std::vector<Instance *> InstanceRegistry::findAll(const InstanceQuery &query)
{
    std::vector<Instance *> found;
    const std::string workspace = wantedWorkspace(query);
    for (auto &instance : m_instances) {
        if (matches(*instance, query, workspace)) {
            found.push_back(instance.get());
        }
    }
    return found;
}

std::string InstanceRegistry::wantedWorkspace(const InstanceQuery &query)
{
    // The empty result for a null workspace is never compared: matches tests the query's pointer
    // again and accepts any workspace.
    return query.m_pszWorkspace != nullptr ? workspaceFileName(query.m_pszWorkspace) : std::string();
}

bool InstanceRegistry::matches(const Instance &instance, const InstanceQuery &query, const std::string &workspace)
{
    // A null host means the local machine, not any host, whereas a null instance id or workspace
    // places no restriction. The instance id must match exactly, including case.
    if (!isSameHost(instance.m_strHost, query.m_pszHost)) {
        return false;
    }
    if (query.m_pszInstanceId != nullptr && instance.m_strInstanceId != query.m_pszInstanceId) {
        return false;
    }
    return query.m_pszWorkspace == nullptr || isSameWorkspace(instance.m_strWorkspace, workspace);
}

// A missing or empty host, "localhost" and 127.0.0.1 all name the local
// machine; other hosts compare without regard to case.
bool InstanceRegistry::isSameHost(const std::string &instanceHost, const char *host)
{
    std::string wanted = host != nullptr ? host : "";
    for (const char *local : LOCAL_HOSTS) {
        if (equalNoCase(wanted, local)) {
            wanted.clear();
        }
    }
    return equalNoCase(instanceHost, wanted);
}

// Workspace paths compare as Windows compares them: without regard to case,
// either separator.
bool InstanceRegistry::isSameWorkspace(const std::string &a, const std::string &b)
{
    return equalNoCase(a, b);
}

// Fits the per-core option list to the count in the primary and in each secondary core that has an
// instance. With a count of 3, cores 1 and 2 are looked up by their suffixed workspaces on the
// primary's host.
void InstanceRegistry::setCoreCount(Instance &primary, DWORD count)
{
    primary.m_dwNumCores = count;
    primary.m_ide->m_options.fitList(CORE_OPTIONS, count);
    // Each core's IDE is asked for the options of any core, as the test bench
    // sets a core's breakpoint mode through that core's own connection.
    for (DWORD core = 1; core < count; ++core) {
        // The query keeps only a raw pointer, so this string must outlive the findFirst call.
        const std::string workspace = primary.coreWorkspace(core);
        InstanceQuery query;
        query.m_pszHost = primary.m_strHost.c_str();
        query.m_pszWorkspace = workspace.c_str();
        // A core without an open instance is skipped.
        if (Instance *instance = findFirst(query)) {
            instance->m_ide->m_options.fitList(CORE_OPTIONS, count);
        }
    }
}

}  // namespace duvasim
