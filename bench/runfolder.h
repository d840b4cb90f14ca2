// The private folder of one benchmark run for the files it writes: made with
// mkdtemp, so that no other run (two may overlap) and no other user can
// guess or take a name in it, and removed at the program's end.
#pragma once

#include <string>

#include "../tests/support/scratchfolder.h"

namespace velmbench {

inline const velm::testsupport::CScratchFolder &runFolder()
{
    // Made before any static that names a file in it, so removed after it.
    static const velm::testsupport::CScratchFolder folder("velm_bench_");
    return folder;
}

inline std::string runFile(const std::string &name)
{
    return runFolder().file(name);
}

} // namespace velmbench
