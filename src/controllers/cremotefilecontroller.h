// Files on the machine where the IDE runs, which need not be the script's:
// whether one exists, deleting it, and copying it whole to and from a local
// file. Each method is one DuvalinkEclipse::RemoteFileOperation; a file's
// contents travel in one buffer.
#pragma once

#include <memory>
#include <string>

#include "core/wrapperbase.h"

namespace velm {

class CRemoteFileController : public WrapperBase {
public:
    explicit CRemoteFileController(ConnectionMgrSPtr connectionMgr);
    ~CRemoteFileController() override;

    // False when the IDE answers that the file is not there.
    bool exists(const std::string &remotePath);
    // False when there was no file to delete.
    bool remove(const std::string &remotePath);
    // The local file is replaced only once the whole file was written, so a
    // failure leaves an earlier one as it was.
    void readFromRemote(const std::string &remotePath, const std::string &localPath);
    void writeToRemote(const std::string &localPath, const std::string &remotePath);

private:
    bool testOrDelete(DWORD operation, const std::string &remotePath, const char *method);
};

typedef std::shared_ptr<CRemoteFileController> CRemoteFileControllerSPtr;

}  // namespace velm
