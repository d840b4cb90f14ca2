// DuvalinkDebug2::CodeCacheOp: fills a code cache from the target's memory
// or from the code a download of files would load.
#pragma once

#include "duvalink.h"

namespace duvasim {

struct Instance;
namespace target {
class Target;
}

// The operations and the flag that CodeCacheOp takes.
constexpr DWORD CODE_CACHE_READ_MEMORY = 0;
constexpr DWORD CODE_CACHE_DOWNLOADED = 0x400;
constexpr DWORD CODE_CACHE_VERIFY = 0x500;
constexpr DWORD CODE_CACHE_VERIFY_TWO = 0x600;
constexpr DWORD CODE_CACHE_CODE_ONLY = 0x80000;

// The operation on the attached instance's target, after the call was
// journaled and admitted. S_FALSE when the cache ends up empty.
HRESULT codeCacheOperation(Instance &instance, target::Target &target, DWORD operation, ICodeCache *cache,
                           DWORD memArea, const char *fileName, const char *secondFileName);

}  // namespace duvasim
