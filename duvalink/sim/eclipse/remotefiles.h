// RemoteFileOperation: files as the IDE's host sees them, rooted in the
// instance's host folder.
#pragma once

#include "duvalink.h"

namespace duvasim {
class Session;
namespace eclipse {

HRESULT remoteFileOperation(Session &session, DWORD operation, const char *path, DWORD *param1, DWORD *param2,
                            IBuffer *buffer);

}  // namespace eclipse
}  // namespace duvasim
