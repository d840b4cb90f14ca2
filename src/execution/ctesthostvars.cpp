#include "execution/ctesthostvars.h"

#include "core/iexception.h"

namespace velm {

// First usable form so that the runner builds; the complete table replaces it.

CTestHostVars::CTestHostVars(const CTestHostVarsSPtr &other)
    : m_userVars(other->m_userVars), m_reservedVars(other->m_reservedVars) {}

std::string CTestHostVars::getCleanVarName(const std::string &varName) {
    return varName.size() >= 4 ? varName.substr(2, varName.size() - 3) : varName;
}

void CTestHostVars::setValue(const std::string &varName, const std::string &value) {
    std::string name = getCleanVarName(varName);
    (name[0] == '_' ? m_reservedVars : m_userVars)[name] = replaceHostVars(value);
}

std::string CTestHostVars::getValue(const std::string &varName) const {
    std::string name = getCleanVarName(varName);
    const auto &vars = name[0] == '_' ? m_reservedVars : m_userVars;
    auto it = vars.find(name);
    return it == vars.end() ? std::string() : it->second;
}

std::string CTestHostVars::replaceHostVars(const std::string &text) const {
    return text;
}

}  // namespace velm
