// Reads a binary trace export one sample at a time through a fixed window
// and hands each sample to its data object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "analyzers/ctraceformatbase.h"
#include "analyzers/ctracetimeevent.h"
#include "core/cfilereader.h"

namespace velm {

class CTraceData;

class CTraceBinaryParser {
public:
    // Bytes the read window holds.
    static const int WINDOW_SIZE = 64 * 1024;

    CTraceBinaryParser();
    virtual ~CTraceBinaryParser();
    CTraceBinaryParser(const CTraceBinaryParser &) = delete;
    CTraceBinaryParser &operator=(const CTraceBinaryParser &) = delete;

    void init(const std::weak_ptr<CTraceData> &owner, const CTraceBinExportFormatSPtr &format);
    // Opens the file (a regular file only) and reads its header as the
    // format says.
    void open(const std::string &fileName);
    // Reads one sample and hands it to the owner; whether more may follow.
    bool parseNext();
    CTraceBinExportFormatSPtr getExportFormat() const { return m_format; }
    bool isOpen() const;
    // Closes the file and frees the window.
    void close();
    // The stream's read position, -1 once it failed.
    int64_t getFilePosition();

private:
    // Makes n bytes available at the cursor; false at a clean end of file.
    bool readData(int n);
    // The next n bytes of the sample, the cursor moved past them; a file
    // that ends there cut the sample short.
    const unsigned char *take(int n);
    // Makes n bytes available for take, or throws.
    void refill(int n);
    // The next size bytes as a little-endian number.
    uint64_t takeNumber(int size);

    CFileReader m_file;
    std::weak_ptr<CTraceData> m_owner;
    // The owner holds this reader by value, so it outlives every read; the
    // plain pointer spares each sample the locking of the weak one.
    CTraceData *m_ownerPointer;
    std::vector<char> m_window;
    int64_t m_validBytes;
    int64_t m_cursor;
    CTraceBinExportFormatSPtr m_format;
    CTraceTimeEventSPtr m_sample;
};

} // namespace velm
