"""The example run's reports as a reader sees them: the XML report in both
forms rendered by headless Chromium through the shipped XSLT and CSS (by
xsltproc where Chromium is missing), every XML report well-formed, and the
run's coverage export converted to Cobertura XML that validates against the
format's DTD and counts what the export counts. Python 3 only: it runs once,
for the browser's time."""

import calendar
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest
import xml.etree.ElementTree as ET
from html.parser import HTMLParser
from io import StringIO

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.normpath(os.path.join(HERE, "..", ".."))
EXAMPLES = os.path.join(REPO, "examples")
STYLESHEETS = os.path.join(EXAMPLES, "report")
REPORT_XSLT = os.path.join(STYLESHEETS, "velmoraTestReport.xslt")
COBERTURA_XSLT = os.path.join(STYLESHEETS, "velmCvrgToCobertura.xslt")
COBERTURA_DTD = os.path.join(REPO, "tests", "fixtures", "results", "cobertura-coverage-04.dtd")
BUILT_IN_PREFIX = "<built-in>"
BROWSER_TIMEOUT = 180
CONDITION_COVERAGE = re.compile(r"^(\d+)% \((\d+)/(\d+)\)$")


def tool_environment():
    """The environment for the tools: without the sanitizer runtimes that the
    test's own interpreter may have preloaded."""
    env = dict(os.environ)
    for name in ("LD_PRELOAD", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
        env.pop(name, None)
    return env


def run_tool(args, timeout=60):
    """Runs a tool; its standard output as text. A failing tool fails with
    its own message."""
    done = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          env=tool_environment(), timeout=timeout)
    if done.returncode != 0:
        raise AssertionError("%s failed (%d): %s" % (" ".join(args), done.returncode,
                                                       done.stderr.decode("utf-8", "replace")))
    return done.stdout.decode("utf-8")


def browser():
    """Chromium's path, or None where it is not installed."""
    for name in ("chromium", "chromium-browser"):
        path = shutil.which(name)
        if path:
            return path
    return None


def is_embedded(report):
    """Whether the report carries its stylesheet: the processing instruction
    on its second line names a fragment."""
    with open(report, "rb") as stream:
        stream.readline()
        return b"href='#" in stream.readline()


def render(report, profile):
    """The page of the report: Chromium's DOM after the XSLT ran, or
    xsltproc's output of the report's own processing instruction."""
    chromium = browser()
    if chromium is None:
        return run_tool(["xsltproc", report])
    args = [chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
            "--user-data-dir=" + profile, "--dump-dom"]
    if not is_embedded(report):
        # The referenced stylesheet is another file: reading it from a file
        # URL is refused without this switch.
        args.append("--allow-file-access-from-files")
    args.append("file://" + os.path.abspath(report))
    return run_tool(args, timeout=BROWSER_TIMEOUT)


def is_true(text):
    return (text or "").strip() in ("1", "true")


def test_status(element):
    if is_true(element.findtext("isException")):
        return "error"
    return "failed" if is_true(element.findtext("isError")) else "passed"


def group_status(element):
    if is_true(element.findtext("isGroupException")):
        return "error"
    return "failed" if is_true(element.findtext("isGroupError")) else "passed"


class ReportContent(object):
    """What a report holds, read from its XML."""

    def __init__(self, path):
        main = ET.parse(path).getroot().find("main")
        self.config = main.find("reportConfig")
        self.tests = [(t.findtext("testId"), test_status(t)) for t in main.findall("testResult")]
        self.groups = [(g.findtext("id"), group_status(g)) for g in main.findall("groupResult")]
        self.statistics = [(s.tag, s.text.strip()) for s in main.find("reportStatistic")]

    def css_name(self):
        name = (self.config.findtext("cssFile") or "").strip()
        if name.startswith(BUILT_IN_PREFIX):
            name = name[len(BUILT_IN_PREFIX):].strip()
        return name or "blue.css"


class ReportPage(HTMLParser):
    """What the rendered page shows, by the marks the XSLT puts on it;
    everything else (the browser's XSLT deprecation banner among it) is
    passed over."""

    def __init__(self, html):
        HTMLParser.__init__(self, convert_charrefs=True)
        self.test_rows = []
        self.test_blocks = []
        self.groups = []
        self.statistics = []
        self.failed_sections = {}
        self.style_text = None
        self.css_link = None
        self._statistic = None
        self._text = None
        self._in_style = False
        self._test = None
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        classes = (attrs.get("class") or "").split()
        if tag == "tr" and "data-test-id" in attrs:
            self.test_rows.append((attrs["data-test-id"], attrs.get("data-status")))
        elif tag == "div" and "testResult" in classes:
            self._test = attrs.get("data-test-id")
            self.test_blocks.append((self._test, attrs.get("data-status")))
            self.failed_sections.setdefault(self._test, set())
        elif tag == "div" and "groupResult" in classes:
            self.groups.append((attrs.get("data-group-id"), attrs.get("data-status")))
        elif tag == "tr" and "data-statistic" in attrs:
            self._statistic = attrs["data-statistic"]
        elif tag == "td" and self._statistic is not None:
            self._text = ""
        elif tag == "span" and "failedSection" in classes and self._test is not None:
            self.failed_sections[self._test].add(attrs.get("data-section"))
        elif tag == "style" and attrs.get("id") == "velmoraReportStyle":
            self._in_style = True
            self.style_text = ""
        elif tag == "link" and attrs.get("id") == "velmoraReportStyle":
            self.css_link = attrs.get("href")

    def handle_endtag(self, tag):
        if tag == "td" and self._text is not None:
            self.statistics.append((self._statistic, self._text.strip()))
            self._text = None
            self._statistic = None
        elif tag == "style":
            self._in_style = False

    def handle_data(self, data):
        if self._text is not None:
            self._text += data
        if self._in_style:
            self.style_text += data


class ReportViewChecks(object):
    """The checks, over the reports and the coverage export in
    self.folder: self.reports (XML report paths) and self.coverage_export."""

    def check_page(self, report, is_browser=True):
        """Renders the report (by xsltproc when is_browser is false) and
        compares the page with the report; both."""
        content = ReportContent(report)
        if is_browser:
            profile = tempfile.mkdtemp(prefix="velm-chromium-")
            try:
                page = ReportPage(render(report, profile))
            finally:
                shutil.rmtree(profile, ignore_errors=True)
        else:
            page = ReportPage(run_tool(["xsltproc", report]))
        self.assertEqual(content.tests, page.test_rows)
        self.assertEqual(content.tests, page.test_blocks)
        self.assertEqual(content.groups, page.groups)
        self.assertEqual(content.statistics, page.statistics)
        for test_id, status in content.tests:
            self.assertEqual(status != "passed", bool(page.failed_sections[test_id]), test_id)
        with open(report) as stream:
            report_text = stream.read()
        if is_embedded(report):
            with open(REPORT_XSLT) as xslt:
                self.assertIn(xslt.read().split("\n", 1)[1], report_text)
            with open(os.path.join(STYLESHEETS, content.css_name())) as css:
                first_rule = [line for line in css.read().split("\n") if line.endswith("{")][0]
            self.assertIn(first_rule, page.style_text)
        else:
            href = re.search(r'<\?xml-stylesheet type="text/xsl" href="([^"]*)"\?>', report_text).group(1)
            self.assertEqual(os.path.basename(REPORT_XSLT), href)
            with open(REPORT_XSLT) as shipped, open(os.path.join(os.path.dirname(report), href)) as beside:
                self.assertEqual(shipped.read(), beside.read())
            self.assertEqual(content.css_name(), page.css_link)
            with open(os.path.join(STYLESHEETS, page.css_link)) as shipped, \
                    open(os.path.join(os.path.dirname(report), page.css_link)) as beside:
                self.assertEqual(shipped.read(), beside.read())
        return content, page

    def check_well_formed(self, path):
        run_tool(["xmllint", "--noout", path])

    def check_cobertura(self, export, converted):
        """Validates the Cobertura form of the export against the DTD and
        compares its counts with the export's statistics read by
        CCoverageData2; the root element of the Cobertura form."""
        from velmora import connect
        run_tool(["xmllint", "--noout", "--dtdvalid", COBERTURA_DTD, converted])
        root = ET.parse(converted).getroot()
        data = connect.CCoverageData2.createInstance(export, True)
        try:
            total = data.getRoot()
            info = data.getCoverageMetaInfo()
            expected = {
                "lines-valid": total.getLinesAll(),
                "lines-covered": total.getLinesExecuted(),
                "branches-valid": 2 * total.getConditionsAll(),
                "branches-covered": (total.getConditionsTrue() + total.getConditionsFalse() +
                                     2 * total.getConditionsBoth()),
            }
            date_time = (info.getDate(), info.getTime()) if info is not None else ("", "")
        finally:
            data.closeParser()
        self.assertEqual(expected, dict((name, int(root.get(name))) for name in expected))
        self.assertGreater(expected["lines-valid"], 0)
        self.assertAlmostEqual(float(expected["lines-covered"]) / expected["lines-valid"],
                               float(root.get("line-rate")), places=4)
        if expected["branches-valid"]:
            self.assertAlmostEqual(float(expected["branches-covered"]) / expected["branches-valid"],
                                   float(root.get("branch-rate")), places=4)
        # The lines of the classes count what the totals count.
        lines = root.findall("./packages/package/classes/class/lines/line")
        self.assertEqual(expected["lines-valid"], len(lines))
        self.assertEqual(expected["lines-covered"], len([line for line in lines if int(line.get("hits")) > 0]))
        branches = [CONDITION_COVERAGE.match(line.get("condition-coverage"))
                    for line in lines if line.get("branch") == "true"]
        self.assertTrue(all(branches))
        self.assertEqual(expected["branches-valid"], sum(int(match.group(3)) for match in branches))
        self.assertEqual(expected["branches-covered"], sum(int(match.group(2)) for match in branches))
        for match in branches:
            self.assertEqual(100 * int(match.group(2)) // int(match.group(3)), int(match.group(1)))
        self.assertEqual(str(timestamp_of(*date_time)), root.get("timestamp"))
        return root


def timestamp_of(date, time):
    """Milliseconds since 1970 of an export's date and time, read as UTC; 0
    without a date."""
    if not date:
        return 0
    year, month, day = [int(part) for part in date.split("-")]
    hours, minutes, seconds = [int(part) for part in time.split(":")] if time else (0, 0, 0)
    return calendar.timegm((year, month, day, hours, minutes, seconds)) * 1000


FIXTURES = os.path.join(REPO, "tests", "fixtures")


class CoberturaFixtureTest(ReportViewChecks, unittest.TestCase):
    """The conversion of a small export: function lines with conditions and
    two functions on one line, a module with only source lines and
    instruction markers, two download files."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-cobertura-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_lines_and_conditions_come_out_per_download_file_source_file_and_function(self):
        export = os.path.join(FIXTURES, "results", "coverage-export-lines.xml")
        converted = os.path.join(self.folder, "cobertura.xml")
        run_tool(["xsltproc", "--output", converted, COBERTURA_XSLT, export])
        root = self.check_cobertura(export, converted)
        self.assertEqual(["/src/", "/boot/"], [source.text for source in root.findall("./sources/source")])
        packages = root.findall("./packages/package")
        self.assertEqual([("app.elf", ["mathx.c", "geometry.c"]), ("boot.elf", ["start.c"])],
                         [(p.get("name"), [c.get("filename") for c in p.findall("./classes/class")])
                          for p in packages])
        mathx = packages[0].find("./classes/class")
        self.assertEqual(["factorial", "clamp", "two", "one"],
                         [method.get("name") for method in mathx.findall("./methods/method")])
        # Two functions on one line: one line of the class, executed as the second one was.
        self.assertEqual([("14", "3")], [(line.get("number"), line.get("hits"))
                                         for line in mathx.findall("./lines/line[@number='14']")])
        self.assertEqual([("10", "1", "25% (1/4)"), ("11", "0", None), ("12", "1", None)],
                         [(line.get("number"), line.get("hits"), line.get("condition-coverage"))
                          for line in mathx.findall("./methods/method[2]/lines/line")])
        geometry = packages[0].findall("./classes/class")[1]
        self.assertEqual([("20", "1", None), ("21", "1", "50% (1/2)"), ("22", "0", None)],
                         [(line.get("number"), line.get("hits"), line.get("condition-coverage"))
                          for line in geometry.findall("./lines/line")])
        self.assertEqual(("0.75", "0.5", "0"), (root.get("line-rate"), root.get("branch-rate"), root.get("timestamp")))
        self.assertEqual(("0", "1"), (packages[1].get("line-rate"), packages[1].get("branch-rate")))

    def test_the_timestamp_is_the_exports_date_and_time(self):
        converted = os.path.join(self.folder, "tree.xml")
        run_tool(["xsltproc", "--output", converted, COBERTURA_XSLT,
                  os.path.join(FIXTURES, "analyzers", "coverage", "tree.xml")])
        self.assertEqual(str(timestamp_of("2026-12-14", "02:35:07")), ET.parse(converted).getroot().get("timestamp"))
        self.assertEqual(1797215707000, timestamp_of("2026-12-14", "02:35:07"))


class ErrorsOnlyReportViewTest(ReportViewChecks, unittest.TestCase):
    """An errors-only report has no failure flags: the page takes the failed
    parts from what the report holds. Rendered by xsltproc; the browser's
    rendering is the example's."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-reportview-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_failed_parts_are_marked_without_flags(self):
        report = os.path.join(self.folder, "report.xml")
        shutil.copy(os.path.join(FIXTURES, "results", "reportview-errors-only.xml"), report)
        for name in ("velmoraTestReport.xslt", "gray.css"):
            shutil.copy(os.path.join(STYLESHEETS, name), self.folder)
        content, page = self.check_page(report, is_browser=False)
        self.assertEqual([("adds", "passed"), ("adds-wrong", "failed"), ("adds-late", "error")], content.tests)
        self.assertEqual({"adds": set(),
                          "adds-wrong": set(["assertResults", "coverage", "codeProfiler", "scriptErrors",
                                             "stubResults", "testPoints", "stackUsage"]),
                          "adds-late": set(["exception", "targetException"])}, page.failed_sections)
        self.assertEqual("gray.css", page.css_link)


class ExampleReportViewTest(ReportViewChecks, unittest.TestCase):
    """The demo's run (examples/testrun_example.py) once, into a report
    folder of its own; then its reports and its coverage export."""

    @classmethod
    def setUpClass(cls):
        import simsupport
        sys.path.insert(0, EXAMPLES)
        try:
            import testrun_example
            import cobertura_example
        finally:
            del sys.path[0]
        cls.cobertura_example = cobertura_example
        cls.folder = tempfile.mkdtemp(prefix="velm-reportview-")
        cls.saved_env = dict((name, os.environ.get(name)) for name in simsupport.ENVIRONMENT)
        for name in simsupport.ENVIRONMENT[1:]:
            os.environ.pop(name, None)
        printed = StringIO()
        try:
            simulator = os.path.join(cls.folder, "sim")
            os.mkdir(simulator)
            shutil.copy(simsupport.simulator_path(), simulator)
            os.environ["DUVALINK_PATH"] = simulator
            cls.report_dir = os.path.join(cls.folder, "report")
            sys.stdout, saved = printed, sys.stdout
            try:
                cls.status = testrun_example.main(["--report-dir", cls.report_dir])
            finally:
                sys.stdout = saved
        except Exception:
            # tearDownClass is not called when this fails.
            sys.stderr.write(printed.getvalue())
            cls.tearDownClass()
            raise
        cls.printed = printed.getvalue()

    @classmethod
    def tearDownClass(cls):
        for name, value in cls.saved_env.items():
            if value is None:
                os.environ.pop(name, None)
            else:
                os.environ[name] = value
        shutil.rmtree(cls.folder, ignore_errors=True)

    def setUp(self):
        self.assertEqual(0, self.status, self.printed)

    def check_example_page(self, name):
        content, page = self.check_page(os.path.join(self.report_dir, name))
        statuses = set(status for _, status in content.tests)
        # The example fails on purpose, so both marks are checked.
        self.assertIn("passed", statuses)
        self.assertTrue(statuses & set(["failed", "error"]))
        self.assertGreaterEqual(len(content.groups), 3)
        return content

    def test_the_report_that_names_its_stylesheet_renders_every_test_statistic_and_group(self):
        content = self.check_example_page("report.xml")
        self.assertFalse(is_embedded(os.path.join(self.report_dir, "report.xml")))
        self.assertEqual(len(content.tests), int(dict(content.statistics)["noOfTests"]))

    def test_the_report_that_embeds_its_stylesheet_renders_the_same(self):
        self.assertTrue(is_embedded(os.path.join(self.report_dir, "report-embedded.xml")))
        embedded = self.check_example_page("report-embedded.xml")
        referenced = ReportContent(os.path.join(self.report_dir, "report.xml"))
        self.assertEqual((referenced.tests, referenced.groups, referenced.statistics),
                         (embedded.tests, embedded.groups, embedded.statistics))

    def test_every_xml_report_is_well_formed(self):
        written = sorted(name for name in os.listdir(self.report_dir) if name.endswith(".xml"))
        self.assertTrue(set(["report.xml", "report-embedded.xml"]) <= set(written), written)
        for name in written:
            self.check_well_formed(os.path.join(self.report_dir, name))

    def test_the_coverage_export_converts_to_cobertura_that_validates_and_counts_the_same(self):
        export = os.path.join(self.report_dir, "arithmetic-coverage.xml")
        converted = os.path.join(self.folder, "arithmetic-cobertura.xml")
        printed = StringIO()
        sys.stdout, saved = printed, sys.stdout
        try:
            self.assertEqual(0, self.cobertura_example.main([export, converted]))
        finally:
            sys.stdout = saved
        root = self.check_cobertura(export, converted)
        self.assertNotEqual("0", root.get("timestamp"))
        self.assertTrue(root.findall(".//method/lines/line"))


if __name__ == "__main__":
    unittest.main()
