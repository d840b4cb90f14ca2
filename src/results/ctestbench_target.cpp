/*
 * Prepares a debug target for a test and puts interrupt masks back afterwards, working through
 * controllers the caller passes in. For core 0, initTargetForTest does the whole job and
 * restoreTargetAfterTest undoes the interrupt part, the two sharing one saved mask. With several
 * cores, executeInitAction carries out one init step per call, while configureInterrupts and
 * restoreInterrupts keep one mask per core in a map the caller owns. execTestCaseInitSequence can
 * download, reset and run again for a single test case, and configureStackUsage hands over the
 * stack settings of one core.
 */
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

const char MSG_EMPTY_ARGUMENT[] = "An object is required, but the pointer is empty!";

const char OPTION_TRUE[] = "TRUE";
const char OPTION_FALSE[] = "FALSE";

const int64_t ALL_INTERRUPTS = 0xFFFF;
const DWORD POLLING_INTERVAL_MS = 100;

// Scripts pass None as an empty pointer.
template <class T>
T &required(const std::shared_ptr<T> &object, const char *argument)
{
    // Checking at the point of use lets an optional object stay empty as long as no enabled step
    // needs it. The argument name in the exception tells the caller which one was missing.
    if (!object)
        throw VELM_EXC(IllegalArgumentException, MSG_EMPTY_ARGUMENT).addData("argument", argument);
    // The reference does not keep the object alive, so the caller's shared pointer has to outlive
    // its use.
    return *object;
}

// The core index is part of the option name, so each core has its own setting: for core 1 the
// placeholder is replaced by "1".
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
template <class Swallowed>
void deleteAllBreakpoints(CDebugFacade &debug)
{
    // Only the hardware call sits inside the try, so a failure of deleteAll still reaches the
    // caller. Swallowed names the exception type to ignore; one that does not match it gets
    // through as well.
    debug.deleteAll();
    try {
        debug.deleteAllHWBP();
    } catch (const Swallowed &) {
    }
}

void runTo(CDebugFacade &debug, const std::string &stopFunction)
{
    // Without a stop function nothing here ends the run, so something already set on the target,
    // such as a breakpoint, has to stop it before a caller's wait expires.
    if (stopFunction.empty()) {
        debug.run();
    } else {
        debug.runUntilExpression(stopFunction);
    }
}

} // namespace

// The option is TRUE for software breakpoints and FALSE for hardware ones. initTargetForTest calls
// this twice, with isInit true before the init steps and false after them. The two fixed modes
// write on the first call and leave the value alone on the second, while EUseHWBPsForInitThenSWBPs
// writes FALSE first and TRUE second. With EKeepCorvaneSetting nothing is written and ideCtrl may
// be empty.
void CTestBench::configureBreakpointsMode(const CIDEControllerSPtr &ideCtrl,
                                          CTestEnvironmentConfig::EBreakpointsType bpType, int coreIdx,
                                          bool isInit)
{
    const std::string option = breakpointsOption(coreIdx);
    switch (bpType) {
    case CTestEnvironmentConfig::EKeepCorvaneSetting:
        break;
    case CTestEnvironmentConfig::EUseHWBPs:
        if (isInit)
            required(ideCtrl, "ideCtrl").setOption(option, OPTION_FALSE);
        break;
    case CTestEnvironmentConfig::EUseSWBPs:
        if (isInit)
            required(ideCtrl, "ideCtrl").setOption(option, OPTION_TRUE);
        break;
    case CTestEnvironmentConfig::EUseHWBPsForInitThenSWBPs:
        required(ideCtrl, "ideCtrl").setOption(option, isInit ? OPTION_FALSE : OPTION_TRUE);
        break;
    default:
        throw VELM_EXC(IllegalArgumentException, MSG_INVALID_BREAKPOINTS_TYPE)
            .addData("breakpointsType", static_cast<int>(bpType));
    }
}

// The breakpoint mode for init is set before the target can run, and the mode for the test only
// after init is over, so the run to the stop function happens under the init mode. Download, reset
// and run keep this order because each works on the state the one before leaves behind.
void CTestBench::initTargetForTest(const CTestEnvironmentConfigSPtr &envConfig, const CDebugFacadeSPtr &debug,
                                   const CIDEControllerSPtr &ideCtrl, int timeoutMs)
{
    CTestEnvironmentConfig &env = required(envConfig, "envConfig");
    const CTestEnvironmentConfig::EBreakpointsType bpType = env.getBreakpointType();
    configureBreakpointsMode(ideCtrl, bpType, 0, true);

    if (env.isAlwaysRunInitSeqBeforeRun()) {
        if (env.isDownloadOnInit())
            required(debug, "debug").download();
        if (env.isResetOnInit())
            required(debug, "debug").reset();
        if (env.isRunOnInit()) {
            CDebugFacade &facade = required(debug, "debug");
            runTo(facade, env.getStopFunction());
            // A false result means the target was still running when timeoutMs ran out. Throwing
            // here keeps the test from starting on it and skips the remaining steps, including the
            // interrupt mask.
            if (!facade.waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS))
                throw VELM_EXC(TimeoutException, MSG_INIT_TIMEOUT).addData("timeout", timeoutMs);
        }
        // Deletion has to follow the wait, because the run above may depend on one of these
        // breakpoints to stop.
        if (env.isDeleteAllBPsOnInit())
            deleteAllBreakpoints<IException>(required(debug, "debug"));
    }

    // The returned mask is kept for restoreTargetAfterTest. There is one slot for it, so a second
    // init before the restore overwrites the first value.
    if (env.isDisableInterrupts())
        s_savedInterruptMask = required(ideCtrl, "ideCtrl").setInterruptsDisable(ALL_INTERRUPTS);

    configureBreakpointsMode(ideCtrl, bpType, 0, false);

    // Evaluator settings are applied last, so if they touch something set above, they take
    // precedence.
    CEvaluatorConfigSPtr evaluator = env.getEvaluatorConfig(true);
    if (evaluator->isOverrideCorvaneSettings())
        evaluator->applySettingsToCorvane(ideCtrl);
}

void CTestBench::restoreTargetAfterTest(const CTestEnvironmentConfigSPtr &envConfig, const CDebugFacadeSPtr &,
                                        const CIDEControllerSPtr &ideCtrl, int)
{
    // The flag is read again instead of being remembered, so the configuration must not change
    // between init and restore. The saved mask has meaning only after initTargetForTest has run
    // with the flag on.
    if (required(envConfig, "envConfig").isDisableInterrupts())
        required(ideCtrl, "ideCtrl").setInterruptsDisable(s_savedInterruptMask);
}

void CTestBench::executeInitAction(const CTestEnvironmentConfigSPtr &envConfig,
                                   const CMulticoreConnectionMgrSPtr &mccMgr,
                                   const CInitSequenceActionSPtr &action, int actionIdx,
                                   bool isWaitAfterResetAndRun, int timeoutMs)
{
    // All three objects are checked before any action starts, so an empty pointer leaves the
    // target untouched.
    CInitSequenceAction &initAction = required(action, "action");
    CTestEnvironmentConfig &env = required(envConfig, "envConfig");
    CMulticoreConnectionMgr &cores = required(mccMgr, "mccMgr");
    const std::string coreId = initAction.getCoreId();
    const std::string actionName = initAction.getActionName();
    StrVector params;
    initAction.getYAMLObj(CInitSequenceAction::E_INIT_SEQ_PARAMS, true)->getSequence().getStrVector(params);

    switch (initAction.getAction()) {
    case CInitSequenceAction::EIAConnectToCore: {
        // A negative index means the id is not configured. The index found here also selects the
        // breakpoint option of that core below.
        const int coreIdx = env.getCoreIdIndex(coreId, false);
        if (coreIdx < 0)
            throw VELM_EXC(IllegalArgumentException, MSG_UNKNOWN_INIT_CORE)
                .addData("actionName", actionName)
                .addData("actionIdx", actionIdx)
                .addData("coreId", coreId);
        cores.connectCore(coreIdx, coreId);
        // Only the init mode is set here. This method never makes the second call with isInit
        // false, so the switch to the mode for the test is left to the caller.
        configureBreakpointsMode(cores.getCIDEController(coreId), env.getBreakpointType(), coreIdx, true);
        break;
    }
    case CInitSequenceAction::EIADownload:
        cores.getCDebugFacade(coreId)->download();
        break;
    case CInitSequenceAction::EIAReset: {
        CDebugFacadeSPtr debug = cores.getCDebugFacade(coreId);
        debug->reset();
        if (isWaitAfterResetAndRun)
            debug->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS);
        break;
    }
    case CInitSequenceAction::EIARun: {
        CDebugFacadeSPtr debug = cores.getCDebugFacade(coreId);
        // The first parameter, if there is one, is the stop function; without parameters the
        // target simply runs.
        runTo(*debug, params.empty() ? std::string() : params[0]);
        if (isWaitAfterResetAndRun)
            debug->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS);
        break;
    }
    case CInitSequenceAction::EIADeleteAllBreakpoints:
        // The temporary shared pointer lives until the call returns, which keeps the facade valid
        // while breakpoints are deleted.
        deleteAllBreakpoints<std::exception>(*cores.getCDebugFacade(coreId));
        break;
    case CInitSequenceAction::EIACallTargetFunction: {
        if (params.empty())
            throw VELM_EXC(IllegalArgumentException, MSG_MISSING_TARGET_FUNCTION)
                .addData("actionName", actionName)
                .addData("actionIdx", actionIdx)
                .addData("coreId", coreId);
        // The first parameter is the function name and the rest are its arguments, so "init", "1",
        // "2" becomes a call of init with "1" and "2". The name is copied out before erase shifts
        // the list.
        const std::string function = params[0];
        params.erase(params.begin());
        // A set-up function that never returns (firmware waiting for a
        // device) must not hold the preparation for good.
        try {
            // A positive test timeout wins over timeoutMs: 5000 against 30000 gives 5000, while 0
            // or a negative value falls back to 30000.
            const int testTimeout = env.getTestTimeout();
            cores.getCExecutionController(coreId)->call(function, params, testTimeout > 0 ? testTimeout : timeoutMs);
        } catch (IException &e) {
            // The catch is by reference and the throw has no operand, so the same exception object
            // travels on with its own type and the added data.
            e.addData("actionName", actionName).addData("actionIdx", actionIdx).addData("coreId", coreId);
            throw;
        }
        break;
    }
    case CInitSequenceAction::EIACallScriptFunction:
        throw VELM_EXC(IllegalArgumentException, MSG_SCRIPT_FUNCTION_ACTION)
            .addData("actionName", actionName)
            .addData("actionIdx", actionIdx)
            .addData("coreId", coreId);
    case CInitSequenceAction::EIALoadSymbolsOnly:
        cores.getCLoaderController(coreId)->downloadWithoutCode();
        break;
    case CInitSequenceAction::EIAWaitUntilStopped:
        cores.getCDebugFacade(coreId)->waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS);
        break;
    default:
        break;
    }
}

bool CTestBench::execTestCaseInitSequence(const CTestCaseTargetInitConfigSPtr &tcInitConfig,
                                          const ConnectionMgrSPtr &connectionMgr, const CDebugFacadeSPtr &debug,
                                          int timeoutMs, bool isTestBatchOn)
{
    CTestCaseTargetInitConfig &config = required(tcInitConfig, "tcInitConfig");
    const bool isDownload = config.isDownloadOnTCInit();
    const bool isReset = config.isResetOnTCInit();
    const bool isRun = config.isRunOnTCInit();
    // Batch mode is switched off before the first target operation, and only if there is one. The
    // caller has to carry on with the returned value: with batch on and just a reset configured,
    // the result is false; with no operation configured, it stays true.
    if ((isDownload || isReset || isRun) && isTestBatchOn) {
        CTestCaseController::setTestBatch(connectionMgr, false);
        isTestBatchOn = false;
    }
    if (isDownload)
        required(debug, "debug").download();
    if (isReset)
        required(debug, "debug").reset();
    if (isRun) {
        CDebugFacade &facade = required(debug, "debug");
        runTo(facade, config.getStopFunctionOnTCInit());
        if (!facade.waitUntilStopped(timeoutMs, POLLING_INTERVAL_MS))
            throw VELM_EXC(TimeoutException, MSG_TC_INIT_TIMEOUT).addData("timeout", timeoutMs);
    }
    return isTestBatchOn;
}

void CTestBench::configureInterrupts(const CTestEnvironmentConfigSPtr &envConfig,
                                     const CMulticoreConnectionMgrSPtr &mccMgr, StrStrMap &savedMasks)
{
    CMulticoreConnectionMgr &cores = required(mccMgr, "mccMgr");
    StrVector coreIds;
    required(envConfig, "envConfig").getCoreIds(coreIds);
    // Masks of an earlier run are dropped so that they cannot be restored by mistake. Entries are
    // then added core by core, so if a later core throws, the map already holds those changed
    // before it.
    savedMasks.clear();
    for (const std::string &coreId : coreIds) {
        const int64_t previous = cores.getCIDEController(coreId)->setInterruptsDisable(ALL_INTERRUPTS);
        // The mask is stored as decimal text, 65535 for 0xFFFF, which restoreInterrupts turns back
        // into a number.
        savedMasks[coreId] = std::to_string(previous);
    }
}

void CTestBench::restoreInterrupts(const CTestEnvironmentConfigSPtr &envConfig,
                                   const CMulticoreConnectionMgrSPtr &mccMgr, const StrStrMap &savedMasks)
{
    CMulticoreConnectionMgr &cores = required(mccMgr, "mccMgr");
    StrVector coreIds;
    required(envConfig, "envConfig").getCoreIds(coreIds);
    // The configured cores drive the loop, not the map, so an entry for an id that is no longer
    // configured is ignored.
    for (const std::string &coreId : coreIds) {
        const auto saved = savedMasks.find(coreId);
        const int64_t mask = CUtil::a2l(saved == savedMasks.end() ? std::string() : saved->second);
        cores.getCIDEController(coreId)->setInterruptsDisable(mask);
    }
}

void CTestBench::configureStackUsage(const CDataController2SPtr &dataCtrl,
                                     const CTestEnvironmentConfigSPtr &envConfig, const std::string &coreId)
{
    CTestEnvironmentConfig &env = required(envConfig, "envConfig");
    // Both sides of the comparison below are resolved the same way, so an entry without a core id
    // matches a request for the primary core by name, and the other way round.
    const std::string core = resolvedCoreId(env, coreId);
    CTestBaseListSPtr options = env.getStackUsageOptions(true);
    for (int k = 0; k < options->size(); ++k) {
        CStackUsageConfigSPtr entry = CStackUsageConfig::cast(options->get(k));
        if (entry->isEmpty() || resolvedCoreId(env, entry->getCoreId()) != core)
            continue;
        // An inactive entry still makes a call, with empty expressions and a zero pattern, instead
        // of leaving earlier settings as they were. If several entries match the core, they are
        // applied in list order.
        if (!entry->isActive()) {
            required(dataCtrl, "dataCtrl").configureStackUsage(std::string(), std::string(), 0);
            continue;
        }
        // A wider value would be cut to its low byte and fill the stack with
        // a pattern nobody asked for.
        const DWORD pattern = entry->getPattern();
        // The check has to come before the cast: 0x1AA would otherwise turn into 0xAA. The limit
        // itself, 255, is accepted.
        if (pattern > 0xFF)
            throw VELM_EXC(IllegalArgumentException, MSG_PATTERN_NOT_A_BYTE)
                .addData("coreId", core)
                .addData("pattern", pattern);
        required(dataCtrl, "dataCtrl")
            .configureStackUsage(entry->getBaseExpr(), entry->getEndExpr(), static_cast<unsigned char>(pattern));
    }
}

} // namespace velm
