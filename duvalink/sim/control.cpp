// The DuvalinkSim_ exports through which tests steer the simulator.
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <cstdio>
#include <cstring>

#include "analyzers/trace.h"
#include "debugfacet.h"
#include "descriptors.h"
#include "download.h"
#include "eclipse/globals.h"
#include "eclipse/objects.h"
#include "eclipse/plugindata.h"
#include "duvalinksim.h"
#include "files/filenames.h"
#include "instance.h"
#include "librarylock.h"
#include "simulator.h"
#include "target/target.h"

// C linkage keeps the exported name unmangled, so it can be looked up by its plain name. The
// visibility attribute exports the function even when the library is built with hidden symbols.
#define DUVALINK_EXPORT extern "C" __attribute__((visibility("default")))

using duvasim::Simulator;

namespace {

// Turns a null pointer into an empty string, because a std::string must not be built from null.
// The exports that use it therefore treat null and "" alike.
std::string textOf(const char *text)
{
    return text != nullptr ? text : std::string();
}

}  // namespace

DUVALINK_EXPORT void DuvalinkSim_Reset()
{
    // The lock object lives until the function returns, so all the work below falls within its
    // scope. Each export here starts with one, before it touches shared state.
    const duvasim::LibraryLock lock;
    Simulator::instance().reset();
    // The trace buffer size is set through a free function and not through the Simulator, so it is
    // put back by a call of its own.
    duvasim::setTraceBufferSize(duvasim::DEFAULT_TRACE_BUFFER_SIZE);
}

// Null texts become empty strings. Both outputs are optional, and the only result is 0.
DUVALINK_EXPORT int DuvalinkSim_CreateInstance(const char *workspace, const char *instanceId, const char *host,
                                               DWORD *processId, WORD *tcpPort)
{
    const duvasim::LibraryLock lock;
    // The process id and port are read from the created instance while the lock is still held.
    duvasim::Instance &instance =
        Simulator::instance().instances().create(textOf(workspace), textOf(instanceId), textOf(host));
    if (processId != nullptr) {
        *processId = instance.m_dwProcessId;
    }
    if (tcpPort != nullptr) {
        *tcpPort = instance.m_wTCPPort;
    }
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_InstanceCount()
{
    const duvasim::LibraryLock lock;
    return static_cast<int>(Simulator::instance().instances().size());
}

// Answers 1 or 0, which lets a caller tell an unknown process from a zero result of
// DuvalinkSim_InstructionCount.
DUVALINK_EXPORT int DuvalinkSim_HasInstance(DWORD processId)
{
    const duvasim::LibraryLock lock;
    return Simulator::instance().instances().findByProcessId(processId) != nullptr ? 1 : 0;
}

DUVALINK_EXPORT int DuvalinkSim_SetCoreCount(DWORD processId, DWORD count)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = Simulator::instance().instances().findByProcessId(processId);
    // A count of zero is refused with the same -1 as an unknown process, and the instance keeps
    // its cores.
    if (instance == nullptr || count == 0) {
        return -1;
    }
    Simulator::instance().instances().setCoreCount(*instance, count);
    return 0;
}

DUVALINK_EXPORT void DuvalinkSim_SetIDEVersion(BYTE major, BYTE minor, WORD build)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().setIDEVersion(major, minor, build);
}

DUVALINK_EXPORT void DuvalinkSim_SetServerVersion(DWORD version)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().setServerVersion(version);
}

DUVALINK_EXPORT void DuvalinkSim_SetLibraryVersion(DWORD packedVersion)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().setLibraryVersion(packedVersion);
}

// The plan takes no process id: it is handed to the one Simulator object, not to an instance.
DUVALINK_EXPORT void DuvalinkSim_FailNext(const char *operation, HRESULT code, const char *message)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().failNext(textOf(operation), code, textOf(message));
}

DUVALINK_EXPORT void DuvalinkSim_SetLastMessage(HRESULT kind, const char *text)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().setLastMessage(kind, textOf(text));
}

// Returns nothing, so the caller is not told here whether the process id was known.
DUVALINK_EXPORT void DuvalinkSim_LoseConnection(DWORD processId)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().loseConnection(processId);
}

DUVALINK_EXPORT const char *DuvalinkSim_Journal()
{
    const duvasim::LibraryLock lock;
    // The lock ends with the return, so it does not cover the caller's reading of the text.
    return Simulator::instance().journalText();
}

DUVALINK_EXPORT void DuvalinkSim_ClearJournal()
{
    const duvasim::LibraryLock lock;
    Simulator::instance().clearJournal();
}

DUVALINK_EXPORT void DuvalinkSim_InterruptAtCall(DWORD calls)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().interruptAtCall(calls);
}

DUVALINK_EXPORT int DuvalinkSim_RevertOptions(DWORD processId, const char *url)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = Simulator::instance().instances().findByProcessId(processId);
    // The null test has to come first, since the revert goes through the instance. An unknown
    // process and a refused revert both give -1, while DuvalinkSim_SetRawOption separates them as
    // -1 and -2.
    if (instance == nullptr || !instance->m_ide->m_options.revert(textOf(url)).ok()) {
        return -1;
    }
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_SetCapabilities(DWORD processId, DWORD capabilities)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = Simulator::instance().instances().findByProcessId(processId);
    if (instance == nullptr) {
        return -1;
    }
    // Replaces the whole value; bits that the caller leaves out are cleared, not kept.
    instance->m_ide->m_dwCapabilities = capabilities;
    return 0;
}

DUVALINK_EXPORT void DuvalinkSim_OverrideNextListSize(DWORD size)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().overrideNextListSize(size);
}

DUVALINK_EXPORT void DuvalinkSim_AnswerNextPathAs(DWORD kind)
{
    const duvasim::LibraryLock lock;
    Simulator::instance().answerNextPathAs(kind);
}

DUVALINK_EXPORT int DuvalinkSim_SetRawOption(DWORD processId, const char *url, const char *text)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = Simulator::instance().instances().findByProcessId(processId);
    if (instance == nullptr) {
        return -1;
    }
    // The result code separates a refused option, -2, from an unknown process, -1.
    return instance->m_ide->m_options.setRaw(textOf(url), textOf(text)).ok() ? 0 : -2;
}

namespace {

// Null when no instance has the process id. It takes no lock itself, so the caller must already
// hold the LibraryLock, and must keep it while using the pointer.
duvasim::Instance *instanceOf(DWORD processId)
{
    return Simulator::instance().instances().findByProcessId(processId);
}

}  // namespace

// Compiles one source text as a partition of its own and loads the program into the instance.
// Returns -1 for an unknown process, -2 when no program came out and 0 once it is loaded. A failed
// compile leaves the instance's program and download list as they were.
DUVALINK_EXPORT int DuvalinkSim_LoadProgram(DWORD processId, const char *name, const char *source, char *message,
                                            DWORD messageSize)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    duvasim::target::PartitionInput partition;
    partition.m_strPath = textOf(name);
    // The name serves both as the partition's path and as the name of its single source.
    partition.m_sources.push_back(duvasim::target::SourceText{textOf(name), textOf(source)});
    duvasim::target::CompileResult compiled = duvasim::target::compile({partition});
    const std::string text = duvasim::diagnosticsText(compiled.m_diagnostics);
    // Written before the program is tested, so the diagnostics reach the caller on failure as well
    // as on success. snprintf cuts the text to messageSize - 1 characters and ends it with a zero;
    // size 0 is left out because there is no room even for that.
    if (message != nullptr && messageSize > 0) {
        std::snprintf(message, messageSize, "%s", text.c_str());
    }
    if (compiled.m_program == nullptr) {
        return -2;
    }
    instance->loadProgram(compiled.m_program, true);
    // The IDE then names a download file with symbols, as after a download,
    // unless its list names files of its own.
    if (instance->m_ide->m_downloadList.m_files.empty()) {
        duvasim::DownloadFile file;
        file.m_strPath = textOf(name);
        instance->m_ide->m_downloadList.add(file);
    }
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_SetClock(DWORD processId, uint64_t hz)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    instance->target().setClock(hz);
    return 0;
}

// Finds a register by its exact lower-case name: pc, psw, fp, sp, lr, or r with a number below
// NUM_REGISTERS. Returns -1 for an unknown process and -2 for an unknown name, and leaves value
// untouched in both cases.
DUVALINK_EXPORT int DuvalinkSim_ReadRegister(DWORD processId, const char *name, DWORD *value)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    const duvasim::target::Cpu &cpu = instance->target().cpu();
    const std::string wanted = textOf(name);
    DWORD found = 0;
    if (wanted == "pc") {
        found = cpu.pc();
    } else if (wanted == "psw") {
        found = cpu.psw();
    } else if (wanted == "fp") {
        found = cpu.reg(duvasim::target::REG_FP);
    } else if (wanted == "sp") {
        found = cpu.reg(duvasim::target::REG_SP);
    } else if (wanted == "lr") {
        found = cpu.reg(duvasim::target::REG_LR);
    } else {
        unsigned index = 0;
        char rest = 0;
        // The %c catches trailing text: "r5x" fills two fields and is refused. As %u also accepts
        // leading zeros, signs and blanks, the name is rebuilt from the number and compared, so
        // "r05" parses as 5 but is refused because it is not "r5".
        if (std::sscanf(wanted.c_str(), "r%u%c", &index, &rest) != 1 || index >= duvasim::target::NUM_REGISTERS ||
            wanted != "r" + std::to_string(index)) {
            return -2;
        }
        found = cpu.reg(index);
    }
    // A null value is allowed, which turns the call into a test of whether the register name
    // exists.
    if (value != nullptr) {
        *value = found;
    }
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_ReadWord(DWORD processId, DWORD address, DWORD *value)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    uint32_t word = 0;
    // A refused read returns -2 before the output is written, so the caller's value keeps its old
    // content.
    if (!instance->target().cpu().readWord(address, word)) {
        return -2;
    }
    if (value != nullptr) {
        *value = word;
    }
    return 0;
}

// Maps a code address to the source file and line of the loaded program. The two outputs are
// independent and either may be null; a path too long for the buffer is cut and still ends with a
// zero.
DUVALINK_EXPORT int DuvalinkSim_AddressSource(DWORD processId, DWORD address, char *file, DWORD fileSize,
                                              DWORD *line)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    const duvasim::target::Program *program = instance->target().program();
    // No loaded program and an address without a line entry both give a null row, and so share the
    // result -2.
    const duvasim::target::LineEntry *row = program != nullptr ? program->lineAt(address) : nullptr;
    // The null test guards the module test: with no program, row is null and program is not
    // dereferenced. The module number must be in range because it indexes m_modules below.
    if (row == nullptr || row->m_dwModule >= program->m_modules.size()) {
        return -2;
    }
    if (file != nullptr && fileSize > 0) {
        std::snprintf(file, fileSize, "%s", program->m_modules[row->m_dwModule].fullPath().c_str());
    }
    if (line != nullptr) {
        *line = row->m_dwLine;
    }
    return 0;
}

DUVALINK_EXPORT uint64_t DuvalinkSim_InstructionCount(DWORD processId)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    // An unknown process gives 0, the same as a processor that has executed nothing.
    return instance != nullptr ? instance->target().cpu().instructions() : 0;
}

DUVALINK_EXPORT long DuvalinkSim_LiveEclipseRoots()
{
    const duvasim::LibraryLock lock;
    // Counts for the whole library, not for one instance, so it takes no process id.
    return duvasim::eclipse::liveRoots().load();
}

DUVALINK_EXPORT int DuvalinkSim_SetCPUFamily(DWORD processId, WORD family)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    instance->m_ide->m_wCPUFamily = family;
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_SetHostFolder(DWORD processId, const char *folder)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    const std::string path = textOf(folder);
    // An empty path skips the folder test and is accepted; any other path must name an existing
    // folder, or -2 is returned and the old setting stays.
    if (!path.empty() && !duvasim::isFolder(path)) {
        return -2;
    }
    instance->m_ide->m_strHostFolder = path;
    // Set for an empty path too, so an empty folder that was chosen differs from one that was
    // never set.
    instance->m_ide->m_isHostFolderChosen = true;
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_AddCatalogueSymbol(DWORD processId, DWORD kind, const char *scope, const char *name,
                                                   const solvane::SType2 *type)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    // Scope, name and type are passed on as they came, without textOf, so a null stays null for
    // addCatalogueSymbol. A symbol it refuses gives -2.
    return duvasim::eclipse::addCatalogueSymbol(*instance, kind, scope, name, type) ? 0 : -2;
}

DUVALINK_EXPORT void DuvalinkSim_FillNextTextBuffer()
{
    const duvasim::LibraryLock lock;
    duvasim::eclipse::fillNextTextBuffer();
}

DUVALINK_EXPORT int DuvalinkSim_SetDocumentBusy(DWORD processId, DWORD statusQueries)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    // The number is a count of status queries, not a time.
    instance->m_ide->m_documents.setBusyQueries(statusQueries);
    return 0;
}

// Compares the type of an export with its PFN_ type while compiling. If a signature changes on one
// side only, the build stops here; callers that look the function up by name would otherwise call
// it with the wrong arguments. The check must follow the definition of the export, and a new
// export needs a line of its own.
#define CHECK_EXPORT(name) \
    static_assert(std::is_same<decltype(&name), PFN_##name>::value, #name " matches duvalinksim.h")
CHECK_EXPORT(DuvalinkSim_Reset);
CHECK_EXPORT(DuvalinkSim_CreateInstance);
CHECK_EXPORT(DuvalinkSim_InstanceCount);
CHECK_EXPORT(DuvalinkSim_HasInstance);
CHECK_EXPORT(DuvalinkSim_SetCoreCount);
CHECK_EXPORT(DuvalinkSim_SetIDEVersion);
CHECK_EXPORT(DuvalinkSim_SetServerVersion);
CHECK_EXPORT(DuvalinkSim_SetLibraryVersion);
CHECK_EXPORT(DuvalinkSim_FailNext);
CHECK_EXPORT(DuvalinkSim_SetLastMessage);
CHECK_EXPORT(DuvalinkSim_LoseConnection);
CHECK_EXPORT(DuvalinkSim_Journal);
CHECK_EXPORT(DuvalinkSim_ClearJournal);
CHECK_EXPORT(DuvalinkSim_InterruptAtCall);
CHECK_EXPORT(DuvalinkSim_RevertOptions);
CHECK_EXPORT(DuvalinkSim_SetCapabilities);
CHECK_EXPORT(DuvalinkSim_OverrideNextListSize);
CHECK_EXPORT(DuvalinkSim_AnswerNextPathAs);
CHECK_EXPORT(DuvalinkSim_LoadProgram);
CHECK_EXPORT(DuvalinkSim_SetClock);
CHECK_EXPORT(DuvalinkSim_ReadRegister);
CHECK_EXPORT(DuvalinkSim_ReadWord);
CHECK_EXPORT(DuvalinkSim_AddressSource);
CHECK_EXPORT(DuvalinkSim_InstructionCount);
CHECK_EXPORT(DuvalinkSim_LiveEclipseRoots);
CHECK_EXPORT(DuvalinkSim_SetRawOption);
CHECK_EXPORT(DuvalinkSim_SetCPUFamily);
CHECK_EXPORT(DuvalinkSim_SetHostFolder);
CHECK_EXPORT(DuvalinkSim_AddCatalogueSymbol);
CHECK_EXPORT(DuvalinkSim_FillNextTextBuffer);
CHECK_EXPORT(DuvalinkSim_SetDocumentBusy);

// Replaces the instance's channel table as a whole. Null channels remove the unit whatever count
// says, while a non-null pointer with count 0 sets an empty table. Returns -1 for an unknown
// process and -2 for a bad table.
DUVALINK_EXPORT int DuvalinkSim_SetHILChannels(DWORD processId, const DuvalinkSimHILChannel *channels, DWORD count)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    duvasim::HILUnit &unit = instance->m_ide->m_hil;
    if (channels == nullptr) {
        unit.remove();
        return 0;
    }
    // Checked before a row is read, so an excessive count ends the call without touching the
    // array.
    if (count > duvasim::HILUnit::MAX_CHANNELS) {
        return -2;
    }
    // Rows are collected in a local table and handed over only when all have passed, so a bad row
    // leaves the unit's present channels in place.
    std::vector<duvasim::HILChannel> table;
    std::set<std::string> paths;
    for (DWORD i = 0; i < count; ++i) {
        const DuvalinkSimHILChannel &row = channels[i];
        // The name is required, and mc_cit_AOUT is the highest type accepted.
        if (row.m_pszName == nullptr || row.m_pszName[0] == '\0' || row.m_dwType > IHILChannel::mc_cit_AOUT) {
            return -2;
        }
        duvasim::HILChannel channel;
        channel.m_strName = row.m_pszName;
        channel.m_strQualifiedName = textOf(row.m_pszQualifiedName);
        // Filled in before the duplicate test, so the fallback counts too: a row named "A" without
        // a qualified name clashes with another row whose qualified name is "A".
        if (channel.m_strQualifiedName.empty()) {
            channel.m_strQualifiedName = channel.m_strName;
        }
        channel.m_strUnit = textOf(row.m_pszUnit);
        channel.m_dwType = row.m_dwType;
        channel.m_dwFlags = row.m_dwFlags;
        channel.m_dAMin = row.m_dAMin;
        channel.m_dAMax = row.m_dAMax;
        // insert reports false in second when the path is already present. Qualified names must be
        // unique; plain names may repeat.
        if (!paths.insert(channel.m_strQualifiedName).second) {
            return -2;
        }
        table.push_back(channel);
    }
    unit.setChannels(std::move(table));
    return 0;
}

DUVALINK_EXPORT int DuvalinkSim_LiveHILInfos(DWORD processId)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    // An unknown process gives -1, so 0 does mean that the instance has no live infos.
    return instance != nullptr ? static_cast<int>(instance->m_ide->m_hil.liveInfos()) : -1;
}

CHECK_EXPORT(DuvalinkSim_SetHILChannels);
CHECK_EXPORT(DuvalinkSim_LiveHILInfos);

DUVALINK_EXPORT int DuvalinkSim_SetNextProjectStatus(DWORD processId, DWORD state, DWORD numErrors,
                                                     DWORD numWarnings)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    duvasim::ProjectState &project = instance->m_ide->m_project;
    // The flag marks the stored values as set, so a status of all zeros can be planned as well.
    // There is one slot: a second call overwrites a status that is still waiting.
    project.m_hasNextStatus = true;
    project.m_nextStatus.m_dwState = state;
    project.m_nextStatus.m_dwNumErrors = numErrors;
    project.m_nextStatus.m_dwNumWarnings = numWarnings;
    return 0;
}

CHECK_EXPORT(DuvalinkSim_SetNextProjectStatus);

DUVALINK_EXPORT int DuvalinkSim_SetDAQQuirks(DWORD processId, BYTE sampleLength, BYTE reverseBytes)
{
    const duvasim::LibraryLock lock;
    duvasim::Instance *instance = instanceOf(processId);
    if (instance == nullptr) {
        return -1;
    }
    // Only the value 1 turns the reversal on; any other byte, such as 2, counts as off.
    instance->m_ide->m_daq.setQuirks(sampleLength, reverseBytes == 1);
    return 0;
}

DUVALINK_EXPORT void DuvalinkSim_AnswerNextAddressTypeAs(BYTE type, BYTE bitSize)
{
    const duvasim::LibraryLock lock;
    // Takes no process id, so the planned answer is not tied to one instance.
    duvasim::answerNextAddressTypeAs(SType{type, bitSize});
}

CHECK_EXPORT(DuvalinkSim_SetDAQQuirks);
CHECK_EXPORT(DuvalinkSim_AnswerNextAddressTypeAs);

DUVALINK_EXPORT int DuvalinkSim_SetTraceBufferSize(DWORD samples)
{
    const duvasim::LibraryLock lock;
    // Zero is refused and the present size stays. There is no -1 here because the size belongs to
    // no process; DuvalinkSim_Reset restores the default.
    if (samples == 0) {
        return -2;
    }
    duvasim::setTraceBufferSize(samples);
    return 0;
}

CHECK_EXPORT(DuvalinkSim_SetTraceBufferSize);

DUVALINK_EXPORT long DuvalinkSim_LiveOptionObjects()
{
    const duvasim::LibraryLock lock;
    // A count for the whole library, read at the moment of the call.
    return duvasim::liveOptionObjects().load();
}

CHECK_EXPORT(DuvalinkSim_LiveOptionObjects);
