// What all test cases of a test file share: how to reach the IDE, the
// target's cores and its init sequence, defaults for every test, the format
// of generated test ids, and the nested script, tools, evaluator, per-test
// target-init and stack-usage configurations. Old forms of the section are
// converted when it has been read.
#pragma once

#include <sstream>

#include "testspec/cevaluatorconfig.h"
#include "testspec/cinitsequenceaction.h"
#include "testspec/cscriptconfig.h"
#include "testspec/cstackusageconfig.h"
#include "testspec/ctestbase.h"
#include "testspec/ctestcasetargetinitconfig.h"
#include "testspec/ctoolsconfig.h"

namespace velm {

class CTestEnvironmentConfig;
typedef std::shared_ptr<CTestEnvironmentConfig> CTestEnvironmentConfigSPtr;

class CTestEnvironmentConfig : public CTestBase {
public:
    enum EEnvConfigSections : int {
        E_SECTION_VERSION,
        E_SECTION_CORVANE_WORKSPACE_FILE_NAME,
        E_SECTION_USE_QUALIFIED_FUNC_NAME,
        E_SECTION_CORVANE_ADDRESS,
        E_SECTION_CORVANE_PORT,
        E_SECTION_CORE_IDS,
        E_SECTION_IS_AUTO_CONNECT,
        E_SECTION_AUTO_ID_FORMAT_STRING,
        E_SECTION_DEFAULT_RET_VAL_NAME,
        E_SECTION_LOG_PARAMETERS,
        E_SECTION_ALWAYS_RUN_INIT_SEQ,
        E_SECTION_DISABLE_INTERRUPTS,
        E_SECTION_TEST_TIMEOUT,
        E_SECTION_BREAKPOINTS_TYPE,
        E_SECTION_INIT_SEQUENCE,
        E_SECTION_SCRIPT,
        E_SECTION_TOOLS_CONFIG,
        E_SECTION_EVALUATOR,
        E_SECTION_TARGET_INIT,
        E_SECTION_STACK_USAGE,
        E_SECTION_CHECK_TARGET_STATE_BEFORE_RUN,
        E_SECTION_VERIFY_SYMBOLS_BEFORE_RUN,
        E_SECTION_STACK_USAGE_DEPR,
        E_SECTION_IS_DOWNLOAD_ON_INIT,
        E_SECTION_IS_RESET_ON_INIT,
        E_SECTION_IS_RUN_ON_INIT,
        E_SECTION_STOP_FUNCTION,
        E_SECTION_DELETE_BPS
    };
    enum EBreakpointsType : int { EKeepCorvaneSetting, EUseHWBPs, EUseSWBPs, EUseHWBPsForInitThenSWBPs };

    explicit CTestEnvironmentConfig(const CTestBaseSPtr &parent);
    ~CTestEnvironmentConfig() override;

    CTestBaseSPtr createInstance(const CTestBaseSPtr &parent) const override;
    void setMainMapStyle(IEmitter::EYamlStyle style) override;
    void parsingEnd() override;
    CTestBaseSPtr createTestBase(int section, size_t line) const override;
    static CTestEnvironmentConfigSPtr cast(const CTestBaseSPtr &testBase);

    std::string getVersion() { return getTagValue(E_SECTION_VERSION); }
    void setVersion(const std::string &version) { setTagValue(E_SECTION_VERSION, version); }
    // The version of the environment section whose parsing ended last.
    static std::string getStaticVersion();
    // Forgets that version, so that a file without an environment section is
    // not converted by the version of the file read before it.
    static void resetStaticVersion() { setStaticVersion(std::string()); }
    // Puts back a version read with getStaticVersion, after a parse that
    // must not count as the one that ended last.
    static void setStaticVersion(const std::string &version);
    std::string getWorkspace() { return getTagValue(E_SECTION_CORVANE_WORKSPACE_FILE_NAME); }
    void setWorkspace(const std::string &workspace)
    {
        setTagValue(E_SECTION_CORVANE_WORKSPACE_FILE_NAME, workspace);
    }
    bool isUseQualifiedFuncNames() { return isTrue(E_SECTION_USE_QUALIFIED_FUNC_NAME); }
    std::string getAddress() { return getTagValue(E_SECTION_CORVANE_ADDRESS); }
    void setAddress(const std::string &address) { setTagValue(E_SECTION_CORVANE_ADDRESS, address); }
    int getPort() { return getInt(E_SECTION_CORVANE_PORT); }
    void setPort(int port) { setInt(E_SECTION_CORVANE_PORT, port); }

    std::string getPrimaryCoreId();
    void getCoreIds(StrVector &coreIds);
    int getCoreIdIndex(const std::string &coreId, bool isThrow);
    std::string getConfiguredCoreID(const std::string &coreId);

    bool isAutoConnectToCorvane() { return isTrue(E_SECTION_IS_AUTO_CONNECT); }
    void setAutoConnectToCorvane(ETristate value) { setBoolTagValue(E_SECTION_IS_AUTO_CONNECT, value); }
    bool isAlwaysRunInitSeqBeforeRun() { return isTrue(E_SECTION_ALWAYS_RUN_INIT_SEQ); }
    void setAlwaysRunInitSeqBeforeRun(ETristate value)
    {
        setBoolTagValue(E_SECTION_ALWAYS_RUN_INIT_SEQ, value);
    }
    bool isDisableInterrupts() { return isTrue(E_SECTION_DISABLE_INTERRUPTS); }
    void setDisableInterrupts(ETristate value) { setBoolTagValue(E_SECTION_DISABLE_INTERRUPTS, value); }
    bool isCheckTargetStateBeforeRun() { return getBoolValueAsBool(E_SECTION_CHECK_TARGET_STATE_BEFORE_RUN); }
    void setCheckTargetStateBeforeRun(ETristate value)
    {
        setBoolTagValue(E_SECTION_CHECK_TARGET_STATE_BEFORE_RUN, value);
    }
    bool isVerifySymbolsBeforeRun() { return getBoolValueAsBool(E_SECTION_VERIFY_SYMBOLS_BEFORE_RUN); }
    void setVerifySymbolsBeforeRun(ETristate value)
    {
        setBoolTagValue(E_SECTION_VERIFY_SYMBOLS_BEFORE_RUN, value);
    }
    int getTestTimeout() { return getInt(E_SECTION_TEST_TIMEOUT); }
    void setTestTimeout(int timeout) { setInt(E_SECTION_TEST_TIMEOUT, timeout); }
    EBreakpointsType getBreakpointType()
    {
        return static_cast<EBreakpointsType>(getEnumTagValue(E_SECTION_BREAKPOINTS_TYPE));
    }
    void setBreakpointsType(EBreakpointsType type);
    std::string getDefaultReturnValueName() { return getTagValue(E_SECTION_DEFAULT_RET_VAL_NAME); }
    void setDefaultReturnValueName(const std::string &name) { setTagValue(E_SECTION_DEFAULT_RET_VAL_NAME, name); }
    std::string getAutoIdFormatString() { return getTagValue(E_SECTION_AUTO_ID_FORMAT_STRING); }
    void setAutoIdFormatString(const std::string &format) { setTagValue(E_SECTION_AUTO_ID_FORMAT_STRING, format); }
    void getLoggingParameters(StrVector &parameters);
    void setLoggingParameters(const std::string &yamlSequence)
    {
        setTagValue(E_SECTION_LOG_PARAMETERS, yamlSequence);
    }

    CScriptConfigSPtr getScriptConfig(bool isConst);
    CToolsConfigSPtr getToolsConfig(bool isConst);
    CEvaluatorConfigSPtr getEvaluatorConfig(bool isConst);
    CTestCaseTargetInitConfigSPtr getTestCaseTargetInitConfig(bool isConst);
    CTestBaseListSPtr getStackUsageOptions(bool isConst) { return getTestBaseList(E_SECTION_STACK_USAGE, isConst); }
    CStackUsageConfigSPtr getStackUsageConfig(bool isConst);

    // The old flags, read and written as actions of the primary core.
    bool isDownloadOnInit() { return hasInitAction(CInitSequenceAction::EIADownload); }
    bool isResetOnInit() { return hasInitAction(CInitSequenceAction::EIAReset); }
    bool isRunOnInit() { return hasInitAction(CInitSequenceAction::EIARun); }
    bool isDeleteAllBPsOnInit() { return hasInitAction(CInitSequenceAction::EIADeleteAllBreakpoints); }
    void setDownloadOnInit(ETristate value) { setInitFlag(CInitSequenceAction::EIADownload, value); }
    void setResetOnInit(ETristate value) { setInitFlag(CInitSequenceAction::EIAReset, value); }
    void setRunOnInit(ETristate value) { setInitFlag(CInitSequenceAction::EIARun, value); }
    void setDeleteAllBPsOnInit(ETristate value)
    {
        setInitFlag(CInitSequenceAction::EIADeleteAllBreakpoints, value);
    }
    std::string getStopFunction();
    void setStopFunction(const std::string &name);

    std::string getWarnings() const { return m_warnings.str(); }

    // Writes the record with the version of this library in place of the
    // stored one. It hides, on purpose, the virtual writer through which a
    // parent writes its parts: that one writes the stored version.
    void serialize(IEmitterSPtr emitter);

protected:
    void refuseAsWritten() override;

private:
    // Old keys of the initialisation beside "initSequence", and the old
    // stack-usage record beside the new list, which parsingEnd refuses.
    void refuseOldAndNewInitSequence(EReadView view);
    void refuseOldAndNewStackUsage(EReadView view);

    bool isTrue(int section) { return getBoolTagValue(section) == E_TRUE; }
    int getInt(int section);
    void setInt(int section, int value);

    CInitSequenceActionSPtr getInitAction(CInitSequenceAction::EInitAction action);
    void removeInitActions(CInitSequenceAction::EInitAction action);
    CInitSequenceActionSPtr addInitAction(CInitSequenceAction::EInitAction action);
    bool hasInitAction(CInitSequenceAction::EInitAction action) { return getInitAction(action) != nullptr; }
    void setInitFlag(CInitSequenceAction::EInitAction action, ETristate value);
    void saveComments(int section);

    void convertInitSequence();
    bool convertInitFlag(int section, CInitSequenceAction::EInitAction action);
    void convertStackConfig();
    void convertAutoIdFormat();
    // Drops an old section together with the comments of its key.
    void removeOldSection(int section);

    std::ostringstream m_warnings;

    // Used under its lock only: threads parse at once.
    static std::string s_staticVersion;
    // The comments of an old section on their way to its replacement,
    // during one parse: each thread's own.
    static thread_local std::string s_savedKeyComment;
    static thread_local std::string s_savedValueComment;
    static const SClassTables &classTables();
};

} // namespace velm
