// The stack-usage measurement of one core: whether it is active, where the
// stack lies (numbers or expressions) and the byte it is filled with.
#pragma once

#include "platform/wintypes.h"
#include "testspec/ctestbase.h"

namespace velm {

class CStackUsageConfig;
typedef std::shared_ptr<CStackUsageConfig> CStackUsageConfigSPtr;

class CStackUsageConfig : public CTestBase {
public:
    enum EStackUsageConfigSections : int {
        E_SECTION_CORE_ID,
        E_SECTION_IS_ACTIVE,
        E_SECTION_BASE,
        E_SECTION_END,
        E_SECTION_PATTERN
    };
    CStackUsageConfig();
    explicit CStackUsageConfig(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    static CStackUsageConfigSPtr cast(const CTestBaseSPtr &testBase);

    std::string getCoreId() { return getTagValue(E_SECTION_CORE_ID); }
    void setCoreId(const std::string &coreId) { setTagValue(E_SECTION_CORE_ID, coreId); }
    bool isActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE) == E_TRUE; }
    void setActive(ETristate value) { setBoolTagValue(E_SECTION_IS_ACTIVE, value); }
    std::string getBaseExpr() { return CUtil::trim(getTagValue(E_SECTION_BASE)); }
    std::string getEndExpr() { return CUtil::trim(getTagValue(E_SECTION_END)); }
    // An unset base or end reads 0xFFFFFFFF.
    DWORD getBase() { return number(E_SECTION_BASE, 0xFFFFFFFF); }
    DWORD getEnd() { return number(E_SECTION_END, 0xFFFFFFFF); }
    void setBase(DWORD base) { setTagValue(E_SECTION_BASE, std::to_string(base)); }
    void setEnd(DWORD end) { setTagValue(E_SECTION_END, std::to_string(end)); }
    // An unset pattern reads 0xCC.
    DWORD getPattern() { return number(E_SECTION_PATTERN, 0xCC); }
    void setPattern(unsigned char pattern) { setTagValue(E_SECTION_PATTERN, std::to_string(pattern)); }

private:
    DWORD number(int section, DWORD whenEmpty);
    static const SClassTables &classTables();
};

} // namespace velm
