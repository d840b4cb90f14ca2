// GetGlobals and GetConfiguration: the program's symbols by partition, and
// the partitions (download files) of the application.
#pragma once

#include "duvalink.h"

namespace duvasim {
class Session;
namespace eclipse {

HRESULT getGlobals(Session &session, DWORD flags, DWORD partition, solvane::IGlobals **globals);
HRESULT getConfiguration(Session &session, DWORD flags, solvane::IConfiguration **configuration);

}  // namespace eclipse
}  // namespace duvasim
