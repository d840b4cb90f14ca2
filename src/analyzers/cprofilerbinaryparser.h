// The binary time line of a profiler export (the XML file's name followed
// by ".BIN"): 16-byte records of handle, value and time, turned into time
// events a block at a time for the data object's time line, or one by one
// into its event buffer.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/cprofilerarea2.h"
#include "analyzers/cprofilertimeevent.h"
#include "core/cfilereader.h"

namespace velm {

class CProfilerData2;

class CProfilerBinaryParser {
public:
    CProfilerBinaryParser();

    // True when the file could be opened for reading: a regular file only.
    bool open(const std::string &fileName);
    void close();
    // The data object is referred to weakly: it owns this reader.
    void setData(const std::shared_ptr<CProfilerData2> &data);
    // Delivers the next record's event; false at the end of the file (a
    // short last record included).
    bool parseNext();
    // Decodes up to capacity records into events and gives their count; 0
    // at the end of the file. The records all come from the block in
    // memory, so that unread can put them back. A record that fails stops
    // the block before it, so that its failure comes when the reader gets
    // there: a failing first record is passed over and its failure thrown.
    size_t parseBlock(CProfilerTimeEvent *events, size_t capacity);
    // Puts back the last count records parseBlock delivered.
    void unread(size_t count);

    static const size_t RECORD_SIZE = 16;
    // Records are taken from the file in blocks of this size.
    static const size_t BLOCK_SIZE = 64 * 1024;

private:
    // What a record needs of a data or AUX area found before, by handle;
    // forgotten whenever the data object's areas change.
    struct SKnownArea {
        areaHandle_t handle;
        bool isFloat;
        char unit[CProfilerTimeEvent::MAX_UNIT_LENGTH + 1];
    };
    static const size_t KNOWN_AREAS = 64;

    // Moves the unread bytes to the front and reads on; false when less
    // than a record is left.
    bool fillBlock();
    // Whether a whole record is in memory, reading on if needed.
    bool hasRecord();
    // Forgets the known areas when the data object's areas changed.
    void syncKnownAreas();
    // Fills event from the record; false, leaving event as it was, when the
    // record fails (an invalid class or an unmapped data area).
    inline bool decode(const unsigned char *bytes, CProfilerTimeEvent &event);
    // Throws the failure of a record decode refused.
    [[noreturn]] void throwRecordFailure(const unsigned char *bytes);
    // Looks up and remembers the area of a data or AUX handle not known;
    // null when the data object has none.
    const SKnownArea *learnArea(areaHandle_t handle);

    CFileReader m_file;
    std::weak_ptr<CProfilerData2> m_data;
    // What m_data gives, taken once: each block checks only that the
    // object still lives, without a lock.
    CProfilerData2 *m_dataPointer;
    std::array<SKnownArea, KNOWN_AREAS> m_knownAreas;
    // The data object's count of area changes the known areas belong to.
    uint64_t m_knownAreasVersion;
    std::vector<char> m_block;
    size_t m_position;
    size_t m_filled;
};

}  // namespace velm
