#include "results/ctestbench.h"

#include "controllers/ctestcasecontroller.h"
#include "core/cutil.h"
#include "core/iexception.h"

namespace velm {

namespace {

const char MSG_INVALID_BREAKPOINTS_TYPE[] = "Invalid breakpoints type!";
const char MSG_INIT_TIMEOUT[] =
    "Target initialization failed! Target should stop after run on init either on function, address or "
    "breakpoint! Check the 'env' section in test specification or section Run | Configuration in Probanta!";
const char MSG_TC_INIT_TIMEOUT[] =
    "Target initialization failed! Target should stop after run on init either on function, address or "
    "breakpoint! Check the 'env' section in test specification or section 'Test Case Target Initialization' in "
    "Probanta project Properties!";
const char MSG_UNKNOWN_INIT_CORE[] =
    "Unknown 'coreID' in init sequence! Make sure the ID is set in dialog 'File | Properties | Multicore'.";
const char MSG_MISSING_TARGET_FUNCTION[] = "Missing target function name in init sequence!";
const char MSG_SCRIPT_FUNCTION_ACTION[] = "Init action EIACallScriptFunction must be executed by the caller!";
const char MSG_PATTERN_NOT_A_BYTE[] = "Stack usage pattern must be a value from 0 to 255!";

const char OPTION_TRUE[] = "TRUE";
const char OPTION_FALSE[] = "FALSE";

const int64_t ALL_INTERRUPTS = 0xFFFF;
const DWORD POLLING_INTERVAL_MS = 100;

// Scripts may pass None for any of them; refused rather than dereferenced.
template <typename Pointer>
void requirePreparationArgument(const Pointer &pointer, const char *name)
{
    if (!pointer) {
        VELM_THROW(IllegalArgumentException, std::string("Parameter '") + name + "' may not be null!");
    }
}

std::string breakpointsOption(int coreIdx)
{
    return CUtil::replace(CTestBench::BREAKPOINTS_OPTION, CTestBench::CORE_INDEX_PLACEHOLDER,
                          std::to_string(coreIdx));
}

// An empty core id names the primary core; others are compared trimmed.
std::string resolvedCoreId(CTestEnvironmentConfig &envConfig, const std::string &coreId)
{
    const std::string trimmed = CUtil::trim(coreId);
    return trimmed.empty() ? envConfig.getPrimaryCoreId() : trimmed;
}

// Deleting hardware breakpoints fails on targets without them, which is no
// reason to stop preparing the target.
void deleteAllBreakpoints(CDebugFacade &debug)
{
    debug.deleteAll();
    try {
        debug.deleteAllHWBP();
    } catch (const std::exception &) {
    }
}

void runTo(CDebugFacade &debug, const std::string &stopFunction)
{
    if (stopFunction.empty()) {
        debug.run();
    } else {
        debug.runUntilExpression(stopFunction);
    }
}

} // namespace

void CTestBench::configureBreakpointsMode(const CIDEControllerSPtr &ideCtrl,
                                          CTestEnvironmentConfig::EBreakpointsType bpType, int coreIdx,
                                          bool isInit)
{
    const std::string option = breakpointsOption(coreIdx);
    if (bpType != CTestEnvironmentConfig::EKeepCorvaneSetting)
        requirePreparationArgument(ideCtrl, "ideCtrl");
    switch (bpType) {
    case CTestEnvironmentConfig::EKeepCorvaneSetting:
        break;
    case CTestEnvironmentConfig::EUseHWBPs:
        if (isInit)
            ideCtrl->setOption(option, OPTION_FALSE);
        break;
    case CTestEnvironmentConfig::EUseSWBPs:
        if (isInit)
            ideCtrl->setOption(option, OPTION_TRUE);
        break;
    case CTestEnvironmentConfig::EUseHWBPsForInitThenSWBPs:
        ideCtrl->setOption(option, isInit ? OPTION_FALSE : OPTION_TRUE);
        break;
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_BREAKPOINTS_TYPE)
            .addData("breakpointsType", static_cast<int>(bpType));
    }
}

void CTestBench::initTargetForTest(const CTestEnvironmentConfigSPtr &envConfig, const CDebugFacadeSPtr &debug,
                                   const CIDEControllerSPtr &ideCtrl, int timeoutMs)
{
    requirePreparationArgument(envConfig, "envConfig");
    requirePreparationArgument(debug, "debug");
    requirePreparationArgument(ideCtrl, "ideCtrl");
    const CTestEnvironmentConfig::EBreakpointsType bpType = envConfig->getBreakpointType();
    configureBreakpointsMode(ideCtrl, bpType, 0, true);

    if (envConfig->isAlwaysRunInitSeqBeforeRun()) {
        if (envConfig->isDownloadOnInit())
            debug->download();
        if (envConfig->isResetOnInit())
            debug->reset();
        if (envConfig->isRunOnInit()) {
            runTo(*debug, envConfig->getStopFunction());
            if (!debug->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS))
                throw VELM_EXC(TimeoutException, MSG_INIT_TIMEOUT).addData("timeout", timeoutMs);
        }
        if (envConfig->isDeleteAllBPsOnInit())
            deleteAllBreakpoints(*debug);
    }

    if (envConfig->isDisableInterrupts())
        s_savedInterruptMask = ideCtrl->setInterruptsDisable(ALL_INTERRUPTS);

    configureBreakpointsMode(ideCtrl, bpType, 0, false);

    CEvaluatorConfigSPtr evaluator = envConfig->getEvaluatorConfig(true);
    if (evaluator->isOverrideCorvaneSettings())
        evaluator->applySettingsToCorvane(ideCtrl);
}

void CTestBench::restoreTargetAfterTest(const CTestEnvironmentConfigSPtr &envConfig, const CDebugFacadeSPtr &,
                                        const CIDEControllerSPtr &ideCtrl, int)
{
    requirePreparationArgument(envConfig, "envConfig");
    requirePreparationArgument(ideCtrl, "ideCtrl");
    if (envConfig->isDisableInterrupts())
        ideCtrl->setInterruptsDisable(s_savedInterruptMask);
}

void CTestBench::executeInitAction(const CTestEnvironmentConfigSPtr &envConfig,
                                   const CMulticoreConnectionMgrSPtr &mccMgr,
                                   const CInitSequenceActionSPtr &action, int actionIdx,
                                   bool isWaitAfterResetAndRun, int timeoutMs)
{
    requirePreparationArgument(envConfig, "envConfig");
    requirePreparationArgument(mccMgr, "mccMgr");
    requirePreparationArgument(action, "action");
    const std::string coreId = action->getCoreId();
    const std::string actionName = action->getActionName();
    StrVector params;
    action->getYAMLObj(CInitSequenceAction::E_INIT_SEQ_PARAMS, true)->getSequence().getStrVector(params);

    switch (action->getAction()) {
    case CInitSequenceAction::EIAConnectToCore: {
        const int coreIdx = envConfig->getCoreIdIndex(coreId, false);
        if (coreIdx < 0)
            throw VELM_EXC(IllegalArgumentException, MSG_UNKNOWN_INIT_CORE)
                .addData("actionName", actionName)
                .addData("actionIdx", actionIdx)
                .addData("coreId", coreId);
        mccMgr->connectCore(coreIdx, coreId);
        configureBreakpointsMode(mccMgr->getCIDEController(coreId), envConfig->getBreakpointType(), coreIdx,
                                 true);
        break;
    }
    case CInitSequenceAction::EIADownload:
        mccMgr->getCDebugFacade(coreId)->download();
        break;
    case CInitSequenceAction::EIAReset: {
        CDebugFacadeSPtr debug = mccMgr->getCDebugFacade(coreId);
        debug->reset();
        if (isWaitAfterResetAndRun)
            debug->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS);
        break;
    }
    case CInitSequenceAction::EIARun: {
        CDebugFacadeSPtr debug = mccMgr->getCDebugFacade(coreId);
        runTo(*debug, params.empty() ? std::string() : params[0]);
        if (isWaitAfterResetAndRun)
            debug->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS);
        break;
    }
    case CInitSequenceAction::EIADeleteAllBreakpoints:
        deleteAllBreakpoints(*mccMgr->getCDebugFacade(coreId));
        break;
    case CInitSequenceAction::EIACallTargetFunction: {
        if (params.empty())
            throw VELM_EXC(IllegalArgumentException, MSG_MISSING_TARGET_FUNCTION)
                .addData("actionName", actionName)
                .addData("actionIdx", actionIdx)
                .addData("coreId", coreId);
        const std::string function = params[0];
        params.erase(params.begin());
        mccMgr->getCExecutionController(coreId)->call(function, params);
        break;
    }
    case CInitSequenceAction::EIACallScriptFunction:
        throw VELM_EXC(IllegalArgumentException, MSG_SCRIPT_FUNCTION_ACTION)
            .addData("actionName", actionName)
            .addData("actionIdx", actionIdx)
            .addData("coreId", coreId);
    case CInitSequenceAction::EIALoadSymbolsOnly:
        mccMgr->getCLoaderController(coreId)->downloadWithoutCode();
        break;
    case CInitSequenceAction::EIAWaitUntilStopped:
        mccMgr->getCDebugFacade(coreId)->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS);
        break;
    default:
        break;
    }
}

bool CTestBench::execTestCaseInitSequence(const CTestCaseTargetInitConfigSPtr &tcInitConfig,
                                          const ConnectionMgrSPtr &connectionMgr, const CDebugFacadeSPtr &debug,
                                          int timeoutMs, bool isTestBatchOn)
{
    requirePreparationArgument(tcInitConfig, "tcInitConfig");
    const bool isDownload = tcInitConfig->isDownloadOnTCInit();
    const bool isReset = tcInitConfig->isResetOnTCInit();
    const bool isRun = tcInitConfig->isRunOnTCInit();
    if (isDownload || isReset || isRun)
        requirePreparationArgument(debug, "debug");
    if ((isDownload || isReset || isRun) && isTestBatchOn) {
        requirePreparationArgument(connectionMgr, "connectionMgr");
        CTestCaseController::setTestBatch(connectionMgr, false);
        isTestBatchOn = false;
    }
    if (isDownload)
        debug->download();
    if (isReset)
        debug->reset();
    if (isRun) {
        runTo(*debug, tcInitConfig->getStopFunctionOnTCInit());
        if (!debug->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS))
            throw VELM_EXC(TimeoutException, MSG_TC_INIT_TIMEOUT).addData("timeout", timeoutMs);
    }
    return isTestBatchOn;
}

void CTestBench::configureInterrupts(const CTestEnvironmentConfigSPtr &envConfig,
                                     const CMulticoreConnectionMgrSPtr &mccMgr, StrStrMap &savedMasks)
{
    requirePreparationArgument(envConfig, "envConfig");
    requirePreparationArgument(mccMgr, "mccMgr");
    savedMasks.clear();
    StrVector coreIds;
    envConfig->getCoreIds(coreIds);
    for (const std::string &coreId : coreIds) {
        const int64_t previous = mccMgr->getCIDEController(coreId)->setInterruptsDisable(ALL_INTERRUPTS);
        savedMasks[coreId] = std::to_string(previous);
    }
}

void CTestBench::restoreInterrupts(const CTestEnvironmentConfigSPtr &envConfig,
                                   const CMulticoreConnectionMgrSPtr &mccMgr, const StrStrMap &savedMasks)
{
    requirePreparationArgument(envConfig, "envConfig");
    requirePreparationArgument(mccMgr, "mccMgr");
    StrVector coreIds;
    envConfig->getCoreIds(coreIds);
    for (const std::string &coreId : coreIds) {
        const auto saved = savedMasks.find(coreId);
        const int64_t mask = CUtil::a2l(saved == savedMasks.end() ? std::string() : saved->second);
        mccMgr->getCIDEController(coreId)->setInterruptsDisable(mask);
    }
}

void CTestBench::configureStackUsage(const CDataController2SPtr &dataCtrl,
                                     const CTestEnvironmentConfigSPtr &envConfig, const std::string &coreId)
{
    requirePreparationArgument(dataCtrl, "dataCtrl");
    requirePreparationArgument(envConfig, "envConfig");
    const std::string core = resolvedCoreId(*envConfig, coreId);
    CTestBaseListSPtr options = envConfig->getStackUsageOptions(true);
    for (int k = 0; k < options->size(); ++k) {
        CStackUsageConfigSPtr entry = CStackUsageConfig::cast(options->get(k));
        if (entry->isEmpty() || resolvedCoreId(*envConfig, entry->getCoreId()) != core)
            continue;
        if (!entry->isActive()) {
            dataCtrl->configureStackUsage(std::string(), std::string(), 0);
            continue;
        }
        // A wider value would be cut to its low byte and fill the stack with
        // a pattern nobody asked for.
        const DWORD pattern = entry->getPattern();
        if (pattern > 0xFF)
            throw VELM_EXC(IllegalArgumentException, MSG_PATTERN_NOT_A_BYTE)
                .addData("coreId", core)
                .addData("pattern", pattern);
        dataCtrl->configureStackUsage(entry->getBaseExpr(), entry->getEndExpr(),
                                      static_cast<unsigned char>(pattern));
    }
}

} // namespace velm
