"""The report folder of the runner script examples/testrun_example.py and the
stylesheets there: a folder named with --report-dir that somebody else owns
or may write into is refused with the reason (one reached through the
user's own link is used), the page and the embedding report are made from
the runner's private copies of the stylesheets, with a stylesheet that may
write no file, and a file of the user's by a stylesheet's name stays."""
import grp
import os
import pwd
import re
import shutil
import stat
import tempfile
import unittest

import doorrows
from test_testrun_own_files import OwnFilesTestCase
from test_testrun_script import EXAMPLES, RING, SCRIPT, run, write_launcher

TESTS = os.path.join(RING, "ringbuf.c")
SHIPPED = os.path.abspath(os.path.join(EXAMPLES, "report"))
# Another user than the one running the tests: nobody, and a group that no
# user has.
OTHER_UID = 65534
OTHER_GID = 54321
REFUSED = "testrun: the report folder %s is not a folder of the user's own: %s: name one of yours with --report-dir"
ON_ITS_WAY = "%s on its way: %s"
NOT_FOLLOWED = "is another user's link in a folder that everyone may write: not followed"
NOT_WRITTEN_THROUGH = "is a link of %s: a write follows only the user's own links and root's"
# A stylesheet that writes a file of its own where it is told to, and puts
# its mark into the page.
WRITING_XSLT = """<?xml version="1.0"?>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform"
                xmlns:exsl="http://exslt.org/common" extension-element-prefixes="exsl">
  <xsl:template match="/">
    <exsl:document href="%s" method="text">written by the stylesheet</exsl:document>
    <html><body>%s</body></html>
  </xsl:template>
</xsl:stylesheet>
"""

# A file that the user running the tests alone may read, and what an XML
# file declares to load it (its path follows).
SECRET = "the text of a file of the user's own"
ENTITY = '<!DOCTYPE reportDoc [<!ENTITY leak SYSTEM "file://%s">]>'
DECLARES = "it declares a DOCTYPE, whose entities xsltproc would load"
ENTITY_XSLT = """<?xml version="1.0"?>
<!DOCTYPE xsl:stylesheet [<!ENTITY leak SYSTEM "file://%s">]>
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:template match="/"><html><body>&leak;</body></html></xsl:template>
</xsl:stylesheet>
"""


def read_bytes(path):
    with open(path, "rb") as data:
        return data.read()


def other_user():
    try:
        return "user %s (uid %d)" % (pwd.getpwuid(OTHER_UID).pw_name, OTHER_UID)
    except KeyError:
        return "uid %d" % OTHER_UID


def group_text(gid):
    try:
        return grp.getgrgid(gid).gr_name
    except KeyError:
        return str(gid)


# (an ACL's entries that let another write, why a folder with it is not the
# user's own): nobody's ACL lets that user, or that group, write.
ACL_WRITERS = [("user:%d:rwx" % OTHER_UID, "its ACL lets %s write into it (mode %%04o)" % other_user()),
               ("group:%d:rwx" % OTHER_UID,
                "its ACL lets the users of group %s write into it (mode %%04o)" % group_text(OTHER_UID))]


class Folders(object):
    """Makes the folders of a test's rows."""

    def folder_of(self, name, mode=0o755, owner=-1, group=-1):
        os.mkdir(name)
        os.chmod(name, mode)
        if owner != -1 or group != -1:
            os.chown(name, owner, group)
        return name


class ReportFolderTest(Folders, OwnFilesTestCase):
    """Each row makes the folder at the path named with --report-dir (or a
    link there): a run, its reports in the folder the name leads to, or a
    refusal in one line that says why, nothing written."""

    def check_rows(self, cases):
        for number, (case, make, refusal) in enumerate(cases):
            named = os.path.join(self.folder, "named-%d" % number)
            real = make(named)
            status, out, err = run(SCRIPT, [TESTS, "--report-dir", named])
            if refusal is None:
                self.assertEqual(0, status, (case, out, err))
                # Named as the user named it, through the link.
                self.assertEqual("report: " + os.path.join(named, "report.html"), out.strip().split("\n")[-1], case)
                self.assertTrue(os.path.isfile(os.path.join(real, "report.html")), case)
            else:
                self.assertEqual(2, status, (case, out, err))
                self.assertEqual(refusal % named, err.strip(), case)
                self.assertEqual([], os.listdir(real), case)
            self.assertEqual([], os.listdir(self.temporary), case)

    def linked(self, name, link_owner=-1, relative=False):
        """A link at name to a folder of the user's, the link's text relative
        to the link's folder when relative is set; the folder."""
        real = self.folder_of(name + "-real", 0o700)
        os.symlink(os.path.basename(real) if relative else real, name)
        if link_owner != -1:
            os.lchown(name, link_owner, -1)
        return real

    def test_a_folder_of_the_users_own_serves_and_one_others_may_write_is_refused(self):
        self.check_rows([
            ("the user's own", lambda name: self.folder_of(name), None),
            ("sticky, everyone may write", lambda name: self.folder_of(name, 0o1777), None),
            ("behind the user's link", lambda name: self.linked(name), None),
            ("behind the user's link that names it relative to the link's folder",
             lambda name: self.linked(name, relative=True), None),
            ("everyone may write", lambda name: self.folder_of(name, 0o777),
             REFUSED % ("%s", "everyone may write into it (mode 0777)")),
        ])

    def test_a_name_relative_to_the_current_folder_names_the_folder_the_system_takes_it_for(self):
        # A link whose text is relative to its folder, and a ".." after a
        # link, which leads out of the folder the link leads to: not back to
        # the folder that holds the link.
        elsewhere = self.folder_of(os.path.join(self.folder, "elsewhere"))
        self.folder_of(os.path.join(elsewhere, "deep"))
        os.symlink(os.path.join("elsewhere", "deep"), os.path.join(self.folder, "hop"))
        real = self.linked(os.path.join(self.folder, "named"), relative=True)
        # (the name, the folder the reports go to, as the console names it:
        # as given where that name leads there, through the link)
        names = [("reports", os.path.join(self.folder, "reports"), os.path.join(self.folder, "reports")),
                 (os.path.join("named", "."), real, os.path.join(self.folder, "named")),
                 (os.path.join("hop", "..", "hopped"), os.path.join(elsewhere, "hopped"),
                  os.path.join(elsewhere, "hopped"))]
        # The current folder as it is, in the temporary folder, and reached
        # through a link in another folder.
        through = os.path.join(tempfile.mkdtemp(prefix="velm-testrun-script-through-"), "current")
        os.symlink(self.folder, through)
        try:
            for current in (self.folder, through):
                for name, folder, shown in names:
                    case = (current, name)
                    status, out, err = run(SCRIPT, [TESTS, "--report-dir", name], cwd=current)
                    self.assertEqual(0, status, (case, out, err))
                    self.assertEqual("report: " + os.path.join(shown, "report.html"), out.strip().split("\n")[-1],
                                     case)
                    self.assertTrue(os.path.isfile(os.path.join(folder, "report.html")), case)
                    shutil.rmtree(folder)
                    self.assertEqual([], os.listdir(self.temporary), case)
        finally:
            shutil.rmtree(os.path.dirname(through))
        self.assertFalse(os.path.exists(os.path.join(self.folder, "hopped")))

    def test_a_folder_that_the_run_makes_is_one_that_others_may_not_write_whatever_the_umask(self):
        launcher = write_launcher(self.folder, "import os\nos.umask(0)\n")
        named = os.path.join(self.folder, "made", "report")
        status, out, err = run(launcher, [TESTS, "--report-dir", named])
        self.assertEqual(0, status, out + err)
        for folder in (named, os.path.dirname(named)):
            self.assertEqual(0o755, stat.S_IMODE(os.stat(folder).st_mode), folder)
        self.assertTrue(os.path.isfile(os.path.join(named, "report.html")))

    def test_a_folder_of_another_user_or_behind_another_users_link_is_refused(self):
        if os.geteuid() != 0:
            self.skipTest("another user's folders and links are made by root only")
        shared = self.folder_of(os.path.join(self.folder, "shared"), 0o1777)
        self.check_rows([
            ("another user's", lambda name: self.folder_of(name, 0o755, OTHER_UID),
             REFUSED % ("%s", "it belongs to " + other_user())),
            ("its group, of other users, may write", lambda name: self.folder_of(name, 0o775, group=OTHER_GID),
             REFUSED % ("%s", "the users of its group %d may write into it (mode 0775)" % OTHER_GID)),
        ])
        # Behind another user's link in a sticky folder that everyone may
        # write: the link is not followed.
        link = os.path.join(shared, "theirs")
        real = self.linked(link, OTHER_UID)
        status, out, err = run(SCRIPT, [TESTS, "--report-dir", link])
        self.assertEqual(2, status, out + err)
        self.assertEqual("testrun: no report folder %s: %s %s" % (link, link, NOT_FOLLOWED), err.strip())
        self.assertEqual([], os.listdir(real))
        # Another user's link in a folder without the sticky bit, where the
        # kernel would follow it: a folder of that user's own, or one that
        # everyone may write; the link is the name's last part or a folder
        # on its way.
        theirs = self.folder_of(os.path.join(self.folder, "theirs"), 0o755, OTHER_UID)
        open_folder = self.folder_of(os.path.join(self.folder, "open"), 0o777)
        for folder, after in ((theirs, ""), (theirs, "/made"), (open_folder, ""), (open_folder, "/made")):
            link = os.path.join(folder, "rep" + after.replace("/", "-"))
            real = self.linked(link, OTHER_UID)
            named = link + after
            status, out, err = run(SCRIPT, [TESTS, "--report-dir", named])
            self.assertEqual(2, status, out + err)
            reason = "it belongs to " + other_user() if folder == theirs else "everyone may write into it (mode 0777)"
            self.assertEqual(REFUSED % (named, ON_ITS_WAY % (folder, reason)), err.strip())
            self.assertEqual([], os.listdir(real))

    def test_a_temporary_folder_that_others_may_change_holds_no_private_folder(self):
        # xsltproc reads the runner's private folder: a temporary folder in
        # which, or above which, others may put a folder of their own is
        # refused before anything is made in it.
        open_folder = self.folder_of(os.path.join(self.folder, "open"), 0o777)
        team = self.folder_of(os.path.join(self.folder, "team"), 0o777)
        # (the temporary folder, the folder refused in it or None, why)
        cases = [(open_folder, open_folder, "everyone may write into it (mode 0777)"),
                 (self.folder_of(os.path.join(team, "tmp"), 0o700), team, "everyone may write into it (mode 0777)"),
                 (self.folder_of(os.path.join(self.folder, "sticky"), 0o1777), None, None)]
        for temporary, refused, reason in cases:
            os.environ["TMPDIR"] = temporary
            status, out, err = run(SCRIPT, [TESTS, "--report-dir", self.report_dir])
            if refused is None:
                self.assertEqual(0, status, (temporary, out, err))
                self.assertTrue(os.path.isfile(os.path.join(self.report_dir, "report.html")), temporary)
                shutil.rmtree(self.report_dir)
            else:
                self.assertEqual(2, status, (temporary, out, err))
                self.assertEqual("testrun: no private folder in the temporary folder %s: %s: %s: name one of yours "
                                 "with TMPDIR" % (temporary, refused, reason), err.strip())
                self.assertFalse(os.path.exists(self.report_dir), temporary)
            self.assertEqual([], os.listdir(temporary), temporary)

    def test_a_folder_on_the_way_that_another_user_may_change_is_refused_while_that_user_swaps_it(self):
        if os.geteuid() != 0:
            self.skipTest("another user's folders are made by root only")
        # The other user passes through the test's folder, reads nothing.
        os.chmod(self.folder, 0o711)
        # (the team folder's mode, why the report folder is refused or None)
        for mode, refusal in ((0o777, "everyone may write into it (mode 0777)"), (0o1777, None)):
            team = self.folder_of(os.path.join(self.folder, "team-%o" % mode), mode)
            mine = self.folder_of(os.path.join(team, "mine"))
            named = self.folder_of(os.path.join(mine, "reports"))
            theirs = self.folder_of(os.path.join(team, "theirs"), 0o777, OTHER_UID, OTHER_UID)
            self.folder_of(os.path.join(theirs, "reports"), 0o777, OTHER_UID, OTHER_UID)
            # The other user puts a folder of their own in the place of the
            # one on the way, again and again, for the whole run.
            exchanger = doorrows.Exchanger(team, "mine", "theirs")
            try:
                status, out, err = run(SCRIPT, [TESTS, "--report-dir", named])
            finally:
                exchanging = exchanger.stop()
            # Without the sticky bit the exchange goes on; with it the kernel
            # refuses it at once.
            self.assertEqual(refusal is not None, exchanging, mode)
            owned = dict((os.stat(os.path.join(team, name)).st_uid, os.path.join(team, name, "reports"))
                         for name in ("mine", "theirs"))
            self.assertEqual([], os.listdir(owned[OTHER_UID]), mode)
            if refusal is None:
                self.assertEqual(0, status, out + err)
                self.assertEqual("report: " + os.path.join(named, "report.html"), out.strip().split("\n")[-1])
                self.assertTrue(os.path.isfile(os.path.join(owned[0], "report.html")))
            else:
                self.assertEqual(2, status, out + err)
                self.assertEqual(REFUSED % (named, ON_ITS_WAY % (team, refusal)), err.strip())
                self.assertEqual([], os.listdir(owned[0]))


class AclTest(Folders, OwnFilesTestCase):
    """A folder whose ACL lets another user write is one that others may
    write, whatever its mode bits say: refused as the report folder, on the
    report folder's way and as the temporary folder, while that user puts a
    folder of their own in the place of one on the way."""

    def folder_with_acl(self, name, mode, entries):
        os.mkdir(name)
        os.chmod(name, mode)
        try:
            doorrows.set_acl(name, entries)
        except doorrows.WithoutAcls:
            self.skipTest("the file system keeps no ACLs")
        return name

    def test_a_report_folder_whose_acl_lets_another_write_is_refused(self):
        for number, (entries, reason) in enumerate(ACL_WRITERS):
            named = self.folder_with_acl(os.path.join(self.folder, "named-%d" % number), 0o755, entries)
            status, out, err = run(SCRIPT, [TESTS, "--report-dir", named])
            self.assertEqual(2, status, (entries, out, err))
            self.assertEqual(REFUSED % (named, reason % 0o775), err.strip(), entries)
            self.assertEqual([], os.listdir(named), entries)
            self.assertEqual([], os.listdir(self.temporary), entries)

    def swapped_while_running(self, team, mine, args, script=SCRIPT):
        """Runs the runner with args while the other user puts a folder of
        their own (team/theirs, with a folder of the name at the end of
        mine's way) in mine's place in team, again and again; its exit
        status, output and error output, whether the exchange went on to
        the end, and the folders at mine's place, by their owners."""
        theirs = self.folder_of(os.path.join(team, "theirs"), 0o777, OTHER_UID, OTHER_UID)
        self.folder_of(os.path.join(theirs, "reports"), 0o777, OTHER_UID, OTHER_UID)
        exchanger = doorrows.Exchanger(team, os.path.basename(mine), "theirs")
        try:
            status, out, err = run(script, args)
        finally:
            exchanging = exchanger.stop()
        owned = dict((os.stat(os.path.join(team, name)).st_uid, os.path.join(team, name))
                     for name in (os.path.basename(mine), "theirs"))
        return status, out, err, exchanging, owned

    def test_a_folder_on_the_way_whose_acl_lets_another_write_is_refused_while_that_user_swaps_it(self):
        if os.geteuid() != 0:
            self.skipTest("another user's folders are made by root only")
        # The other user passes through the test's folder, reads nothing.
        os.chmod(self.folder, 0o711)
        for number, (entries, reason) in enumerate(ACL_WRITERS):
            team = self.folder_with_acl(os.path.join(self.folder, "team-%d" % number), 0o755, entries)
            mine = self.folder_of(os.path.join(team, "mine"))
            named = self.folder_of(os.path.join(mine, "reports"))
            status, out, err, exchanging, owned = self.swapped_while_running(team, mine,
                                                                             [TESTS, "--report-dir", named])
            # The ACL lets the other user exchange the folders all along.
            self.assertTrue(exchanging, entries)
            self.assertEqual(2, status, (entries, out, err))
            self.assertEqual(REFUSED % (named, ON_ITS_WAY % (team, reason % 0o775)), err.strip(), entries)
            for folder in owned.values():
                self.assertEqual([], os.listdir(os.path.join(folder, "reports")), entries)
            self.assertEqual([], os.listdir(self.temporary), entries)

    def test_a_temporary_folder_whose_acl_lets_another_write_holds_no_private_folder(self):
        if os.geteuid() != 0:
            self.skipTest("another user's folders are made by root only")
        os.chmod(self.folder, 0o711)
        for number, (entries, reason) in enumerate(ACL_WRITERS):
            # The temporary folder itself, and a folder on its way, that the
            # other user swaps for one of their own.
            temporary = self.folder_with_acl(os.path.join(self.folder, "tmp-%d" % number), 0o755, entries)
            os.environ["TMPDIR"] = temporary
            status, out, err = run(SCRIPT, [TESTS, "--report-dir", self.report_dir])
            self.assertEqual(2, status, (entries, out, err))
            self.assertEqual("testrun: no private folder in the temporary folder %s: %s: %s: name one of yours "
                             "with TMPDIR" % (temporary, temporary, reason % 0o775), err.strip(), entries)
            self.assertEqual([], os.listdir(temporary), entries)
            team = self.folder_with_acl(os.path.join(self.folder, "team-tmp-%d" % number), 0o755, entries)
            mine = self.folder_of(os.path.join(team, "mine"), 0o700)
            os.environ["TMPDIR"] = mine
            # Python's own probe of the temporary folder, which the exchange
            # would make it give up for another, left out: the runner is
            # given the folder that TMPDIR names.
            status, out, err, exchanging, owned = self.swapped_while_running(
                team, mine, [TESTS, "--report-dir", self.report_dir],
                write_launcher(self.folder, "import os, tempfile\ntempfile.tempdir = os.environ['TMPDIR']\n"))
            self.assertTrue(exchanging, entries)
            self.assertEqual(2, status, (entries, out, err))
            self.assertEqual("testrun: no private folder in the temporary folder %s: %s: %s: name one of yours "
                             "with TMPDIR" % (mine, team, reason % 0o775), err.strip(), entries)
            self.assertEqual([], os.listdir(owned[0]), entries)
            self.assertEqual(["reports"], os.listdir(owned[OTHER_UID]), entries)
            self.assertFalse(os.path.exists(self.report_dir), entries)


class HeldReportFolderTest(OwnFilesTestCase):
    """Every file that the run writes into the report folder, the system's
    reports and the IDE's documents and exports among them, goes into the
    folder that the run held, whatever a folder above it does meanwhile:
    here the user's own folder on its way has its name exchanged with
    another folder's, again and again, for the whole run."""

    def test_every_file_of_the_run_lands_in_the_folder_held(self):
        team = os.path.join(self.folder, "team")
        for name in ("team", "team/mine", "team/mine/reports", "team/other", "team/other/reports"):
            os.mkdir(os.path.join(self.folder, name))
        named = os.path.join(team, "mine", "reports")
        exchanger = doorrows.Exchanger(team, "mine", "other", uid=None)
        try:
            status, out, err = run(SCRIPT, ["--report-dir", named])
        finally:
            exchanging = exchanger.stop()
        self.assertTrue(exchanging)
        # The example's tests: one fails on purpose.
        self.assertEqual(1, status, out + err)
        # The run held the folder that had the name as it began; the other
        # gets nothing.
        folders = [os.path.join(team, name, "reports") for name in ("mine", "other")]
        landed = [folder for folder in folders if os.listdir(folder)]
        self.assertEqual(1, len(landed), [os.listdir(folder) for folder in folders])
        landed = landed[0]
        # The reports, their stylesheets, the page, the documents that the
        # tests save and the groups' coverage exports.
        names = os.listdir(landed)
        for name in ("report.xml", "report-embedded.xml", "report.yaml", "report.csv", "report-config.csv",
                     "report-statistics.csv", "report.html", "velmoraTestReport.xslt", "blue.css"):
            self.assertIn(name, names)
        self.assertTrue([name for name in names if name.endswith(".trd")], names)
        self.assertTrue([name for name in names if name.endswith(".xml") and not name.startswith("report")],
                        names)
        self.assertEqual([], [name for name in names if name.endswith(("~", ".xjrf"))])
        self.assertEqual([], os.listdir(self.temporary))


class PageTest(OwnFilesTestCase):
    """report.html and the embedding report are made from the runner's own
    copies of the stylesheets, which nothing in the report folder replaces,
    and the stylesheet may write no file."""

    def test_a_stylesheet_that_writes_a_file_makes_no_page_and_writes_nothing(self):
        written = os.path.join(self.folder, "written-by-the-stylesheet")
        with open(os.path.join(self.folder, "writing.xslt"), "w") as xslt:
            xslt.write(WRITING_XSLT % (written, "the writing stylesheet's page"))
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write("reportConfig: {xsltFull: writing.xslt}\n"
                       "testCases:\n"
                       "  tests:\n"
                       "  - id: push-one\n"
                       "    func: [rb_push, [5], rv]\n")
        status, out, err = run(SCRIPT, [tests, "--program", RING, "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        self.assertFalse(os.path.exists(written), out + err)
        self.assertTrue(re.search(r"^no report.html: xsltproc failed with status \d+$", out, re.MULTILINE), out)
        self.assertFalse(os.path.exists(os.path.join(self.report_dir, "report.html")))

    def test_stylesheets_put_in_the_report_folder_during_the_run_are_not_used(self):
        # Once the runner copied its stylesheets there, somebody who may
        # write the folder puts files of their own in their places.
        launcher = write_launcher(self.folder, (
            "import os\n"
            "from velmora import connect\n"
            "save = connect.CTestBench.saveTestResults\n"
            "def swap_then_save(container, config):\n"
            "    folder = os.path.dirname(config.getAbsReportFileName())\n"
            "    for name, text in ((%r, %r), ('blue.css', '/* swapped in */')):\n"
            "        with open(os.path.join(folder, name + '.new'), 'w') as out:\n"
            "            out.write(text)\n"
            "        os.rename(os.path.join(folder, name + '.new'), os.path.join(folder, name))\n"
            "    return save(container, config)\n"
            "connect.CTestBench.saveTestResults = staticmethod(swap_then_save)\n") % (
                "velmoraTestReport.xslt", WRITING_XSLT % (os.path.join(self.folder, "swapped"), "swapped in")))
        status, out, err = run(launcher, [TESTS, "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        page = read_bytes(os.path.join(self.report_dir, "report.html"))
        self.assertIn(b"push-into-empty", page)
        self.assertNotIn(b"swapped in", page)
        embedded = read_bytes(os.path.join(self.report_dir, "report-embedded.xml"))
        self.assertNotIn(b"swapped in", embedded)
        self.assertIn(read_bytes(os.path.join(SHIPPED, "blue.css")).split(b"\n")[0], embedded)
        self.assertFalse(os.path.exists(os.path.join(self.folder, "swapped")))

    def test_an_entity_that_names_a_file_loads_nothing_into_the_page(self):
        secret = os.path.join(self.folder, "secret")
        with open(secret, "w") as text:
            text.write(SECRET)
        os.chmod(secret, 0o600)
        # Somebody puts a report.xml of their own in place of the one the run
        # wrote, the report's first test ID a reference to an entity that
        # names the secret.
        launcher = write_launcher(self.folder, (
            "import os\n"
            "from velmora import connect\n"
            "save = connect.CTestBench.saveTestResults\n"
            "def save_then_plant(container, config):\n"
            "    save(container, config)\n"
            "    name = config.getAbsReportFileName()\n"
            "    if os.path.basename(name) == 'report.xml':\n"
            "        with open(name) as report:\n"
            "            text = report.read()\n"
            "        declaration, rest = text.split('\\n', 1)\n"
            "        with open(name + '.new', 'w') as out:\n"
            "            out.write(declaration + %r + rest.replace('push-into-empty', '&leak;'))\n"
            "        os.rename(name + '.new', name)\n"
            "connect.CTestBench.saveTestResults = staticmethod(save_then_plant)\n") % (
                "\n" + ENTITY % secret))
        status, out, err = run(launcher, [TESTS, "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        self.assertIn("no report.html: %s: %s" % (os.path.join(self.report_dir, "report.xml"), DECLARES),
                      out.split("\n"))
        self.assertFalse(os.path.exists(os.path.join(self.report_dir, "report.html")))
        self.assert_nowhere(SECRET, self.report_dir)

    def test_a_report_xml_put_in_place_as_xsltproc_starts_is_not_what_it_reads(self):
        secret = os.path.join(self.folder, "secret")
        with open(secret, "w") as text:
            text.write(SECRET)
        os.chmod(secret, 0o600)
        # Once the runner checked and copied report.xml, and as it starts
        # xsltproc, somebody puts a report.xml of their own in the report
        # folder, one that loads the secret.
        planted = os.path.join(self.report_dir, "report.xml")
        launcher = write_launcher(self.folder, (
            "import os, subprocess\n"
            "start = subprocess.Popen\n"
            "def plant_then_start(command, *args, **options):\n"
            "    if command[0] == 'xsltproc':\n"
            "        with open(%r) as report:\n"
            "            text = report.read()\n"
            "        declaration, rest = text.split('\\n', 1)\n"
            "        with open(%r + '.new', 'w') as out:\n"
            "            out.write(declaration + %r + rest.replace('push-into-empty', '&leak;'))\n"
            "        os.rename(%r + '.new', %r)\n"
            "    return start(command, *args, **options)\n"
            "subprocess.Popen = plant_then_start\n") % (planted, planted, "\n" + ENTITY % secret, planted, planted))
        status, out, err = run(launcher, [TESTS, "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        self.assertIn(ENTITY % secret, read_bytes(planted).decode("utf-8"))
        self.assert_nowhere(SECRET, self.report_dir)
        self.assertIn(b"push-into-empty", read_bytes(os.path.join(self.report_dir, "report.html")))

    def test_a_stylesheet_that_declares_an_entity_makes_no_page_and_no_embedding_report(self):
        secret = os.path.join(self.folder, "secret")
        with open(secret, "w") as text:
            text.write(SECRET)
        with open(os.path.join(self.folder, "entity.xslt"), "w") as xslt:
            xslt.write(ENTITY_XSLT % secret)
        tests = os.path.join(self.folder, "tests.yaml")
        with open(tests, "w") as text:
            text.write("reportConfig: {xsltFull: entity.xslt}\n"
                       "testCases:\n"
                       "  tests:\n"
                       "  - id: push-one\n"
                       "    func: [rb_push, [5], rv]\n")
        status, out, err = run(SCRIPT, [tests, "--program", RING, "--report-dir", self.report_dir])
        self.assertEqual(0, status, out + err)
        lines = out.split("\n")
        for form in ("report-embedded.xml", "report.html"):
            self.assertIn("no %s: %s: %s" % (form, os.path.join(self.folder, "entity.xslt"), DECLARES), lines)
            self.assertFalse(os.path.exists(os.path.join(self.report_dir, form)), form)
        self.assert_nowhere(SECRET, self.report_dir)

    def assert_nowhere(self, text, folder):
        for name in os.listdir(folder):
            if os.path.isfile(os.path.join(folder, name)):
                self.assertNotIn(text.encode("ascii"), read_bytes(os.path.join(folder, name)), name)


class UsersStylesheetTest(OwnFilesTestCase):
    """A file of the user's named as a stylesheet that the report names,
    in the report folder: it stays, the console says so and what was left
    out, and the page and the embedding report have the report's own."""

    def test_a_users_file_by_a_stylesheets_name_stays(self):
        elsewhere = os.path.join(self.folder, "elsewhere")
        os.mkdir(elsewhere)
        users = b"/* the user's own */\n"
        target = os.path.join(elsewhere, "target")
        with open(target, "wb") as out:
            out.write(users)
        # (what has the stylesheet's name, make it, check it is as it was)
        shapes = [
            ("the user's file", lambda path: shutil.copy(target, path), lambda path: read_bytes(path) == users),
            ("a link to a file elsewhere", lambda path: os.symlink(target, path),
             lambda path: os.readlink(path) == target and read_bytes(target) == users),
            ("a folder", os.mkdir, lambda path: os.listdir(path) == []),
        ]
        for name in ("blue.css", "velmoraTestReport.xslt"):
            for number, (what, make, unchanged) in enumerate(shapes):
                case = "%s: %s" % (name, what)
                report_dir = os.path.join(self.folder, "report-%s-%d" % (name, number))
                os.mkdir(report_dir)
                make(os.path.join(report_dir, name))
                status, out, err = run(SCRIPT, [TESTS, "--report-dir", report_dir])
                self.assertEqual(0, status, (case, out, err))
                self.assertTrue(unchanged(os.path.join(report_dir, name)), case)
                self.assertIn("kept your %s: report.xml shows with it; the copy of %s is left out" % (
                    os.path.join(report_dir, name), os.path.join(SHIPPED, name)), out.split("\n"), case)
                self.assertNotIn(b"the user's own", read_bytes(os.path.join(report_dir, "report-embedded.xml")),
                                 case)
                self.assertIn(b"push-into-empty", read_bytes(os.path.join(report_dir, "report.html")), case)
                self.assertEqual([], [left for left in os.listdir(report_dir) if left.endswith("~")], case)
                self.assertEqual([], os.listdir(self.temporary), case)

    def test_the_runners_own_copies_of_an_earlier_run_are_no_files_of_the_users(self):
        for run_number in range(2):
            status, out, err = run(SCRIPT, [TESTS, "--report-dir", self.report_dir])
            self.assertEqual(0, status, out + err)
            self.assertNotIn("kept", out, run_number)
            for name in ("blue.css", "velmoraTestReport.xslt"):
                self.assertEqual(read_bytes(os.path.join(SHIPPED, name)),
                                 read_bytes(os.path.join(self.report_dir, name)), name)


if __name__ == "__main__":
    unittest.main()
