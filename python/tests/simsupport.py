"""What the Python tests share: the simulator beside the package, and a test
case that connects to an IDE instance of a private copy of it."""

import ctypes
import os
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
import unittest

import velmora
from velmora import connect

DLL_NAME = "Duvalink.dll"

ROOT = os.path.abspath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
README = os.path.join(ROOT, "README.md")


def read_row_table(path, field_count):
    """The rows of a table shared with the C++ tests: one row a line, fields
    split at '|' and stripped, blank lines and lines starting with '#'
    skipped; (line number, fields) each. A row with another number of
    fields is refused, naming its file and line."""
    found = []
    with open(path) as table:
        for number, text in enumerate(table.read().split("\n"), 1):
            if not text.strip() or text.startswith("#"):
                continue
            fields = [field.strip() for field in text.split("|")]
            if len(fields) != field_count:
                raise ValueError("%s:%d: a row has %d fields" % (path, number, field_count))
            found.append((number, fields))
    return found


def readme_block(marker, path=README):
    """The one indented code block of the README (or of the document at
    path) that holds marker, unindented, to run as it is written."""
    with open(path) as readme:
        text = readme.read()
    blocks = [block for block in re.findall(r"\n\n((?:(?:    .*)?\n)+)", text) if marker in block]
    assert len(blocks) == 1, blocks
    return textwrap.dedent(blocks[0])

def _os_threads():
    """The threads of this process as the system counts them, or None where
    it does not tell."""
    try:
        return len(os.listdir("/proc/self/task"))
    except OSError:
        return None


def wait_for_ended_threads(limit_s=5.0):
    """Waits until every thread whose Python part has ended has left the
    process. A thread goes on freeing its memory for a moment after join()
    returned; a fork in that moment gives the child the sanitizers'
    allocator locked for good, and a child that runs Python before its exec
    (Python 2's subprocess, a preexec_fn) then waits on it for ever."""
    deadline = time.time() + limit_s
    while time.time() < deadline:
        count = _os_threads()
        if count is None or count <= threading.active_count():
            return
        time.sleep(0.001)


def _forking_after_ended_threads(execute_child):
    def execute(*args, **kwargs):
        wait_for_ended_threads()
        return execute_child(*args, **kwargs)
    return execute


# Every process that a test starts through subprocess.
subprocess.Popen._execute_child = _forking_after_ended_threads(subprocess.Popen._execute_child)

# The variables that steer where a connection goes; each test starts without
# the last two and gets all three back as they were.
ENVIRONMENT = ("DUVALINK_PATH", "DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT")


def simulator_path():
    """The simulator built next to the Python package (build/bin)."""
    folder = os.environ.get("VELM_BIN_DIR")
    if not folder:
        package_root = os.path.dirname(os.path.dirname(os.path.abspath(velmora.__file__)))
        folder = os.path.join(os.path.dirname(package_root), "bin")
    path = os.path.join(folder, DLL_NAME)
    if not os.path.isfile(path):
        raise RuntimeError("simulator not built: " + path)
    return path


def run_python(arguments, seconds, output_path, environment=None):
    """Runs this interpreter with arguments in a child process whose output
    (standard output and error together) goes to the file output_path, for
    at most seconds: the child's exit status, or None when it was still
    running then and was killed. Python 2.7's subprocess has no time-out of
    its own; a hanging child must fail a test, not hold the test run."""
    with open(output_path, "wb") as output:
        child = subprocess.Popen([sys.executable] + list(arguments), stdin=subprocess.PIPE, stdout=output,
                                 stderr=subprocess.STDOUT, env=environment)
        child.stdin.close()
        deadline = time.time() + seconds
        while child.poll() is None and time.time() < deadline:
            time.sleep(0.05)
        if child.poll() is None:
            child.kill()
            child.wait()
            return None
        return child.returncode


def tail(path, lines=40):
    """The last lines of the text file at path."""
    with open(path, "rb") as source:
        text = source.read().decode("utf-8", "replace")
    return "\n".join(text.splitlines()[-lines:])


def report_documents(text):
    """The first key of each document of a YAML report, in order."""
    keys = []
    for document in ("\n" + text).split("\n---")[1:]:
        lines = [line for line in document.split("\n")[1:] if line.strip() and not line.startswith("#")]
        if lines and not lines[0].startswith("..."):
            keys.append(lines[0].split(":")[0])
    return keys


class SimulatorTestCase(unittest.TestCase):
    """Each test gets its own copy of the simulator in a temporary folder (so
    its IDE instances are its own), one running instance with a workspace
    there, a connected manager in self.cmgr, and the instance's process id
    in self.pid. Subclasses drop their controllers before calling tearDown."""

    FOLDER_PREFIX = "velm-py-"

    def setUp(self):
        self.saved_env = dict((name, os.environ.get(name)) for name in ENVIRONMENT)
        for name in ENVIRONMENT[1:]:
            os.environ.pop(name, None)
        self.folder = tempfile.mkdtemp(prefix=self.FOLDER_PREFIX)
        shutil.copy(simulator_path(), os.path.join(self.folder, DLL_NAME))
        self.lib = ctypes.CDLL(os.path.join(self.folder, DLL_NAME))
        self.lib.DuvalinkSim_Reset()
        os.environ["DUVALINK_PATH"] = self.folder
        pid = ctypes.c_uint32(0)
        port = ctypes.c_uint16(0)
        self.lib.DuvalinkSim_CreateInstance(os.path.join(self.folder, "ws.xjrf").encode("ascii"), b"py", None,
                                            ctypes.byref(pid), ctypes.byref(port))
        self.pid = pid.value
        self.cmgr = connect.ConnectionMgr()
        self.cmgr.connect(self.pid)

    def tearDown(self):
        self.cmgr.disconnect()
        del self.cmgr
        for name, value in self.saved_env.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(self.folder, ignore_errors=True)

    def write_source(self, name, text):
        path = os.path.join(self.folder, name)
        with open(path, "w") as out:
            out.write(text)
        return path

    def download_program(self, text, name="prog.c", cmgr=None):
        """Writes the C source into the test's folder and downloads it as the
        only file of the primary list of the IDE of cmgr (self.cmgr when
        None); the source's path."""
        path = self.write_source(name, text)
        loader = connect.CLoaderController(cmgr if cmgr is not None else self.cmgr)
        loader.addToDownloadList(connect.CLoaderController.DLIST_PRIMARY, path, False, "")
        self.assertEqual(0, loader.download())
        return path


def set_raw_option(lib, pid, url, text):
    """Stores text unchecked as the value of an option of the instance pid of
    the simulator lib (a ctypes.CDLL), as a faulty IDE might hold it; 0, -1
    for an unknown instance, -2 for an unknown option."""
    return lib.DuvalinkSim_SetRawOption(ctypes.c_uint32(pid), url.encode("utf-8"), text.encode("utf-8"))


def live_eclipse_roots(lib):
    """Root objects of the plug-in interface that clients of the simulator
    lib have not given back yet."""
    lib.DuvalinkSim_LiveEclipseRoots.restype = ctypes.c_long
    return lib.DuvalinkSim_LiveEclipseRoots()


def set_cpu_family(lib, pid, family):
    """The CPU family (a CCPUInfo.cpu_ code) that the instance pid reports;
    0, or -1 for an unknown instance."""
    return lib.DuvalinkSim_SetCPUFamily(ctypes.c_uint32(pid), ctypes.c_uint16(family))


def set_host_folder(lib, pid, folder):
    """The folder in which the IDE host of instance pid keeps its files; 0,
    -1 for an unknown instance, -2 for a folder that does not exist."""
    return lib.DuvalinkSim_SetHostFolder(ctypes.c_uint32(pid), folder.encode("utf-8"))


class SType2Record(ctypes.Structure):
    """The library's 12-byte extended type descriptor, as add_catalogue_symbol
    takes it."""
    _fields_ = [("m_byType", ctypes.c_uint8), ("m_byBitSize", ctypes.c_uint8), ("m_byType2", ctypes.c_uint8),
                ("m_byReserved", ctypes.c_uint8), ("m_dw1", ctypes.c_uint32), ("m_dw2", ctypes.c_uint32)]


def add_catalogue_symbol(lib, pid, kind, scope, name, type2=None):
    """Adds to the catalogue of the loaded program of instance pid a function
    (kind 1, name in scope) or a type (kind 2, name with an SType2Record);
    0, -1 for an unknown instance, -2 when it was refused."""
    return lib.DuvalinkSim_AddCatalogueSymbol(ctypes.c_uint32(pid), ctypes.c_uint32(kind),
                                              scope.encode("utf-8") if scope is not None else None,
                                              name.encode("utf-8"),
                                              ctypes.byref(type2) if type2 is not None else None)


def fill_next_text_buffer(lib):
    """The next text that the plug-in interface of the simulator lib writes
    into a caller's buffer fills the whole buffer without a terminator."""
    lib.DuvalinkSim_FillNextTextBuffer()


def set_document_busy(lib, pid, queries):
    """After each later stop of a recording, documents of instance pid stay
    busy for this many status queries (0 at start); 0, or -1 for an unknown
    instance."""
    return lib.DuvalinkSim_SetDocumentBusy(ctypes.c_uint32(pid), ctypes.c_uint32(queries))


class HILChannelRecord(ctypes.Structure):
    """One row of a HIL channel table, as set_hil_channels takes it."""
    _fields_ = [("m_pszName", ctypes.c_char_p), ("m_pszQualifiedName", ctypes.c_char_p),
                ("m_pszUnit", ctypes.c_char_p), ("m_dwType", ctypes.c_uint32), ("m_dwFlags", ctypes.c_uint32),
                ("m_dAMin", ctypes.c_double), ("m_dAMax", ctypes.c_double)]


def set_hil_channels(lib, pid, channels):
    """Replaces the channel table of the HIL unit of instance pid by channels,
    a list of tuples (name, qualified name, unit, type, flags, lowest, highest)
    with texts or None; channels None removes the HIL module. The word of row
    k is at 0x40000300 + 4 k. 0, -1 for an unknown instance, -2 when refused."""
    if channels is None:
        return lib.DuvalinkSim_SetHILChannels(ctypes.c_uint32(pid), None, ctypes.c_uint32(0))
    encoded = lambda text: text.encode("utf-8") if text is not None else None
    table = (HILChannelRecord * max(len(channels), 1))()
    for row, (name, qualified, unit, kind, flags, low, high) in enumerate(channels):
        table[row] = HILChannelRecord(encoded(name), encoded(qualified), encoded(unit), kind, flags, low, high)
    return lib.DuvalinkSim_SetHILChannels(ctypes.c_uint32(pid), table, ctypes.c_uint32(len(channels)))


def set_next_project_status(lib, pid, state, errors, warnings):
    """The build status record (state, errors, warnings) that the next
    project status query of instance pid reports, once; 0, or -1 for an
    unknown instance."""
    return lib.DuvalinkSim_SetNextProjectStatus(ctypes.c_uint32(pid), ctypes.c_uint32(state),
                                                ctypes.c_uint32(errors), ctypes.c_uint32(warnings))


def set_trace_buffer_size(lib, samples):
    """The samples a trace buffer holds for recordings started from now on
    (every instance; 65536 after a reset); 0, or -2 for 0."""
    return lib.DuvalinkSim_SetTraceBufferSize(ctypes.c_uint32(samples))


def live_option_objects(lib):
    """Option data descriptors and menu structures that clients of the
    simulator lib have not given back yet."""
    lib.DuvalinkSim_LiveOptionObjects.restype = ctypes.c_long
    return lib.DuvalinkSim_LiveOptionObjects()


# A program whose spin(0) never returns, main's call of it among them, and
# the test of it.
SPIN_PROGRAM = """int counter;
int spin(int x)
{
    while (1) {
        x++;
    }
    return x;
}
int twice(int x) { return x + x; }
int main(void)
{
    counter = spin(0);
    return counter;
}
"""
SPIN = "func: [spin, [0], rv]"

# A program of runs that do not end by themselves. callStubbed(n) calls
# stubbed n times; countPasses(n) passes the line of "passes = passes + 1;"
# n times: line 12, or 11 as a file location counts from 0.
LOOP_PROGRAM = """int passes;

int stubbed(int x)
{
    return x;
}

int countPasses(int n)
{
    int i;
    for (i = 0; i < n; i++) {
        passes = passes + 1;
    }
    return passes;
}

int callStubbed(int n)
{
    int i;
    int s = 0;
    for (i = 0; i < n; i++) {
        s = s + stubbed(i);
    }
    return s;
}

int main(void)
{
    return callStubbed(3);
}
"""
# More hits than any run of it may take.
ENDLESS = 2000000000

# The loop tests of LOOP_PROGRAM, the program kept in the file source_name:
# a stub hit and a test point passed over and over (a file location counts
# its lines from 0).
STUB_LOOP = """id: stub-loop
func: [callStubbed, [%d], rv]
stubs:
- stubbedFunc: stubbed
  params: [x]
  retValName: r
""" % ENDLESS


def point_loop(source_name):
    return """id: point-loop
func: [countPasses, [%d], rv]
testPoints:
- tpId: pass
  location: {resourceType: file, resourceName: %s, line: 11}
""" % (ENDLESS, source_name)


# The start of a child script that the test gives SIMULATOR, simulator_path():
# a fresh private folder `folder` with a copy of the simulator, the working
# folder and the only place a connection goes; `lib` the copy's library and
# `mgr` the connection to a fresh instance with its workspace there.
CONNECT_PRIVATE_COPY = r"""
import ctypes, os, shutil, tempfile
from velmora import connect

folder = tempfile.mkdtemp(prefix="velm-py-child-")
shutil.copy(SIMULATOR, os.path.join(folder, "Duvalink.dll"))
lib = ctypes.CDLL(os.path.join(folder, "Duvalink.dll"))
lib.DuvalinkSim_Reset()
os.environ["DUVALINK_PATH"] = folder
for name in ("DUVALINK_SHAREDMEM_PID", "DUVALINK_TCP_PORT"):
    os.environ.pop(name, None)
os.chdir(folder)
pid = ctypes.c_uint32(0)
port = ctypes.c_uint16(0)
lib.DuvalinkSim_CreateInstance(os.path.join(folder, "ws.xjrf").encode("ascii"), b"child", None,
                               ctypes.byref(pid), ctypes.byref(port))
mgr = connect.ConnectionMgr()
mgr.connect(pid.value)
"""

# The start of a child script that works in the folder `folder` (the script
# sets it before): a fresh instance of the simulated IDE of DUVALINK_PATH
# with its workspace there, `lib` the simulator's library and `cmgr` the
# connection to it.
CONNECT_IN_FOLDER = r"""
import ctypes, os
from velmora import connect
lib = ctypes.CDLL(os.path.join(os.environ["DUVALINK_PATH"], "Duvalink.dll"))
lib.DuvalinkSim_Reset()
pid = ctypes.c_uint32(0)
port = ctypes.c_uint16(0)
lib.DuvalinkSim_CreateInstance(os.path.join(folder, "ws.xjrf").encode("ascii"), b"py", None, ctypes.byref(pid),
                               ctypes.byref(port))
cmgr = connect.ConnectionMgr()
cmgr.connect(pid.value)
"""


def cpu_seconds_of(pid):
    """The CPU time, user and system, that the process pid has used so far,
    in seconds; None once it ended."""
    try:
        with open("/proc/%d/stat" % pid) as stat:
            # The fields after the command name, which may hold blanks.
            fields = stat.read().rsplit(")", 1)[1].split()
    except (IOError, OSError):
        return None
    if fields[0] in ("Z", "X"):
        return None
    return (int(fields[11]) + int(fields[12])) / float(os.sysconf("SC_CLK_TCK"))


def wait_for_cpu_seconds(pid, seconds, limit_s=60):
    """Waits until the process pid has used seconds of CPU time more than it
    had when called: a stretch of its own work, which a busy machine draws
    out on the wall clock but does not shorten. False when the process ended
    first or limit_s seconds passed on the wall clock (a process that hangs
    without working)."""
    start = cpu_seconds_of(pid)
    deadline = time.time() + limit_s
    while start is not None and time.time() < deadline:
        used = cpu_seconds_of(pid)
        if used is None:
            return False
        if used - start >= seconds:
            return True
        time.sleep(0.01)
    return False


class LockKeptTillItWaits(object):
    """While it lives, a thread of the interpreter keeps the interpreter's
    lock until it blocks: no switch interval (Python 3) or check interval
    (Python 2) makes it hand the lock over in between. A thread that waits
    for the lock then runs only once the thread holding it blocks, as a call
    of the module does in its wait: so that a thread acts while a call waits,
    not before the call began."""

    def __enter__(self):
        if hasattr(sys, "setswitchinterval"):
            self.saved = sys.getswitchinterval()
            sys.setswitchinterval(3600.0)
        else:
            self.saved = sys.getcheckinterval()
            sys.setcheckinterval(2 ** 30)
        return self

    def __exit__(self, *unused):
        if hasattr(sys, "setswitchinterval"):
            sys.setswitchinterval(self.saved)
        else:
            sys.setcheckinterval(self.saved)


def beside(action):
    """Starts a thread of the script that runs action; its outcome (its
    answer, or what it raised as "kind: first line") goes into the list
    returned, once the thread has ended."""
    outcome = []

    def run():
        try:
            outcome.append(action())
        except Exception as error:
            outcome.append("%s: %s" % (type(error).__name__, str(error).split("\n")[0]))

    thread = threading.Thread(target=run)
    thread.start()
    return thread, outcome


def act_in_the_next_wait(action):
    """Starts a thread that runs action once this thread, inside a
    LockKeptTillItWaits, blocks next: in the wait of the call that it makes
    right after this returns (an Event's set, which wakes the thread, does
    not block when nobody holds its lock). Returns the thread and the list
    into which it puts what action returned or raised."""
    ready = threading.Event()
    outcome = []

    def run():
        ready.wait()
        try:
            outcome.append(action())
        except Exception as error:
            outcome.append(error)

    thread = threading.Thread(target=run)
    thread.daemon = True
    thread.start()
    ready.set()
    return thread, outcome
