"""The runner script's file door (FileDoor in examples/testrun_example.py),
through which every file of the runner is read, made, put in place and
removed, over each kind of thing that may lie where a file is expected: it
never blocks, never follows a link into something else, never writes over
what it did not make, and leaves nothing half-made."""
import itertools
import os
import resource
import shutil
import signal
import stat
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "..", "examples"))
try:
    from testrun_example import FileDoor, FileRefused
finally:
    del sys.path[0]

# A call of the door still waiting after this long blocked: it must never.
BLOCKED_AFTER_S = 60
TEXT = b"line one\nline two\n"


class Blocked(Exception):
    pass


def blocked(signum, frame):
    raise Blocked("the door's call blocked")


class DoorTestCase(unittest.TestCase):
    """A folder of the test's own, and an alarm that ends a call of the door
    that blocks (on a FIFO without a writer, say) instead of the test run."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-door-")
        self.saved_alarm = signal.signal(signal.SIGALRM, blocked)
        signal.alarm(BLOCKED_AFTER_S)

    def tearDown(self):
        signal.alarm(0)
        signal.signal(signal.SIGALRM, self.saved_alarm)
        shutil.rmtree(self.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def write(self, name, data=TEXT):
        with open(self.path(name), "wb") as out:
            out.write(data)
        return self.path(name)

    def read(self, path):
        with open(path, "rb") as source:
            return source.read()

    def shapes(self):
        """(what, path) for each thing that is no regular file: none is a
        file the door may read or copy."""
        os.mkdir(self.path("folder"))
        os.mkfifo(self.path("fifo"))
        os.symlink("/dev/zero", self.path("zero"))
        os.symlink(self.path("fifo"), self.path("to-fifo"))
        return [("a folder", self.path("folder"), "it is a folder"),
                ("a FIFO that no one writes", self.path("fifo"), "it is not a regular file"),
                ("a link to the endless device /dev/zero", self.path("zero"), "it is not a regular file"),
                ("a link to a FIFO", self.path("to-fifo"), "it is not a regular file"),
                ("nothing", self.path("missing"), os.strerror(2)),
                ("a name with a NUL", self.path("a\0b"), "a file name holds no NUL character")] + [
                    # Unless something on the machine put a file in its place.
                    ("the device " + device, device, "it is not a regular file") for device in ("/dev/null",)
                    if stat.S_ISCHR(os.stat(device).st_mode)]

    def leftovers(self):
        """The door's temporary copies left in the folder."""
        return [name for name in os.listdir(self.folder) if name.endswith("~")]


class ReadingTest(DoorTestCase):

    def test_a_regular_file_is_read_whole_and_line_by_line(self):
        path = self.write("text", TEXT + b"no line break")
        self.assertEqual(TEXT + b"no line break", FileDoor.read(path))
        self.assertEqual([b"line one\n", b"line two\n", b"no line break"], list(FileDoor.lines(path)))
        os.symlink(path, self.path("link"))
        self.assertEqual(TEXT + b"no line break", FileDoor.read(self.path("link")))
        self.assertEqual([], list(FileDoor.lines(self.write("empty", b""))))

    def test_what_is_no_regular_file_is_refused_at_once_naming_it(self):
        for what, path, reason in self.shapes():
            for read in (FileDoor.read, lambda name: list(FileDoor.lines(name)),
                         lambda name: FileDoor.copy_new(name, self.path("copy"))):
                with self.assertRaises(FileRefused) as refused:
                    read(path)
                self.assertIn(reason, str(refused.exception), what)
                self.assertIn(os.path.basename(path).replace("\0", "\\x00"), str(refused.exception), what)
                self.assertFalse(os.path.lexists(self.path("copy")), what)

    def test_what_is_held_whole_is_bounded(self):
        path = self.write("text", b"0123456789")
        self.assertEqual(b"0123456789", FileDoor.read(path, 10))
        with self.assertRaises(FileRefused) as refused:
            FileDoor.read(path, 9)
        self.assertIn("it is larger than", str(refused.exception))
        # Lines are held one at a time: only a line longer than the bound
        # is refused.
        path = self.write("lines", b"12345\n12345\n123456")
        self.assertEqual([b"12345\n", b"12345\n"], list(itertools.islice(FileDoor.lines(path, 5), 2)))
        with self.assertRaises(FileRefused) as refused:
            list(FileDoor.lines(path, 5))
        self.assertIn("it has a line longer than", str(refused.exception))


class WritingTest(DoorTestCase):

    def occupants(self):
        """(what, make it at path, check that it is as it was) for each
        thing that may already lie where the runner makes a file."""
        elsewhere = self.write("elsewhere", b"somebody else's\n")
        return [
            ("a file", lambda path: self.write(os.path.basename(path), b"the user's\n"),
             lambda path: self.read(path) == b"the user's\n"),
            ("a link to a file", lambda path: os.symlink(elsewhere, path),
             lambda path: os.readlink(path) == elsewhere and self.read(elsewhere) == b"somebody else's\n"),
            ("a dangling link", lambda path: os.symlink(self.path("nowhere"), path),
             lambda path: os.path.islink(path) and not os.path.lexists(self.path("nowhere"))),
            ("a FIFO", os.mkfifo, lambda path: stat.S_ISFIFO(os.lstat(path).st_mode)),
            ("a folder", os.mkdir, os.path.isdir),
        ]

    def test_a_new_file_is_made_beside_whatever_has_its_name(self):
        for what, make, unchanged in self.occupants():
            path = self.path("work.xjrf")
            make(path)
            made = FileDoor.create(self.folder, "work.xjrf", b"the runner's\n")
            self.assertEqual(self.path("work-2.xjrf"), made, what)
            self.assertEqual(b"the runner's\n", self.read(made), what)
            self.assertEqual(0o600, os.stat(made).st_mode & 0o777, what)
            self.assertTrue(unchanged(path), what)
            for name in ("work.xjrf", "work-2.xjrf"):
                if os.path.isdir(self.path(name)) and not os.path.islink(self.path(name)):
                    os.rmdir(self.path(name))
                else:
                    os.unlink(self.path(name))

    def test_a_copy_takes_the_place_of_what_was_there_at_once(self):
        source = self.write("source", TEXT)
        for what, make, _ in self.occupants()[:-1] + [("nothing", lambda path: None, None)]:
            target = self.path("blue.css")
            make(target)
            FileDoor.put(source, target)
            self.assertFalse(os.path.islink(target), what)
            self.assertEqual(TEXT, self.read(target), what)
            if what == "a link to a file":
                self.assertEqual(b"somebody else's\n", self.read(self.path("elsewhere")))
            self.assertEqual([], self.leftovers(), what)
            os.unlink(target)

    def test_a_copy_that_can_not_be_made_leaves_the_target_as_it_was(self):
        target = self.write("blue.css", b"the previous run's\n")
        for what, source, reason in self.shapes():
            with self.assertRaises(FileRefused) as refused:
                FileDoor.put(source, target)
            self.assertIn(reason, str(refused.exception), what)
            self.assertEqual(b"the previous run's\n", self.read(target), what)
            self.assertEqual([], self.leftovers(), what)
        # A folder in the target's place stays.
        os.mkdir(self.path("folder.css"))
        with self.assertRaises(FileRefused):
            FileDoor.put(self.path("blue.css"), self.path("folder.css"))
        self.assertEqual([], os.listdir(self.path("folder.css")))
        self.assertEqual([], self.leftovers())

    def test_each_write_is_checked_and_a_failed_one_leaves_nothing(self):
        source = self.write("source", b"y" * 100 + b"z")
        # The file system takes 100 bytes of a file, no more.
        saved_limit = resource.getrlimit(resource.RLIMIT_FSIZE)
        saved_signal = signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (100, saved_limit[1]))
        try:
            with self.assertRaises(FileRefused) as refused:
                FileDoor.create(self.folder, "big.lst", b"x" * 1000)
            with self.assertRaises(FileRefused):
                FileDoor.put(source, self.path("target"))
        finally:
            resource.setrlimit(resource.RLIMIT_FSIZE, saved_limit)
            signal.signal(signal.SIGXFSZ, saved_signal)
        self.assertIn(os.strerror(27), str(refused.exception))
        self.assertEqual(["source"], os.listdir(self.folder))

    def test_a_name_with_a_nul_is_refused(self):
        source = self.write("source", TEXT)
        for call in (lambda: FileDoor.create(self.folder, "a\0b"), lambda: FileDoor.put(source, self.path("a\0b")),
                     lambda: FileDoor.move(source, self.path("a\0b")), lambda: FileDoor.remove(self.path("a\0b"))):
            with self.assertRaises(FileRefused) as refused:
                call()
            self.assertIn("a file name holds no NUL character", str(refused.exception))
        self.assertEqual(["source"], os.listdir(self.folder))


class MovingAndRemovingTest(DoorTestCase):

    def test_a_file_is_moved_in_place_of_another_also_from_another_file_system(self):
        folders = [self.folder]
        other = tempfile.mkdtemp(prefix="velm-door-", dir="/dev/shm") if os.path.isdir("/dev/shm") else None
        if other is not None and os.stat(other).st_dev != os.stat(self.folder).st_dev:
            folders.append(other)
        try:
            for folder in folders:
                made = os.path.join(folder, "made.html")
                with open(made, "wb") as out:
                    out.write(TEXT)
                target = self.write("report.html", b"the previous run's\n")
                FileDoor.move(made, target)
                self.assertEqual(TEXT, self.read(target), folder)
                self.assertFalse(os.path.lexists(made), folder)
                self.assertEqual([], self.leftovers(), folder)
        finally:
            if other is not None:
                shutil.rmtree(other, ignore_errors=True)

    def test_a_file_or_link_is_removed_and_a_folder_is_not(self):
        target = self.write("target")
        os.symlink(target, self.path("link"))
        FileDoor.remove(self.path("link"))
        self.assertEqual(TEXT, self.read(target))
        FileDoor.remove(target)
        FileDoor.remove(target)
        self.assertEqual([], os.listdir(self.folder))
        os.mkdir(self.path("folder"))
        with self.assertRaises(FileRefused):
            FileDoor.remove(self.path("folder"))
        self.assertTrue(os.path.isdir(self.path("folder")))

    def test_a_folder_is_removed_only_while_it_is_empty_and_no_link(self):
        # (case, what is made, the name removed, whether it goes, what stays)
        os.mkdir(self.path("kept"))
        cases = [
            ("an empty folder", ["empty/"], "empty", True, []),
            ("a folder that holds a file", ["full/", "full/file"], "full", False, ["full/file"]),
            ("a folder that holds a folder", ["outer/", "outer/inner/"], "outer", False, ["outer/inner"]),
            ("a link to an empty folder", ["@kept"], "link", False, ["link", "kept"]),
            ("a file", ["file"], "file", False, ["file"]),
            ("nothing", [], "absent", False, []),
        ]
        for case, made, name, goes, stays in cases:
            for entry in made:
                if entry.startswith("@"):
                    os.symlink(self.path(entry[1:]), self.path(name))
                elif entry.endswith("/"):
                    os.mkdir(self.path(entry))
                else:
                    self.write(entry)
            self.assertEqual(goes, FileDoor.remove_empty_folder(self.path(name)), case)
            self.assertEqual(not goes and bool(made), os.path.lexists(self.path(name)), case)
            for left in stays:
                self.assertTrue(os.path.lexists(self.path(left)), (case, left))


class HeldFolderTest(DoorTestCase):
    """A folder held for the run is resolved once: every call on a name in
    it acts on that folder, whatever has its name later, until it is let
    go; a check refuses a folder on the way before anything is made in it."""

    def test_a_name_in_a_held_folder_reaches_the_folder_that_was_held(self):
        os.mkdir(self.path("real"))
        os.symlink("real", self.path("link"))
        held, info = FileDoor.hold(self.path("link"))
        try:
            self.assertEqual(os.path.join(os.path.realpath(self.folder), "real"), held)
            self.assertTrue(stat.S_ISDIR(info.st_mode))
            # Somebody moves the folder away and puts another in its place.
            os.rename(self.path("real"), self.path("moved"))
            os.mkdir(self.path("real"))
            source = self.write("source", TEXT)
            # (what, the call on a name in the held folder)
            calls = [("create", lambda: FileDoor.create(held, "made.xjrf", b"made\n")),
                     ("put", lambda: FileDoor.put(source, os.path.join(held, "put.css"))),
                     ("write_new", lambda: FileDoor.write_new(os.path.join(held, "new.lst"), [b"new\n"])),
                     ("copy_unless_taken", lambda: FileDoor.copy_unless_taken(source, os.path.join(held, "copy")))]
            for what, call in calls:
                call()
                self.assertEqual([], os.listdir(self.path("real")), what)
            self.assertEqual(["copy", "made.xjrf", "new.lst", "put.css"], sorted(os.listdir(self.path("moved"))))
            self.assertEqual(TEXT, FileDoor.read(os.path.join(held, "put.css")))
            FileDoor.remove(os.path.join(held, "put.css"))
            self.assertFalse(os.path.exists(self.path("moved/put.css")))
        finally:
            FileDoor.release(held)
        # Let go, the name is resolved again.
        FileDoor.write_new(os.path.join(held, "after.lst"), [b"after\n"])
        self.assertEqual(["after.lst"], os.listdir(self.path("real")))

    def test_a_check_refuses_a_folder_on_the_way_before_anything_is_made_in_it(self):
        os.mkdir(self.path("team"))
        checked = []

        def refuse_team(folder, info, descriptor):
            checked.append(folder)
            self.assertEqual(os.path.realpath(folder), os.readlink("/proc/self/fd/%d" % descriptor))
            if os.path.basename(folder) == "team":
                raise FileRefused("%s may not be on the way" % folder)
        with self.assertRaises(FileRefused):
            FileDoor.hold(self.path("team/mine/reports"), make=True, check=refuse_team)
        self.assertEqual([], os.listdir(self.path("team")))
        self.assertEqual(os.path.join(os.path.realpath(self.folder), "team"), checked[-1])
        self.assertEqual({}, FileDoor.HELD)
        # The folder the name names is no folder on its way.
        held, _ = FileDoor.hold(self.path("team"), check=refuse_team)
        FileDoor.release(held)


# Another user than the one running the tests: nobody.
OTHER_UID = 65534
NOT_FOLLOWED = "is another user's link in a folder that everyone may write: not followed"
NOT_WRITTEN_THROUGH = "is a link of user nobody (uid 65534): a write follows only the user's own links and root's"


class NameByNameTest(DoorTestCase):
    """Each part of a name is resolved by the door, and a link on the way is
    followed as the kernel's rule for a sticky folder that everyone may
    write allows (only the user's or the folder owner's link), whatever the
    system's setting: another user's link there leads no call of the door
    into a folder of the user's, wherever it stands in the name."""

    def setUp(self):
        DoorTestCase.setUp(self)
        # The user's private folder, which the other user's link names.
        self.victim = self.path("victim")
        os.mkdir(self.victim, 0o700)
        for name in ("report.xml", "blue.css"):
            with open(os.path.join(self.victim, name), "wb") as out:
                out.write(b"the user's " + name.encode("ascii") + b"\n")
        self.source = self.write("source", TEXT)

    def victim_state(self):
        return sorted((name, self.read(os.path.join(self.victim, name))) for name in os.listdir(self.victim))

    def shared_folder(self, name, mode=0o1777, owner=None):
        folder = self.path(name)
        os.mkdir(folder)
        os.chmod(folder, mode)
        if owner is not None:
            os.chown(folder, owner, -1)
        return folder

    def link(self, target, path, owner=None):
        os.symlink(target, path)
        if owner is not None:
            os.lchown(path, owner, -1)
        return path

    def calls(self, through):
        """(what, the call) for each call of the door, on names below the
        folder through."""
        below = lambda name: os.path.join(through, name)
        mine = self.write("mine.html", TEXT)
        return [
            ("read", lambda: FileDoor.read(below("report.xml"))),
            ("lines", lambda: list(FileDoor.lines(below("report.xml")))),
            ("copy_new", lambda: FileDoor.copy_new(self.source, below("new.css"))),
            ("create", lambda: FileDoor.create(through, "testrun.xjrf", b"x")),
            ("write_new", lambda: FileDoor.write_new(below("new.lst"), [b"x"])),
            ("open_new", lambda: FileDoor.open_new(below("report.html"))),
            ("put", lambda: FileDoor.put(self.source, below("report.xml"))),
            ("move", lambda: FileDoor.move(mine, below("report.xml"))),
            ("remove", lambda: FileDoor.remove(below("report.xml"))),
            ("copy_unless_taken", lambda: FileDoor.copy_unless_taken(self.source, below("other.css"))),
            ("make_folders", lambda: FileDoor.make_folders(below("sub"))),
            ("make_folder", lambda: FileDoor.make_folder(below("sub"), 0o700)),
        ]

    def assert_refused_everywhere(self, through, link, reason=NOT_FOLLOWED, writes_only=False):
        before = self.victim_state()
        for what, call in self.calls(through):
            if writes_only and what in ("read", "lines"):
                call()
                continue
            with self.assertRaises(FileRefused) as refused:
                call()
            self.assertIn("%s %s" % (link, reason), str(refused.exception), what)
            self.assertEqual(before, self.victim_state(), what)
            self.assertEqual(self.victim, os.readlink(link), what)

    def require_root(self):
        if os.geteuid() != 0:
            self.skipTest("links of another user are made by root only")

    def test_another_users_link_in_a_shared_sticky_folder_is_followed_by_no_call(self):
        self.require_root()
        shared = self.shared_folder("shared")
        link = self.link(self.victim, os.path.join(shared, "d"), OTHER_UID)
        # As the folder part of the name, behind a link of the user's own
        # that leads through it, and after a way back up.
        self.assert_refused_everywhere(link, link)
        self.assert_refused_everywhere(self.link(link, self.path("mine")), link)
        self.assert_refused_everywhere(os.path.join(shared, "..", "shared", "d"), link)
        # As the last part of the name, where a read follows it.
        last = self.link(os.path.join(self.victim, "report.xml"), os.path.join(shared, "last"), OTHER_UID)
        with self.assertRaises(FileRefused) as refused:
            FileDoor.read(last)
        self.assertIn("%s %s" % (last, NOT_FOLLOWED), str(refused.exception))

    def test_the_kernels_rule_decides_which_link_is_read_through_and_the_writers_which_is_written_through(self):
        self.require_root()
        # (case, the folder's mode and owner, the link's owner, followed by
        # a read, followed by a write); a write follows only the user's own
        # links and root's, in any folder.
        cases = [
            ("sticky, everyone writes, another user's link", 0o1777, None, OTHER_UID, False, False),
            ("sticky, everyone writes, the user's link", 0o1777, None, None, True, True),
            ("sticky, everyone writes, the folder owner's link", 0o1777, OTHER_UID, OTHER_UID, True, False),
            ("everyone writes, not sticky", 0o777, None, OTHER_UID, True, False),
            ("sticky, only the owner writes", 0o1755, None, OTHER_UID, True, False),
            ("the other user's own folder, that user's link", 0o755, OTHER_UID, OTHER_UID, True, False),
            ("the other user's own folder, the user's link", 0o755, OTHER_UID, None, True, True),
        ]
        for number, (case, mode, folder_owner, link_owner, read, written) in enumerate(cases):
            folder = self.shared_folder("folder-%d" % number, mode, folder_owner)
            link = self.link(self.victim, os.path.join(folder, "d"), link_owner)
            last = self.link(os.path.join(self.victim, "report.xml"), os.path.join(folder, "last"), link_owner)
            if written:
                FileDoor.make_folders(link)
                self.assertEqual(b"the user's report.xml\n", FileDoor.read(os.path.join(link, "report.xml")), case)
                FileDoor.write_new(os.path.join(link, "new-%d.lst" % number), [b"made\n"])
                self.assertEqual(b"made\n", self.read(os.path.join(self.victim, "new-%d.lst" % number)), case)
                os.remove(os.path.join(self.victim, "new-%d.lst" % number))
            elif read:
                self.assert_refused_everywhere(link, link, NOT_WRITTEN_THROUGH, writes_only=True)
                # As the last part of a folder's name, also reached through a
                # link of the user's own.
                self.assertEqual(b"the user's report.xml\n", FileDoor.read(last), case)
                before = self.victim_state()
                mine = self.link(link, self.path("mine-%d" % number))
                for call in (lambda target: FileDoor.make_folders(target),
                             lambda target: FileDoor.create(target, "testrun.xjrf", b"x")):
                    for target in (link, mine):
                        with self.assertRaises(FileRefused) as refused:
                            call(target)
                        self.assertEqual("%s: %s %s" % (target, link, NOT_WRITTEN_THROUGH),
                                         str(refused.exception), case)
                self.assertEqual(before, self.victim_state(), case)
            else:
                self.assert_refused_everywhere(link, link)

    def test_another_user_writes_through_a_link_of_roots(self):
        self.require_root()
        # The other user passes through the test's folder, reads nothing.
        os.chmod(self.folder, 0o711)
        theirs = self.shared_folder("theirs", 0o755, OTHER_UID)
        shared = self.shared_folder("shared")
        link = self.link(theirs, os.path.join(shared, "d"))
        child = os.fork()
        if child == 0:
            code = 1
            try:
                os.setgroups([])
                os.setgid(OTHER_UID)
                os.setuid(OTHER_UID)
                FileDoor.write_new(os.path.join(link, "new.lst"), [b"made\n"])
                FileDoor.make_folders(os.path.join(link, "sub"))
                code = 0
            finally:
                os._exit(code)
        self.assertEqual((child, 0), os.waitpid(child, 0))
        self.assertEqual(b"made\n", self.read(os.path.join(theirs, "new.lst")))
        self.assertEqual(OTHER_UID, os.stat(os.path.join(theirs, "sub")).st_uid)

    def test_a_name_is_resolved_as_the_kernel_resolves_it(self):
        os.mkdir(self.path("sub"))
        self.write("sub/file", b"in sub\n")
        self.link("sub", self.path("relative"))
        self.link(self.path("sub"), self.path("absolute"))
        self.link("relative/../sub/file", self.path("chain"))
        for name in ("sub/file", "sub/../sub/./file", "relative/file", "absolute//file", "chain",
                     "relative/../relative/file"):
            self.assertEqual(b"in sub\n", FileDoor.read(self.path(name)), name)
        saved = os.getcwd()
        os.chdir(self.path("sub"))
        try:
            self.assertEqual(b"in sub\n", FileDoor.read("file"))
            self.assertEqual(b"in sub\n", FileDoor.read("../relative/file"))
        finally:
            os.chdir(saved)
        # (name, the reason it is refused)
        self.link("loop-b", self.path("loop-a"))
        self.link("loop-a", self.path("loop-b"))
        for name, reason in (("loop-a/file", os.strerror(40)), ("chain/file", os.strerror(20)),
                             ("missing/file", os.strerror(2)), ("sub/missing", os.strerror(2))):
            with self.assertRaises(FileRefused) as refused:
                FileDoor.read(self.path(name))
            self.assertEqual("%s: %s" % (self.path(name), reason), str(refused.exception), name)
        # Folders are made part by part, through a link too.
        real, info = FileDoor.make_folders(self.path("relative/new/deeper"))
        self.assertEqual(os.path.join(os.path.realpath(self.folder), "sub", "new", "deeper"), real)
        self.assertTrue(stat.S_ISDIR(info.st_mode) and os.path.isdir(self.path("sub/new/deeper")))
        self.assertEqual(os.path.join(os.path.realpath(self.folder), "sub", "new"),
                         FileDoor.make_folders(self.path("relative/new/deeper/../../new/."))[0])


if __name__ == "__main__":
    unittest.main()
