// Flattens the YAML-shaped event stream of the emitter interface into a
// table: every distinct path of keys down to a scalar is a column, every
// record opened by a row key ("testResult", "reportConfig",
// "reportStatistic") a row. Escaping and output are left to a subclass.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "yaml/iemitter.h"
#include "yaml/semitterstackentry.h"

namespace velm {

class CTableEmitter : public IEmitter {
public:
    static const char *const MSG_MAP_AS_KEY;
    static const char *const MSG_MAP_END_EMPTY_STACK;
    static const char *const MSG_MAP_END_VALUE_EXPECTED;
    static const char *const MSG_SEQ_END_EMPTY_STACK;
    static const char *const MSG_SEQ_END_WITHOUT_START;
    static const char *const MSG_INVALID_POSITION;
    static const char *const MSG_EMPTY_XPATH_WITH_DATA;
    static const char *const MSG_KEY_NOT_SCALAR;
    static const char *const MSG_VALUE_BEFORE_ROW;

    CTableEmitter();

    void startStream(const std::string &text) override;
    void startStream() override;
    void endStream() override;
    void startDocument(bool isImplicit) override;
    void endDocument(bool isImplicit) override;

    void mapStart(EYamlStyle style = EYAML_ANY_STYLE, bool isPairFormat = false) override;
    void mapEnd() override;
    void sequenceStart(EYamlStyle style = EYAML_ANY_STYLE) override;
    void sequenceEnd() override;

    void writeString(const std::string &text) override;

    using IEmitter::writeMappingPair;
    void writeMappingPair(const std::string &key, bool value) override;
    void writeMappingPair(const std::string &key, double value) override;
    void writeMappingPair(const std::string &key, uint32_t value) override;
    void writeMappingPair(const std::string &key, uint64_t value) override;
    void writeMappingPair(const std::string &key, int64_t value) override;
    void writeMappingPair(const std::string &key, const std::string &value) override;
    void writeMappingPair(const std::string &key, const CYAMLObject &value) override;
    void writeMappingPair(const CYAMLObject &key, const CYAMLObject &value) override;

protected:
    struct SColumn {
        std::string m_strName;
        StrVector m_cells;
    };

    // A text whose path has an empty column name: a row key starts a row.
    void handleEmptyHeader(const std::string &text);

    // The header: field i is the name of the column with index i.
    StrVector getHeader() const;
    // Every row has a field per column; missing cells are empty.
    std::vector<StrVector> getDataRows() const;
    // The cells of column i at index i, and the number of rows: rows read
    // from here are not copied.
    std::vector<const StrVector *> getColumnCells(size_t &rowCount) const;

    int32_t getColumnCount() const { return static_cast<int32_t>(m_columns.size()); }

private:
    // One distinct path of tags, a node of the tree of all paths met so far:
    // paths are told apart by their tags only.
    struct SPathNode {
        std::unordered_map<std::string, size_t> m_children;
        // The column of the path, or NO_COLUMN.
        int32_t m_nColumn;
        // Whether every tag of the path is left out of column names.
        bool m_isNameEmpty;
    };

    static constexpr int32_t NO_COLUMN = -1;

    // Each entry of the path stack comes with the node of the path up to it,
    // so that a value finds its column by one look-up of its innermost tag
    // instead of by the key of the whole path.
    void push(const std::string &tag, int mode, bool isPairFormat);
    void pop();
    SPathNode &currentNode();

    std::string xpath() const;
    // The tags of the path stack that name a column, joined by '/'.
    std::string columnName() const;

    // At index i the column with index i.
    std::vector<SColumn> m_columns;
    // The root, the empty path, first; children by index, as the vector
    // moves its nodes when it grows.
    std::vector<SPathNode> m_pathNodes;
    std::vector<SEmitterStackEntry> m_pathStack;
    // The node of each entry of the path stack.
    std::vector<size_t> m_nodeStack;
    int32_t m_nRowCount;
};

}  // namespace velm
