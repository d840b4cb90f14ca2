// Environment configuration: table, accessors, the init sequence of the
// primary core, old forms converted on reading, and the written version.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "testspec/ctestenvironmentconfig.h"
#include "yaml/cyamlemitter.h"
#include "yaml/cyamlutil.h"
#include "testrecords.h"

using namespace velm;

namespace {
// Environment configurations are read from YAML text through parsed(), changed through setters and
// compared with the text they write or with the compact form that sequenceOf() gives of their
// actions. Much of the work is in conversion: old keys read from the text disappear and come back
// as entries of the init sequence or of the stack usage options, with their comments. The getters
// and setters of the old flags still work, but on the actions of the primary core, the first of
// the core ids. Reading also sets a static version that is shared by all configurations, so it has
// to be checked right after the parse that set it.
typedef CTestEnvironmentConfig Env;
typedef CInitSequenceAction A;

// The configuration gets a null parent, so it stands on its own. Conversions run while the text is
// read, and their exceptions pass through to the caller as ParserException.
CTestEnvironmentConfigSPtr parsed(const std::string &yaml)
{
    auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    CYAMLUtil::parseTestBase(yaml, env);
    return env;
}

// The init sequence as "core:action(params)" items.
std::string sequenceOf(const CTestEnvironmentConfigSPtr &env)
{
    std::string text;
    // The list and the parameters below are both fetched for reading, so describing a
    // configuration does not create a sequence in it.
    for (const CTestBaseSPtr &element : env->getTestBaseList(Env::E_SECTION_INIT_SEQUENCE, true)->getElements()) {
        CInitSequenceActionSPtr action = CInitSequenceAction::cast(element);
        StrVector params;
        action->getYAMLObj(A::E_INIT_SEQ_PARAMS, true)->getSequence().getStrVector(params);
        std::string joined;
        for (const std::string &p : params)
            joined += (joined.empty() ? "" : ",") + p;
        // Parentheses appear as soon as there is a parameter, even an empty one: "c0:run" has
        // none, "c0:run()" has one empty text, "c0:run(main)" has one name. An action without core
        // id starts with the colon.
        text += (text.empty() ? "" : " ") + action->getCoreId() + ":" + action->getActionName() +
                (params.empty() ? "" : "(" + joined + ")");
    }
    return text;
}

TEST(CTestEnvironmentConfigTest, SectionsDefaultsAndEnumTexts)
{
    struct {
        int id;
        const char *key;
        CTestObject::ETestObjType type;
    } const sections[] = {
        {Env::E_SECTION_VERSION, "version", CTestObject::EYAMLScalar},
        {Env::E_SECTION_CORVANE_WORKSPACE_FILE_NAME, "workspace", CTestObject::EYAMLScalar},
        {Env::E_SECTION_USE_QUALIFIED_FUNC_NAME, "useQualifiedFuncName", CTestObject::EYAMLBool},
        {Env::E_SECTION_CORVANE_ADDRESS, "address", CTestObject::EYAMLScalar},
        {Env::E_SECTION_CORVANE_PORT, "port", CTestObject::EYAMLScalar},
        {Env::E_SECTION_CORE_IDS, "coreIds", CTestObject::EYAMLSeqence},
        {Env::E_SECTION_IS_AUTO_CONNECT, "autoConnect", CTestObject::EYAMLBool},
        {Env::E_SECTION_AUTO_ID_FORMAT_STRING, "autoIdFormat", CTestObject::EYAMLScalar},
        {Env::E_SECTION_DEFAULT_RET_VAL_NAME, "defaultRetValName", CTestObject::EYAMLScalar},
        {Env::E_SECTION_LOG_PARAMETERS, "logFile", CTestObject::EYAMLSeqence},
        {Env::E_SECTION_ALWAYS_RUN_INIT_SEQ, "initBeforeRun", CTestObject::EYAMLBool},
        {Env::E_SECTION_DISABLE_INTERRUPTS, "disableInterrupts", CTestObject::EYAMLBool},
        {Env::E_SECTION_TEST_TIMEOUT, "testTimeout", CTestObject::EYAMLScalar},
        {Env::E_SECTION_BREAKPOINTS_TYPE, "breakpointType", CTestObject::EYAMLEnum},
        {Env::E_SECTION_INIT_SEQUENCE, "initSequence", CTestObject::ETestBaseList},
        {Env::E_SECTION_SCRIPT, "scriptConfig", CTestObject::ETestBase},
        {Env::E_SECTION_TOOLS_CONFIG, "toolsConfig", CTestObject::ETestBase},
        {Env::E_SECTION_EVALUATOR, "evaluatorConfig", CTestObject::ETestBase},
        {Env::E_SECTION_TARGET_INIT, "testCaseTargetInit", CTestObject::ETestBase},
        {Env::E_SECTION_STACK_USAGE, "stackUsageOptions", CTestObject::ETestBaseList},
        {Env::E_SECTION_CHECK_TARGET_STATE_BEFORE_RUN, "checkTargetState", CTestObject::EYAMLBool},
        {Env::E_SECTION_VERIFY_SYMBOLS_BEFORE_RUN, "verifySymbolsBeforeRun", CTestObject::EYAMLBool},
        {Env::E_SECTION_STACK_USAGE_DEPR, "stackUsageConfig", CTestObject::ETestBase},
        {Env::E_SECTION_IS_DOWNLOAD_ON_INIT, "downloadOnInit", CTestObject::EYAMLBool},
        {Env::E_SECTION_IS_RESET_ON_INIT, "resetOnInit", CTestObject::EYAMLBool},
        {Env::E_SECTION_IS_RUN_ON_INIT, "runOnInit", CTestObject::EYAMLBool},
        {Env::E_SECTION_STOP_FUNCTION, "stopFunction", CTestObject::EYAMLScalar},
        {Env::E_SECTION_DELETE_BPS, "deleteBreakpointsOnInit", CTestObject::EYAMLBool},
    };
    auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    for (const auto &s : sections) {
        SCOPED_TRACE(s.key);
        EXPECT_EQ(s.key, env->getTagName(s.id));
        EXPECT_EQ(s.type, env->getSectionType(s.id));
    }
    // The deprecated ids are the six last ones and have no gaps. The test of the old forms loops
    // from the first to the last of them and depends on this.
    IntVector deprecated;
    env->getDeprecatedSectionIds(deprecated);
    EXPECT_EQ((IntVector{22, 23, 24, 25, 26, 27}), deprecated);
    StrVector names;
    EXPECT_EQ("keepCorvaneSetting", env->getEnumValues(Env::E_SECTION_BREAKPOINTS_TYPE, names));
    EXPECT_EQ((StrVector{"keepCorvaneSetting", "useHWBreakpoints", "useSWBreakpoints", "useHWBPsForInitThenSWBPs"}),
              names);
    // This flag is on when it is not given, so the unset configuration below answers true for it
    // and false for the symbol check.
    EXPECT_EQ(1, env->getDefaultValue(Env::E_SECTION_CHECK_TARGET_STATE_BEFORE_RUN));

    EXPECT_TRUE(env->isCheckTargetStateBeforeRun());
    EXPECT_FALSE(env->isVerifySymbolsBeforeRun());
    EXPECT_EQ(Env::EKeepCorvaneSetting, env->getBreakpointType());
    // For the port and the timeout, 0 stands for "not set"; the setters use the same convention.
    EXPECT_EQ(0, env->getPort());
    EXPECT_EQ(0, env->getTestTimeout());
    EXPECT_EQ("", env->getPrimaryCoreId());
    EXPECT_EQ("", env->getWarnings());
    EXPECT_FALSE(env->isUseQualifiedFuncNames());
    EXPECT_FALSE(env->isAutoConnectToCorvane());
}

TEST(CTestEnvironmentConfigTest, AccessorsWriteTheirKeys)
{
    auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    env->setVersion("9.12.1");
    env->setWorkspace("w.xjrf");
    env->setAddress("host");
    env->setPort(5000);
    // The list is given as YAML text and parsed into a sequence. It is written in block form
    // below, one item per line, whereas a bracketed list read from a document keeps its brackets.
    env->setTagValue(Env::E_SECTION_CORE_IDS, "[c0, c1]");
    env->setAutoConnectToCorvane(E_TRUE);
    env->setAutoIdFormatString("/${_function}");
    env->setDefaultReturnValueName("rv");
    env->setLoggingParameters("[a, b]");
    env->setAlwaysRunInitSeqBeforeRun(E_TRUE);
    env->setDisableInterrupts(E_FALSE);
    env->setTestTimeout(20);
    env->setBreakpointsType(Env::EUseSWBPs);
    env->setCheckTargetStateBeforeRun(E_FALSE);
    env->setVerifySymbolsBeforeRun(E_TRUE);
    // The setters were called in table order, so the expected text follows both the calls and the
    // table.
    EXPECT_EQ("version: 9.12.1\nworkspace: w.xjrf\naddress: host\nport: 5000\ncoreIds:\n- c0\n- c1\n"
              "autoConnect: true\nautoIdFormat: /${_function}\ndefaultRetValName: rv\nlogFile:\n- a\n- b\n"
              "initBeforeRun: true\ndisableInterrupts: false\ntestTimeout: 20\nbreakpointType: useSWBreakpoints\n"
              "checkTargetState: false\nverifySymbolsBeforeRun: true\n",
              env->toString());
    EXPECT_EQ(5000, env->getPort());
    EXPECT_EQ(20, env->getTestTimeout());
    EXPECT_EQ(Env::EUseSWBPs, env->getBreakpointType());
    EXPECT_FALSE(env->isCheckTargetStateBeforeRun());
    EXPECT_TRUE(env->isVerifySymbolsBeforeRun());
    EXPECT_TRUE(env->isAlwaysRunInitSeqBeforeRun());
    EXPECT_FALSE(env->isDisableInterrupts());
    EXPECT_EQ("c0", env->getPrimaryCoreId());
    // Filled beforehand to show that getCoreIds replaces the contents instead of appending. The
    // same vector is then reused for the log parameters.
    StrVector texts{"stale"};
    env->getCoreIds(texts);
    EXPECT_EQ((StrVector{"c0", "c1"}), texts);
    env->getLoggingParameters(texts);
    EXPECT_EQ((StrVector{"a", "b"}), texts);

    // Setting 0 removes the key rather than writing "port: 0", and the getter falls back to 0.
    env->setPort(0);
    env->setTestTimeout(0);
    EXPECT_EQ(0, env->getPort());
    // A plain substring search, which works because no other key or value set above contains
    // "port". Keep that in mind when adding values.
    EXPECT_EQ(std::string::npos, env->toString().find("port"));
    EXPECT_EQ(std::string::npos, env->toString().find("testTimeout"));

    // A constant configuration refuses changes. The run flag and the stop function have no stored
    // key of their own any more, since they edit the init sequence, so they are checked separately
    // from an ordinary setter.
    env->setConst(true);
    EXPECT_THROW(env->setBreakpointsType(Env::EUseHWBPs), IllegalStateException);
    EXPECT_THROW(env->setRunOnInit(E_TRUE), IllegalStateException);
    EXPECT_THROW(env->setStopFunction("f"), IllegalStateException);
    // A refused setter must leave the old value in place and must not have added a run action.
    EXPECT_EQ(Env::EUseSWBPs, env->getBreakpointType());
    EXPECT_FALSE(env->isRunOnInit());
}

TEST(CTestEnvironmentConfigTest, CoreIds)
{
    CTestEnvironmentConfigSPtr env = parsed("coreIds: [c0, c1, C1]\n");
    struct {
        const char *coreId;
        // An empty id means the primary core and gives index 0. Otherwise the text has to match
        // exactly: "C1" is a different core from "c1", and " c1" with its leading space is
        // unknown, giving -1.
        int index;
    } const indexes[] = {{"", 0}, {"c0", 0}, {"c1", 1}, {"C1", 2}, {"c2", -1}, {" c1", -1}};
    for (const auto &c : indexes) {
        SCOPED_TRACE(c.coreId);
        EXPECT_EQ(c.index, env->getCoreIdIndex(c.coreId, false));
    }
    // With true as second argument an unknown id throws instead of giving -1, and the id is
    // attached to the exception.
    testrec::SFailure failure = testrec::failureOf([&] { env->getCoreIdIndex("c2", true); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Unknown 'coreID'! Make sure the ID is set in CTestEnvironmentConfig (Probanta dialog "
              "'File | Properties | Multicore').",
              failure.message);
    EXPECT_EQ(StrVector{"coreId=c2"}, failure.data);
    // The empty id is accepted even when no core ids are configured and unknown ids are to throw.
    EXPECT_EQ(0, parsed("{}")->getCoreIdIndex("", true));

    // Text made of white space alone counts as empty and is replaced by the primary core id. Other
    // text is returned untouched, so " c1 " keeps its spaces, although getCoreIdIndex would not
    // find it in that form.
    EXPECT_EQ("c0", env->getConfiguredCoreID(" \t\r\n"));
    EXPECT_EQ("c0", env->getConfiguredCoreID(""));
    EXPECT_EQ(" c1 ", env->getConfiguredCoreID(" c1 "));
}

TEST(CTestEnvironmentConfigTest, OldFormsOnReading)
{
    // The sequence is in the notation of sequenceOf(). The first two rows hold the same keys in
    // opposite order and expect the same result: actions are placed by kind, and the core ids
    // count even when they come last. A stop function becomes the parameter of the run action, so
    // it is dropped when run is absent or false. An empty one still leaves an empty parameter,
    // hence ":run()".
    struct {
        const char *name;
        const char *yaml;
        const char *sequence;
        const char *stopFunction;
    } const cases[] = {
        {"all flags", "coreIds: [c0, c1]\ndownloadOnInit: true\nresetOnInit: true\nrunOnInit: true\n"
                      "stopFunction: main\ndeleteBreakpointsOnInit: true\n",
         "c0:download c0:reset c0:run(main) c0:delAllBreakpoints", "main"},
        {"all flags, keys in another order",
         "deleteBreakpointsOnInit: true\nstopFunction: main\nrunOnInit: true\nresetOnInit: true\n"
         "downloadOnInit: true\ncoreIds: [c0, c1]\n",
         "c0:download c0:reset c0:run(main) c0:delAllBreakpoints", "main"},
        {"without core ids", "runOnInit: true\ndeleteBreakpointsOnInit: true\ndownloadOnInit: true\n",
         ":download :run :delAllBreakpoints", ""},
        {"a stop function without run", "coreIds: [c0]\nresetOnInit: true\nstopFunction: main\n", "c0:reset", ""},
        {"a stop function with run false", "runOnInit: false\nstopFunction: main\n", "", ""},
        {"false flags", "downloadOnInit: false\nresetOnInit: false\n", "", ""},
        {"an empty stop function", "runOnInit: true\nstopFunction: ''\n", ":run()", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CTestEnvironmentConfigSPtr env = parsed(c.yaml);
        EXPECT_EQ(c.sequence, sequenceOf(env));
        EXPECT_EQ(c.stopFunction, env->getStopFunction());
        // Runs over the whole block of deprecated ids. A key with the value false must be gone as
        // well, though it produced no action.
        for (int old = Env::E_SECTION_STACK_USAGE_DEPR; old <= Env::E_SECTION_DELETE_BPS; ++old)
            EXPECT_FALSE(env->isSectionSet(old)) << old;
        const std::string written = env->toString();
        // Searched as parts of the text. "deleteBreakpoints" is the beginning of the old key and
        // does not match the new action name "delAllBreakpoints".
        for (const char *key : {"downloadOnInit", "resetOnInit", "runOnInit", "stopFunction", "deleteBreakpoints"})
            EXPECT_EQ(std::string::npos, written.find(key)) << key;
    }
    // Uses the row with all flags, so that row has to stay first in the table.
    CTestEnvironmentConfigSPtr env = parsed(cases[0].yaml);
    EXPECT_EQ("coreIds: [c0, c1]\ninitSequence:\n- coreId: c0\n  action: download\n- coreId: c0\n  action: reset\n"
              "- coreId: c0\n  action: run\n  params:\n  - main\n- coreId: c0\n  action: delAllBreakpoints\n",
              env->toString());
    // The old sections are no longer set, so these answers come from the actions in the init
    // sequence.
    EXPECT_TRUE(env->isDownloadOnInit());
    EXPECT_TRUE(env->isResetOnInit());
    EXPECT_TRUE(env->isRunOnInit());
    EXPECT_TRUE(env->isDeleteAllBPsOnInit());
}

TEST(CTestEnvironmentConfigTest, OldFormsThatFail)
{
    // Both messages are compared in full, including the list of keys that the user is told to
    // remove.
    const std::string both = "It is not allowed to have both old style sections and section init sequence defined "
                             "at the same time, because they define the same parameters. Please remove all old "
                             "style tags from 'env': downloadOnInit, resetOnInit, runOnInit, stopFunction, "
                             "deleteBreakpointsOnInit";
    const std::string stack = "It is not allowed to have both old style sections and section 'stackUsageOptions' "
                              "defined at the same time, because they define the same parameters. Please remove "
                              "section 'stackUsageOptions' from 'env'.";
    // Presence counts, not value: "resetOnInit: false" beside an init sequence fails just as true
    // does. It also does not matter that the existing sequence names another core or another
    // action. The last row fails for its version text instead of a conflict.
    struct {
        const char *yaml;
        std::string cause;
    } const cases[] = {
        {"downloadOnInit: true\ninitSequence:\n- action: run\n", both},
        {"resetOnInit: false\ninitSequence:\n- action: run\n", both},
        {"stopFunction: f\ninitSequence:\n- coreId: c1\n", both},
        {"deleteBreakpointsOnInit: false\ninitSequence:\n- action: reset\n", both},
        {"stackUsageConfig:\n  isActive: true\nstackUsageOptions:\n- coreId: c1\n", stack},
        {"version: nine\n", "String does not contain valid version!"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.yaml);
        // Written out instead of EXPECT_THROW because the text of the exception is examined too.
        // An exception of another type is not caught here and fails the test.
        try {
            parsed(c.yaml);
            ADD_FAILURE() << "no exception";
        } catch (const ParserException &e) {
            // The cause is looked for inside the full text, since the parser adds its own details
            // around it.
            EXPECT_NE(std::string::npos, e.toString().find(c.cause)) << e.toString();
        }
    }
    // The configuration keeps what it had when the conversion failed, and no
    // comment of it reaches a later setter.
    auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    // The record is created outside the parse call so that it can still be inspected after the
    // exception.
    EXPECT_THROW(CYAMLUtil::parseTestBase("# kept?\ndownloadOnInit: true\ninitSequence:\n- action: run\n", env),
                 ParserException);
    // The old key is still set and the sequence still has its single run action, so the failed
    // conversion did not leave a half-converted mixture.
    EXPECT_TRUE(env->isSectionSet(Env::E_SECTION_IS_DOWNLOAD_ON_INIT));
    EXPECT_EQ(":run", sequenceOf(env));
    // A second configuration is used on purpose: a comment left over from the failed one could
    // reach it just through state kept outside the objects. It has no core ids, so the new action
    // is written without one.
    CTestEnvironmentConfigSPtr other = parsed("{}");
    other->setResetOnInit(E_TRUE);
    EXPECT_EQ("initSequence:\n- action: reset\n", other->toString());
}

TEST(CTestEnvironmentConfigTest, OldStackUsageSectionBecomesTheOnlyOption)
{
    CTestEnvironmentConfigSPtr env = parsed("stackUsageConfig:\n  isActive: true\n  baseAddr: 0x100\n");
    EXPECT_FALSE(env->isSectionSet(Env::E_SECTION_STACK_USAGE_DEPR));
    CTestBaseListSPtr options = env->getStackUsageOptions(true);
    // The old section was a single record and becomes the one entry of the list, with the
    // configuration as its parent. The index 0 below relies on this size.
    ASSERT_EQ(1, options->size());
    EXPECT_EQ(env, options->get(0)->getParent());
    // The single-record getter now finds that entry. The value is read as a hexadecimal number,
    // 256, while the output keeps the spelling 0x100.
    EXPECT_EQ(0x100u, env->getStackUsageConfig(true)->getBase());
    EXPECT_EQ("stackUsageOptions:\n- isActive: true\n  baseAddr: 0x100\n", env->toString());
}

TEST(CTestEnvironmentConfigTest, AutoIdFormatByVersion)
{
    // Known variables gain an underscore when converted. "${other}" is unknown and must come
    // through unchanged, which shows that names are looked up and not prefixed blindly.
    const std::string oldFormat = "${function}-${seq}-${tags}-${params}-${coreId}-${uuid}-${nid}-${uid}-${other}";
    const std::string newFormat =
        "${_function}-${_seq}-${_tags}-${_params}-${_coreId}-${_uuid}-${_nid}-${_uid}-${other}";
    struct {
        const char *version;
        bool converted;
    } const cases[] = {
        // A version without revision ranks above its revisions.
        {"9.12.234", true}, {"9.11.300", true},   {"8.99.999", true},   {"9.12.234.7", true},
        {"9.12.235.1", true}, {"9.12.235", false}, {"9.12.236.0", false}, {"9.12.288", false},
        {"10.0.0", false},   {"", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.version);
        std::string yaml = "autoIdFormat: '" + oldFormat + "'\n";
        // The empty version stands for a document without a version key, not for a key with empty
        // text.
        if (*c.version != '\0')
            yaml = std::string("version: ") + c.version + "\n" + yaml;
        CTestEnvironmentConfigSPtr env = parsed(yaml);
        EXPECT_EQ(c.converted ? newFormat : oldFormat, env->getAutoIdFormatString());
        // The static version follows the last configuration read. The row without a version has to
        // reset it to empty, or the value of the row before would remain.
        EXPECT_EQ(c.version, Env::getStaticVersion());
    }
    // Without a format the old version stores nothing that is written.
    CTestEnvironmentConfigSPtr env = parsed("version: 9.0.1\n");
    // The conversion must not create an empty autoIdFormat key when the document had none.
    EXPECT_EQ("version: 9.0.1\n", env->toString());
    EXPECT_EQ("9.0.1", Env::getStaticVersion());
}

TEST(CTestEnvironmentConfigTest, InitFlagSettersKeepThePrimaryCoreInOrder)
{
    // Every order of the four flags gives one order of actions, ahead of the
    // core's other actions and leaving other cores' actions in place.
    std::vector<A::EInitAction> kinds = {A::EIADownload, A::EIAReset, A::EIARun, A::EIADeleteAllBreakpoints};
    // next_permutation returns false once it wraps round to the sorted order. Starting from there
    // makes the loop visit all 24 orders; starting elsewhere would skip some.
    std::sort(kinds.begin(), kinds.end());
    do {
        // Read afresh for each order, so no action of the previous round is left. The sequence
        // starts as "c1:reset c0:callTargetFunction c1:download".
        CTestEnvironmentConfigSPtr env =
            parsed("coreIds: [c0, c1]\ninitSequence:\n- coreId: c1\n  action: reset\n"
                   "- coreId: c0\n  action: callTargetFunction\n- coreId: c1\n  action: download\n");
        for (A::EInitAction kind : kinds) {
            switch (kind) {
            case A::EIADownload:
                env->setDownloadOnInit(E_TRUE);
                break;
            case A::EIAReset:
                env->setResetOnInit(E_TRUE);
                break;
            case A::EIARun:
                env->setRunOnInit(E_TRUE);
                break;
            // Stands for the remaining kind, the deletion of all breakpoints. A kind added to the
            // vector needs its own case.
            default:
                env->setDeleteAllBPsOnInit(E_TRUE);
                break;
            }
        }
        // The four actions go right before the first action of c0, not to the start of the list,
        // so the reset of c1 keeps its place in front.
        EXPECT_EQ("c1:reset c0:download c0:reset c0:run c0:delAllBreakpoints c0:callTargetFunction c1:download",
                  sequenceOf(env));
    } while (std::next_permutation(kinds.begin(), kinds.end()));
}

TEST(CTestEnvironmentConfigTest, InitFlagSettersAndStopFunction)
{
    CTestEnvironmentConfigSPtr env = parsed("coreIds: [c0]\n");
    // Set twice to show that an existing action is kept and not doubled.
    env->setRunOnInit(E_TRUE);
    env->setRunOnInit(E_TRUE);
    EXPECT_EQ("c0:run", sequenceOf(env));
    // E_DEFAULT removes the action just as E_FALSE does. An action is either there or not, so the
    // getter answers false afterwards.
    env->setRunOnInit(E_DEFAULT);
    EXPECT_EQ("", sequenceOf(env));
    EXPECT_FALSE(env->isRunOnInit());

    // Setting a stop function creates the run action if there is none. Reading the old keys
    // differs: there a stop function without run is dropped.
    env->setStopFunction("main");
    EXPECT_EQ("c0:run(main)", sequenceOf(env));
    env->setResetOnInit(E_TRUE);
    // An empty name does not remove the run action; it leaves it with one empty parameter, shown
    // as "run()". The reset action set before it is placed ahead of run.
    env->setStopFunction("");
    EXPECT_EQ("c0:reset c0:run()", sequenceOf(env));
    EXPECT_EQ("", env->getStopFunction());
    env->setStopFunction("init");
    EXPECT_EQ("init", env->getStopFunction());
    env->setResetOnInit(E_FALSE);
    EXPECT_EQ("c0:run(init)", sequenceOf(env));
    EXPECT_FALSE(env->isResetOnInit());
    EXPECT_FALSE(env->isDownloadOnInit());

    // Two removals: every action of the kind of the primary core goes.
    env = parsed("coreIds: [c0, c1]\ninitSequence:\n- coreId: c0\n  action: run\n- coreId: c1\n  action: run\n"
                 "- coreId: c0\n  action: run\n  params: [f]\n");
    // The first run action of c0 has no parameters and decides the answer; the later one with "f"
    // is not consulted.
    EXPECT_EQ("", env->getStopFunction());
    // Both run actions of c0 go, the one with a parameter included, while the run of c1 stays
    // because the flag concerns the primary core.
    env->setRunOnInit(E_FALSE);
    EXPECT_EQ("c1:run", sequenceOf(env));
}

TEST(CTestEnvironmentConfigTest, CommentsOfOldKeysMoveToTheActions)
{
    // Each old key carries different comments, so a comment that ends up at the wrong action or
    // the wrong place is noticed.
    CTestEnvironmentConfigSPtr env = parsed("coreIds: [c0]\n"
                                            "# download it\n"
                                            "downloadOnInit: true  # first\n"
                                            "runOnInit: true\n"
                                            "# stop here\n"
                                            "stopFunction: main  # at main\n"
                                            "deleteBreakpointsOnInit: false  # not this\n");
    CTestBaseListSPtr actions = env->getTestBaseList(Env::E_SECTION_INIT_SEQUENCE, true);
    // Two actions from three flags: the false one gives no action, and its comment "not this"
    // disappears with it.
    ASSERT_EQ(2, actions->size());
    CTestBaseSPtr download = actions->get(0);
    EXPECT_EQ("# download it\n", download->getComment(A::E_INIT_SEQ_ACTION, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // End-of-line comments are kept with the two spaces in front of them, so the written line has
    // the same spacing as the one read.
    EXPECT_EQ("  # first\n", download->getComment(A::E_INIT_SEQ_ACTION, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT));
    CTestBaseSPtr run = actions->get(1);
    EXPECT_EQ("", run->getComment(A::E_INIT_SEQ_ACTION, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // Comments of the stop function go to the parameters of the run action, where its value went,
    // and not to the action name.
    EXPECT_EQ("# stop here\n", run->getComment(A::E_INIT_SEQ_PARAMS, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    // Here the comment changes sides: it stood behind the value of stopFunction but is now
    // attached to the key of params, because the value is a sequence that starts on the next line.
    EXPECT_EQ("  # at main\n", run->getComment(A::E_INIT_SEQ_PARAMS, CTestBase::KEY, CTestBase::END_OF_LINE_COMMENT));
    const std::string written = "coreIds: [c0]\ninitSequence:\n- coreId: c0\n# download it\n  action: download  # first\n"
                                "- coreId: c0\n  action: run\n# stop here\n  params:  # at main\n  - main\n";
    EXPECT_EQ(written, env->toString());
    // The written form reads back to itself.
    EXPECT_EQ(written, parsed(written)->toString());
    // Outside the conversion the setters carry no comment.
    env->setResetOnInit(E_TRUE);
    // The list fetched earlier is the stored one and shows the change. Reset was inserted between
    // download and run, so index 1 is now the new action.
    EXPECT_EQ("", actions->get(1)->getComment(A::E_INIT_SEQ_ACTION, CTestBase::VALUE, CTestBase::END_OF_LINE_COMMENT));
}

// A comment read with a blank line in it is moved as it was read: the blank
// line stays blank instead of becoming a comment line "#".
TEST(CTestEnvironmentConfigTest, ABlankLineOfAMovedCommentStaysBlank)
{
    // The blank line sits between two comment lines and belongs to the same comment, which is
    // moved as a whole.
    CTestEnvironmentConfigSPtr env = parsed("coreIds: [c0]\n"
                                            "# download it\n"
                                            "\n"
                                            "# from the list\n"
                                            "downloadOnInit: true\n");
    CTestBaseSPtr download = env->getTestBaseList(Env::E_SECTION_INIT_SEQUENCE, true)->get(0);
    EXPECT_EQ("# download it\n\n# from the list\n",
              download->getComment(A::E_INIT_SEQ_ACTION, CTestBase::KEY, CTestBase::NEW_LINE_COMMENT));
    const std::string written = "coreIds: [c0]\ninitSequence:\n- coreId: c0\n# download it\n\n# from the list\n"
                                "  action: download\n";
    EXPECT_EQ(written, env->toString());
    // Reading the written text again must keep the blank line too, now that the comment stands
    // inside a list entry.
    EXPECT_EQ(written, parsed(written)->toString());
}

TEST(CTestEnvironmentConfigTest, SerializeWritesThisLibrarysVersion)
{
    // One round with an older stored version and one with none, where the empty text means that
    // the version line is left out of the input.
    for (const char *stored : {"9.10.1", ""}) {
        SCOPED_TRACE(stored);
        CTestEnvironmentConfigSPtr env = parsed(*stored ? std::string("version: ") + stored + "\nport: 7\n"
                                                        : std::string("port: 7\n"));
        std::ostringstream out;
        // serialize is called directly on an emitter, so the test has to open and close the stream
        // and the document itself.
        IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
        emitter->startStream();
        emitter->startDocument(true);
        env->serialize(emitter);
        emitter->endDocument(true);
        emitter->endStream();
        // The library's version is written in both rounds, and as the first line even when the
        // configuration has none.
        EXPECT_EQ("version: 9.12.288\nport: 7\n", out.str());
        // Writing must not change the record: the stored version is back afterwards, and where
        // there was none the section is unset again instead of being left with empty text.
        EXPECT_EQ(stored, env->getVersion());
        EXPECT_EQ(*stored != '\0', env->isSectionSet(Env::E_SECTION_VERSION));
        // The writer a parent uses writes the stored version.
        EXPECT_EQ(*stored ? std::string("version: ") + stored + "\nport: 7\n" : std::string("port: 7\n"),
                  env->toString());
    }
    CTestEnvironmentConfigSPtr env = parsed("version: 1.2.3\n");
    // Serializing must also work on a constant configuration, although the version written differs
    // from the one stored.
    env->setConst(true);
    std::ostringstream out;
    IEmitterSPtr emitter = std::make_shared<CYAMLEmitter>(out);
    emitter->startStream();
    emitter->startDocument(true);
    env->serialize(emitter);
    emitter->endDocument(true);
    emitter->endStream();
    EXPECT_EQ("version: 9.12.288\n", out.str());
    EXPECT_EQ("1.2.3", env->getVersion());
    // A null emitter is refused, and the check after it makes sure that a failed call leaves the
    // stored version as it was.
    testrec::SFailure failure = testrec::failureOf([&] { env->serialize(IEmitterSPtr()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("1.2.3", env->getVersion());
}

TEST(CTestEnvironmentConfigTest, PartsAndStackUsageConfig)
{
    auto env = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    // Each part is created on first request with false and gets this configuration as its parent.
    // A later request with true returns the same object, as the evaluator shows.
    EXPECT_EQ(env, env->getScriptConfig(false)->getParent());
    EXPECT_EQ(env, env->getToolsConfig(false)->getParent());
    EXPECT_EQ(env, env->getEvaluatorConfig(false)->getParent());
    EXPECT_EQ(env, env->getTestCaseTargetInitConfig(false)->getParent());
    EXPECT_EQ(env->getEvaluatorConfig(false), env->getEvaluatorConfig(true));

    auto fresh = std::make_shared<CTestEnvironmentConfig>(CTestBaseSPtr());
    // Without a stored option a read gives a stand-alone record that has no parent, and the
    // options section stays unset.
    CStackUsageConfigSPtr loose = fresh->getStackUsageConfig(true);
    EXPECT_EQ(nullptr, loose->getParent());
    EXPECT_FALSE(fresh->isSectionSet(Env::E_SECTION_STACK_USAGE));
    // Asking with false creates the option in the list, and the next read finds it. The list has
    // one entry afterwards, so the second request added none.
    CStackUsageConfigSPtr stored = fresh->getStackUsageConfig(false);
    EXPECT_EQ(fresh, stored->getParent());
    EXPECT_EQ(stored, fresh->getStackUsageConfig(true));
    EXPECT_EQ(1, fresh->getStackUsageOptions(true)->size());

    // Keys follow the table order and all parts are in their current form, so the text is expected
    // back without any conversion.
    const std::string text = "scriptConfig:\n  timeout: 5\ntoolsConfig:\n  analyzerFName: a\nevaluatorConfig:\n"
                             "  isHex: true\ntestCaseTargetInit:\n  runOnTCInit: true\nstackUsageOptions:\n"
                             "- coreId: c1\n  pattern: 1\n";
    CTestEnvironmentConfigSPtr read = parsed(text);
    EXPECT_EQ(text, read->toString());
    EXPECT_EQ(5, read->getScriptConfig(true)->getTimeout());
    EXPECT_EQ("a", read->getToolsConfig(true)->getAnalyzerFName());
    EXPECT_TRUE(read->getEvaluatorConfig(true)->isHex());
    EXPECT_TRUE(read->getTestCaseTargetInitConfig(true)->isRunOnTCInit());
    EXPECT_EQ("c1", read->getStackUsageConfig(true)->getCoreId());

    // The port is a plain value and no nested record, so no object can be created for it. The
    // number in the data, 4, is its section id.
    testrec::SFailure failure = testrec::failureOf([&] { env->createTestBase(Env::E_SECTION_CORVANE_PORT, 0); });
    EXPECT_EQ("IllegalStateException", failure.kind);
    EXPECT_EQ("Can not create section in CTestEnvironmentConfig!", failure.message);
    EXPECT_EQ(StrVector{"section=4"}, failure.data);
    failure = testrec::failureOf([] { CTestEnvironmentConfig::cast(std::make_shared<CStackUsageConfig>()); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
    EXPECT_EQ("Can not cast CTestBase to CTestEnvironmentConfigSPtr.", failure.message);
    EXPECT_EQ(nullptr, CTestEnvironmentConfig::cast(CTestBaseSPtr()));
    // As an argument env becomes the parent of the new configuration; as the object called it
    // supplies the type.
    EXPECT_EQ(env, CTestEnvironmentConfig::cast(env->createInstance(env))->getParent());

    // Numbers that are not decimal fail as the number reader does.
    failure = testrec::failureOf([] { parsed("port: 80a\n")->getPort(); });
    EXPECT_EQ("Integer expected: 80a", failure.message);
    // The value is decimal but too large for a 32-bit integer, whose maximum is 2147483647. It is
    // reported as an exception instead of being cut down to some other timeout.
    failure = testrec::failureOf([] { parsed("testTimeout: 99999999999\n")->getTestTimeout(); });
    EXPECT_EQ("IllegalArgumentException", failure.kind);
}

} // namespace
