/*
 * Lets the generic section storage of CTestBase serve the trace settings by giving it one static
 * table of keys, types, defaults and enum names. What is left here is making an instance of the
 * same kind, the typed cast and a checked setter for the format.
 */
#include "testspec/ctestanalyzertrace.h"

#include "core/iexception.h"
#include "testspec/ctestanalyzer.h"
#include "testspec/ctestspecification.h"

namespace velm {

// Indexed by ETraceExportFormat, so the two must keep the same order. The closing nullptr is how
// the base class finds the end of the names.
const char *const CTestAnalyzerTrace::s_exportFormats[] = {"Text", "CSV", "Binary", "XML", nullptr};

const CTestBase::SClassTables &CTestAnalyzerTrace::classTables()
{
    static const SClassTables tables = makeTables([](SClassTables &tables) {
        tables.keys.emplace(E_SECTION_IS_ACTIVE, CYAMLScalar("isActive"));
        tables.keys.emplace(E_SECTION_EXPORT_FORMAT, CYAMLScalar("exportFormat"));
        tables.keys.emplace(E_SECTION_EXPORT_FILE, CYAMLScalar("exportFile"));
        tables.types[E_SECTION_IS_ACTIVE] = EYAMLBool;
        tables.types[E_SECTION_EXPORT_FORMAT] = EYAMLEnum;
        tables.types[E_SECTION_EXPORT_FILE] = EYAMLScalar;
        tables.defaults[E_SECTION_IS_ACTIVE] = 0;
        // The default is an index into the names above: EX_TrcAsXML is 3, which is "XML".
        tables.defaults[E_SECTION_EXPORT_FORMAT] = EX_TrcAsXML;
        tables.enums[E_SECTION_EXPORT_FORMAT] = s_exportFormats;
    });
    return tables;
}

CTestAnalyzerTrace::CTestAnalyzerTrace(const CTestBaseSPtr &parent)
    : CTestBase(parent, classTables())
{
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
    // An empty pointer gives an empty result; only a record of another class is refused.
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
