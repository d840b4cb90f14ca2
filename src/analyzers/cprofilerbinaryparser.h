// The binary time line of a profiler export (the XML file's name followed
// by ".BIN"): 16-byte records of handle, value and time, read one by one
// into the data object's event buffer.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace velm {

class CProfilerData2;

class CProfilerBinaryParser {
public:
    CProfilerBinaryParser();

    // True when the file could be opened for reading.
    bool open(const std::string &fileName);
    void close();
    // The data object is referred to weakly: it owns this reader.
    void setData(const std::shared_ptr<CProfilerData2> &data);
    // Delivers the next record's event; false at the end of the file (a
    // short last record included).
    bool parseNext();

private:
    struct SRecord {
        uint32_t handle;
        uint32_t value;
        int64_t time;
    };

    std::ifstream m_stream;
    std::weak_ptr<CProfilerData2> m_data;
    SRecord m_record;
};

}  // namespace velm
