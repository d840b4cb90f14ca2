/*
 * Puts the table that the base class collects into CSV text. Nothing of it is written while values
 * arrive: endStream takes header and cells from the base class and writes one line per row, or
 * fills m_rows when there is no stream. Until then getRow knows only the header and getLineNumber
 * gives 0. writeText bypasses the table and writes at once, so its text precedes a table that ends
 * later.
 */
#include "yaml/ccsvemitter.h"

#include <ostream>

#include "core/iexception.h"

namespace velm {

const char *const CCSVEmitter::MSG_NO_STREAM_FOR_TEXT = "Can not write text, CSV emitter has no stream!";
const char *const CCSVEmitter::MSG_ROW_INDEX = "Row index out of range!";

CCSVEmitter::CCSVEmitter(IStreamSPtr stream, const std::string &separator, bool isHeaderLine)
    : m_stream(stream), m_strSeparator(separator), m_isHeaderLine(isHeaderLine)
{
}

int CCSVEmitter::getLineNumber() const
{
    return static_cast<int>(m_rows.size());
}

void CCSVEmitter::getRow(StrVector &row, int index) const
{
    if (index == -1) {
        row = getHeader();
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= m_rows.size()) {
        throw VELM_EXC(IndexOutOfBoundsException, MSG_ROW_INDEX)
            .addData("index", index)
            .addData("size", static_cast<int>(m_rows.size()));
    }
    row = m_rows[static_cast<size_t>(index)];
}

void CCSVEmitter::endStream()
{
    if (!m_stream) {
        m_rows = getDataRows();
        return;
    }
    std::ostream &output = m_stream->getOutputStream();
    if (m_isHeaderLine) {
        for (const std::string &field : getHeader()) {
            output << '"' << field << '"' << m_strSeparator;
        }
        output << '\n';
    }
    // Straight from the columns: a copy of the table as rows would double
    // the memory that a large report needs.
    size_t rowCount = 0;
    const std::vector<const StrVector *> columns = getColumnCells(rowCount);
    for (size_t r = 0; r < rowCount; ++r) {
        for (size_t i = 0; i < columns.size(); ++i) {
            if (i > 0) {
                output << m_strSeparator;
            }
            output << '"';
            // A column can be shorter than the longest one; its missing cells are written as "" to
            // keep the fields aligned.
            if (columns[i] != nullptr && r < columns[i]->size()) {
                output << (*columns[i])[r];
            }
            output << '"';
        }
        output << '\n';
    }
    // Flushed before the check, so that a failure of buffered output shows as well.
    output.flush();
    checkOutput(output);
}

// The base class calls this when it stores a cell and when it builds the header, so endStream
// writes both unchanged. Line breaks can stay, as each field is quoted.
std::string CCSVEmitter::escapeSpecialChars(const std::string &text) const
{
    std::string escaped = text;
    for (char &c : escaped) {
        if (c == '"') {
            c = '\'';
        }
    }
    return escaped;
}

void CCSVEmitter::flush()
{
}

void CCSVEmitter::writeText(const std::string &text)
{
    if (!m_stream) {
        VELM_THROW(IllegalStateException, MSG_NO_STREAM_FOR_TEXT);
    }
    std::ostream &output = m_stream->getOutputStream();
    output << text;
    checkOutput(output);
}

void CCSVEmitter::checkOutput(std::ostream &output) const
{
    if (output.fail()) {
        VELM_THROW(IOException, MSG_OUTPUT_FAILED);
    }
}

}  // namespace velm
