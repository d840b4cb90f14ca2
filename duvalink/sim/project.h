// What an IDE instance keeps of its project besides the primary download
// list, whose sources the project builds: the build target, the build
// manager's options, the status of the last operation and what the last
// build read.
#pragma once

#include <ctime>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "duvalink.h"

namespace duvasim {

namespace target {
struct PartitionInput;
}

struct ProjectState {
    static constexpr const char *DEFAULT_TARGET = "Debug";

    std::string m_strTarget = DEFAULT_TARGET;
    // Options set away from their defaults, by (scope, option); a text
    // option holds one value, a list option its entries.
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> m_options;
    SProjectStatus m_status = SProjectStatus();
    // A status that the next GetStatus reports instead (set by a test).
    bool m_hasNextStatus = false;
    SProjectStatus m_nextStatus = SProjectStatus();
    // The last full build: its target, the options it was built with and
    // every file it read with its modification time.
    bool m_isBuilt = false;
    std::string m_strBuiltTarget;
    std::map<std::pair<std::string, std::string>, std::vector<std::string>> m_builtOptions;
    std::map<std::string, timespec> m_builtFiles;
};

// Gives each source the defines and include folders that the build options
// of the current target and of the source itself hold (the target's first),
// as an IDE's build hands them to the compiler. Every compile of a
// project's sources goes through here: build, make, compile, download and
// the code cache's downloads.
void applyBuildOptions(const ProjectState &project, std::vector<target::PartitionInput> &partitions);

}  // namespace duvasim
