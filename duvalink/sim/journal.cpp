/*
 * Keeps call lines in a deque of blocks, writing at the back and dropping whole blocks from the
 * front into a list of spares. append makes room first, opens a block if the line needs one, then
 * writes; m_size has to equal the summed block lengths throughout, since the limit check and
 * text's reserve rely on it.
 */
#include "journal.h"

#include <utility>

namespace duvasim {

Journal::Journal(size_t limit, size_t blockSize) : m_limit(limit), m_blockSize(blockSize)
{
}

void Journal::append(const std::string &operation, const std::string &arguments)
{
    // The 3 counts both parentheses and the newline.
    const size_t lineSize = operation.size() + arguments.size() + 3;
    const bool isNewBlock = m_blocks.empty() ||
                            (!m_blocks.back().empty() && m_blocks.back().size() + lineSize > m_blockSize);
    // The block being filled stays; a line that starts a block may drop all.
    while (m_size + lineSize > m_limit && m_blocks.size() > (isNewBlock ? 0u : 1u)) {
        dropOldest();
    }
    if (isNewBlock || m_blocks.empty()) {
        startBlock();
    }
    std::string &block = m_blocks.back();
    block += operation;
    block += '(';
    block += arguments;
    block += ")\n";
    m_size += lineSize;
}

std::string Journal::text() const
{
    std::string text;
    text.reserve(m_size);
    for (const std::string &block : m_blocks) {
        text += block;
    }
    return text;
}

void Journal::clear()
{
    while (!m_blocks.empty()) {
        dropOldest();
    }
}

void Journal::dropOldest()
{
    m_size -= m_blocks.front().size();
    m_spares.push_back(std::move(m_blocks.front()));
    m_blocks.pop_front();
}

void Journal::startBlock()
{
    if (m_spares.empty()) {
        m_blocks.emplace_back();
        m_blocks.back().reserve(m_blockSize);
    } else {
        m_blocks.push_back(std::move(m_spares.back()));
        m_spares.pop_back();
        // clear leaves the string's capacity, so refilling a spare normally allocates nothing.
        m_blocks.back().clear();
    }
}

}  // namespace duvasim
