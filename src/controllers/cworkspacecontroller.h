// Creates, opens, saves and closes the IDE's workspace file.
#pragma once

#include <memory>
#include <string>

#include "core/wrapperbase.h"
#include "platform/wintypes.h"

namespace velm {

class CWorkspaceController : public WrapperBase {
public:
    explicit CWorkspaceController(ConnectionMgrSPtr connectionMgr);
    ~CWorkspaceController() override;

    // Each returns true when the IDE did it, false when it declined
    // (S_FALSE); failures throw IOException.
    bool newWS(const std::string &workspaceFile);
    bool open(const std::string &workspaceFile);
    bool save();
    bool saveAs(const std::string &workspaceFile);
    bool close();
    bool closeDiscard();

    // One action of DuvalinkIDE::Workspace, unrecorded.
    bool workspace(DWORD flags, const std::string &workspaceFile);
    // The connection's IDE interface, for scripts.
    DuvalinkIDE *getDuvalinkIDE();
};

typedef std::shared_ptr<CWorkspaceController> CWorkspaceControllerSPtr;

}  // namespace velm
