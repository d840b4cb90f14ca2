#include "testspec/ctestanalyzertrace.h"

#include "core/iexception.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestspecification.h"

namespace velm {

const char *const CTestAnalyzerTrace::s_exportFormats[] = {"Text", "CSV", "Binary", "XML", nullptr};
CTestBase::KeyMap CTestAnalyzerTrace::s_keys;
CTestBase::TypeMap CTestAnalyzerTrace::s_types;
CTestBase::DefaultMap CTestAnalyzerTrace::s_defaults;
CTestBase::EnumMap CTestAnalyzerTrace::s_enums;

CTestAnalyzerTrace::CTestAnalyzerTrace(const CTestBaseSPtr &parent)
    : CTestBase(parent, s_keys, s_types, s_defaults, s_enums)
{
    if (!s_keys.empty())
        return;
    s_keys.emplace(E_SECTION_IS_ACTIVE, CYAMLScalar("isActive"));
    s_keys.emplace(E_SECTION_EXPORT_FORMAT, CYAMLScalar("exportFormat"));
    s_keys.emplace(E_SECTION_EXPORT_FILE, CYAMLScalar("exportFile"));
    s_types[E_SECTION_IS_ACTIVE] = EYAMLBool;
    s_types[E_SECTION_EXPORT_FORMAT] = EYAMLEnum;
    s_types[E_SECTION_EXPORT_FILE] = EYAMLScalar;
    s_defaults[E_SECTION_IS_ACTIVE] = 0;
    s_defaults[E_SECTION_EXPORT_FORMAT] = EX_TrcAsXML;
    s_enums[E_SECTION_EXPORT_FORMAT] = s_exportFormats;
    setTagsConst();
}

CTestBaseSPtr CTestAnalyzerTrace::createInstance(const CTestBaseSPtr &parent) const
{
    return std::make_shared<CTestAnalyzerTrace>(parent);
}

bool CTestAnalyzerTrace::isMerged() const
{
    return isSectionMergedInParent(CTestSpecification::E_SECTION_ANALYZER);
}

CTestAnalyzerTraceSPtr CTestAnalyzerTrace::cast(const CTestBaseSPtr &testBase)
{
    if (!testBase)
        return CTestAnalyzerTraceSPtr();
    CTestAnalyzerTraceSPtr record = recordCast<CTestAnalyzerTrace>(testBase);
    if (!record)
        VELM_THROW(IllegalArgumentException, "Can not cast CTestBase to CTestAnalyzerTrace.");
    return record;
}

void CTestAnalyzerTrace::setExportFormat(ETraceExportFormat format)
{
    checkConst();
    enum2Str(E_SECTION_EXPORT_FORMAT, format); // rejects values outside the enumeration
    setEnumTagValue(E_SECTION_EXPORT_FORMAT, format);
}

} // namespace velm
