#include "yaml/ctableemitter.h"

#include <algorithm>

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
const char *const ROW_KEYS[] = {"testResult", "reportConfig", "reportStatistic"};

bool isRowKey(const std::string &text)
{
    return std::find(std::begin(ROW_KEYS), std::end(ROW_KEYS), text) != std::end(ROW_KEYS);
}

bool isLeftOutOfName(const std::string &tag)
{
    return tag.empty() || tag == MAP_TAG || tag == SEQUENCE_TAG || isRowKey(tag);
}

}  // namespace

CTableEmitter::CTableEmitter()
    : m_nColumnCount(0), m_nRowCount(0)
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
    m_pathStack.emplace_back(MAP_TAG, SEmitterStackEntry::MODE_MAP_KEY, isPairFormat);
}

void CTableEmitter::mapEnd()
{
    if (m_pathStack.empty()) {
        VELM_THROW(IllegalStateException, MSG_MAP_END_EMPTY_STACK);
    }
    if (m_pathStack.back().m_nMode != SEmitterStackEntry::MODE_MAP_KEY) {
        throw VELM_EXC(IllegalStateException, MSG_MAP_END_VALUE_EXPECTED).addData("xpath", xpath());
    }
    m_pathStack.pop_back();
    if (!m_pathStack.empty() && m_pathStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        m_pathStack.pop_back();
    }
}

void CTableEmitter::sequenceStart(EYamlStyle)
{
    m_pathStack.emplace_back(SEQUENCE_TAG, SEmitterStackEntry::MODE_SEQUENCE, false);
}

void CTableEmitter::sequenceEnd()
{
    if (m_pathStack.empty()) {
        VELM_THROW(IllegalStateException, MSG_SEQ_END_EMPTY_STACK);
    }
    if (m_pathStack.back().m_nMode != SEmitterStackEntry::MODE_SEQUENCE) {
        throw VELM_EXC(IllegalStateException, MSG_SEQ_END_WITHOUT_START).addData("xpath", xpath());
    }
    m_pathStack.pop_back();
    if (!m_pathStack.empty() && m_pathStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_VALUE) {
        m_pathStack.pop_back();
    }
}

void CTableEmitter::writeString(const std::string &text)
{
    const std::string pathKey = currentPathKey();
    const int mode = m_pathStack.empty() ? 0 : m_pathStack.back().m_nMode;
    const bool isValue = mode == SEmitterStackEntry::MODE_SEQUENCE ||
                         mode == SEmitterStackEntry::MODE_MAP_VALUE;
    const std::string escaped = escapeSpecialChars(text);

    auto column = m_columns.find(pathKey);
    if (column == m_columns.end()) {
        const std::string name = columnName();
        if (name.empty()) {
            handleEmptyHeader(text);
            return;
        }
        if (isValue && m_nRowCount == 0) {
            // There is no row to hold the cell yet.
            throw VELM_EXC(IllegalStateException, MSG_VALUE_BEFORE_ROW)
                .addData("scalar", text)
                .addData("xpath", xpath());
        }
        if (mode != SEmitterStackEntry::MODE_MAP_KEY) {
            SColumn newColumn;
            newColumn.m_strName = name;
            newColumn.m_nIndex = m_nColumnCount++;
            newColumn.m_cells.resize(static_cast<size_t>(m_nRowCount));
            column = m_columns.emplace(pathKey, newColumn).first;
        }
    }

    switch (mode) {
    case SEmitterStackEntry::MODE_SEQUENCE:
    case SEmitterStackEntry::MODE_MAP_VALUE: {
        StrVector &cells = column->second.m_cells;
        if (cells.size() < static_cast<size_t>(m_nRowCount)) {
            cells.resize(static_cast<size_t>(m_nRowCount));
        }
        std::string &cell = cells[static_cast<size_t>(m_nRowCount - 1)];
        if (!cell.empty()) {
            cell += '\n';
        }
        cell += escaped;
        if (mode == SEmitterStackEntry::MODE_MAP_VALUE) {
            m_pathStack.pop_back();
        }
        break;
    }
    case SEmitterStackEntry::MODE_MAP_KEY:
        m_pathStack.emplace_back(text, SEmitterStackEntry::MODE_MAP_VALUE, m_pathStack.back().m_isPairFormat);
        break;
    default:
        throw VELM_EXC(IllegalStateException, MSG_INVALID_POSITION)
            .addData("scalar", text)
            .addData("xpath", xpath())
            .addData("XPathMode", mode);
    }
}

void CTableEmitter::handleEmptyHeader(const std::string &text)
{
    if (!m_pathStack.empty() && m_pathStack.back().m_nMode == SEmitterStackEntry::MODE_MAP_KEY) {
        m_pathStack.emplace_back(text, SEmitterStackEntry::MODE_MAP_VALUE, m_pathStack.back().m_isPairFormat);
        if (isRowKey(text)) {
            ++m_nRowCount;
            for (const auto &column : m_columns) {
                m_nRowCount = std::max(m_nRowCount, static_cast<int32_t>(column.second.m_cells.size()));
            }
            for (auto &column : m_columns) {
                column.second.m_cells.resize(static_cast<size_t>(m_nRowCount));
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
    if (key.getType() != CTestObject::EYAMLScalar) {
        throw VELM_EXC(IllegalArgumentException, MSG_KEY_NOT_SCALAR)
            .addData("CYAMLObjectType", static_cast<int>(key.getType()))
            .addData("xpath", xpath());
    }
    write(key);
    write(value);
}

StrVector CTableEmitter::getHeader() const
{
    StrVector header(static_cast<size_t>(m_nColumnCount));
    for (const auto &column : m_columns) {
        header[static_cast<size_t>(column.second.m_nIndex)] = escapeSpecialChars(column.second.m_strName);
    }
    return header;
}

std::vector<StrVector> CTableEmitter::getDataRows() const
{
    size_t rowCount = 0;
    for (const auto &column : m_columns) {
        rowCount = std::max(rowCount, column.second.m_cells.size());
    }
    std::vector<StrVector> rows(rowCount, StrVector(static_cast<size_t>(m_nColumnCount)));
    for (const auto &column : m_columns) {
        const StrVector &cells = column.second.m_cells;
        for (size_t r = 0; r < cells.size(); ++r) {
            rows[r][static_cast<size_t>(column.second.m_nIndex)] = cells[r];
        }
    }
    return rows;
}

std::vector<const StrVector *> CTableEmitter::getColumnCells(size_t &rowCount) const
{
    rowCount = 0;
    std::vector<const StrVector *> cells(static_cast<size_t>(m_nColumnCount), nullptr);
    for (const auto &column : m_columns) {
        rowCount = std::max(rowCount, column.second.m_cells.size());
        cells[static_cast<size_t>(column.second.m_nIndex)] = &column.second.m_cells;
    }
    return cells;
}

std::string CTableEmitter::currentPathKey() const
{
    std::string key;
    for (const SEmitterStackEntry &entry : m_pathStack) {
        key += std::to_string(entry.m_strTag.size());
        key += ':';
        key += entry.m_strTag;
    }
    return key;
}

std::string CTableEmitter::xpath() const
{
    std::string text;
    for (const SEmitterStackEntry &entry : m_pathStack) {
        text += '/';
        text += entry.m_strTag;
    }
    return text;
}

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
