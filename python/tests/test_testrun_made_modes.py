"""The files and folders that the runner script makes are its user's own:
each maker of its file door (FileDoor in examples/testrun/door.py), one row
each in tests/fixtures/filedoors/runner_makers.txt, makes what it makes in a
folder whose default ACL lets another user write, and every file and folder
made there gives group and others no write, so that the ACL's mask, which
the mode caps, lets no named entry write."""
import ast
import ctypes
import errno
import os
import shutil
import stat
import struct
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
EXAMPLES = os.path.join(HERE, "..", "..", "examples")
DOOR = os.path.join(EXAMPLES, "testrun", "door.py")
ROWS = os.path.join(HERE, "..", "..", "tests", "fixtures", "filedoors", "runner_makers.txt")
sys.path.insert(0, EXAMPLES)
try:
    from testrun_example import FileDoor
finally:
    del sys.path[0]

DEFAULT_ACL = "system.posix_acl_default"
# An ACL as the kernel keeps it: a version word, then entries of a tag, the
# permissions and an id, sorted by tag; "user:65534:rwx" with a mask that
# lets it write.
USER_OBJ, USER, GROUP_OBJ, MASK, OTHER = 0x01, 0x02, 0x04, 0x10, 0x20
NO_ID = 0xFFFFFFFF
OTHERS_MAY_WRITE = struct.pack("<I", 2) + b"".join(struct.pack("<HHI", tag, permissions, number) for tag, permissions,
                                                   number in ((USER_OBJ, 7, NO_ID), (USER, 7, 65534),
                                                              (GROUP_OBJ, 5, NO_ID), (MASK, 7, NO_ID),
                                                              (OTHER, 5, NO_ID)))
SOURCE_TEXT = b"body { color: black; }\n"


def set_default_acl(path, value):
    """Gives the folder at path the default ACL value; raises OSError as the
    system refuses."""
    if hasattr(os, "setxattr"):
        os.setxattr(path, DEFAULT_ACL, value)
        return
    libc = ctypes.CDLL(None, use_errno=True)
    if libc.setxattr(path.encode() if not isinstance(path, bytes) else path, DEFAULT_ACL.encode(),
                     ctypes.c_char_p(value), ctypes.c_size_t(len(value)), 0) != 0:
        code = ctypes.get_errno()
        raise OSError(code, os.strerror(code))


def rows():
    """(door, maker, what) of each row."""
    found = []
    with open(ROWS) as text:
        for line in text:
            if line.strip() and not line.startswith("#"):
                found.append(tuple(part.strip() for part in line.split("|")))
    return found


def raw_makers():
    """The methods of FileDoor that make a folder (make_at) or a file (open_at
    with CREATE_FLAGS) themselves."""
    with open(DOOR) as text:
        tree = ast.parse(text.read())
    door = [node for node in ast.walk(tree) if isinstance(node, ast.ClassDef) and node.name == "FileDoor"][0]
    found = set()
    for method in door.body:
        if not isinstance(method, ast.FunctionDef) or method.name in ("make_at", "open_at"):
            continue
        names = set(node.attr for node in ast.walk(method) if isinstance(node, ast.Attribute))
        if "make_at" in names or ("open_at" in names and "CREATE_FLAGS" in names):
            found.add(method.name)
    return found


def source(folder):
    path = os.path.join(folder, "source.css")
    with open(path, "wb") as text:
        text.write(SOURCE_TEXT)
    return path


# How the test has each maker make its things in the folder given.
MAKERS = {
    "walk": lambda folder, elsewhere: FileDoor.make_folders(os.path.join(folder, "a", "b")),
    "make_folder": lambda folder, elsewhere: FileDoor.make_folder(os.path.join(folder, "report"), 0o700),
    "private_folder": lambda folder, elsewhere: FileDoor.private_folder(folder),
    "create": lambda folder, elsewhere: FileDoor.create(folder, "testrun.xjrf", b"x"),
    "write_new_at": lambda folder, elsewhere: FileDoor.write_new(os.path.join(folder, "report.xml"), [b"<r/>"]),
    "copy_new": lambda folder, elsewhere: FileDoor.copy_new(source(elsewhere), os.path.join(folder, "b.css.tmp~")),
    "copy_unless_taken": lambda folder, elsewhere: FileDoor.copy_unless_taken(source(elsewhere),
                                                                              os.path.join(folder, "blue.css")),
    "open_new": lambda folder, elsewhere: os.close(FileDoor.open_new(os.path.join(folder, "report.html"))),
    "put": lambda folder, elsewhere: FileDoor.put(source(elsewhere), os.path.join(folder, "report.html")),
}


class MadeModesTest(unittest.TestCase):

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-testrun-modes-")
        self.umask = os.umask(0)

    def tearDown(self):
        os.umask(self.umask)
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_each_maker_of_the_door_has_a_row_and_each_row_a_maker(self):
        named = [maker for door, maker, _ in rows() if door == "runner script"]
        self.assertEqual(sorted(set(named)), sorted(named), "a maker with two rows")
        self.assertTrue(raw_makers() <= set(named), raw_makers() - set(named))
        self.assertEqual(sorted(MAKERS), sorted(named))

    def test_what_each_maker_makes_where_others_may_write_by_a_default_acl_is_the_users_own(self):
        for door, maker, what in rows():
            inside = os.path.join(self.folder, maker)
            elsewhere = os.path.join(self.folder, maker + "-sources")
            os.mkdir(inside, 0o755)
            os.mkdir(elsewhere, 0o755)
            try:
                set_default_acl(inside, OTHERS_MAY_WRITE)
            except OSError as error:
                if error.errno in (errno.ENOTSUP, errno.EOPNOTSUPP):
                    self.skipTest("the file system keeps no ACLs")
                raise
            MAKERS[maker](inside, elsewhere)
            made = []
            for folder, folders, files in os.walk(inside):
                made += [os.path.join(folder, name) for name in folders + files]
            self.assertTrue(made, (maker, what))
            for path in made:
                mode = stat.S_IMODE(os.lstat(path).st_mode)
                # With an ACL the group bits are its mask.
                self.assertEqual(0, mode & (stat.S_IWGRP | stat.S_IWOTH),
                                 "%s (%s) made %s with mode %04o" % (maker, what, path, mode))


if __name__ == "__main__":
    unittest.main()
