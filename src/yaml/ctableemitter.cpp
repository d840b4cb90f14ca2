/*
 * Turns map, sequence and scalar events into a table: the path of keys above a value picks the
 * column, and a row key starts a new row. writeString carries the flow: a key is pushed onto the
 * path, a value goes into the newest row and takes its key off again. push and pop move
 * m_pathStack and m_nodeStack together. The nodes form a tree that outlives the pops, so a path
 * met again finds its column at once. Columns and rows are not reset, so documents written one
 * after another fill the same table.
 */
#include "yaml/ctableemitter.h"

#include <algorithm>
#include <utility>

#include "core/cutil.h"
#include "core/iexception.h"
#include "yaml/cyamlobject.h"

namespace velm {

const char *const CTableEmitter::MSG_MAP_AS_KEY = "Mapping is not allowed as mapping key!";
const char *const CTableEmitter::MSG_MAP_END_EMPTY_STACK = "Tag stack is empty when writing mapping end!";
const char *const CTableEmitter::MSG_MAP_END_VALUE_EXPECTED = "Can not end mapping when value is expected!";
const char *const CTableEmitter::MSG_SEQ_END_EMPTY_STACK = "Tag stack is empty when writing sequence end!";
const char *const CTableEmitter::MSG_SEQ_END_WITHOUT_START = "Can not end sequence without start!";
const char *const CTableEmitter::MSG_INVALID_POSITION = "Invalid position for table item!";
const char *const CTableEmitter::MSG_EMPTY_XPATH_WITH_DATA = "Internal error: xpath is empty, but data is not!";
const char *const CTableEmitter::MSG_KEY_NOT_SCALAR = "Mapping key must always be scalar!";
const char *const CTableEmitter::MSG_VALUE_BEFORE_ROW = "Table value is written before the first row is started!";

namespace {

const char *const MAP_TAG = "map";
const char *const SEQUENCE_TAG = "sequence";
// Where the column name is still empty, such a key starts a row; below a named key it is an
// ordinary key, though still left out of the name.
const char *const ROW_KEYS[] = {"testResult", "reportConfig", "reportStatistic"};

bool isRowKey(const std::string &text)
{
    return std::find(std::begin(ROW_KEYS), std::end(ROW_KEYS), text) != std::end(ROW_KEYS);
}

// Shared by push and columnName, so that m_isNameEmpty is true exactly where columnName would give
// an empty string. A key that reads map or sequence is left out as well.
bool isLeftOutOfName(const std::string &tag)
{
    return tag.empty() || tag == MAP_TAG || tag == SEQUENCE_TAG || isRowKey(tag);
}

}  // namespace

CTableEmitter::CTableEmitter()
    : m_pathNodes(1, SPathNode{{}, NO_COLUMN, true}), m_nRowCount(0)
{
}

void CTableEmitter::startStream(const std::string &)
{
}

void CTableEmitter::startStream()
{
}

void CTableEmitter::endStream()
{
}

void CTableEmitter::startDocument(bool)
{
}

void CTableEmitter::endDocument(bool)
{
}

void CTableEmitter::mapStart(EYamlStyle, bool isPairFormat)
{
    if (!m_pathStack.empty() && m_pathStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_KEY) {
        throw VELM_EXC(IllegalStateException, MSG_MAP_AS_KEY).addData("xpath", xpath());
    }
    push(MAP_TAG, SEmitterStackEntry::MODE_MAP_KEY, isPairFormat);
}

void CTableEmitter::mapEnd()
{
    if (m_pathStack.empty()) {
        VELM_THROW(IllegalStateException, MSG_MAP_END_EMPTY_STACK);
    }
    if (m_pathStack.back().m_nMode != SEmitterStackEntry::MODE_MAP_KEY) {
        throw VELM_EXC(IllegalStateException, MSG_MAP_END_VALUE_EXPECTED).addData("xpath", xpath());
    }
    pop();
    // The map was the value of a key, so that key is done too: /map/a/map becomes /map, ready for
    // the next key.
    if (!m_pathStack.empty() && m_pathStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        pop();
    }
}

void CTableEmitter::sequenceStart(EYamlStyle)
{
    push(SEQUENCE_TAG, SEmitterStackEntry::MODE_SEQUENCE, false);
}

void CTableEmitter::sequenceEnd()
{
    if (m_pathStack.empty()) {
        VELM_THROW(IllegalStateException, MSG_SEQ_END_EMPTY_STACK);
    }
    if (m_pathStack.back().m_nMode != SEmitterStackEntry::MODE_SEQUENCE) {
        throw VELM_EXC(IllegalStateException, MSG_SEQ_END_WITHOUT_START).addData("xpath", xpath());
    }
    pop();
    if (!m_pathStack.empty() && m_pathStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        pop();
    }
}

// After mapStart, "testResult" opens row 1; after a further mapStart, "id" is pushed as a key and
// "7" finds a node without column, so column id is made and its cell for row 1 becomes 7. The pop
// then leaves the inner map ready for the next key.
void CTableEmitter::writeString(const std::string &text)
{
    const int mode = m_pathStack.empty() ? 0 : m_pathStack.back().m_nMode;
    const bool isValue = mode == SEmitterStackEntry::MODE_SEQUENCE ||
                         mode == SEmitterStackEntry::MODE_MAP_VALUE;

    int32_t column = currentNode().m_nColumn;
    if (column == NO_COLUMN) {
        if (currentNode().m_isNameEmpty) {
            handleEmptyHeader(text);
            return;
        }
        if (isValue && m_nRowCount == 0) {
            // There is no row to hold the cell yet.
            throw VELM_EXC(IllegalStateException, MSG_VALUE_BEFORE_ROW)
                .addData("scalar", text)
                .addData("xpath", xpath());
        }
        // A key only extends the path; a column comes with its first value, so columns stand in
        // the order of first values.
        if (mode != SEmitterStackEntry::MODE_MAP_KEY) {
            SColumn newColumn;
            newColumn.m_strName = columnName();
            // Rows begun before this column existed get empty cells.
            newColumn.m_cells.resize(static_cast<size_t>(m_nRowCount));
            column = static_cast<int32_t>(m_columns.size());
            m_columns.push_back(std::move(newColumn));
            currentNode().m_nColumn = column;
        }
    }

    switch (mode) {
    case SEmitterStackEntry::MODE_SEQUENCE:
    case SEmitterStackEntry::MODE_MAP_VALUE: {
        StrVector &cells = m_columns[static_cast<size_t>(column)].m_cells;
        if (cells.size() < static_cast<size_t>(m_nRowCount)) {
            cells.resize(static_cast<size_t>(m_nRowCount));
        }
        std::string &cell = cells[static_cast<size_t>(m_nRowCount - 1)];
        // Several values for one column and row are joined by line breaks: [x, y] gives x, a
        // break, y. An empty first value leaves no break.
        if (!cell.empty()) {
            cell += '\n';
        }
        cell += escapeSpecialChars(text);
        if (mode == SEmitterStackEntry::MODE_MAP_VALUE) {
            pop();
        }
        break;
    }
    case SEmitterStackEntry::MODE_MAP_KEY:
        push(text, SEmitterStackEntry::MODE_MAP_VALUE, m_pathStack.back().m_isPairFormat);
        break;
    default:
        throw VELM_EXC(IllegalStateException, MSG_INVALID_POSITION)
            .addData("scalar", text)
            .addData("xpath", xpath())
            .addData("XPathMode", mode);
    }
}

// Serves the places where no named key is on the path. A key is pushed, and a row key starts its
// row at once, before its value arrives; a value has no column to go to, so only an empty text is
// accepted.
void CTableEmitter::handleEmptyHeader(const std::string &text)
{
    if (!m_pathStack.empty() && m_pathStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_KEY) {
        push(text, SEmitterStackEntry::MODE_MAP_VALUE, m_pathStack.back().m_isPairFormat);
        if (isRowKey(text)) {
            ++m_nRowCount;
            for (const SColumn &column : m_columns) {
                m_nRowCount = std::max(m_nRowCount, static_cast<int32_t>(column.m_cells.size()));
            }
            // All columns grow together, so the new row has a cell in each, even if no value
            // follows.
            for (SColumn &column : m_columns) {
                column.m_cells.resize(static_cast<size_t>(m_nRowCount));
            }
        }
        return;
    }
    if (!text.empty()) {
        throw VELM_EXC(IllegalStateException, MSG_EMPTY_XPATH_WITH_DATA)
            .addData("xpath", xpath())
            .addData("data", text);
    }
}

// Needs an open map that expects a key; a stored value takes the key off again, so pairs can
// follow each other.
void CTableEmitter::writeMappingPair(const std::string &key, bool value)
{
    writeString(key);
    writeString(value ? "true" : "false");
}

void CTableEmitter::writeMappingPair(const std::string &key, double value)
{
    writeString(key);
    writeString(numberText(value));
}

void CTableEmitter::writeMappingPair(const std::string &key, uint32_t value)
{
    writeString(key);
    writeString(std::to_string(value));
}

void CTableEmitter::writeMappingPair(const std::string &key, uint64_t value)
{
    writeString(key);
    writeString(std::to_string(value));
}

void CTableEmitter::writeMappingPair(const std::string &key, int64_t value)
{
    writeString(key);
    writeString(std::to_string(value));
}

void CTableEmitter::writeMappingPair(const std::string &key, const std::string &value)
{
    writeString(key);
    writeString(value);
}

void CTableEmitter::writeMappingPair(const std::string &key, const CYAMLObject &value)
{
    writeString(key);
    write(value);
}

void CTableEmitter::writeMappingPair(const CYAMLObject &key, const CYAMLObject &value)
{
    // Checked before anything is written, so a refused pair leaves path and table unchanged.
    if (key.getType() != CTestObject::EYAMLScalar) {
        throw VELM_EXC(IllegalArgumentException, MSG_KEY_NOT_SCALAR)
            .addData("CYAMLObjectType", static_cast<int>(key.getType()))
            .addData("xpath", xpath());
    }
    write(key);
    write(value);
}

// Names are stored as written and escaped here, while cells are escaped when stored.
StrVector CTableEmitter::getHeader() const
{
    StrVector header;
    header.reserve(m_columns.size());
    for (const SColumn &column : m_columns) {
        header.push_back(escapeSpecialChars(column.m_strName));
    }
    return header;
}

std::vector<StrVector> CTableEmitter::getDataRows() const
{
    size_t rowCount = 0;
    for (const SColumn &column : m_columns) {
        rowCount = std::max(rowCount, column.m_cells.size());
    }
    std::vector<StrVector> rows(rowCount, StrVector(m_columns.size()));
    for (size_t i = 0; i < m_columns.size(); ++i) {
        const StrVector &cells = m_columns[i].m_cells;
        for (size_t r = 0; r < cells.size(); ++r) {
            rows[r][i] = cells[r];
        }
    }
    return rows;
}

// Gives pointers into m_columns instead of copies; use them before anything more is written.
// rowCount is the length of the longest column, so check each column's length before reading a
// cell.
std::vector<const StrVector *> CTableEmitter::getColumnCells(size_t &rowCount) const
{
    rowCount = 0;
    std::vector<const StrVector *> cells;
    cells.reserve(m_columns.size());
    for (const SColumn &column : m_columns) {
        rowCount = std::max(rowCount, column.m_cells.size());
        cells.push_back(&column.m_cells);
    }
    return cells;
}

void CTableEmitter::push(const std::string &tag, int mode, bool isPairFormat)
{
    const size_t parent = m_nodeStack.empty() ? 0 : m_nodeStack.back();
    auto child = m_pathNodes[parent].m_children.find(tag);
    size_t node;
    if (child != m_pathNodes[parent].m_children.end()) {
        node = child->second;
    } else {
        // This index is where push_back puts the node, so nothing may be appended in between. Once
        // a named tag is on the path, m_isNameEmpty stays false for the nodes below.
        node = m_pathNodes.size();
        const bool isNameEmpty = m_pathNodes[parent].m_isNameEmpty && isLeftOutOfName(tag);
        m_pathNodes[parent].m_children.emplace(tag, node);
        m_pathNodes.push_back(SPathNode{{}, NO_COLUMN, isNameEmpty});
    }
    m_pathStack.emplace_back(tag, mode, isPairFormat);
    m_nodeStack.push_back(node);
}

// The callers make sure that the stacks are not empty; the nodes stay for the next visit.
void CTableEmitter::pop()
{
    m_pathStack.pop_back();
    m_nodeStack.pop_back();
}

CTableEmitter::SPathNode &CTableEmitter::currentNode()
{
    return m_pathNodes[m_nodeStack.empty() ? 0 : m_nodeStack.back()];
}

// Keeps all tags, to show the position in error data: /map/testResult/map/id where columnName
// gives id.
std::string CTableEmitter::xpath() const
{
    std::string text;
    for (const SEmitterStackEntry &entry : m_pathStack) {
        text += '/';
        text += entry.m_strTag;
    }
    return text;
}

// The path /map/testResult/map/a/sequence/map/b gives a/b. Columns belong to nodes and not to
// names, so two paths can give columns of the same name.
std::string CTableEmitter::columnName() const
{
    std::string name;
    for (const SEmitterStackEntry &entry : m_pathStack) {
        const std::string &tag = entry.m_strTag;
        if (isLeftOutOfName(tag)) {
            continue;
        }
        if (!name.empty()) {
            name += '/';
        }
        name += tag;
    }
    return name;
}

}  // namespace velm
