// RemoteFileOperation: files as the IDE's host sees them, rooted in the
// instance's host folder.
#pragma once

#include <string>

#include "duvalink.h"

namespace duvasim {
class Session;
namespace eclipse {

// The file a host path names below root (relative to it, or absolute and
// inside it); false when the path leaves root by "..", by an absolute path
// elsewhere or through a symbolic link.
bool hostPath(const std::string &root, const std::string &path, std::string &resolved);

HRESULT remoteFileOperation(Session &session, DWORD operation, const char *path, DWORD *param1, DWORD *param2,
                            IBuffer *buffer);

}  // namespace eclipse
}  // namespace duvasim
