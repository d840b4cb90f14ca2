// The binary time line of a profiler export (the XML file's name followed
// by ".BIN"): 16-byte records of handle, value and time, read one by one
// into the data object's event buffer.
#pragma once

#include <array>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/cprofilerarea2.h"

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
    // An area found before, by handle: the maps never lose an area while
    // their data object lives, so the pointer stays good.
    struct SKnownArea {
        areaHandle_t handle;
        const CProfilerArea2 *area;
    };
    static const size_t KNOWN_AREAS = 64;

    // Moves the unread bytes to the front and reads on; false when less
    // than a record is left.
    bool fillBlock();
    // The area of a data or AUX handle, or the failure of the lookup.
    const CProfilerArea2 &findArea(areaHandle_t handle);

    std::ifstream m_stream;
    std::weak_ptr<CProfilerData2> m_data;
    // What m_data gives, taken once: each record checks only that the
    // object still lives, without a lock.
    CProfilerData2 *m_dataPointer;
    std::array<SKnownArea, KNOWN_AREAS> m_knownAreas;
    CProfilerArea2 m_unmappedArea;
    std::vector<char> m_block;
    size_t m_position;
    size_t m_filled;
};

}  // namespace velm
