// The root record of a test file: environment and report configurations,
// test filters, the root test group and the root test specification whose
// derived test specifications are the test cases. Reads and writes whole
// test files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "controllers/cdatacontroller2.h"
#include "controllers/cdebugfacade.h"
#include "controllers/cidecontroller.h"
#include "controllers/cmulticoreconnectionmgr.h"
#include "core/connectionmgr.h"
#include "execution/ctestfiltercontroller.h"
#include "results/ctestreportcontainer.h"
#include "testspec/cinitsequenceaction.h"
#include "testspec/ctestcasetargetinitconfig.h"
#include "testspec/ctestgroup.h"
#include "testspec/ctestenvironmentconfig.h"
#include "testspec/ctestfilter.h"
#include "testspec/ctestreportconfig.h"
#include "testspec/ctestspecification.h"

namespace velm {

class CTestBench;
typedef std::shared_ptr<CTestBench> CTestBenchSPtr;

class CTestBench : public CTestBase {
public:
    enum ETestBenchSectionIds : int {
        E_SECTION_ENV_CONFIG,
        E_SECTION_REPORT_CONFIG,
        E_SECTION_FILTERS,
        E_SECTION_GROUPS,
        // Old form of the test cases, moved to testCases after parsing.
        E_SECTION_TESTS,
        E_SECTION_TEST_CASES
    };

    // Report file kinds.
    static const char *const FILE_KIND_CSV;
    static const char *const FILE_KIND_XLS;
    static const char *const FILE_KIND_XLSX;
    static const char *const FILE_KIND_XML;
    static const char *const FILE_KIND_YAML;
    // The IDE option of a core's breakpoint kind; CORE_INDEX_PLACEHOLDER
    // stands for the core's index.
    static const char *const BREAKPOINTS_OPTION;
    static const char *const CORE_INDEX_PLACEHOLDER;
    // Keys of the report configuration's testInfo map; the bench itself
    // writes only the workspace path.
    static const char *const USER_INFO_CV_WORKSPACE_PATH;
    static const char *const USER_INFO_DATE;
    static const char *const USER_INFO_TIME;
    static const char *const USER_INFO_TESTER;
    static const char *const USER_INFO_HARDWARE;
    static const char *const USER_INFO_SOFTWARE;
    static const char *const USER_INFO_DESCRIPTION;
    static const char *const USER_INFO_TEST_SPEC_FILE;
    static const char *const USER_INFO_OPEN_BROWSER;
    // The test library's XML namespace, kept for callers.
    static const char *const NAMESPACE_URI;

    CTestBench();
    ~CTestBench() override;

    static CTestBenchSPtr cast(const CTestBaseSPtr &testBase);

    // CTestBase
    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    bool isTestBench() const override { return true; }
    // Always a block mapping, whatever style is asked for.
    void setMainMapStyle(IEmitter::EYamlStyle style) override;
    // Moves the test cases of an old file from tests to testCases.
    void parsingEnd() override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    CTestBaseSPtr createTestBase(int section) const { return createTestBase(section, 0); }

    // ---- sections
    CTestEnvironmentConfigSPtr getTestEnvironmentConfig(bool isConst);
    CTestReportConfigSPtr getTestReportConfig(bool isConst);
    CTestBaseListSPtr getTestFilters(bool isConst);
    // The first filter whose id equals the given one exactly; empty when
    // none does.
    CTestFilterSPtr getTestFilter(const std::string &filterId);
    CTestGroupSPtr getGroup(bool isConst);
    CTestSpecificationSPtr getTestSpecification(bool isConst);
    void setTestSpecification(const CTestSpecificationSPtr &testSpec);

    // ---- the file
    const std::string &getFileName() const { return m_fileName; }
    void setFileName(const std::string &fileName) { m_fileName = fileName; }
    // The canonical absolute form of the file name.
    std::string getModelDirectory() const;
    // Where the bench's comment lies in a C source file; start line -1 when
    // it did not come from one.
    void getFileLocation(SFileLocation &location) const { location = m_fileLocation; }
    const SFileLocation &getFileLocation() const { return m_fileLocation; }
    void setFileLocation(const SFileLocation &location) { m_fileLocation = location; }

    // Reads the test file from the byte offset on.
    static CTestBenchSPtr load(const std::string &fileName, size_t filePos = 0);
    // Builds a bench from YAML text; the file name stays empty.
    static CTestBenchSPtr parse(const std::string &yaml);
    // Replaces the file only once everything was written; any failure
    // leaves the earlier file as it was. With append the bench is added
    // after the file's content.
    void save(const std::string &fileName, bool isAppend = false, bool isLineNumbers = false);
    // The warnings of the environment and report configurations and of the
    // test specifications, with the versions; empty when there are none.
    std::string getWarnings();

    // ---- groups and results
    CTestReportContainerSPtr getTestReportContainer() const { return m_reportContainer; }
    CTestFilterControllerSPtr getFilterController() const { return m_filterController; }
    // Places every test case in the deepest groups whose filters, and all
    // their ancestors' filters, accept it. Nothing happens without a filter
    // controller.
    void assignTestCasesToGroups(const CTestFilterControllerSPtr &filterCtrl);
    // Reads the target's symbols and places the test cases, only when the
    // bench's filter controller holds no symbols yet. An empty environment
    // configuration stands for the bench's own.
    void refreshSymbolsAndGroupsIfEmpty(const CMulticoreConnectionMgrSPtr &mccMgr,
                                        const CTestEnvironmentConfigSPtr &envConfig);
    // Makes the result of every group from the results in the bench's
    // report container.
    void calculateGroupResults(const CMulticoreConnectionMgrSPtr &mccMgr,
                               const CTestEnvironmentConfigSPtr &envConfig);

    // Versions, the test file and the workspace path into the report
    // configuration; host variables in testInfo and fileName expanded.
    static void addUserInfoToReportConfig(const CTestReportConfigSPtr &reportConfig,
                                          const std::string &testFileName,
                                          const std::string &workspacePath,
                                          const std::string &workspaceFile,
                                          const std::string &defaultDownloadFile);
    // True as soon as one of the four script functions of the test
    // specification or the script function of one of its stubs is set.
    static bool isTestWithScripts(const CTestSpecificationSPtr &testSpec);
    // The test cases whose coverage may be merged into the given one's, as
    // the derived test cases of a new container specification; they keep
    // their own parents.
    static CTestSpecificationSPtr getCvrgFilterCandidates(const CTestSpecificationSPtr &testSpec);

    // ---- reports
    static void saveTestResults(const CTestReportContainerSPtr &container,
                                const CTestReportConfigSPtr &reportConfig);
    static void saveXML(const CTestReportContainerSPtr &container,
                        const CTestReportConfigSPtr &reportConfig);
    static void saveYAML(const CTestReportContainerSPtr &container,
                         const CTestReportConfigSPtr &reportConfig);
    static void saveCSV(const CTestReportContainerSPtr &container,
                        const CTestReportConfigSPtr &reportConfig);
    // Creates the folder part of the path (before the last '\\' or '/'),
    // parents included.
    static void createDirIfNotExists(std::string path);
    // Copies a text file into the emitter as raw text, without its first
    // linesToSkip lines.
    static void copyFileToEmitter(const std::string &fileName, const IEmitterSPtr &emitter,
                                  int linesToSkip);

    // ---- target preparation
    static void configureBreakpointsMode(const CIDEControllerSPtr &ideCtrl,
                                         CTestEnvironmentConfig::EBreakpointsType bpType,
                                         int coreIdx, bool isInit);
    static void initTargetForTest(const CTestEnvironmentConfigSPtr &envConfig,
                                  const CDebugFacadeSPtr &debug, const CIDEControllerSPtr &ideCtrl,
                                  int timeoutMs);
    static void restoreTargetAfterTest(const CTestEnvironmentConfigSPtr &envConfig,
                                       const CDebugFacadeSPtr &debug,
                                       const CIDEControllerSPtr &ideCtrl, int timeoutMs);
    // Script-function actions are the caller's. The waits after reset and
    // run, and a wait-until-stopped action, wait timeoutMs at most (0: no
    // limit); a call of a target function is bounded by the environment's
    // testTimeout, or by timeoutMs where it gives none, and a failure of
    // the call names the action as the refusals do ("actionName",
    // "actionIdx", "coreId").
    static void executeInitAction(const CTestEnvironmentConfigSPtr &envConfig,
                                  const CMulticoreConnectionMgrSPtr &mccMgr,
                                  const CInitSequenceActionSPtr &action, int actionIdx,
                                  bool isWaitAfterResetAndRun, int timeoutMs);
    // Returns whether the target-side test batch is on afterwards.
    static bool execTestCaseInitSequence(const CTestCaseTargetInitConfigSPtr &tcInitConfig,
                                         const ConnectionMgrSPtr &connectionMgr,
                                         const CDebugFacadeSPtr &debug, int timeoutMs,
                                         bool isTestBatchOn);
    // Core id -> previous interrupt mask in decimal; the caller keeps the map.
    static void configureInterrupts(const CTestEnvironmentConfigSPtr &envConfig,
                                    const CMulticoreConnectionMgrSPtr &mccMgr,
                                    StrStrMap &savedMasks);
    static void restoreInterrupts(const CTestEnvironmentConfigSPtr &envConfig,
                                  const CMulticoreConnectionMgrSPtr &mccMgr,
                                  const StrStrMap &savedMasks);
    // The last matching entry of the stack-usage options wins.
    static void configureStackUsage(const CDataController2SPtr &dataCtrl,
                                    const CTestEnvironmentConfigSPtr &envConfig,
                                    const std::string &coreId);

protected:
    void refuseAsWritten() override;

private:
    void init();
    // Old test cases ("tests") beside new ones ("testCases"), which parsingEnd
    // refuses.
    void refuseOldAndNewTests();
    // A root test specification that holds more than derived tests, which
    // load refuses for the named file.
    void refuseRootWithData(const std::string &fileName);

    CTestFilterControllerSPtr m_filterController;
    CTestReportContainerSPtr m_reportContainer;
    SFileLocation m_fileLocation;
    std::string m_fileName;

    // The primary core's interrupt mask between initTargetForTest and
    // restoreTargetAfterTest; process-wide.
    static int64_t s_savedInterruptMask;
    static const SClassTables &classTables();
};

} // namespace velm
