// The diagrams a test run asks for: a switch and one configuration per
// diagram (its kind, script, output file and how it is shown).
#pragma once

#include "testspec/ctestbase.h"
#include "testspec/ctypeadapters.h"

namespace velm {

class CTestDiagrams;
class CTestDiagramConfig;
typedef std::shared_ptr<CTestDiagrams> CTestDiagramsSPtr;
typedef std::shared_ptr<CTestDiagramConfig> CTestDiagramConfigSPtr;

class CTestDiagrams : public CTestBase {
public:
    enum ETestDiagramsSections : int { E_SECTION_DIAG_IS_ACTIVE, E_SECTION_DIAG_CONFIGS };

    explicit CTestDiagrams(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestDiagrams() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    CTestBaseSPtr createTestBase(int section, size_t index) const override;
    static CTestDiagramsSPtr cast(const CTestBaseSPtr &testBase);

    ETristate isActive() { return getBoolTagValue(E_SECTION_DIAG_IS_ACTIVE); }
    CTestBaseListSPtr getConfigurations(bool isConst)
    {
        return getTestBaseList(E_SECTION_DIAG_CONFIGS, isConst);
    }

private:
    static const SClassTables &classTables();
};

class CTestDiagramConfig : public CTestBase {
public:
    enum ETestDiagramSections : int {
        E_SECTION_DIAG_CFG_IS_ACTIVE,
        E_SECTION_DIAG_CFG_DIAG_TYPE,
        E_SECTION_DIAG_CFG_SCRIPT,
        E_SECTION_DIAG_CFG_PARAMS,
        E_SECTION_DIAG_CFG_OUT_FILE_NAME,
        E_SECTION_DIAG_CFG_IS_ADD_TO_REPORT,
        E_SECTION_DIAG_CFG_VIEWER_TYPE,
        E_SECTION_DIAG_CFG_DATA_FORMAT,
        E_SECTION_DIAG_CFG_EXTERNAL_VIEWER
    };
    enum EDiagType : int {
        EFlowChart,
        ESequenceDiagram,
        ERuntimeCallGraph,
        EStaticCallGraph,
        EFlameGraph,
        ECustom,
        ECustomAsync
    };
    enum EViewerType : int { EMultipage, ESinglePage, EExternal, ENone };
    enum EViewFormat : int { EByExtension, EBitmap, ESVG };

    // The Python modules of the built-in diagram scripts.
    static const std::string FLOW_CHART_PY;
    static const std::string SEQ_AND_CALL_DIAG_PY;
    static const std::string STATIC_CALL_GRAPH_PY;
    static const std::string FLAME_GRAPH_PY;

    explicit CTestDiagramConfig(const CTestBaseSPtr &parent = CTestBaseSPtr());
    ~CTestDiagramConfig() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isMerged() const override;
    // Output file names of older files used "${_testID}"; the host variable
    // is "${_testId}".
    void parsingEnd() override;
    static CTestDiagramConfigSPtr cast(const CTestBaseSPtr &testBase);

    ETristate isActive() { return getBoolTagValue(E_SECTION_DIAG_CFG_IS_ACTIVE); }
    EDiagType getDiagramType()
    {
        return static_cast<EDiagType>(getEnumTagValue(E_SECTION_DIAG_CFG_DIAG_TYPE));
    }
    std::string getScriptName() { return getTagValue(E_SECTION_DIAG_CFG_SCRIPT); }
    CSequenceAdapterSPtr getParameters(bool isConst);
    std::string getOutputFileName() { return getTagValue(E_SECTION_DIAG_CFG_OUT_FILE_NAME); }
    ETristate isAddToReport() { return getBoolTagValue(E_SECTION_DIAG_CFG_IS_ADD_TO_REPORT); }
    EViewerType getViewerType()
    {
        return static_cast<EViewerType>(getEnumTagValue(E_SECTION_DIAG_CFG_VIEWER_TYPE));
    }
    EViewFormat getViewFormat()
    {
        return static_cast<EViewFormat>(getEnumTagValue(E_SECTION_DIAG_CFG_DATA_FORMAT));
    }
    std::string getExternalViewerName() { return getTagValue(E_SECTION_DIAG_CFG_EXTERNAL_VIEWER); }

    // The command line of the script that draws this diagram, the script
    // (module) name first. The caller runs it; an empty dotPath leaves out
    // "--dot". Fails when the diagram type lacks what it needs.
    void getScriptCmdLineArgs(const CTestSpecificationSPtr &testSpec, const std::string &outFile,
                              const std::string &profExportFile, const std::string &dotPath,
                              StrVector &args);

private:
    static const char *const s_diagTypes[];
    static const char *const s_viewerTypes[];
    static const char *const s_viewFormats[];
    static const SClassTables &classTables();
};

} // namespace velm
