// Test helper for everything that talks to the IDE: a private copy of the
// simulated connection library and its DuvalinkSim_ control exports.
//
//   velm::test::SimControl sim;              // copies Duvalink.dll into a fresh temp folder
//   velm::test::ScopedEnv path("DUVALINK_PATH", sim.folder());
//   auto ide = sim.createInstance("C:\\work\\a.xjrf", "id1", nullptr);
//   ... connect through the real client (by ide.processId, by workspace, ...)
//   EXPECT_NE(sim.journal().find("Duvalink::Attach("), std::string::npos);
//
// Each SimControl has its own copy, so its simulated IDE instances are its
// own. The first control call binds to the copy: to the library the client
// already loaded from folder() (dlopen with RTLD_NOLOAD on that same path),
// or, when no client loaded it yet, by loading it, so that instances can be
// created before a client connects. The library stays resident once loaded,
// so its state lives across the client's unload and reload; the copy's
// folder goes with the SimControl.
// Failures of the helper itself throw std::runtime_error.
#pragma once

#include <dlfcn.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "duvalink.h"
#include "duvalinksim.h"
#include "platform/platform.h"

namespace velm {
namespace test {

// Sets an environment variable (or unsets it with the one-argument form) and
// restores the earlier state when it goes.
class ScopedEnv {
public:
    ScopedEnv(const std::string &name, const std::string &value) : m_strName(name)
    {
        m_wasSet = platform::getEnv(name, m_strOld);
        platform::setEnv(name, value);
    }
    explicit ScopedEnv(const std::string &name) : m_strName(name)
    {
        m_wasSet = platform::getEnv(name, m_strOld);
        platform::unsetEnv(name);
    }
    ~ScopedEnv()
    {
        if (m_wasSet) {
            platform::setEnv(m_strName, m_strOld);
        } else {
            platform::unsetEnv(m_strName);
        }
    }
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    std::string m_strName;
    std::string m_strOld;
    bool m_wasSet = false;
};

// A fresh temporary folder, removed with its contents when the object goes.
class TempFolder {
public:
    TempFolder()
    {
        char pattern[] = "/tmp/velm-test-XXXXXX";
        if (mkdtemp(pattern) == nullptr) {
            throw std::runtime_error("TempFolder: mkdtemp failed");
        }
        m_strPath = pattern;
    }
    ~TempFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_strPath, ignored);
    }
    TempFolder(const TempFolder &) = delete;
    TempFolder &operator=(const TempFolder &) = delete;

    const std::string &path() const { return m_strPath; }
    // Writes a file below the folder and returns its full path.
    std::string write(const std::string &name, const std::string &contents) const
    {
        const std::filesystem::path file = std::filesystem::path(m_strPath) / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary);
        out << contents;
        if (!out) {
            throw std::runtime_error("TempFolder: can not write " + file.string());
        }
        return file.string();
    }

private:
    std::string m_strPath;
};

class SimControl {
public:
    struct InstanceIds {
        DWORD processId;
        WORD tcpPort;
    };

    // Copies the simulator built into VELM_BIN_DIR into a fresh folder.
    SimControl()
    {
        const std::filesystem::path source = std::filesystem::path(VELM_BIN_DIR) / DUVALINK_DLL_NAME;
        std::filesystem::copy_file(source, std::filesystem::path(m_folder.path()) / DUVALINK_DLL_NAME);
    }
    ~SimControl()
    {
        if (m_handle != nullptr) {
            dlclose(m_handle);
        }
    }
    SimControl(const SimControl &) = delete;
    SimControl &operator=(const SimControl &) = delete;

    // The folder holding the copy (for DUVALINK_PATH or a library path).
    const std::string &folder() const { return m_folder.path(); }
    std::string dllPath() const { return folder() + "/" + DUVALINK_DLL_NAME; }

    void reset() { call<PFN_DuvalinkSim_Reset>("DuvalinkSim_Reset")(); }

    InstanceIds createInstance(const char *workspace, const char *instanceId = nullptr, const char *host = nullptr)
    {
        InstanceIds ids = {0, 0};
        call<PFN_DuvalinkSim_CreateInstance>("DuvalinkSim_CreateInstance")(workspace, instanceId, host,
                                                                           &ids.processId, &ids.tcpPort);
        return ids;
    }
    int instanceCount() { return call<PFN_DuvalinkSim_InstanceCount>("DuvalinkSim_InstanceCount")(); }
    bool hasInstance(DWORD processId)
    {
        return call<PFN_DuvalinkSim_HasInstance>("DuvalinkSim_HasInstance")(processId) != 0;
    }
    bool setCoreCount(DWORD processId, DWORD count)
    {
        return call<PFN_DuvalinkSim_SetCoreCount>("DuvalinkSim_SetCoreCount")(processId, count) == 0;
    }
    void setIDEVersion(BYTE major, BYTE minor, WORD build)
    {
        call<PFN_DuvalinkSim_SetIDEVersion>("DuvalinkSim_SetIDEVersion")(major, minor, build);
    }
    void setServerVersion(DWORD version)
    {
        call<PFN_DuvalinkSim_SetServerVersion>("DuvalinkSim_SetServerVersion")(version);
    }
    void setLibraryVersion(DWORD packedVersion)
    {
        call<PFN_DuvalinkSim_SetLibraryVersion>("DuvalinkSim_SetLibraryVersion")(packedVersion);
    }
    // operation as "Duvalink::Attach", "DuvalinkIDE3::GetInfo", "Duvalink_CreateObject", ...
    void failNext(const std::string &operation, HRESULT code, const std::string &message = std::string())
    {
        call<PFN_DuvalinkSim_FailNext>("DuvalinkSim_FailNext")(operation.c_str(), code, message.c_str());
    }
    // kind DUVALINK_S_MSG_FAIL or DUVALINK_S_MSG_WARN; an empty text clears it.
    void setLastMessage(HRESULT kind, const std::string &text)
    {
        call<PFN_DuvalinkSim_SetLastMessage>("DuvalinkSim_SetLastMessage")(kind, text.c_str());
    }
    // Clients attached to the instance (0: any) are notified at their next call.
    void loseConnection(DWORD processId = 0)
    {
        call<PFN_DuvalinkSim_LoseConnection>("DuvalinkSim_LoseConnection")(processId);
    }
    // Back to the options' last committed values; false for an unknown
    // instance or an option never committed.
    bool revertOptions(DWORD processId, const std::string &url)
    {
        return call<PFN_DuvalinkSim_RevertOptions>("DuvalinkSim_RevertOptions")(processId, url.c_str()) == 0;
    }
    bool setCapabilities(DWORD processId, DWORD capabilities)
    {
        return call<PFN_DuvalinkSim_SetCapabilities>("DuvalinkSim_SetCapabilities")(processId, capabilities) == 0;
    }
    // The next list-size answer reports size, whatever the list holds.
    void overrideNextListSize(DWORD size)
    {
        call<PFN_DuvalinkSim_OverrideNextListSize>("DuvalinkSim_OverrideNextListSize")(size);
    }
    // The next path request answers the path of kind (0x10, 0x20, 0x30).
    void answerNextPathAs(DWORD kind)
    {
        call<PFN_DuvalinkSim_AnswerNextPathAs>("DuvalinkSim_AnswerNextPathAs")(kind);
    }
    // One line per library call: "Interface::Operation(arguments)".
    std::string journal() { return call<PFN_DuvalinkSim_Journal>("DuvalinkSim_Journal")(); }
    void clearJournal() { call<PFN_DuvalinkSim_ClearJournal>("DuvalinkSim_ClearJournal")(); }
    // SIGINT at the start of the library call that many calls from now.
    void interruptAtCall(DWORD calls) { call<PFN_DuvalinkSim_InterruptAtCall>("DuvalinkSim_InterruptAtCall")(calls); }
    // The journal's lines of one operation ("DuvalinkIDE::Document"), each
    // with its line feed; the journal is cleared.
    std::string takeJournal(const std::string &operation)
    {
        std::istringstream lines(journal());
        clearJournal();
        std::string line;
        std::string taken;
        while (std::getline(lines, line)) {
            if (line.compare(0, operation.size() + 1, operation + "(") == 0) {
                taken += line + "\n";
            }
        }
        return taken;
    }

    // The instance's simulated target. loadProgram compiles one source text
    // and loads it, and returns the compiler's warnings; it throws
    // std::runtime_error with the diagnostics when the text does not compile.
    std::string loadProgram(DWORD processId, const std::string &name, const std::string &source)
    {
        char message[2048] = "";
        const int result = call<PFN_DuvalinkSim_LoadProgram>("DuvalinkSim_LoadProgram")(
            processId, name.c_str(), source.c_str(), message, sizeof(message));
        if (result != 0) {
            throw std::runtime_error("SimControl: can not load " + name + ": " + message);
        }
        return message;
    }
    void setClock(DWORD processId, uint64_t hz) { call<PFN_DuvalinkSim_SetClock>("DuvalinkSim_SetClock")(processId, hz); }
    // Throws std::runtime_error for an unknown register or unreadable word.
    DWORD readRegister(DWORD processId, const std::string &name)
    {
        DWORD value = 0;
        if (call<PFN_DuvalinkSim_ReadRegister>("DuvalinkSim_ReadRegister")(processId, name.c_str(), &value) != 0) {
            throw std::runtime_error("SimControl: no register " + name);
        }
        return value;
    }
    DWORD readWord(DWORD processId, DWORD address)
    {
        DWORD value = 0;
        if (call<PFN_DuvalinkSim_ReadWord>("DuvalinkSim_ReadWord")(processId, address, &value) != 0) {
            throw std::runtime_error("SimControl: can not read word " + std::to_string(address));
        }
        return value;
    }
    uint64_t instructionCount(DWORD processId)
    {
        return call<PFN_DuvalinkSim_InstructionCount>("DuvalinkSim_InstructionCount")(processId);
    }
    // Plug-in root objects not given back yet.
    long liveEclipseRoots() { return call<PFN_DuvalinkSim_LiveEclipseRoots>("DuvalinkSim_LiveEclipseRoots")(); }
    // The next text written into a caller's buffer fills it unterminated.
    void fillNextTextBuffer() { call<PFN_DuvalinkSim_FillNextTextBuffer>("DuvalinkSim_FillNextTextBuffer")(); }
    // Stores text unchecked as the option's value; false for an unknown
    // instance or option.
    bool setRawOption(DWORD processId, const std::string &url, const std::string &text)
    {
        return call<PFN_DuvalinkSim_SetRawOption>("DuvalinkSim_SetRawOption")(processId, url.c_str(), text.c_str()) ==
               0;
    }
    // Adds a symbol to the catalogue of the loaded program (kind 1 a
    // function in a scope, kind 2 a type with its descriptor); false when
    // refused.
    bool addCatalogueSymbol(DWORD processId, DWORD kind, const char *scope, const char *name,
                            const solvane::SType2 *type)
    {
        return call<PFN_DuvalinkSim_AddCatalogueSymbol>("DuvalinkSim_AddCatalogueSymbol")(processId, kind, scope, name,
                                                                                          type) == 0;
    }

    // The CPU family GetInfo reports (a CCPUInfo::cpu_ code); false for an unknown instance.
    bool setCPUFamily(DWORD processId, WORD family)
    {
        return call<PFN_DuvalinkSim_SetCPUFamily>("DuvalinkSim_SetCPUFamily")(processId, family) == 0;
    }
    // The folder the IDE's host files are rooted in; false for an unknown
    // instance or a folder that does not exist.
    bool setHostFolder(DWORD processId, const std::string &folder)
    {
        return call<PFN_DuvalinkSim_SetHostFolder>("DuvalinkSim_SetHostFolder")(processId, folder.c_str()) == 0;
    }

    // After each later stop of a recording, documents of the instance stay
    // busy for this many status queries; false for an unknown instance.
    bool setDocumentBusy(DWORD processId, DWORD statusQueries)
    {
        return call<PFN_DuvalinkSim_SetDocumentBusy>("DuvalinkSim_SetDocumentBusy")(processId, statusQueries) == 0;
    }
    // Replaces the HIL unit's channel table (an empty one: a unit without
    // channels); removeHIL takes the HIL module away. False when refused.
    bool setHILChannels(DWORD processId, const std::vector<DuvalinkSimHILChannel> &channels)
    {
        // A table that is not null even when empty, which would remove the module.
        static const DuvalinkSimHILChannel noChannel = {};
        return call<PFN_DuvalinkSim_SetHILChannels>("DuvalinkSim_SetHILChannels")(
                   processId, channels.empty() ? &noChannel : channels.data(), static_cast<DWORD>(channels.size())) ==
               0;
    }
    bool removeHIL(DWORD processId)
    {
        return call<PFN_DuvalinkSim_SetHILChannels>("DuvalinkSim_SetHILChannels")(processId, nullptr, 0) == 0;
    }
    // HIL information objects not given back yet; -1 for an unknown instance.
    int liveHILInfos(DWORD processId)
    {
        return call<PFN_DuvalinkSim_LiveHILInfos>("DuvalinkSim_LiveHILInfos")(processId);
    }
    // The status record the instance's next project status query reports.
    bool setNextProjectStatus(DWORD processId, DWORD state, DWORD numErrors, DWORD numWarnings)
    {
        return call<PFN_DuvalinkSim_SetNextProjectStatus>("DuvalinkSim_SetNextProjectStatus")(
                   processId, state, numErrors, numWarnings) == 0;
    }
    // The data length the samples of the instance's later DAQ reads report
    // (0: their own), and whether later memory items come byte-reversed.
    bool setDAQQuirks(DWORD processId, BYTE sampleLength, bool isReversed = false)
    {
        return call<PFN_DuvalinkSim_SetDAQQuirks>("DuvalinkSim_SetDAQQuirks")(processId, sampleLength,
                                                                              isReversed ? 1 : 0) == 0;
    }
    // The next GetAddress answers this type.
    void answerNextAddressTypeAs(BYTE type, BYTE bitSize)
    {
        call<PFN_DuvalinkSim_AnswerNextAddressTypeAs>("DuvalinkSim_AnswerNextAddressTypeAs")(type, bitSize);
    }
    // The samples a trace buffer holds for recordings started later; false for 0.
    bool setTraceBufferSize(DWORD samples)
    {
        return call<PFN_DuvalinkSim_SetTraceBufferSize>("DuvalinkSim_SetTraceBufferSize")(samples) == 0;
    }

private:
    void bind()
    {
        if (m_handle != nullptr) {
            return;
        }
        m_handle = dlopen(dllPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (m_handle == nullptr) {
            m_handle = dlopen(dllPath().c_str(), RTLD_NOW | RTLD_LOCAL);
        }
        if (m_handle == nullptr) {
            const char *error = dlerror();
            throw std::runtime_error(std::string("SimControl: can not load the simulator: ") +
                                     (error != nullptr ? error : "?"));
        }
    }

    template <typename Function>
    Function call(const char *name)
    {
        bind();
        void *symbol = dlsym(m_handle, name);
        if (symbol == nullptr) {
            throw std::runtime_error(std::string("SimControl: export missing: ") + name);
        }
        return reinterpret_cast<Function>(symbol);
    }

    TempFolder m_folder;
    void *m_handle = nullptr;
};

}  // namespace test
}  // namespace velm
