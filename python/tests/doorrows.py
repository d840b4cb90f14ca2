"""The rows of tests/fixtures/filedoors/rows.txt, which every door to files
of the system passes, and the worlds they are run in: the table the
system's doors and the simulated IDE's read too (tests/support/doorrows.h),
so that the runner script's door holds what they hold."""
import ctypes
import errno
import os
import shutil
import signal
import struct
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROWS = os.path.join(HERE, "..", "..", "tests", "fixtures", "filedoors", "rows.txt")
# Another user than the one running the tests.
NOBODY = 65534
# What a write writes.
NEW_TEXT = b"new"
# The outcome of a call that the system refused, by its error.
WORDS = {errno.ENOENT: "missing", errno.EACCES: "refused", errno.EISDIR: "not a file", errno.EINVAL: "not a file",
         errno.ENXIO: "not a file", errno.ELOOP: "loop", errno.ENOTDIR: "not a folder"}
# The ways a name is given: whole, or relative to a current folder that is
# the row's folder, reached as it is or through a link.
WAYS = ("whole", "relative", "through a link")
RENAME_EXCHANGE = 2
AT_FDCWD = -100


class WithoutAcls(Exception):
    """The file system keeps no ACLs."""


def acl_permissions(text):
    return (4 if "r" in text else 0) | (2 if "w" in text else 0) | (1 if "x" in text else 0)


def set_acl(path, entries):
    """Gives the file at path a POSIX access ACL, written as setfacl writes
    its entries ("user:65534:rwx,group:65534:r-x,mask::rwx", ids as numbers):
    the owner's, the owning group's and the others' entries come from the
    file's mode, the mask, unless given, is what the named entries and the
    owning group may (as setfacl makes it). The twin of
    tests/support/accessacl.h. Raises WithoutAcls where the file system
    keeps none."""
    mode = os.stat(path).st_mode
    owning_group = (mode >> 3) & 7
    named = {"user": [], "group": []}
    mask = None
    for entry in entries.split(","):
        kind, who, permissions = entry.split(":")
        if kind == "mask":
            mask = acl_permissions(permissions)
        else:
            named[kind].append((int(who), acl_permissions(permissions)))
    if mask is None:
        mask = owning_group
        for _, permissions in named["user"] + named["group"]:
            mask |= permissions
    no_id = 0xFFFFFFFF
    value = struct.pack("<I", 2) + struct.pack("<HHI", 0x01, (mode >> 6) & 7, no_id)
    value += b"".join(struct.pack("<HHI", 0x02, permissions, uid) for uid, permissions in sorted(named["user"]))
    value += struct.pack("<HHI", 0x04, owning_group, no_id)
    value += b"".join(struct.pack("<HHI", 0x08, permissions, gid) for gid, permissions in sorted(named["group"]))
    value += struct.pack("<HHI", 0x10, mask, no_id) + struct.pack("<HHI", 0x20, mode & 7, no_id)
    if hasattr(os, "setxattr"):
        try:
            os.setxattr(path, "system.posix_acl_access", value)
            return
        except OSError as error:
            code = error.errno
    else:
        libc = ctypes.CDLL(None, use_errno=True)
        libc.setxattr.argtypes = [ctypes.c_char_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int]
        if libc.setxattr(path.encode("utf-8") if not isinstance(path, bytes) else path, b"system.posix_acl_access",
                         value, len(value), 0) == 0:
            return
        code = ctypes.get_errno()
    if code in (errno.ENOTSUP, errno.EOPNOTSUPP):
        raise WithoutAcls(path)
    raise OSError(code, os.strerror(code), path)


class Row(object):

    def __init__(self, line, fields, race_calls):
        self.line = line
        self.what, world, self.call, self.name, outcomes, after = fields
        self.world = [step.split() for step in world.split(";") if step.strip() not in ("", "-")]
        self.outcomes = set(outcome.strip() for outcome in outcomes.split(" or "))
        self.after = [check.split("=", 1) for check in after.split()]
        self.is_race = any(step[0] == "exchange" for step in self.world)
        self.calls = race_calls if self.is_race else 1
        self.needs_root = any(step[-1] == "nobody" for step in self.world)


def rows():
    found, race_calls = [], 1
    with open(ROWS, "rb") as table:
        for number, text in enumerate(table.read().decode("utf-8").split("\n"), 1):
            if not text.strip() or text.startswith("#"):
                continue
            if text.startswith("race calls:"):
                race_calls = int(text.split(":")[1])
                continue
            fields = [field.strip() for field in text.split("|")]
            if len(fields) != 6:
                raise ValueError("%s:%d: a row has six fields" % (ROWS, number))
            found.append(Row(number, fields, race_calls))
    return found


def word(code):
    return WORDS.get(code, "error %s" % code)


class Exchanger(object):
    """A process of the user nobody (or of the tests' own user, when uid is
    None) that exchanges two names of a folder for as long as it lives."""

    def __init__(self, folder, first, second, uid=NOBODY):
        libc = ctypes.CDLL(None, use_errno=True)
        exchange = libc.renameat2
        exchange.argtypes = [ctypes.c_int, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_uint]
        # Made before the process is nobody's, who may not read the
        # interpreter's own modules.
        first, second = first.encode("ascii"), second.encode("ascii")
        self.pid = os.fork()
        if self.pid == 0:
            try:
                os.chdir(folder)
                if uid is not None:
                    os.setgroups([])
                    os.setgid(uid)
                    os.setuid(uid)
                while exchange(AT_FDCWD, first, AT_FDCWD, second, RENAME_EXCHANGE) == 0:
                    pass
            finally:
                os._exit(1)

    def stop(self):
        """Ends the process; whether it was still exchanging."""
        pid, _ = os.waitpid(self.pid, os.WNOHANG)
        if pid == 0:
            os.kill(self.pid, signal.SIGKILL)
            os.waitpid(self.pid, 0)
        return pid == 0


class World(object):
    """The row's folder with the world of its steps made in it."""

    def __init__(self, row):
        self.top = tempfile.mkdtemp(prefix="velm-doorrows-")
        self.exchangers = []
        try:
            self.make("folder private 0700".split())
            with open(self.path("private/secret"), "wb") as out:
                out.write(b"secret")
            for step in row.world:
                self.make(step)
        except BaseException:
            self.remove()
            raise

    def path(self, name):
        return name if name.startswith("/") else os.path.join(self.top, name)

    def make(self, step):
        kind, name = step[0], self.path(step[1])
        owner = NOBODY if step[-1] == "nobody" else -1
        if kind == "folder":
            os.mkdir(name)
            os.chmod(name, int(step[2], 8))
            if owner != -1:
                os.chown(name, owner, owner)
        elif kind == "file":
            with open(name, "wb") as out:
                out.write(step[2].encode("utf-8"))
        elif kind == "link":
            os.symlink(step[2], name)
            if owner != -1:
                os.lchown(name, owner, owner)
        elif kind == "links":
            count = int(step[2])
            for number in range(count):
                os.symlink(step[1] + str(number + 1) if number + 1 < count else step[3],
                           name + (str(number) if number else ""))
        elif kind == "hardlink":
            os.link(self.path(step[2]), name)
        elif kind == "fifo":
            os.mkfifo(name)
        elif kind == "acl":
            set_acl(name, step[2])
        elif kind == "exchange":
            self.exchangers.append(Exchanger(os.path.dirname(name), os.path.basename(name),
                                             os.path.basename(self.path(step[2]))))
        else:
            raise ValueError("no step " + kind)

    def stop(self):
        """Ends the exchanges; whether each was still going."""
        going = [exchanger.stop() for exchanger in self.exchangers]
        self.exchangers = []
        return all(going)

    def held(self, name):
        """What the name holds: its text, or "absent"."""
        if not os.path.lexists(self.path(name)):
            return "absent"
        with open(self.path(name), "rb") as text:
            return text.read().decode("utf-8")

    def remove(self):
        self.stop()
        shutil.rmtree(self.top, ignore_errors=True)


class Way(object):
    """The current folder and the name by which a call reaches the row's
    name, one of WAYS; restores the current folder."""

    def __init__(self, world, way):
        self.saved = os.getcwd()
        self.link = None
        self.name = lambda name: world.path(name)
        if way == "relative":
            os.chdir(world.top)
        elif way == "through a link":
            self.link = os.path.join(tempfile.mkdtemp(prefix="velm-doorrows-link-"), "row")
            os.symlink(world.top, self.link)
            os.chdir(self.link)
        if way != "whole":
            self.name = lambda name: name

    def restore(self):
        os.chdir(self.saved)
        if self.link is not None:
            shutil.rmtree(os.path.dirname(self.link), ignore_errors=True)
