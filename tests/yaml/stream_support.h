// A temporary folder per test for the streams and emitters that write files.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

#include "core/iexception.h"

namespace velm {
namespace test {

class TempFolder {
public:
    TempFolder()
    {
        // mkdtemp replaces the six X characters in place, hence the writable buffer. When it
        // fails, m_strPath stays empty and the destructor has nothing to remove.
        std::string pattern = ::testing::TempDir() + "velm_streams_XXXXXX";
        if (mkdtemp(&pattern[0]) != nullptr) {
            m_strPath = pattern;
        }
    }
    ~TempFolder()
    {
        if (!m_strPath.empty()) {
            std::string command = "rm -rf '" + m_strPath + "'";
            if (std::system(command.c_str()) != 0) {
                ADD_FAILURE() << "could not remove " << m_strPath;
            }
        }
    }
    std::string file(const std::string &name) const { return m_strPath + "/" + name; }

private:
    std::string m_strPath;
};

// Binary mode keeps line ends as they are, so that tests can compare exact bytes. A file that
// cannot be opened gives an empty string, the same as an empty file.
inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream out(path, std::ios::binary);
    out << text;
}

}  // namespace test
}  // namespace velm
