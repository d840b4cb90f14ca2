// Host variables: names written as ${name} in test specifications, report
// settings and file names, replaced on the host by values of the run before
// anything reaches the IDE or the target. Names that begin with '_' are
// reserved (filled by the system), all others belong to the user.
// A table may be shared by a run and the script's other threads: each
// operation takes the table's lock for itself, and none waits for anything
// while it holds it.
#pragma once

#include <map>
#include <memory>
#include <mutex>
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
    // The reserved references (the postfixes and the environment prefix
    // are parts of names). They are defined in this header, below the class,
    // so that the test model can name them without linking this library.
    static const char *const RESERVED_ENV_PREFIX;
    static const char *const RESERVED_GROUP_ID;
    static const char *const RESERVED_PARTITION;
    static const char *const RESERVED_MODULE;
    static const char *const RESERVED_TEST_ID;
    static const char *const RESERVED_TAGS;
    static const char *const RESERVED_FUNCTION;
    static const char *const RESERVED_PARAMS;
    static const char *const RESERVED_CORE_ID;
    static const char *const RESERVED_USER;
    static const char *const RESERVED_DATE;
    static const char *const RESERVED_TIME;
    static const char *const RESERVED_ISO_TIME;
    static const char *const RESERVED_UID;
    static const char *const RESERVED_BATCH_DATE;
    static const char *const RESERVED_BATCH_TIME;
    static const char *const RESERVED_BATCH_UID;
    static const char *const RESERVED_DIAGRAM_TYPE;
    static const char *const RESERVED_CORVANE_WORKSPACE_DIR;
    static const char *const RESERVED_CORVANE_WORKSPACE_FILE;
    static const char *const RESERVED_DEFAULT_DL_DIR;
    static const char *const RESERVED_DEFAULT_DL_FILE;
    static const char *const RESERVED_YSPEC_DIR;
    static const char *const RESERVED_REPORT_DIR;
    static const char *const RESERVED_NID;
    static const char *const RESERVED_DID;
    static const char *const RESERVED_UUID;
    static const char *const RESERVED_SEQ;
    static const char *const RESERVED_FUNC_UNDER_TEST;
    static const char *const RESERVED_SVN_REVISION;
    static const char *const RESERVED_CUSTOM_DIAGRAM_POSTFIX;
    static const char *const RESERVED_SEQUENCE_DIAGRAM_POSTFIX;
    static const char *const RESERVED_FLOW_CHART_POSTFIX;
    static const char *const RESERVED_RUNTIME_CALL_GRAPH_POSTFIX;
    static const char *const RESERVED_STATIC_CALL_GRAPH_POSTFIX;
    static const char *const RESERVED_FLAME_GRAPH_POSTFIX;
    // Set by the run; not offered to scripts.
    static const char *const RESERVED_RET_VAL;

    static constexpr char LIST_SEPARATOR = '-';

    // Values that refer to each other (an environment variable that refers
    // to itself) would expand without end: only replacements inside inserted
    // values count towards the first bound, as references of the text itself
    // always end; the second bounds what the expansion may add to the text.
    static constexpr int MAX_REPLACEMENTS = 10000;
    static constexpr size_t MAX_EXPANDED_LENGTH = 1024 * 1024;

    static const char *const MSG_INVALID_NAME;
    static const char *const MSG_NAME_STARTS_WITH_DIGIT;
    static const char *const MSG_NAME_NOT_ALPHANUMERIC;
    static const char *const MSG_UNINITIALIZED;
    static const char *const MSG_NOT_TERMINATED;
    static const char *const MSG_EXPANSION_DOES_NOT_END;
    static const char *const MSG_NO_USER_NAME;
    static const char *const MSG_UNKNOWN_DIAGRAM_TYPE;

    CTestHostVars() = default;
    // Copies the variables of the other table as they stand; directories
    // and the default core ID start empty.
    explicit CTestHostVars(const CTestHostVarsSPtr &other);
    CTestHostVars(const CTestHostVars &) = delete;
    CTestHostVars &operator=(const CTestHostVars &) = delete;

    void setDirs(const std::string &workspaceDir, const std::string &yspecDir, const std::string &reportDir);
    void setDefaultCoreId(const std::string &coreId);

    // The value is expanded against the table as it stands before it is
    // stored; a failure leaves the table unchanged.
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

    // The bare name of a reference "${name}"; refuses malformed names.
    static std::string getCleanVarName(const std::string &varName);

    static CTestHostVarsSPtr createDiagramVars(CTestSpecificationSPtr &testSpec,
                                               CTestDiagramConfigSPtr &diagramConfig);
    static CTestHostVarsSPtr createTcAnalyzerFNameVars(CTestSpecificationSPtr &testSpec);
    static CTestHostVarsSPtr createGrpAnalyzerFNameVars(CTestGroupSPtr &group);
    static std::string getDiagramFileName(CTestSpecificationSPtr &testSpec, CTestDiagramConfigSPtr &diagramConfig);

    // The names offered to users; each appends to the given list.
    static void getHostVarsForAnalyzerFileName(StrVector &names);
    static void getHostVarsForGroupAnalyzerFileName(StrVector &names);
    static void getHostVarsForAutoTestId(StrVector &names, bool isAddCoreId, bool isAddEmptyFirst);

private:
    // The runner keeps what its run writes into its copy of the table in
    // the shared one as well, as the run stored it.
    friend class CTestCase;
    // Stores the value as it is, without expanding it.
    void setExpandedValue(const std::string &varName, const std::string &value);

    void initCoreIdAndCommonVars(const std::string &coreId, CTestEnvironmentConfigSPtr envConfig);
    // Under m_lock.
    std::map<std::string, std::string> &varsOf(const std::string &name);
    const std::map<std::string, std::string> &varsOf(const std::string &name) const;
    std::string storedValue(const std::string &varName) const;
    std::string expand(const std::string &text) const;
    // Take m_lock themselves.
    void setReserved(const char *reference, const std::string &value);
    std::string defaultCoreId() const;

    mutable std::mutex m_lock;
    std::map<std::string, std::string> m_userVars;
    std::map<std::string, std::string> m_reservedVars;
    std::string m_workspaceDir;
    std::string m_yspecDir;
    std::string m_reportDir;
    std::string m_defaultCoreId;
};

#ifndef SWIG
inline const char *const CTestHostVars::RESERVED_TEST_ID = "${_testId}";
inline const char *const CTestHostVars::RESERVED_TAGS = "${_tags}";
inline const char *const CTestHostVars::RESERVED_FUNCTION = "${_function}";
inline const char *const CTestHostVars::RESERVED_FUNC_UNDER_TEST = "${_funcUnderTest}";
inline const char *const CTestHostVars::RESERVED_PARAMS = "${_params}";
inline const char *const CTestHostVars::RESERVED_CORE_ID = "${_coreId}";
inline const char *const CTestHostVars::RESERVED_GROUP_ID = "${_groupId}";
inline const char *const CTestHostVars::RESERVED_PARTITION = "${_partition}";
inline const char *const CTestHostVars::RESERVED_MODULE = "${_module}";
inline const char *const CTestHostVars::RESERVED_DATE = "${_date}";
inline const char *const CTestHostVars::RESERVED_TIME = "${_time}";
inline const char *const CTestHostVars::RESERVED_ISO_TIME = "${_isoTime}";
inline const char *const CTestHostVars::RESERVED_UID = "${_uid}";
inline const char *const CTestHostVars::RESERVED_USER = "${_user}";
inline const char *const CTestHostVars::RESERVED_BATCH_DATE = "${_batchDate}";
inline const char *const CTestHostVars::RESERVED_BATCH_TIME = "${_batchTime}";
inline const char *const CTestHostVars::RESERVED_BATCH_UID = "${_batchUid}";
inline const char *const CTestHostVars::RESERVED_CORVANE_WORKSPACE_DIR = "${_cvWorkspaceDir}";
inline const char *const CTestHostVars::RESERVED_CORVANE_WORKSPACE_FILE = "${_cvWorkspaceFile}";
inline const char *const CTestHostVars::RESERVED_YSPEC_DIR = "${_yspecDir}";
inline const char *const CTestHostVars::RESERVED_REPORT_DIR = "${_reportDir}";
inline const char *const CTestHostVars::RESERVED_DEFAULT_DL_DIR = "${_defaultDownloadDir}";
inline const char *const CTestHostVars::RESERVED_DEFAULT_DL_FILE = "${_defaultDownloadFile}";
inline const char *const CTestHostVars::RESERVED_SVN_REVISION = "${_svnRevision}";
inline const char *const CTestHostVars::RESERVED_DIAGRAM_TYPE = "${_diagramType}";
inline const char *const CTestHostVars::RESERVED_NID = "${_nid}";
inline const char *const CTestHostVars::RESERVED_DID = "${_did}";
inline const char *const CTestHostVars::RESERVED_SEQ = "${_seq}";
inline const char *const CTestHostVars::RESERVED_UUID = "${_uuid}";
inline const char *const CTestHostVars::RESERVED_RET_VAL = "${_rv}";
inline const char *const CTestHostVars::RESERVED_ENV_PREFIX = "_env_";
inline const char *const CTestHostVars::RESERVED_FLOW_CHART_POSTFIX = "flowChart";
inline const char *const CTestHostVars::RESERVED_SEQUENCE_DIAGRAM_POSTFIX = "sequence";
inline const char *const CTestHostVars::RESERVED_RUNTIME_CALL_GRAPH_POSTFIX = "runtimeCallGraph";
inline const char *const CTestHostVars::RESERVED_STATIC_CALL_GRAPH_POSTFIX = "staticCallGraph";
inline const char *const CTestHostVars::RESERVED_FLAME_GRAPH_POSTFIX = "flame";
inline const char *const CTestHostVars::RESERVED_CUSTOM_DIAGRAM_POSTFIX = "custom";

inline const char *const CTestHostVars::MSG_INVALID_NAME = "Invalid name of host variable!";
inline const char *const CTestHostVars::MSG_NAME_STARTS_WITH_DIGIT =
    "Invalid name of host variable! It should not start with digit!";
inline const char *const CTestHostVars::MSG_NAME_NOT_ALPHANUMERIC =
    "Invalid name of host variable! It contains non-alphanumeric characters!";
inline const char *const CTestHostVars::MSG_UNINITIALIZED =
    "Uninitialized host variable! Check spelling or make sure it is initialized!";
inline const char *const CTestHostVars::MSG_NOT_TERMINATED = "Host variable name is not terminated with '}'";
inline const char *const CTestHostVars::MSG_EXPANSION_DOES_NOT_END = "Host variable expansion does not end!";
inline const char *const CTestHostVars::MSG_NO_USER_NAME = "Can not get user name!";
inline const char *const CTestHostVars::MSG_UNKNOWN_DIAGRAM_TYPE = "Unknown diagram type!";
#endif

}  // namespace velm
