// A source file of the program: its folder (with the trailing separator)
// and its name.
#pragma once

#include <string>
#include <vector>

namespace velm {

class CModule {
public:
    CModule() = default;
    CModule(const std::string &path, const std::string &name) : m_strPath(path), m_strName(name) {}

    std::string getPath() const { return m_strPath; }
    std::string getName() const { return m_strName; }

private:
    std::string m_strPath;
    std::string m_strName;
};

typedef std::vector<CModule> ModuleVector;

}  // namespace velm
