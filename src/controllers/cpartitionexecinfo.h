// Execution information of a partition; it holds nothing yet.
#pragma once

#include <cstdint>
#include <vector>

namespace velm {

class CPartitionExecInfo {
public:
    CPartitionExecInfo() = default;
    ~CPartitionExecInfo() = default;

private:
    std::vector<int64_t> m_execCounters;
};

}  // namespace velm
