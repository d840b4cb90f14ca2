// The IDE's options, addressed by option URLs, its services and dynamic
// option lists, its main window and message-box hook, and information about
// the connected IDE: version, capabilities, clients and paths.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controllers/coptionvalue.h"
#include "core/ccorvaneversion.h"
#include "core/clogger.h"
#include "core/cutil.h"
#include "core/iexception.h"
#include "core/wrapperbase.h"
#include "platform/wintypes.h"

namespace DataDescriptor {
class IDescriptor;
}

namespace velm {

// Option texts for true and false, and the last components of the analyzer
// options that enable coverage and profiling.
extern const std::string OPT_VAL_TRUE;
extern const std::string OPT_VAL_FALSE;
extern const std::string POSTFIX_ENABLE_COVERAGE;
extern const std::string POSTFIX_ENABLE_PROFILER;

// The IDE's main window rectangle and its process id.
class CIDEData {
public:
    CIDEData() : m_left(0), m_top(0), m_right(0), m_bottom(0), m_pid(0) {}
    CIDEData(int32_t left, int32_t top, int32_t right, int32_t bottom, DWORD pid)
        : m_left(left), m_top(top), m_right(right), m_bottom(bottom), m_pid(pid)
    {
    }

    int32_t getLeft() const { return m_left; }
    int32_t getTop() const { return m_top; }
    int32_t getRight() const { return m_right; }
    int32_t getBottom() const { return m_bottom; }
    DWORD getPID() const { return m_pid; }

private:
    int32_t m_left;
    int32_t m_top;
    int32_t m_right;
    int32_t m_bottom;
    DWORD m_pid;
};

// The capability word of the IDE.
class IMenuStructure;

class CIDECapabilities {
public:
    explicit CIDECapabilities(DWORD capabilities = 0) : m_dwCapabilities(capabilities) {}

    bool isDebugAvailable() const { return (m_dwCapabilities & 0x1) != 0; }
    bool isTraceAvailable() const { return (m_dwCapabilities & 0x2) != 0; }
    bool isProfilerAvailable() const { return (m_dwCapabilities & 0x4) != 0; }
    bool isCoverageAvailable() const { return (m_dwCapabilities & 0x8) != 0; }

private:
    DWORD m_dwCapabilities;
};

class CIDEController : public WrapperBase {
public:
    static const int DEFAULT_OPTION_BUFFER_SIZE = 4096;

    // First components of option URLs.
    static const std::string OPT_DEST_IDE;
    static const std::string OPT_DEST_DOCUMENT;
    static const std::string OPT_DEST_HIL;
    static const std::string OPT_DEST_KADRO;
    static const std::string OPT_DEST_PLUGIN;

    enum EPathType : int { CORVANE_EXE_DIR = 0, WORKSPACE_DIR = 1, WORKSPACE_FILE_NAME = 2 };
    enum EHookMode : int { HOOK_NONE = 0, HOOK_DUVALINK_CALL = 1, HOOK_ALL = 2 };
    enum EAPICategory : int { EDebugAPI = 0, EAnalyzerAPI = 1, EqueltAPI = 2 };

    explicit CIDEController(ConnectionMgrSPtr connectionMgr);
    ~CIDEController() override;

    // The request itself; true, or the exception that the result selects.
    bool option(DWORD flags, const std::string &path, const std::string &name, COptionValue &value);
    // URL form: the IDE receives flags with 0xF0 added and the URL as name.
    bool option(DWORD flags, const std::string &url, COptionValue &value);

    std::string getOptionStr(const std::string &url);
    std::string getOptionStr(DWORD flags, const std::string &path, const std::string &name);
    int64_t getOptionInt(const std::string &url);
    int64_t getOptionInt(DWORD flags, const std::string &path, const std::string &name);
    double getOptionFloat(const std::string &url);
    double getOptionFloat(DWORD flags, const std::string &path, const std::string &name);

    void setOption(const std::string &url, const std::string &value);
    void setOption(const std::string &url, const char *value);
    void setOption(const std::string &url, int64_t const value);
    void setOption(const std::string &url, bool value);
    void setOption(const std::string &url, DWORD value);
    void setOption(const std::string &url, double value);
    void setOption(DWORD flags, const std::string &path, const std::string &name, const std::string &value);
    void setOption(DWORD flags, const std::string &path, const std::string &name, DWORD value);
    void setOption(DWORD flags, const std::string &path, const std::string &name, double value);
    // The value type chosen by name, for scripts.
    void setOption_str(const std::string &url, const std::string &value);
    void setOption_u32(const std::string &url, DWORD value);
    // The signed decimal text, as the int64_t form writes it.
    void setOption_i64(const std::string &url, int64_t value);
    void setOption_f64(const std::string &url, double value);

    bool optionExists(const std::string &url);
    void commitOptions(const std::string &url);
    void commitOptions(DWORD destFlags);

    std::string getOptionsMap(const std::string &dest, const std::string &options, int bufferSize);
    void setOptionsMap(const std::string &dest, const std::string &assignmentsMap);

    // Objects the IDE hands out (null when it gives none); the caller gives
    // each back with release.
    DataDescriptor::IDescriptor *getOptionDataDescriptor(const std::string &url);
    IMenuStructure *getMenuStructure(const std::string &url);
    void release(DataDescriptor::IDescriptor *object);
    void release(IMenuStructure *object);

    std::string serviceCall(const std::string &serviceName, const std::string &params,
                            int outBufferSize = DEFAULT_OPTION_BUFFER_SIZE);
    std::string serviceCall(const std::string &serviceName, const StrStrMap &params, StrStrMap &result,
                            int outBufferSize = DEFAULT_OPTION_BUFFER_SIZE);
    // "key: value, ..." with optional double-quoted keys and values.
    static void parseServiceCallMap(const std::string &text, StrStrMap &result);
    // 0 string, 1 colon, 2 comma, 3 end of text.
    static int getNextToken(const std::string &input, uint32_t &position, std::string &token);

    int getDynamicOptionSize(const std::string &url);
    int getDynamicOptionSize(DWORD flags, const std::string &path, const std::string &name);
    int addDynamicOption(const std::string &url, int index = -1);
    int addDynamicOption(DWORD flags, const std::string &path, const std::string &name, int index = -1);
    std::string addDynamicOptionUrl(const std::string &url, int index = -1);
    void removeDynamicOption(const std::string &url, int index = -1);
    void removeDynamicOption(DWORD flags, const std::string &path, const std::string &name, int index = -1);
    int findDynamicOption(const std::string &url, const std::string &itemName, const std::string &value);
    void getDynamicOptions(const std::string &url, const std::string &itemName, StrVector &values);

    CIDEData application(DWORD flags, int left, int top, int right, int bottom);
    CIDEData activate();
    CIDEData minimize();
    CIDEData maximize();
    CIDEData restore();
    CIDEData move(int left, int top, int right, int bottom);
    CIDEData getPID();
    void kadroDisconnect();
    void setMsgBoxHook(bool isHook);
    void setMsgBoxHookMode(EHookMode mode);
    bool isMsgBoxHookOn();
    EHookMode getMsgBoxHookMode();

    void bringCorvaneToTop();
    int getNumClients();
    CIDECapabilities getCapabilities();
    DWORD getCorvaneCapabilities();
    CCorvaneVersion getCorvaneVersion();
    bool isAPICompatible(EAPICategory category);
    std::string getPath(EPathType pathType);
    // Makes the workspace folder current; returns the folder current before.
    // For a script that asks for it: the system itself never changes the
    // process's current folder, which all its threads share.
    std::string cdToCorvaneWorkspaceDir();
#ifndef SWIG
    // The name by which this process finds a file that the IDE wrote under
    // name: a relative name in the IDE's workspace folder, as if that folder
    // were current (asked as cdToCorvaneWorkspaceDir asks, failing as it does).
    std::string workspaceFile(const std::string &name);
#endif

    void closeAllDocuments();
    void saveAllDocuments();
    void refreshUI();
    std::string getDefaultDownloadFile();
    // Returns the flags that were set before.
    int64_t setInterruptsDisable(int64_t flags = 0xFFFF);

private:
    // Records the lines that make the holder that a recorded option() call
    // names, so that the call replays with the value (or output buffer) the
    // holder had. They belong to the option() call, which holds call.
    void recordOptionValue(const CLogger::Call &call, DWORD flags, const COptionValue &value);
    // The workspace folder as the IDE gives it.
    std::string workspaceDir();
};

typedef std::shared_ptr<CIDEController> CIDEControllerSPtr;

}  // namespace velm
