"""What a test's result tells: its outcome and the detail shown on its line,
and the group results."""
from __future__ import absolute_import, print_function

import re

from testrun import sdk
from testrun.sdk import first_line, innermost_cause


INTERRUPTED_TEXT = "Interrupted by the user."


def expression_text(expression):
    """"rb_count == 2 (rb_count: 1 (0x1))": the expression with the values of
    its sub-expressions as the reports show them (an integer in decimal and
    hexadecimal)."""
    values = expression.getSubexpressions(True)
    keys = sdk.connect.StrVector()
    values.getKeys(keys)
    shown = ["%s: %s" % (key, values.getValue(key)) for key in keys]
    return expression.getExpression() + (" (" + ", ".join(shown) + ")" if shown else "")


def failing_expressions(section):
    texts = []
    for index in range(section.size()):
        expression = sdk.connect.CTestExprResult.cast(section.get(index))
        if expression.isError():
            texts.append(expression_text(expression))
    return texts


def failing_points(kind, section):
    """"stub f: expression (error)" for each failing check of each stub (or
    test point) result."""
    texts = []
    for index in range(section.size()):
        point = sdk.connect.CTestPointResult.cast(section.get(index))
        expressions, errors = sdk.connect.StrVector(), sdk.connect.StrVector()
        point.getExpressionErrors(expressions, errors)
        for expression, error in zip(expressions, errors):
            texts.append("%s %s: %s (%s)" % (kind, point.getId(), expression, error))
        if point.isScriptError():
            texts.append("%s %s: script: %s" % (kind, point.getId(), first_line(point.getScriptRetVal())))
    return texts


# Label, error predicate, measured percentage and expected text of each
# coverage criterion.
COVERAGE_CRITERIA = (
    ("code", "isBytesExecutedError", "getBytesExecuted", "getBytesExecutedText"),
    ("lines", "isSourceLinesExecutedError", "getSourceLinesExecuted", "getSourceLinesExecutedText"),
    ("branches", "isBranchesExecutedError", "getBranchExecuted", "getBranchExecutedText"),
    ("taken", "isBranchesTakenError", "getBranchTaken", "getBranchTakenText"),
    ("not taken", "isBranchesNotTakenError", "getBranchNotTaken", "getBranchNotTakenText"),
    ("both", "isBranchesBothError", "getBranchBoth", "getBranchBothText"))


def coverage_texts(result):
    """"coverage of f: code 60% (expected 100%)" for each function whose
    coverage is below the expected."""
    texts = []
    failing = sdk.connect.StrCoverageTestResultsMap()
    result.getCoverageResultsWithError(failing)
    for function in sorted(failing.keys()):
        coverage = failing[function]
        measured, expected = coverage.getMeasuredCoverage(True), coverage.getExpectedCoverage(True)
        shown = ["%s %g%% (expected %s%%)" % (label, round(getattr(measured, percentage)(), 1),
                                              getattr(expected, wanted)())
                 for label, is_error, percentage, wanted in COVERAGE_CRITERIA if getattr(coverage, is_error)()]
        texts.append("coverage of %s: %s" % (function, ", ".join(shown) or "below the expected"))
    return texts


def profiler_texts(kind, areas):
    texts = []
    for name in sorted(areas.keys()):
        area = areas[name]
        if not area.isError():
            continue
        problems = []
        if area.validateHits() != sdk.connect.CProfilerTestResult.ERR_NONE:
            expected = area.getExpectedResult()
            limits = [expected.getHits(0), expected.getHits(1)]
            problems.append("hits %s (expected %s)" % (area.getMeasuredHits(), "..".join(limit or "any"
                                                                                      for limit in limits)))
        if area.validateAllTimes(sdk.connect.CProfilerTestResult.ERR_NONE) != sdk.connect.CProfilerTestResult.ERR_NONE:
            problems.append("times outside the limits")
        texts.append("profiler %s %s: %s" % (kind, name.split(",,")[0],
                                              " and ".join(problems) or "outside the limits"))
    return texts


def failure_text(result):
    """Each failing part of a failed result with its details, the target
    exception first: it explains the values that the checks found."""
    texts = []
    if result.isTargetExceptionError():
        if result.isTargetException():
            text = re.sub(r"^Target exception:\s*", "", first_line(result.getTargetExceptionStr()))
            texts.append("target exception: " + (text.rstrip(".") or "unexpected"))
        else:
            texts.append("no target exception, but one was expected")
    texts += failing_expressions(result.getPreConditionResults(True))
    texts += failing_expressions(result.getAssertResults(True))
    texts += failing_points("stub", result.getStubResults(True))
    texts += failing_points("test point", result.getTestPointResults(True))
    if result.isCodeCoverageError():
        texts += coverage_texts(result) or ["coverage below the expected"]
    if result.isProfilerCodeError():
        areas = sdk.connect.StrProfilerTestResultsMap()
        result.getProfilerCodeResults(areas)
        texts += profiler_texts("code", areas) or ["profiler code outside the limits"]
    if result.isProfilerDataError():
        areas = sdk.connect.StrProfilerTestResultsMap()
        result.getProfilerDataResults(areas)
        texts += profiler_texts("data", areas) or ["profiler data outside the limits"]
    if result.isStackUsageError():
        usage = result.getStackUsageResult(True)
        texts.append("stack usage %d bytes (expected at most %d)" % (usage.getApplicationUsage(),
                                                                      usage.getMaxExpectedSize()))
    if result.isScriptError():
        texts.append("script error")
    return "; ".join(texts) if texts else first_line(result.toUIString())


def expression_places(text):
    """Where the expressions that a failure's text names stand in the test
    (" (in assert, expression 2, line 9: 'q == 1')"), or nothing; before it
    what the runner adds on the value's form and a near name of a function
    that does not exist."""
    hint = re.search(r"^\s*__hint__: (.*)$", text, re.MULTILINE)
    near = re.search(r"^\s*__nearName__: (.*)$", text, re.MULTILINE)
    places = re.findall(r"^\s*__testSection__: (.*)\n\s*__expression__: (.*)$", text, re.MULTILINE)
    return ((": " + hint.group(1) if hint else "") + ("; near name: '%s'" % near.group(1) if near else "") +
            "".join(" (in %s: '%s')" % place for place in places))


def item_list(lines, index):
    """The data items (name: value) of the list that holds the item on
    lines[index]: the lines around it of its indentation that name one."""
    indent = re.match(r"\s*", lines[index]).group(0)
    item = re.compile(r"^%s__(\w+)__: (.*)$" % re.escape(indent))
    start = index
    while start > 0 and item.match(lines[start - 1]):
        start -= 1
    items = {}
    for line in lines[start:]:
        found = item.match(line)
        if not found:
            break
        items.setdefault(found.group(1), found.group(2))
    return items


def pattern_problem(text):
    """": 'crc ^= (b': Mismatched '(' and ')' in regular expression" when a
    failure's text names a regular expression (its data item "regEx"): the
    pattern, and the reason the regular expression engine gave when the same
    exception carries it (its item "exception"); else nothing."""
    lines = text.split("\n")
    for index, line in enumerate(lines):
        if re.match(r"^\s*__regEx__: ", line):
            items = item_list(lines, index)
            reason = items.get("exception", "").strip()
            return ": '%s'%s" % (items["regEx"], ": " + reason if reason else "")
    return ""


def cause_text(cause):
    """A failure as its test's line shows it: the innermost cause, without
    its final full stop when more follows, then the pattern a regular
    expression's failure names and what expression_places adds."""
    places = pattern_problem(cause) + expression_places(cause)
    innermost = innermost_cause(cause)
    if places.startswith((":", ";")):
        innermost = innermost.rstrip(".!")
    return innermost + script_function_help(innermost) + places


# The system's message for a test that names a script function, and the
# section that names it, by the message's part that tells which.
NO_SCRIPT_FUNCTIONS = "Custom functions object is not set."
SCRIPT_FUNCTION_SECTIONS = (("Can not call init function!", "initFunc"),
                            ("Can not call end function!", "endFunc"),
                            ("Can not call stub function!", "scriptFunc of its stub or test point"))


def script_function_help(text):
    """What to do with a test that names a script function, after the
    system's message that it calls none: the method that message names is
    none of the Python module, so nothing can hand the system the script's
    functions; the test does that work another way. Nothing for another
    message."""
    if NO_SCRIPT_FUNCTIONS not in text:
        return ""
    sections = [section for said, section in SCRIPT_FUNCTION_SECTIONS if said in text]
    return (" (the runner and the Python module call no script function, and no script can set one: leave %s out "
            "of the test and do its work in the test's init, stubs or assert, or in a script of your own around "
            "runTest)" % (sections[0] if sections else "the script function"))


def is_interrupted(result):
    """Whether the result is the exception result of a run that Ctrl-C
    ended."""
    return result.isException() and innermost_cause(result.getExceptionString()) == INTERRUPTED_TEXT


def verdict(result, raised):
    """The outcome that a test's result tells, and the detail to show; raised
    is the text of what the run raised, which tells more of an error's cause
    than the result."""
    if result.isException():
        cause = raised if raised is not None else result.getExceptionString()
        return "error", cause_text(cause)
    if result.isError():
        return "failed", failure_text(result)
    return "passed", ""


def group_lines(bench):
    """One line per group result of the bench's container, and whether any
    group result is in error (its expected coverage not met, or an
    exception)."""
    container = bench.getTestReportContainer()
    G = sdk.connect.CTestGroupResult
    container.resetGroupResultIterator()
    lines = []
    in_error = False
    while container.hasNextGroupResult():
        result = container.nextGroupResult()
        group = sdk.connect.CTestGroup.cast(result.getParent())
        in_error = in_error or result.isError()
        lines.append("group %-12s %d passed, %d failed, %d errors%s" % (
            group.getId(), result.getIntValue(G.E_PASSED_TCS), result.getIntValue(G.E_FAILED_TCS),
            result.getIntValue(G.E_ERROR_TCS), " (group in error)" if result.isError() else ""))
    return lines, in_error
