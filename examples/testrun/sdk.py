"""The SDK's module, imported once the arguments are read, and what its
errors' texts say."""
from __future__ import absolute_import, print_function

import re

from testrun.endings import Signals, Terminated


# The module, imported once the arguments are read: --help needs none, and
# loading it takes a while.
connect = B = R = S = None


def import_module():
    global connect, B, R, S
    signals = Signals.count
    try:
        from velmora import connect as module
    except Exception:
        # The import machinery may take a Ctrl-C inside it for a module that
        # is not there.
        if Signals.count != signals:
            raise Terminated() if Signals.terminated else KeyboardInterrupt()
        raise
    # ... or drop it.
    if Signals.count != signals:
        raise Terminated() if Signals.terminated else KeyboardInterrupt()
    connect = module
    B, R, S = connect.CTestBench, connect.CTestReportConfig, connect.CTestSpecification


def first_line(text):
    """The first line of a message, without the place it was raised at."""
    return text.strip().split("\n")[0].split("  [")[0]


def innermost_cause(text):
    """What a failure's text says went wrong at its root: the deepest cause
    (each cause follows its wrapper as a "__desc__:" line), and there the
    IDE's own reason when it gave one (the column it names dropped), or the
    state a test ended in."""
    innermost = re.split(r"^\s*__desc__: ", text, flags=re.MULTILINE)[-1]
    reason = re.search(r"^\s*__duvalinkError__: (.*)$", innermost, re.MULTILINE)
    if reason:
        return re.sub(r"^Column \d+: ", "", reason.group(1).strip())
    state = re.search(r"^\s*__testStatus__: (\S+)", innermost, re.MULTILINE)
    # A code's text ends in its separator when the IDE added nothing.
    headline = re.sub(r"\s*/\s*$", "", first_line(innermost))
    return headline + (" (" + state.group(1) + ")" if state else "")


def data_item(text, key):
    """The value of the data item key of a failure's innermost cause (the
    lines "__key__: value"), or None."""
    innermost = re.split(r"^\s*__desc__: ", text, flags=re.MULTILINE)[-1]
    found = re.search(r"^\s*__%s__: (.*)$" % re.escape(key), innermost, re.MULTILINE)
    return found.group(1).strip() if found else None
