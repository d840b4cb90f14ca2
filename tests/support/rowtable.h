// Reads a table of rows shared by the C++ and the Python tests: one row a
// line, fields split at '|' and trimmed, blank lines and lines starting with
// '#' skipped. A row with another number of fields is a failure of the test
// that reads it, named by its file and line.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace velm {
namespace test {

struct STableRow {
    int line;
    std::vector<std::string> fields;
};

inline std::string trimmedField(const std::string &text)
{
    const size_t first = text.find_first_not_of(" \t");
    const size_t last = text.find_last_not_of(" \t\r");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// relativePath is below the source tree, e.g. "tests/fixtures/eventwaits/rows.txt".
inline std::vector<STableRow> readRowTable(const std::string &relativePath, size_t fieldCount)
{
    const std::string path = std::string(VELM_SOURCE_DIR) + "/" + relativePath;
    std::ifstream table(path);
    EXPECT_TRUE(table.good()) << path;
    std::vector<STableRow> rows;
    std::string text;
    for (int line = 1; std::getline(table, text); ++line) {
        if (trimmedField(text).empty() || text[0] == '#') {
            continue;
        }
        std::vector<std::string> fields;
        std::stringstream parts(text);
        for (std::string field; std::getline(parts, field, '|');) {
            fields.push_back(trimmedField(field));
        }
        if (fields.size() != fieldCount) {
            ADD_FAILURE() << path << ":" << line << ": a row has " << fieldCount << " fields";
            continue;
        }
        rows.push_back({line, fields});
    }
    return rows;
}

}  // namespace test
}  // namespace velm
