// Host variables: names in test specifications that the test runner
// replaces by values of the run when it expands them.
#pragma once

#include <map>
#include <memory>
#include <string>

#include "core/cutil.h"
#include "testspec/ctestdiagrams.h"
#include "testspec/ctestenvironmentconfig.h"
#include "testspec/ctestgroup.h"
#include "testspec/ctestspecification.h"

namespace velm {

class CTestHostVars;
typedef std::shared_ptr<CTestHostVars> CTestHostVarsSPtr;

class CTestHostVars {
public:
    // The current date and time.
    static constexpr const char *RESERVED_DATE = "${_date}";
    static constexpr const char *RESERVED_TIME = "${_time}";

    CTestHostVars() = default;
    explicit CTestHostVars(const CTestHostVarsSPtr &other);

    void setDirs(const std::string &workspaceDir, const std::string &yspecDir, const std::string &reportDir);
    void setDefaultCoreId(const std::string &coreId);

    void setValue(const std::string &varName, const std::string &value);
    std::string getValue(const std::string &varName) const;
    void removeVar(const std::string &varName);
    std::string replaceHostVars(const std::string &text) const;

    void initEnvVars();
    void initCommonHostVars();
    void initBatchVars();
    void initSvnRevisionHostVar(const std::string &path);
    void initTestReportHostVars(const std::string &workspaceDir, const std::string &workspaceFile,
                                const std::string &defaultDownloadFile);
    void initTestCaseVars(CTestSpecificationSPtr &testSpec, CTestEnvironmentConfigSPtr envConfig);
    void initTestGroupVars(CTestGroupSPtr &group, CTestEnvironmentConfigSPtr envConfig);
    void initDiagramsVars(CTestDiagramConfigSPtr &diagramConfig);

    std::string toString() const;

    static std::string getCleanVarName(const std::string &varName);

private:
    std::map<std::string, std::string> m_userVars;
    std::map<std::string, std::string> m_reservedVars;
    std::string m_workspaceDir;
    std::string m_yspecDir;
    std::string m_reportDir;
    std::string m_defaultCoreId;
};

}  // namespace velm
