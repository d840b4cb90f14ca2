// The journal of the library's calls, one line each, keeping the most recent
// lines up to a limit in bytes. A long script calls without end: the lines
// lie in blocks that each begin with a line, and the oldest blocks go whole
// and are used again for the newest, so that a call at the limit neither
// moves the kept text nor asks for memory.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <vector>

namespace duvasim {

class Journal {
public:
    // limit bounds the text kept (a single line longer than it is kept
    // alone); a block holds the lines of about blockSize bytes.
    Journal(size_t limit, size_t blockSize);

    // Adds "operation(arguments)\n", dropping the oldest blocks of lines
    // first where the text would pass the limit.
    void append(const std::string &operation, const std::string &arguments);
    // The lines kept, the oldest first.
    std::string text() const;
    size_t size() const { return m_size; }
    // Forgets every line; the blocks' memory is kept for the next ones.
    void clear();

private:
    void dropOldest();
    void startBlock();

    size_t m_limit;
    size_t m_blockSize;
    size_t m_size = 0;
    std::deque<std::string> m_blocks;
    std::vector<std::string> m_spares;
};

}  // namespace duvasim
