// The trace part of a test's analyzer settings: whether a trace is recorded
// and how it is exported.
#pragma once

#include "testspec/ctestbase.h"

namespace velm {

class CTestAnalyzerTrace;
typedef std::shared_ptr<CTestAnalyzerTrace> CTestAnalyzerTraceSPtr;

class CTestAnalyzerTrace : public CTestBase {
public:
    enum ETraceSectionId : int { E_SECTION_IS_ACTIVE, E_SECTION_EXPORT_FORMAT, E_SECTION_EXPORT_FILE };
    enum ETraceExportFormat : int { EX_TrcAsText, EX_TrcAsCSV, EX_TrcAsBinary, EX_TrcAsXML };

    explicit CTestAnalyzerTrace(const CTestBaseSPtr &parent);
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    static CTestAnalyzerTraceSPtr cast(const CTestBaseSPtr &testBase);

    ETristate isActive() { return getBoolTagValue(E_SECTION_IS_ACTIVE); }
    void setActive(ETristate value) { setBoolTagValue(E_SECTION_IS_ACTIVE, value); }
    ETraceExportFormat getExportFormat()
    {
        return static_cast<ETraceExportFormat>(getEnumTagValue(E_SECTION_EXPORT_FORMAT));
    }
    // Refused on a const record and for a value outside the enumeration.
    void setExportFormat(ETraceExportFormat format);
    std::string getExportFileName() { return getTagValue(E_SECTION_EXPORT_FILE); }
    void setExportFileName(const std::string &fileName) { setTagValue(E_SECTION_EXPORT_FILE, fileName); }

private:
    static const char *const s_exportFormats[];
    static const SClassTables &classTables();
};

} // namespace velm
