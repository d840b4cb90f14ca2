// A folder of a test's own under /tmp, removed with the files in it, and
// whole-file reads and writes for tests that compare saved bytes.
#pragma once

#include <dirent.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace velm {
namespace testsupport {

class CScratchFolder {
public:
    // The folder's name starts with the prefix; the benchmarks use it too.
    explicit CScratchFolder(const std::string &prefix = "velm_test_")
    {
        std::string pattern = "/tmp/" + prefix + "XXXXXX";
        const char *made = ::mkdtemp(&pattern[0]);
        if (made == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_path = made;
    }
    ~CScratchFolder()
    {
        for (const std::string &name : names())
            std::remove((m_path + "/" + name).c_str());
        ::rmdir(m_path.c_str());
    }
    CScratchFolder(const CScratchFolder &) = delete;
    CScratchFolder &operator=(const CScratchFolder &) = delete;

    const std::string &path() const { return m_path; }
    std::string file(const std::string &name) const { return m_path + "/" + name; }
    std::vector<std::string> names() const { return namesIn(m_path); }
    // The names in any folder, in the order the folder lists them.
    static std::vector<std::string> namesIn(const std::string &folder)
    {
        std::vector<std::string> found;
        DIR *dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            return found;
        while (dirent *entry = ::readdir(dir)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..")
                found.push_back(name);
        }
        ::closedir(dir);
        return found;
    }

private:
    std::string m_path;
};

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

} // namespace testsupport
} // namespace velm
