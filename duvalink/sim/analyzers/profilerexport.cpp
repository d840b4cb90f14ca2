#include "analyzers/documents.h"
#include "analyzers/profiler.h"

namespace duvasim {

bool isProfilerFormat(const std::string &)
{
    return false;
}

bool profilerExport(const Document &, const ProfilerRecording &, const std::string &, std::string &, std::string &,
                    std::string &error)
{
    error = "The profiler export is not available.";
    return false;
}

}  // namespace duvasim
