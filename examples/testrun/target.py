"""Preparing the target: the simulated IDE's instance, its workspace and
downloads, the env's initSequence step by step, and what prepares the
target before each test."""
from __future__ import absolute_import, print_function

import ctypes
import os
import re

from testrun import sdk
from testrun.console import warn
from testrun.endings import CannotRun
from testrun.door import FileDoor, as_bytes
from testrun.sdk import innermost_cause
from testrun.loading import file_lines, is_c_source
from testrun.programs import CODE_SEPARATOR, compiler_diagnostics


CORE_ID = "main"


INSTANCE_ID = "testrun"


WORKSPACE_NAME = "testrun.xjrf"


TIMEOUT_MS = 10000


# The env's section that prepares the target before each test.
TEST_CASE_INIT = "testCaseTargetInit"


# The build target of a new IDE's project, whose defines its downloads apply.
BUILD_TARGET = "Debug"


def create_instance(workspace):
    """Makes the simulated IDE instance with its workspace."""
    lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
    pid = ctypes.c_uint32(0)
    port = ctypes.c_uint16(0)
    lib.DuvalinkSim_CreateInstance(as_bytes(workspace), INSTANCE_ID.encode("ascii"), None,
                                   ctypes.byref(pid), ctypes.byref(port))


def complete_init_sequence(env):
    """Gives an env without an initSequence the example's: the IDE starts
    empty, so without a download no test could run. An env that says
    initBeforeRun: false keeps it."""
    E = sdk.connect.CTestEnvironmentConfig
    if env.isSectionEmpty(E.E_SECTION_INIT_SEQUENCE) and \
            env.getBoolTagValue(E.E_SECTION_ALWAYS_RUN_INIT_SEQ) != sdk.connect.E_FALSE:
        env.setAlwaysRunInitSeqBeforeRun(sdk.connect.E_TRUE)
        env.setDownloadOnInit(sdk.connect.E_TRUE)
        env.setResetOnInit(sdk.connect.E_TRUE)
        env.setStopFunction("main")


def init_steps(env, bench_file):
    """The steps of the env's initSequence, in their order, each with its
    place (the bench file's line where it starts, when bench_file is a YAML
    file that holds the sequence; None: the runner gave the env its
    sequence); none unless initBeforeRun is set (a warning tells of a
    sequence left off without initBeforeRun: false). Refused before anything
    happens on the target: a step that calls a script function (the runner
    has no script to call), and a step on a core that is not connected by
    then (the env's primary core, or one that a connectToCore step of
    coreIds connected before it)."""
    E, A = sdk.connect.CTestEnvironmentConfig, sdk.connect.CInitSequenceAction
    actions = env.getTestBaseList(E.E_SECTION_INIT_SEQUENCE, True)
    if not env.isAlwaysRunInitSeqBeforeRun():
        if actions.size() and env.getBoolTagValue(E.E_SECTION_ALWAYS_RUN_INIT_SEQ) != sdk.connect.E_FALSE:
            warn("testrun: warning: %s: the initSequence is not performed: the env does not say initBeforeRun: "
                 "true" % bench_file)
        return []
    lines = init_step_lines(bench_file, actions.size()) if bench_file else None
    core_ids = sdk.connect.StrVector()
    env.getCoreIds(core_ids)
    core_ids = list(core_ids)
    connected = set(["", env.getPrimaryCoreId() or CORE_ID])
    steps = []
    for index in range(actions.size()):
        action = A.cast(actions.get(index))
        place = "%s, step %d (%s)" % ("initSequence" if bench_file else "the runner's initSequence", index + 1,
                                      action.getActionName())
        if bench_file:
            place = "%s%s: %s" % (bench_file, ":%d" % lines[index] if lines else "", place)
        core = action.getCoreId()
        if action.getAction() == A.EIACallScriptFunction:
            raise CannotRun("%s: the runner calls no script function: call it from a script of your own that runs "
                            "the tests, or leave the step out" % place)
        if action.getAction() == A.EIAConnectToCore:
            if core not in core_ids:
                raise CannotRun("%s: core '%s' is not among the env's coreIds (%s)" % (
                    place, core, ", ".join(core_ids) or "none"))
            connected.add(core)
        elif core not in connected:
            raise CannotRun("%s: core '%s' is not connected: %s" % (
                place, core, "the env names no coreIds (the cores, the primary first)" if not core_ids else
                "it is not among the env's coreIds (%s)" % ", ".join(core_ids) if core not in core_ids else
                "no connectToCore step before it connects it"))
        steps.append((action, place))
    return steps


def preparation_before_each_test(env, mcc, core_id):
    """What prepares the target before each test as the env's
    testCaseTargetInit asks (a download, a reset, a run to its
    stopFunctionOnTCInit or until the target stops, in that order, on the
    primary core; the run waits TIMEOUT_MS at most), or None when it asks for
    nothing."""
    config = env.getTestCaseTargetInitConfig(True)
    if not (config.isDownloadOnTCInit() or config.isResetOnTCInit() or config.isRunOnTCInit()):
        return None
    cmgr, debug = mcc.getConnectionMgr(core_id), mcc.getCDebugFacade(core_id)
    return lambda: sdk.B.execTestCaseInitSequence(config, cmgr, debug, TIMEOUT_MS, False)


def warn_unused_test_case_init(env, bench_file):
    """A warning when the env's testCaseTargetInit names a stop function but
    does not run the target before each test, so that the function would
    not be used."""
    config = env.getTestCaseTargetInitConfig(True)
    if config.getStopFunctionOnTCInit() and not config.isRunOnTCInit():
        warn("testrun: warning: %s: %s: stopFunctionOnTCInit '%s' is not used: the env does not say "
             "runOnTCInit: true" % (bench_file, TEST_CASE_INIT, config.getStopFunctionOnTCInit()))


def init_step_lines(name, count):
    """The line where each of the count steps of the initSequence in the
    YAML file starts (its "-"), or None when the file does not show them so
    (a C source's comment, a sequence in flow form that is not on one line):
    then a step is named by its section only."""
    if is_c_source(name):
        return None
    lines = [line.rstrip("\r\n") for line in file_lines(name)]
    for number, line in enumerate(lines):
        key = re.match(r"^\s*initSequence\s*:\s*(.*?)\s*$", line)
        if not key:
            continue
        if key.group(1) and not key.group(1).startswith("#"):
            return [number + 1] * count if key.group(1).startswith("[") and key.group(1).endswith("]") else None
        found, indent = [], None
        for later, text in enumerate(lines[number + 1:], number + 2):
            if not text.strip() or text.strip().startswith("#"):
                continue
            depth = len(text) - len(text.lstrip(" "))
            if indent is None:
                indent = depth
            if depth < indent or (depth == indent and not text.lstrip(" ").startswith("-")):
                break
            if depth == indent:
                found.append(later)
        return found if len(found) == count else None
    return None


def prepare_target(workspace, work_folder, downloads, env, steps, defines=(), lists=()):
    """Starts the IDE with the workspace given, fills its download list,
    gives its project the defines and prepares the target as env says,
    performing each of the steps of its initSequence (init_steps) in turn;
    the connection manager and the core. lists: the downloads that are the
    program's own list files (own_lists). The IDE works in the workspace's
    folder, held for the run, through its descriptor (FileDoor.system_name):
    the documents and exports, the IDE's and the system's, go into that
    folder whatever then has its name. It starts with a workspace of its own
    in work_folder, which the connection checks by its path, a path that
    nobody else changes."""
    try:
        starting = FileDoor.create(work_folder, WORKSPACE_NAME)
        create_instance(starting)
        mcc = sdk.connect.CMulticoreConnectionMgr()
        core_id = env.getPrimaryCoreId() or CORE_ID
        mcc.connectPrimaryCore([], starting, True, INSTANCE_ID, core_id)
    except Exception as error:
        raise CannotRun("no connection to the IDE: " + innermost_cause(str(error)))
    place = None
    try:
        sdk.connect.CWorkspaceController(mcc.getConnectionMgr(core_id)).saveAs(FileDoor.system_name(workspace))
        loader = mcc.getCLoaderController(core_id)
        primary = sdk.connect.CLoaderController.DLIST_PRIMARY
        loader.clearDownloadList(primary)
        for name in downloads:
            loader.addToDownloadList(primary, name, False, "")
        if defines:
            build_options = sdk.connect.CProjectController(mcc.getConnectionMgr(core_id)).options()
            for entry in defines:
                build_options.add(BUILD_TARGET, "Defines", entry)
        sdk.B.configureBreakpointsMode(mcc.getCIDEController(core_id), env.getBreakpointType(), 0, True)
        for index, (action, place) in enumerate(steps):
            sdk.B.executeInitAction(env, mcc, action, index, True, TIMEOUT_MS)
            if action.getAction() == sdk.connect.CInitSequenceAction.EIADownload:
                print_compiler_warnings(mcc.getConnectionMgr(action.getCoreId() or core_id))
            if action.getAction() == sdk.connect.CInitSequenceAction.EIARun and \
                    not mcc.getCDebugFacade(action.getCoreId()).getCPUStatus(False).isStopped():
                raise CannotRun("the target did not stop within %d ms of the run: the program never reaches "
                                "where the run stops" % TIMEOUT_MS)
        place = None
        # The rest of the preparation (interrupts, the tests' breakpoints,
        # the evaluator's settings), the steps done.
        sdk.B.initTargetForTest(without_init_sequence(env), mcc.getCDebugFacade(core_id),
                                mcc.getCIDEController(core_id), TIMEOUT_MS)
    except Exception as error:
        mcc.disconnectAll()
        diagnostics = compiler_diagnostics(str(error), lists)
        if diagnostics:
            raise CannotRun("\ntestrun: ".join(diagnostics))
        cause = str(error) if isinstance(error, CannotRun) else step_problem(str(error))
        listed = [part.strip() for part in cause.split(CODE_SEPARATOR) if LISTED_FILE.search(part)]
        if listed:
            # The IDE's own sentence names the list's line: the step that
            # downloaded the list is no place to mend.
            place, cause = None, listed[0]
        raise CannotRun("the target could not be prepared: %s%s" % (place + ": " if place else "", cause))
    return mcc, core_id


def step_problem(text):
    """What a failed step of the initSequence did, from its text: of a target
    function that did not return in time, the function, the time-out and
    where the target stood when it was stopped; of one that ended in a
    target exception, the function and the target's reason; else the
    innermost cause."""
    items = dict(re.findall(r"^\s*__(function|timeout|stoppedAt|targetException)__: (.*)$", text, re.MULTILINE))
    if "stoppedAt" in items:
        return "%s did not return within %s: stopped at %s" % (items.get("function"), items.get("timeout"),
                                                                items["stoppedAt"])
    if "targetException" in items:
        reason = re.sub(r"^Target exception:\s*", "", items["targetException"].strip()).rstrip(".")
        return "%s: target exception: %s" % (items.get("function"), reason)
    return innermost_cause(text)


def print_compiler_warnings(cmgr):
    """A download leaves the compiler's warnings as the IDE's message."""
    for line in compiler_diagnostics(cmgr.getLastErrorMsg()):
        if ": warning: " in line:
            warn("testrun: " + line)


def without_init_sequence(env):
    """A copy of env that says initBeforeRun: false, for initTargetForTest
    once the runner performed the steps itself."""
    E = sdk.connect.CTestEnvironmentConfig
    copy = E.cast(env.createInstance(None))
    copy.assign(env)
    copy.setAlwaysRunInitSeqBeforeRun(sdk.connect.E_FALSE)
    return copy


# Where the IDE's message names the line of a list file that names a file it
# can not read: that line is the place to mend, whatever step downloaded it.
LISTED_FILE = re.compile(r"named in '.*' at line \d+")
