// One entry of a download list as the IDE reports it.
#pragma once

#include <string>

namespace velm {

struct DownloadListMember {
    std::string fileName;
    std::string options;
};

}  // namespace velm
