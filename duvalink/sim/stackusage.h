// The IDE's stack-usage measurement over the target's stack region: the
// options below "/IDE/Debug.StackUsage" (read when the stack is seeded or
// measured, so a write applies at once) choose the area and the fill
// pattern; seeding fills the free part of the area below SP with the
// pattern, measuring finds the deepest byte that lost it.
#pragma once

#include "duvalink.h"

namespace duvasim {

struct Instance;
namespace target {
class Target;
}

class StackUsageMeter {
public:
    // DuvalinkDebug2::StackUsage operations.
    static constexpr DWORD OP_SEED = 2;
    static constexpr DWORD OP_MEASURE = 5;
    // The first connection-server version that has the operation.
    static constexpr DWORD SERVER_VERSION = 0x11102;

    // Seeds or measures the stopped target of an instance; the record gets
    // the area's base (its lowest address), its size and the bytes used
    // below its end: down to SP when seeding, down to the deepest byte that
    // lost the pattern when measuring. Failures set the IDE's message.
    static HRESULT request(Instance &instance, target::Target &target, DWORD operation, SStackUsage &usage);
};

}  // namespace duvasim
