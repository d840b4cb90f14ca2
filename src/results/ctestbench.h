// The root record of a test file: environment and report configurations,
// test filters, the root test group and the root test specification whose
// derived test specifications are the test cases. Reads and writes whole
// test files.
#pragma once

#include <memory>
#include <string>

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
    enum ETestBenchSectionIds {
        E_SECTION_ENV_CONFIG,
        E_SECTION_REPORT_CONFIG,
        E_SECTION_FILTERS,
        E_SECTION_GROUPS,
        // Old form of the test cases, moved to testCases after parsing.
        E_SECTION_TESTS,
        E_SECTION_TEST_CASES
    };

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

private:
    void init();

    SFileLocation m_fileLocation;
    std::string m_fileName;

    static KeyMap s_keys;
    static TypeMap s_types;
    static DefaultMap s_defaults;
    static EnumMap s_enums;
    static IdSet s_deprecatedIds;
};

} // namespace velm
