#include "analyzers/profiler.h"

#include "analyzers/documents.h"

namespace duvasim {

bool isProfilerTrigger(const Document &)
{
    return false;
}

std::string profilerLines(const ProfilerRecording &)
{
    return std::string();
}

bool readProfilerLine(const std::string &, const std::string &, ProfilerRecording &, bool &isKnown, std::string &)
{
    isKnown = false;
    return true;
}

}  // namespace duvasim
