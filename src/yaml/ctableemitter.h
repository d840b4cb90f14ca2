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
        int32_t m_nIndex;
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

    int32_t getColumnCount() const { return m_nColumnCount; }

private:
    // The tags of the path stack, each after its length, so that no two
    // paths share a key: paths are told apart by their tags only.
    std::string currentPathKey() const;
    std::string xpath() const;
    // The tags of the path stack that name a column, joined by '/'.
    std::string columnName() const;
    // Looked up for every value written: a hash of one text, where an
    // ordered map of tag lists compared the shared leading tags again at
    // every step.
    std::unordered_map<std::string, SColumn> m_columns;
    std::vector<SEmitterStackEntry> m_pathStack;
    int32_t m_nColumnCount;
    int32_t m_nRowCount;
};

}  // namespace velm
