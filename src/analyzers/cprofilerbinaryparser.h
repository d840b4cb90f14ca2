// The binary time line of a profiler export (the XML file's name followed
// by ".BIN"): 16-byte records of handle, value and time, read one by one
// into the data object's event buffer.
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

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

    static const size_t RECORD_SIZE = 16;
    // Records are taken from the file in blocks of this size.
    static const size_t BLOCK_SIZE = 64 * 1024;

private:
    struct SRecord {
        uint32_t handle;
        uint32_t value;
        int64_t time;
    };

    // Moves the unread bytes to the front and reads on; false when less
    // than a record is left.
    bool fillBlock();

    std::ifstream m_stream;
    std::weak_ptr<CProfilerData2> m_data;
    SRecord m_record;
    std::vector<char> m_block;
    size_t m_position;
    size_t m_filled;
};

}  // namespace velm
