"""The example scripts reach files only through the runner script's file door
(FileDoor in examples/testrun/door.py): a scan of every Python, C and C++
source of examples/ finds no other open, creation, copy, renaming, removal or
change of mode or size of a file, no folder made and no program started, but
for the few that the allow-list names, by the function they stand in, with
the reason. A Python name counts as what it resolves to: an import under any
alias, a name bound by the script itself is the script's. An example imports
only the modules of IMPORTABLE: the others write files of their own
(zipfile, sqlite3, logging, ...) or reach the system's calls some other way
(ctypes' libraries, importlib, socket); and the ways to reach a module's
functions without naming them (__import__, getattr with a computed name, the
module handed on as a value, the built-ins' table) are found too. The door's
exemption holds for the door's own file only, found by its path."""
import ast
import os
import re
import shutil
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
# The file (its path below examples/) and the class inside which the raw
# calls are the door's own.
DOOR_FILE, DOOR_CLASS = os.path.join("testrun", "door.py"), "FileDoor"

# (file, the function or class inside which, as "outer.inner" or "" for the
# module, the raw call as found, how often it stands there, why it may)
ALLOWED = [
    ("cobertura_example.py", "convert", "open", 1,
     "xsltproc's input is the null device, which gives nothing"),
    ("cobertura_example.py", "convert", "subprocess.check_call", 1,
     "xsltproc turns the export the user named into the Cobertura form where the user asked; the default "
     "folder is checked to be the user's own first"),
    ("sourcecode_example.py", "main", "tempfile.mkdtemp", 1,
     "a new folder of a random name that only the user may enter, for the example's copy"),
    ("sourcecode_example.py", "main", "shutil.copy", 1,
     "copies the shipped source into the folder that the example has just made for it"),
    ("sourcecode_example.py", "show_and_extend", "open", 1,
     "reads back the file that the example has just saved, to print it"),
    ("sourcecode_example.py", "main", "shutil.rmtree", 1,
     "removes the folder that the example made for its copy"),
    ("analyzer_example.py", "print_profile", "tempfile.mkdtemp", 1,
     "a new folder of a random name that only the user may enter, for the export"),
    ("analyzer_example.py", "print_profile", "shutil.rmtree", 1,
     "removes the folder that the example made for its export"),
    ("analyzer_example.py", "print_trace", "tempfile.mkdtemp", 1,
     "a new folder of a random name that only the user may enter, for the export"),
    ("analyzer_example.py", "print_trace", "shutil.rmtree", 1,
     "removes the folder that the example made for its export"),
    ("connect_example.py", "main", "tempfile.mkdtemp", 1,
     "a new folder of a random name that only the user may enter, for the recording"),
    ("connect_example.py", "main", "shutil.rmtree", 1,
     "removes the scratch folder that the example made"),
    (os.path.join("testrun", "reports.py"), "write_html", "subprocess.Popen", 1,
     "runs xsltproc on the runner's own copies, its output into the runner's private folder"),
    (os.path.join("testrun", "target.py"), "create_instance", "ctypes.CDLL", 1,
     "loads the simulated IDE's library that DUVALINK_PATH names, to make its instance"),
    ("analyzer_example.py", "Simulator.__init__", "ctypes.CDLL", 1,
     "loads the simulated IDE's library that DUVALINK_PATH names, to make its instance"),
    ("breakpoint_example.py", "create_instance", "ctypes.CDLL", 1,
     "loads the simulated IDE's library that DUVALINK_PATH names, to make its instance"),
    ("call_example.py", "create_instance", "ctypes.CDLL", 1,
     "loads the simulated IDE's library that DUVALINK_PATH names, to make its instance"),
    ("target_example.py", "Simulator.__init__", "ctypes.CDLL", 1,
     "loads the simulated IDE's library that DUVALINK_PATH names, to make its instance"),
]

# The modules an example may import: none writes a file of its own or loads
# a library, but through the functions of RAW.
IMPORTABLE = ("__future__", "__builtin__", "argparse", "builtins", "codecs", "ctypes", "errno", "glob", "grp",
              "io", "numbers", "os", "pathlib", "pwd", "random", "re", "shutil", "signal", "stat", "struct",
              "subprocess", "sys", "tempfile", "testrun", "time", "velmora", "velmora_recording")
# The built-ins that reach a module, or a name of it, that the source does
# not name where it calls it ...
DYNAMIC = ("__import__", "__builtins__", "eval", "exec", "execfile", "compile", "globals", "vars", "reload")
# ... and the tables of the modules, by module.
DYNAMIC_ATTRIBUTES = {"sys": ("modules",)}

# What opens, creates, copies, renames or removes a file, changes its mode
# or size, or starts a program that is given names, by module; the built-in
# open (and Python 2's file) by its name.
RAW = {
    "builtins": ("open", "file"),
    "io": ("open", "open_code", "FileIO"),
    "codecs": ("open",),
    "os": ("open", "fdopen", "remove", "unlink", "rename", "renames", "replace", "rmdir", "removedirs",
           "mkfifo", "mknod", "link", "symlink", "mkdir", "makedirs", "chmod", "lchmod", "chown", "lchown",
           "chflags", "lchflags", "truncate", "utime", "chroot", "system", "popen", "startfile", "execl",
           "execle", "execlp", "execlpe", "execv", "execve", "execvp", "execvpe", "spawnl", "spawnle", "spawnlp",
           "spawnlpe", "spawnv", "spawnve", "spawnvp", "spawnvpe", "posix_spawn", "posix_spawnp", "setxattr",
           "removexattr"),
    "shutil": ("copy", "copy2", "copyfile", "copytree", "copymode", "copystat", "move", "rmtree", "chown",
               "make_archive", "unpack_archive"),
    "tempfile": ("mkstemp", "mkdtemp", "mktemp", "NamedTemporaryFile", "TemporaryFile", "SpooledTemporaryFile",
                 "TemporaryDirectory"),
    "subprocess": ("Popen", "call", "check_call", "check_output", "run", "getoutput", "getstatusoutput"),
    "commands": ("getoutput", "getstatusoutput"),
    "pty": ("spawn",),
    # A library's functions, the C library's file calls among them.
    "ctypes": ("CDLL", "PyDLL", "cdll", "pydll", "pythonapi", "LibraryLoader"),
    # Every path of pathlib but the pure ones opens, makes and removes files.
    "pathlib": (),
}
PURE_PATHS = ("PurePath", "PurePosixPath", "PureWindowsPath")
# Python 2's name of the built-ins.
MODULE_NAMES = {"__builtin__": "builtins"}
C_SOURCES = (".c", ".h", ".cc", ".cpp", ".cxx", ".hh", ".hpp")
C_RAW = re.compile(r"\b(?:fopen|freopen|open|openat|creat|rename|renameat|unlink|unlinkat|remove|rmdir|mkdir|"
                   r"mkdirat|mkfifo|symlink|link|chmod|truncate|system|popen|execv|execvp|execve|execl|execlp|"
                   r"posix_spawnp?|dlopen|shm_open|mkdtemp|mkstemps?|tmpfile)\s*\(|"
                   r"\bstd::(?:i|o)?fstream\b|\bstd::filesystem\b|\.c_str\s*\(")
# Comments, then string and character literals, of C and C++.
C_COMMENTS = re.compile(r"/\*.*?\*/|//[^\n]*", re.DOTALL)
C_LITERALS = re.compile(r'"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'')
SCOPES = tuple(getattr(ast, name) for name in ("FunctionDef", "AsyncFunctionDef", "Lambda", "ClassDef")
               if hasattr(ast, name))


def text_of(node):
    """The text of a string literal node; None for any other node."""
    value = getattr(node, "value", getattr(node, "s", None))
    return value if isinstance(value, str) else None


def class_lines(tree, name):
    """The numbers of the lines of the class of that name in the tree."""
    lines = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.ClassDef) and node.name == name:
            lines.update(getattr(inner, "lineno", node.lineno) for inner in ast.walk(node))
    return lines


def is_raw(module, name):
    """Whether name of the module opens, makes or removes files."""
    if module == "pathlib":
        return name not in PURE_PATHS
    return name in RAW.get(module, ())


class Scope(object):
    """The names a module, function or class binds in its own body (not in
    the scopes within it), those it declares global, and the modules its
    imports bind."""

    def __init__(self, node, name):
        self.node, self.name = node, name
        self.bound, self.declared_global, self.modules = set(), set(), {}
        self.is_class = isinstance(node, ast.ClassDef)
        for child in ast.iter_child_nodes(node):
            self.collect(child)

    def collect(self, node):
        if isinstance(node, SCOPES):
            if not isinstance(node, ast.Lambda):
                self.bound.add(node.name)
            return
        if isinstance(node, ast.Name) and not isinstance(node.ctx, ast.Load):
            self.bound.add(node.id)
        elif type(node).__name__ == "arg":
            self.bound.add(node.arg)
        elif isinstance(node, ast.Import):
            for alias in node.names:
                name = alias.asname or alias.name.split(".")[0]
                self.bound.add(name)
                self.modules[name] = MODULE_NAMES.get(alias.name, alias.name) if alias.asname else \
                    MODULE_NAMES.get(name, name)
        elif isinstance(node, ast.ImportFrom):
            self.bound.update(alias.asname or alias.name for alias in node.names if alias.name != "*")
        elif isinstance(node, ast.Global):
            self.declared_global.update(node.names)
        elif isinstance(node, ast.ExceptHandler) and isinstance(node.name, str):
            self.bound.add(node.name)
        for child in ast.iter_child_nodes(node):
            self.collect(child)


# What resolve gives for a name that the source does not bind: a built-in.
BUILT_IN = object()


def resolve(name, scopes):
    """What name stands for where scopes (the module's first) enclose it: the
    module an import bound to it, BUILT_IN for a name that the source does
    not bind, None for anything else of the source's own."""
    for depth, scope in enumerate(reversed(scopes)):
        if scope is scopes[0] or (scope.is_class and depth > 0):
            continue
        if name in scope.declared_global:
            break
        if name in scope.bound:
            return scope.modules.get(name)
    if name in scopes[0].bound:
        return scopes[0].modules.get(name)
    return BUILT_IN


def python_raw_calls_in_scopes(source, door_class=None):
    """(line number, what, scope) for each raw file call that the Python
    source makes or names outside the class door_class, scope being the
    dotted names of the functions and classes around it: the built-in open,
    a function of RAW through its module (under any name the source imports
    it as, or looked up with getattr), or imported from it by name; an
    import of a module that IMPORTABLE does not name; and each way to a
    module's functions that names none: a built-in of DYNAMIC, getattr with
    a name it computes, a module of RAW handed on as a value, the tables of
    a module (its __dict__, sys.modules). A name counts as what it resolves
    to: a function, argument or variable of the source's own that is called
    open, or os, is none."""
    tree = ast.parse(source)
    found = []
    # The names of modules that an attribute or getattr looks into, which
    # are no module handed on.
    looked_into = set()
    for node in ast.walk(tree):
        if isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name):
            looked_into.add(id(node.value))
        elif is_getattr(node) and isinstance(node.args[0], ast.Name):
            looked_into.add(id(node.args[0]))

    def visit(node, scopes, names):
        if isinstance(node, SCOPES) and node is not scopes[-1].node:
            inner = names + ([] if isinstance(node, ast.Lambda) else [node.name])
            scopes = scopes + [Scope(node, ".".join(inner))]
            names = inner
        where = scopes[-1].name
        if isinstance(node, ast.Import):
            for alias in node.names:
                if alias.name.split(".")[0] not in IMPORTABLE:
                    found.append((node.lineno, "import %s" % alias.name, where))
        elif isinstance(node, ast.ImportFrom):
            module = MODULE_NAMES.get(node.module, node.module)
            if node.level or module.split(".")[0] not in IMPORTABLE:
                found.append((node.lineno, "from %s%s import" % ("." * node.level, node.module or ""), where))
            for alias in node.names if module in RAW else ():
                if alias.name == "*" or is_raw(module, alias.name):
                    found.append((node.lineno, "from %s import %s" % (node.module, alias.name), where))
        elif isinstance(node, ast.Name) and isinstance(node.ctx, ast.Load):
            module = resolve(node.id, scopes)
            if module is BUILT_IN and node.id in RAW["builtins"] + DYNAMIC:
                found.append((node.lineno, node.id, where))
            elif (module in RAW or module in DYNAMIC_ATTRIBUTES) and id(node) not in looked_into:
                found.append((node.lineno, "%s as a value" % node.id, where))
        elif isinstance(node, ast.Attribute) and isinstance(node.value, ast.Name):
            module = resolve(node.value.id, scopes)
            if is_raw(module, node.attr) or (module in RAW and node.attr.startswith("__")) or \
                    node.attr in DYNAMIC_ATTRIBUTES.get(module, ()):
                found.append((node.lineno, "%s.%s" % (node.value.id, node.attr), where))
        elif is_getattr(node) and isinstance(node.args[0], ast.Name):
            module, name = resolve(node.args[0].id, scopes), text_of(node.args[1])
            if name is not None and is_raw(module, name):
                found.append((node.lineno, "getattr(%s, %r)" % (node.args[0].id, name), where))
            elif name is None and module in RAW:
                found.append((node.lineno, "getattr(%s, ...)" % node.args[0].id, where))
        elif type(node).__name__ == "Exec":
            found.append((node.lineno, "exec", where))
        for child in ast.iter_child_nodes(node):
            visit(child, scopes, names)

    visit(tree, [Scope(tree, "")], [])
    return sorted(set((line, what, where) for line, what, where in found
                      if door_class is None or where.split(".")[0] != door_class))


def is_getattr(node):
    """Whether the node calls the built-in getattr with an object and a
    name."""
    return isinstance(node, ast.Call) and isinstance(node.func, ast.Name) and node.func.id == "getattr" and \
        len(node.args) >= 2


def python_raw_calls(source, door_class=None):
    """(line number, what) for each raw file call of python_raw_calls_in_scopes."""
    return sorted(set((line, what) for line, what, _ in python_raw_calls_in_scopes(source, door_class)))


def c_raw_calls(source):
    """(line number, what) for each raw file call of a C or C++ source,
    comments and literals aside (each kept as many lines as it spans)."""
    blank = C_LITERALS.sub('""', C_COMMENTS.sub(lambda comment: "\n" * comment.group(0).count("\n") or " ", source))
    return [(blank.count("\n", 0, match.start()) + 1, match.group(0).strip())
            for match in C_RAW.finditer(blank)]


def example_sources(root=EXAMPLES):
    """The path of each Python, C and C++ source below root."""
    for folder, _, names in os.walk(root):
        for name in sorted(names):
            if name.endswith(".py") or name.endswith(C_SOURCES):
                yield os.path.join(folder, name)


def read_text(path):
    with open(path, "rb") as source:
        return source.read().decode("utf-8")


# The ways to a file that a script may take past the functions of RAW: a
# module that writes files of its own, and a module's functions reached
# without their names; (the source, what is found, on which line).
PROBES = [
    ("import zipfile\nzipfile.ZipFile(name, 'w').close()\n", "import zipfile", 1),
    ("import tarfile\ntarfile.open(name, 'w').close()\n", "import tarfile", 1),
    ("import gzip\ngzip.open(name, 'wb').close()\n", "import gzip", 1),
    ("import sqlite3\nsqlite3.connect(name)\n", "import sqlite3", 1),
    ("import logging\nlogging.getLogger().addHandler(logging.FileHandler(name))\n", "import logging", 1),
    ("import fileinput\nfor line in fileinput.input(name, inplace=True):\n    pass\n", "import fileinput", 1),
    ("import xml.etree.ElementTree as tree\ntree.ElementTree(tree.Element('r')).write(name)\n",
     "import xml.etree.ElementTree", 1),
    ("from xml.etree import ElementTree\nElementTree.ElementTree(ElementTree.Element('r')).write(name)\n",
     "from xml.etree import", 1),
    ("__builtins__.open(name, 'w')\n", "__builtins__", 1),
    ("__import__('os').unlink(name)\n", "__import__", 1),
    ("import importlib\nimportlib.import_module('os').remove(name)\n", "import importlib", 1),
    ("import socket\nsocket.socket(socket.AF_UNIX).bind(name)\n", "import socket", 1),
    ("import ctypes\nctypes.CDLL(None).unlink(name)\n", "ctypes.CDLL", 2),
    ("from ctypes import CDLL\nCDLL(None).unlink(name)\n", "from ctypes import CDLL", 1),
    ("import os\nos.setxattr(name, 'user.mark', b'1')\n", "os.setxattr", 2),
    ("import os\nfor call in ('unlink',):\n    getattr(os, call)(name)\n", "getattr(os, ...)", 3),
    ("import os\nsystem = os\nsystem.unlink(name)\n", "os as a value", 2),
    ("import os\nos.__dict__['unlink'](name)\n", "os.__dict__", 2),
    ("import sys\nsys.modules['os'].unlink(name)\n", "sys.modules", 2),
    ("eval('open')(name, 'w')\n", "eval", 1),
    ("exec('import os')\n", "exec", 1),
    ("globals()['__builtins__']\n", "globals", 1),
]


class ScannerTest(unittest.TestCase):
    """The scan sees every way a script reaches a file, and only those."""

    def test_each_way_past_the_functions_of_a_module_is_found(self):
        for source, what, line in PROBES:
            self.assertIn((line, what), python_raw_calls(source), source)

    def test_each_way_to_a_file_is_found(self):
        cases = [
            ("open(name)", "open"),
            ("with open(name, 'wb') as out: pass", "open"),
            ("opener = open", "open"),
            ("import io\nio.open(name)", "io.open"),
            ("import io\nio.FileIO(name)", "io.FileIO"),
            ("import codecs\ncodecs.open(name)", "codecs.open"),
            ("import os\nos.open(name, os.O_RDONLY)", "os.open"),
            ("import os\nos.fdopen(3)", "os.fdopen"),
            ("import os\nos.remove(name)", "os.remove"),
            ("import os\nos.unlink(name)", "os.unlink"),
            ("import os\nos.rename(a, b)", "os.rename"),
            ("import os\nos.replace(a, b)", "os.replace"),
            ("import os\nos.rmdir(name)", "os.rmdir"),
            ("import os\nos.symlink(a, b)", "os.symlink"),
            ("import os as system\nsystem.unlink(name)", "system.unlink"),
            ("import os.path, os\nkeep = os.remove", "os.remove"),
            ("import shutil\nshutil.copy(a, b)", "shutil.copy"),
            ("import shutil\nshutil.copy2(a, b)", "shutil.copy2"),
            ("import shutil\nshutil.copyfile(a, b)", "shutil.copyfile"),
            ("import shutil\nshutil.move(a, b)", "shutil.move"),
            ("import shutil\nshutil.rmtree(name)", "shutil.rmtree"),
            ("import tempfile\ntempfile.mkstemp()", "tempfile.mkstemp"),
            ("import tempfile\ntempfile.NamedTemporaryFile()", "tempfile.NamedTemporaryFile"),
            ("from os import remove", "from os import remove"),
            ("from shutil import copyfile as copy", "from shutil import copyfile"),
            ("from shutil import *", "from shutil import *"),
            ("import os\ngetattr(os, 'unlink')(name)", "getattr(os, 'unlink')"),
            ("import builtins\nbuiltins.open(name)", "builtins.open"),
            ("import __builtin__\n__builtin__.open(name)", "__builtin__.open"),
            ("file(name)", "file"),
            ("def save(name):\n    return open(name, 'w')", "open"),
            ("import os\nos.mkdir(name)", "os.mkdir"),
            ("import os\nos.makedirs(name)", "os.makedirs"),
            ("import os\nos.chmod(name, 0o600)", "os.chmod"),
            ("import os\nos.truncate(name, 0)", "os.truncate"),
            ("import os\nos.system('rm ' + name)", "os.system"),
            ("import os\nos.popen('ls ' + name)", "os.popen"),
            ("import os\nos.execvp('xsltproc', ['xsltproc', name])", "os.execvp"),
            ("import subprocess\nsubprocess.Popen(['xsltproc', name])", "subprocess.Popen"),
            ("import subprocess as run\nrun.check_output(['cat', name])", "run.check_output"),
            ("from subprocess import call", "from subprocess import call"),
            ("import pathlib\npathlib.Path(name).write_text(u'x')", "pathlib.Path"),
            ("from pathlib import Path", "from pathlib import Path"),
            ("import tempfile\ntempfile.mkdtemp()", "tempfile.mkdtemp"),
            ("import shutil\nshutil.copytree(a, b)", "shutil.copytree"),
            ("def run():\n    import os\n    os.unlink(name)", "os.unlink"),
            ("import os\ndef run():\n    global os\n    os = None\n    os.unlink(name)", "os.unlink"),
        ]
        for source, what in cases:
            found = python_raw_calls(source)
            self.assertIn(what, [name for _, name in found], source)
            self.assertEqual(source.count("\n") + 1, found[-1][0], source)

    def test_what_is_not_a_way_to_a_file_is_not_found(self):
        for source in ["document.open(name)", "self.remove(item)", "'open(name)'", "# open(name)",
                       "import os\nos.path.exists(name)", "def open(): pass",
                       "import shutil\nshutil.which('xsltproc')",
                       "def open(name): pass\nopen(path)",
                       "def read(open):\n    return open(path)",
                       "for file in files:\n    print(file)",
                       "import os\ndef run(os):\n    os.unlink(name)",
                       "os = Folder()\nos.unlink(name)",
                       "class Door(object):\n    open = staticmethod(own)\n    handle = open(name)",
                       "from pathlib import PurePath\nPurePath(name).parent",
                       "import tempfile\ntempfile.gettempdir()"]:
            self.assertEqual([], python_raw_calls(source), source)

    def test_each_call_is_told_with_the_functions_and_classes_around_it(self):
        source = ("import os\n"
                  "class Report(object):\n"
                  "    def save(self):\n"
                  "        os.makedirs(self.folder)\n"
                  "def main():\n"
                  "    run = lambda: os.system('x')\n"
                  "os.unlink(name)\n")
        self.assertEqual([(4, "os.makedirs", "Report.save"), (6, "os.system", "main"), (7, "os.unlink", "")],
                         python_raw_calls_in_scopes(source))

    def test_inside_the_door_nothing_is_found(self):
        source = ("import os\n"
                  "class Door(object):\n"
                  "    def remove(self, path):\n"
                  "        os.unlink(path)\n"
                  "os.unlink(name)\n")
        self.assertEqual([(5, "os.unlink")], python_raw_calls(source, "Door"))

    def test_each_raw_call_of_c_and_cpp_is_found_outside_comments_and_literals(self):
        cases = [
            ("FILE *f = fopen(name, \"r\");", ["fopen("]),
            ("int fd = open(name, O_RDONLY);", ["open("]),
            ("creat(name, 0600);", ["creat("]),
            ("rename (a, b);", ["rename ("]),
            ("unlink(name);\nremove(name);", ["unlink(", "remove("]),
            ("std::ofstream out(name);", ["std::ofstream"]),
            ("std::ifstream in(name);", ["std::ifstream"]),
            ("std::fstream io(name);", ["std::fstream"]),
            ("::open(path.c_str(), O_RDONLY);", ["open(", ".c_str("]),
            ("/* open(name) */ int x;\n// unlink(name)\nputs(\"remove(x)\");", []),
            ("int rb_remove(int x);\nint reopen_count;", []),
            ("FILE *p = popen(command, \"r\");", ["popen("]),
            ("system(command);", ["system("]),
            ("execvp(argv[0], argv);", ["execvp("]),
            ("char *made = mkdtemp(pattern);", ["mkdtemp("]),
            ("void *library = dlopen(name, RTLD_NOW);", ["dlopen("]),
            ("int fd = shm_open(name, O_RDWR, 0600);", ["shm_open("]),
            ("mkdirat(folder, name, 0700);", ["mkdirat("]),
            ("std::filesystem::create_directories(folder);", ["std::filesystem"]),
        ]
        for source, expected in cases:
            self.assertEqual(expected, [what for _, what in c_raw_calls(source)], source)
        self.assertEqual([(3, "unlink(")], c_raw_calls("/* two\nlines */\nunlink(name);"))


def scan_examples(root=EXAMPLES):
    """Scans the sources below root: the raw calls that the allow-list does
    not name ("file:line: what in where"), how often each entry of the list
    was met, and whether the door's file holds the door's class."""
    seen = dict(((name, where, what), 0) for name, where, what, _, _ in ALLOWED)
    outside = []
    door_found = False
    for path in example_sources(root):
        name = os.path.relpath(path, root)
        source = read_text(path)
        if name.endswith(".py"):
            is_door = name == DOOR_FILE
            found = python_raw_calls_in_scopes(source, DOOR_CLASS if is_door else None)
            door_found = door_found or (is_door and bool(class_lines(ast.parse(source), DOOR_CLASS)))
        else:
            found = [(number, what, "") for number, what in c_raw_calls(source)]
        for number, what, where in found:
            key = (name, where, what)
            if key in seen:
                seen[key] += 1
            else:
                outside.append("%s:%d: %s in %s" % (name, number, what, where or "the module"))
    return outside, seen, door_found


class ExamplesTest(unittest.TestCase):

    def test_examples_reach_files_only_through_the_door_or_as_the_allow_list_says(self):
        outside, seen, door_found = scan_examples()
        self.assertEqual([], outside, "raw file calls outside %s.%s" % (DOOR_FILE, DOOR_CLASS))
        self.assertTrue(door_found, "no class %s in %s" % (DOOR_CLASS, DOOR_FILE))
        # An entry that no longer matches what it allows goes from the list.
        self.assertEqual(dict(((name, where, what), count) for name, where, what, count, _ in ALLOWED), seen)

    def test_a_probe_put_among_the_examples_is_found_and_the_doors_exemption_holds_at_its_path_only(self):
        clone = tempfile.mkdtemp(prefix="velm-examples-")
        try:
            root = os.path.join(clone, "examples")
            shutil.copytree(EXAMPLES, root)
            # (the probe's file below examples/, its source, what is found)
            probes = [(os.path.join("probes", "probe_%d.py" % number), source, what)
                      for number, (source, what, _) in enumerate(PROBES)]
            probes.append((os.path.join("probes", DOOR_FILE),
                           "import os\nclass %s(object):\n    def remove(self, name):\n        os.unlink(name)\n"
                           % DOOR_CLASS, "os.unlink"))
            for name, source, _ in probes:
                if not os.path.isdir(os.path.dirname(os.path.join(root, name))):
                    os.makedirs(os.path.dirname(os.path.join(root, name)))
                with open(os.path.join(root, name), "w") as probe:
                    probe.write(source)
            outside, _, door_found = scan_examples(root)
            self.assertTrue(door_found)
            for name, source, what in probes:
                self.assertTrue([line for line in outside if line.startswith(name + ":") and
                                 line.split(": ", 1)[1].startswith(what + " in ")], (name, source, outside))
            self.assertEqual(sorted(set(name for name, _, _ in probes)),
                             sorted(set(line.split(":")[0] for line in outside)))
        finally:
            shutil.rmtree(clone, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
