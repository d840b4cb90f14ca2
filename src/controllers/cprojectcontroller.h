// Drives the build manager of the IDE's open project: build, make, link,
// compile one file, the up-to-date test, build targets, import and export,
// the build status and the project's options.
#pragma once

#include <memory>
#include <string>

#include "controllers/cbuildoptions.h"
#include "controllers/cbuildstatus.h"
#include "core/wrapperbase.h"
#include "duvalink.h"
#include "platform/wintypes.h"

namespace velm {

class CProjectController : public WrapperBase {
public:
    // The IDE's buffer for a value of modifyProjectOption.
    static constexpr DWORD OPTION_BUFFER_SIZE = 520;

    static const char *const MSG_VALUE_TOO_LONG;
    static const char *const MSG_INDEX_OUT_OF_BOUNDS;

    explicit CProjectController(ConnectionMgrSPtr connectionMgr);
    ~CProjectController() override;

    // The build-type operations throw IOException on every answer but 0,
    // S_FALSE and warnings included; the bool suppresses post-link actions.
    void build();
    void build(bool isSuppressPostLinkActions);
    void make();
    void make(bool isSuppressPostLinkActions);
    void link();
    void link(bool isSuppressPostLinkActions);
    void compile(const std::string &fileName);
    void dependencies();
    bool isUpToDate();
    void setTarget(const std::string &targetName);
    void stop();
    void customOperation(const std::string &operation, const std::string &parameters);

    // 0, or -1 when the IDE answered with a warning, which
    // getWarningMessage then holds.
    int importProject(const std::string &fileName);
    int exportProject(const std::string &fileName);
    CBuildStatus getStatus();
    // The last warning of importProject or exportProject.
    std::string getWarningMessage() const { return m_strWarningMessage; }

    CBuildOptions &options();
    // Entry index of a list option, or "" past its end.
    std::string enumerateProjectOption(const std::string &scope, const std::string &option, int index,
                                       bool isRelativePaths);
    std::string modifyProjectOption(DuvalinkProject::EOptionFlags operation, DWORD flags, const std::string &scope,
                                    const std::string &option, const std::string &value);

    DuvalinkProject *getDuvalinkProject();

private:
    // Calls a build-type operation with its name parameter (or null); a
    // failure throws, as from method (a qualified name of static storage),
    // the method, failureTail and the code's text.
    void operation(const char *method, DWORD flags, const char *name, const std::string &failureTail);
    int transfer(const char *method, DWORD flags, const std::string &fileName);

    CBuildOptions m_buildOptions;
    std::string m_strWarningMessage;
};

typedef std::shared_ptr<CProjectController> CProjectControllerSPtr;

}  // namespace velm
