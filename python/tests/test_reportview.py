"""The example run's reports as a reader sees them: the report that embeds
its stylesheets and the HTML page of the one that names them, each opened
by headless Chromium as a user opens it (by xsltproc where Chromium is
missing), and checked for what the reader meets: the report's tests, groups
and statistics, readable status badges, unique ids, plain function names,
coverage criteria as percentages and of the profiler only the rows with
limits. Every XML report well-formed, and the run's coverage export converted
to Cobertura XML that validates against the format's DTD and counts what the
export counts. Python 3 only: it runs once, for the browser's time."""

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


def render(path, profile):
    """The page as a user opens it: Chromium's DOM of the file (an XML report
    that embeds its stylesheet, or an HTML page) with no switch that widens
    what a page may do; xsltproc's output of the report, or the page itself,
    where Chromium is missing."""
    chromium = browser()
    if chromium is None:
        if path.endswith(".html"):
            with open(path) as stream:
                return stream.read()
        return run_tool(["xsltproc", path])
    return run_tool([chromium, "--headless", "--no-sandbox", "--disable-gpu", "--no-first-run",
                     "--user-data-dir=" + profile, "--dump-dom", "file://" + os.path.abspath(path)],
                    timeout=BROWSER_TIMEOUT)


def html_page(report):
    """The HTML page of a report that names its stylesheet: report.html
    beside it where the run wrote one, else xsltproc's page written beside
    it, so that the page finds the stylesheet the report names."""
    folder = os.path.dirname(report)
    page = os.path.join(folder, "report.html")
    if os.path.basename(report) == "report.xml" and os.path.exists(page):
        return page
    page = os.path.join(folder, os.path.splitext(os.path.basename(report))[0] + "-xsltproc.html")
    run_tool(["xsltproc", "--output", page, report])
    return page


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


COVERAGE_CRITERIA = ("bytesExecuted", "sourceLinesExecuted", "branchesExecuted", "branchesTaken",
                     "branchesNotTaken", "branchesBoth")
QUALIFIED_NAME = re.compile(r'^(?:"?([^"#]+)"?#)?"?([^",]*)"?(?:,,.*)?$')


def plain_function(name):
    """A qualified function name as the page shows it: the name, then its
    file."""
    match = QUALIFIED_NAME.match(name)
    if match is None or name.startswith("#"):
        return name.split(",,")[0]
    return " ".join(part for part in (match.group(2), match.group(1)) if part)


def percent(value):
    """A percentage as the page writes it: at most one decimal."""
    if value < 0:
        return "-"
    return ("%.1f" % value).rstrip("0").rstrip(".") + " %"


def coverage_rows(items):
    """The criteria of coverage checks: (function, criterion, status,
    expected, measured) with the percentages as the page writes them. A full
    report writes fractions and a flag per criterion; an errors-only report
    percentages of the failing criteria."""
    rows = []
    for item in items:
        is_full = item.find("isError") is not None
        scale = 100 if is_full else 1
        for criterion in COVERAGE_CRITERIA:
            values = item.find(criterion)
            if values is None:
                continue
            flag = "is" + criterion[0].upper() + criterion[1:] + "Error"
            is_failed = not is_full or is_true(item.findtext(flag))
            rows.append((item.findtext("funcName"), criterion, "failed" if is_failed else "passed",
                         percent(float(values.findtext("expected")) * scale),
                         percent(float(values.findtext("measuredRel")) * scale)))
    return rows


def profiler_rows(test):
    """The rows of a test result's profiler that have a limit, per area its
    heading row first: (area, limit, status)."""
    rows = []
    areas = test.findall("profiler/codeProfiler/item") + test.findall("profiler/dataProfiler/item") + \
        test.findall("codeProfiler/item") + test.findall("dataProfiler/item")
    for area in areas:
        name = area.findtext("funcName") or area.findtext("varName")
        limited = []
        for kind in area.findall("measuredProfilerResults/item/*"):
            values = [kind] if kind.tag == "hits" else list(kind)
            for value in values:
                if (value.findtext("expectedLowerBound") or value.findtext("expectedUpperBound")):
                    limit = "hits" if kind.tag == "hits" else kind.tag + " " + value.tag
                    status = "passed" if value.findtext("result") == "ERR_NONE" else "failed"
                    limited.append((name, limit, status))
        if limited:
            rows += [(name, None, None)] + limited
    return rows


class ReportContent(object):
    """What a report holds, read from its XML."""

    def __init__(self, path):
        main = ET.parse(path).getroot().find("main")
        self.config = main.find("reportConfig")
        self.tests = [(t.findtext("testId"), test_status(t)) for t in main.findall("testResult")]
        self.groups = [(g.findtext("id"), group_status(g)) for g in main.findall("groupResult")]
        self.statistics = [(s.tag, s.text.strip()) for s in main.find("reportStatistic")]
        self.functions = dict((t.findtext("testId"), t.findtext("function")) for t in main.findall("testResult"))
        self.qualified_functions = [item.findtext("qualFuncName")
                                    for item in main.findall("groupResult/resultData/funcStats/item")]
        self.coverage = dict((t.findtext("testId"), coverage_rows(t.findall("coverage/results/item") +
                                                                 t.findall("coverage/item")))
                             for t in main.findall("testResult"))
        self.coverage.update((("group", g.findtext("id")),
                              coverage_rows(g.findall("resultData/coverageAll") +
                                            g.findall("resultData/coverageTestedOnly")))
                             for g in main.findall("groupResult"))
        self.profiler = dict((t.findtext("testId"), profiler_rows(t)) for t in main.findall("testResult"))

    def css_name(self):
        name = (self.config.findtext("cssFile") or "").strip()
        if name.startswith(BUILT_IN_PREFIX):
            name = name[len(BUILT_IN_PREFIX):].strip()
        return name or "blue.css"


VOID_ELEMENTS = frozenset(["area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta",
                            "source", "track", "wbr"])
PROFILER_SECTIONS = frozenset(["profiler", "codeProfiler", "dataProfiler"])


class Element(object):
    """An element of the page with its ancestors, for the style checks."""

    def __init__(self, tag, attrs, parent):
        self.tag = tag
        self.attrs = attrs
        self.classes = set((attrs.get("class") or "").split())
        self.parent = parent

    def ancestor(self, tag, attribute=None):
        """The nearest ancestor (or self) with the tag and the attribute."""
        element = self
        while element is not None and not (element.tag == tag and (attribute is None or attribute in element.attrs)):
            element = element.parent
        return element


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
        self.ids = []
        # The status cells of the overview tables: (status of the row, cell).
        self.status_cells = []
        # The texts shown for functions: (where, key, text).
        self.function_texts = []
        # Per test id and ("group", group id): (function, criterion, status,
        # [cell texts]) of its coverage tables.
        self.coverage_rows = {}
        # Per test: the rows of its profiler section outside the collapsed
        # parts, as (area, limit, status).
        self.profiler_rows = {}
        self._statistic = None
        self._text = None
        self._in_style = False
        self._test = None
        self._block = None
        self._element = None
        self._captures = []
        self.feed(html)
        self.close()

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        element = Element(tag, attrs, self._element)
        if tag not in VOID_ELEMENTS:
            self._element = element
        classes = element.classes
        if "id" in attrs:
            self.ids.append(attrs["id"])
        if tag == "tr" and "data-test-id" in attrs:
            self.test_rows.append((attrs["data-test-id"], attrs.get("data-status")))
        elif tag == "div" and "testResult" in classes:
            self._test = self._block = attrs.get("data-test-id")
            self.test_blocks.append((self._test, attrs.get("data-status")))
            self.failed_sections.setdefault(self._test, set())
            self.coverage_rows[self._test] = []
            self.profiler_rows[self._test] = []
        elif tag == "div" and "groupResult" in classes:
            self._test = None
            self._block = ("group", attrs.get("data-group-id"))
            self.coverage_rows[self._block] = []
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
        self._mark(element)

    def _mark(self, element):
        """Collects what the checks look at inside the tables and sections."""
        tag, attrs, parent = element.tag, element.attrs, element.parent
        row = parent.ancestor("tr") if parent is not None else None
        if tag == "td" and row is not None:
            column = row.columns = getattr(row, "columns", -1) + 1
            table = row.ancestor("table")
            if "status" in element.classes and "overview" in table.classes:
                self.status_cells.append((row.attrs.get("class"), element))
            elif column == 0 and "data-function" in row.attrs:
                self._capture(element, "funcStats", row.attrs["data-function"])
            elif column == 1 and "data-test-id" in row.attrs:
                self._capture(element, "testRow", row.attrs["data-test-id"])
            elif "data-criterion" in row.attrs:
                self._capture(element, "cell", row.cells)
        elif tag == "span" and "function" in element.classes and self._test is not None:
            self._capture(element, "testBlock", self._test)
        elif tag == "tr" and "data-criterion" in attrs:
            element.cells = []
            self.coverage_rows[self._block].append((element.ancestor("table", "data-function").attrs["data-function"],
                                                   attrs["data-criterion"], attrs.get("data-status"),
                                                   element.cells))
        if tag == "tr" and self._test is not None:
            chain = list(self._chain(element))
            sections = [e.attrs["data-section"] for e in chain if e.tag == "details" and "data-section" in e.attrs]
            if sections and sections[0] in PROFILER_SECTIONS and \
                    not [e for e in chain if e.tag == "details" and "allValues" in e.classes]:
                areas = [e.attrs["data-area"] for e in chain if "data-area" in e.attrs]
                self.profiler_rows[self._test].append((areas[0] if areas else None, attrs.get("data-limit"),
                                                       attrs.get("data-status")))

    @staticmethod
    def _chain(element):
        while element is not None:
            yield element
            element = element.parent

    def _capture(self, element, kind, key):
        self._captures.append([kind, key, element, ""])

    def handle_endtag(self, tag):
        if tag == "td" and self._text is not None:
            self.statistics.append((self._statistic, self._text.strip()))
            self._text = None
            self._statistic = None
        elif tag == "style":
            self._in_style = False
        if tag in VOID_ELEMENTS:
            return
        element = self._element
        while element is not None and element.tag != tag:
            element = element.parent
        if element is None:
            return
        for capture in [c for c in self._captures if c[2] is element]:
            self._captures.remove(capture)
            kind, key, _, text = capture
            text = " ".join(text.split())
            if kind == "cell":
                key.append(text)
            else:
                self.function_texts.append((kind, key, text))
        self._element = element.parent

    def handle_data(self, data):
        if self._text is not None:
            self._text += data
        if self._in_style:
            self.style_text += data
        for capture in self._captures:
            capture[3] += data


CSS_RULE = re.compile(r"([^{}]+)\{([^{}]*)\}")
CSS_COMPOUND = re.compile(r"^([a-z][a-z0-9]*)?((?:[.#][-\w]+)*)$")
CSS_COLOUR = re.compile(r"#([0-9a-fA-F]{6}|[0-9a-fA-F]{3})\b")
BADGE_CONTRAST = 4.5


class StyleSheet(object):
    """The cascade of a report's CSS, as far as the colours of an element
    need it: selectors of tags, classes and ids with the descendant
    combinator (a CSS that an embedded report carries holds no '>'), and
    the colours written as hex."""

    def __init__(self, text):
        self.rules = []
        text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
        for order, match in enumerate(CSS_RULE.finditer(text)):
            declarations = dict((name.strip(), value.strip()) for name, _, value in
                                (part.partition(":") for part in match.group(2).split(";") if ":" in part))
            for selector in match.group(1).split(","):
                compounds = [self.compound(part) for part in selector.split()]
                specificity = (sum(len(ids) for _, ids, _ in compounds),
                               sum(len(classes) for _, _, classes in compounds),
                               len([tag for tag, _, _ in compounds if tag]))
                self.rules.append((specificity, order, compounds, declarations))

    @staticmethod
    def compound(text):
        match = CSS_COMPOUND.match(text)
        if match is None:
            raise AssertionError("a selector the check does not know: " + text)
        parts = re.findall(r"([.#])([-\w]+)", match.group(2))
        return (match.group(1), set(name for kind, name in parts if kind == "#"),
                set(name for kind, name in parts if kind == "."))

    @staticmethod
    def fits(compound, element):
        tag, ids, classes = compound
        return (tag is None or tag == element.tag) and ids <= set([element.attrs.get("id")]) and \
            classes <= element.classes

    def matches(self, compounds, element):
        if not self.fits(compounds[-1], element):
            return False
        ancestor = element.parent
        for compound in reversed(compounds[:-1]):
            while ancestor is not None and not self.fits(compound, ancestor):
                ancestor = ancestor.parent
            if ancestor is None:
                return False
            ancestor = ancestor.parent
        return True

    def declared(self, element, names):
        """The winning value of the properties on the element itself."""
        found = [(specificity, order, declarations[name]) for specificity, order, compounds, declarations in self.rules
                 for name in names if name in declarations and self.matches(compounds, element)]
        return max(found)[2] if found else None

    def colour(self, element):
        """The text colour: declared, else inherited."""
        while element is not None:
            value = self.declared(element, ("color",))
            if value is not None:
                return rgb(value)
            element = element.parent
        return (0, 0, 0)

    def background(self, element):
        """The colour behind the element's text: its own or the nearest
        ancestor's."""
        while element is not None:
            value = self.declared(element, ("background", "background-color"))
            if value is not None and CSS_COLOUR.search(value):
                return rgb(value)
            element = element.parent
        return (255, 255, 255)


def rgb(value):
    text = CSS_COLOUR.search(value).group(1)
    if len(text) == 3:
        text = "".join(digit * 2 for digit in text)
    return tuple(int(text[i:i + 2], 16) for i in (0, 2, 4))


def contrast(first, second):
    """The contrast ratio of two colours as the accessibility guidelines
    define it."""
    def luminance(colour):
        linear = [c / 255.0 / 12.92 if c <= 10 else ((c / 255.0 + 0.055) / 1.055) ** 2.4 for c in colour]
        return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2]
    light, dark = sorted((luminance(first), luminance(second)), reverse=True)
    return (light + 0.05) / (dark + 0.05)


class ReportViewChecks(object):
    """The checks, over the reports and the coverage export in
    self.folder: self.reports (XML report paths) and self.coverage_export."""

    def check_page(self, report, is_browser=True):
        """Renders the report as a user opens it (the embedding form itself,
        the other by its HTML page; by xsltproc when is_browser is false) and
        compares the page with the report; both."""
        content = ReportContent(report)
        if is_browser:
            profile = tempfile.mkdtemp(prefix="velm-chromium-")
            try:
                page = ReportPage(render(report if is_embedded(report) else html_page(report), profile))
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
        if is_embedded(report):
            style = page.style_text
        else:
            with open(os.path.join(os.path.dirname(report), page.css_link)) as css:
                style = css.read()
        self.check_view(content, page, StyleSheet(style))
        return content, page

    def check_view(self, content, page, style):
        """What a reader meets on the page."""
        self.check_ids(page)
        self.check_badges(content, page, style)
        self.check_function_names(content, page)
        self.check_coverage(content, page)
        self.check_profiler(content, page)

    def check_ids(self, page):
        """Each id names one element."""
        self.assertEqual([], sorted(set(name for name in page.ids if page.ids.count(name) > 1)))

    def check_badges(self, content, page, style):
        """The text of every status badge of the overview tables stands out
        from the badge's colour."""
        self.assertEqual(len(content.tests) + len(content.groups), len(page.status_cells))
        for status, cell in page.status_cells:
            colours = (style.colour(cell), style.background(cell))
            self.assertGreaterEqual(contrast(*colours), BADGE_CONTRAST, "%s badge: %s on %s" % ((status,) + colours))

    def check_function_names(self, content, page):
        """Functions are shown by their plain name with their file beside."""
        expected = [("funcStats", name, plain_function(name)) for name in content.qualified_functions] + \
            [(where, test_id, plain_function(content.functions[test_id]))
             for where in ("testRow", "testBlock") for test_id, _ in content.tests]
        self.assertEqual(sorted(expected), sorted(page.function_texts))

    def check_coverage(self, content, page):
        """Each coverage criterion shows its expected and measured
        percentage, marked failed by its own result only."""
        self.assertEqual(set(content.coverage), set(page.coverage_rows))
        for key, rows in page.coverage_rows.items():
            self.assertEqual(content.coverage[key],
                             [(function, criterion, status, cells[0], cells[1].split(" (")[0])
                              for function, criterion, status, cells in rows], key)
            for _, _, status, cells in rows:
                self.assertEqual(status, cells[2])

    def check_profiler(self, content, page):
        """Of the profiler only the rows with limits are open, under their
        area's heading row."""
        for test_id, _ in content.tests:
            self.assertEqual(content.profiler[test_id], page.profiler_rows[test_id], test_id)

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


class RingBufferReportViewTest(ReportViewChecks, unittest.TestCase):
    """The report that the writer emits for the ring buffer's tests and
    program in fixtures/reportview (gray look): functions of ctrl.c of
    app.lst under their qualified names, a coverage check with one failing
    criterion, a profiler area with passing and failing limits and one
    without limits, a group and the tests' root with the same id. Rendered
    from its HTML page."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-reportview-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_page_shows_plain_functions_coverage_percentages_and_the_profilers_limits(self):
        report = os.path.join(self.folder, "report.xml")
        shutil.copy(os.path.join(HERE, "fixtures", "reportview", "ringbuffer-report.xml"), report)
        for name in ("velmoraTestReport.xslt", "gray.css"):
            shutil.copy(os.path.join(STYLESHEETS, name), self.folder)
        content, page = self.check_page(report)
        self.assertEqual([("push-one", "failed"), ("pop-one", "passed")], content.tests)
        self.assertEqual(['"ctrl.c#"rb_push,,app.lst', '"ctrl.c#"rb_pop,,app.lst', '"ctrl.c#"rb_push,,app.lst'],
                         content.qualified_functions)
        self.assertEqual(["rb_push ctrl.c", "rb_pop ctrl.c", "rb_push ctrl.c"],
                         [text for where, _, text in page.function_texts if where == "funcStats"])
        self.assertEqual([("rb_push", "bytesExecuted", "passed", ["60 %", "93.9 % (248 of 264)", "passed"]),
                          ("rb_push", "sourceLinesExecuted", "failed", ["100 %", "85.7 % (6 of 7)", "failed"]),
                          ("rb_push", "branchesExecuted", "passed", ["50 %", "100 % (1 of 1)", "passed"]),
                          ("rb_push", "branchesTaken", "passed", ["0 %", "0 % (0 of 1)", "passed"]),
                          ("rb_push", "branchesNotTaken", "passed", ["0 %", "100 % (1 of 1)", "passed"]),
                          ("rb_push", "branchesBoth", "passed", ["0 %", "0 % (0 of 1)", "passed"])],
                         page.coverage_rows["push-one"])
        self.assertEqual([("rb_push,,app.lst", None, None),
                          ("rb_push,,app.lst", "netTimeStatus maxTime", "passed"),
                          ("rb_push,,app.lst", "grossTimeStatus minTime", "failed"),
                          ("rb_push,,app.lst", "hits", "passed")], page.profiler_rows["push-one"])


class MarkupInStyleSheetViewTest(ReportViewChecks, unittest.TestCase):
    """A style sheet that holds what is markup in XML ('&', '<' and the end
    of a CDATA section), embedded into a report: the report stays
    well-formed and its page gets the style sheet as it was written."""

    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="velm-reportview-")

    def tearDown(self):
        shutil.rmtree(self.folder, ignore_errors=True)

    def test_the_report_stays_well_formed_and_the_page_keeps_the_style_sheet(self):
        from velmora import connect
        B, R = connect.CTestBench, connect.CTestReportConfig
        with open(os.path.join(STYLESHEETS, "blue.css")) as shipped:
            css = shipped.read() + "/* R&D <b> ]]> a]]]>>b ]]]]> */\n.note::after { content: \"&lt; ]]>\"; }\n"
        with open(os.path.join(self.folder, "odd.css" + connect.cvar.TMP_XSLT_CSS_EXTENSION), "w") as copy:
            copy.write(css)
        shutil.copy(REPORT_XSLT, os.path.join(self.folder, "velmoraTestReport.xslt" +
                                              connect.cvar.TMP_XSLT_CSS_EXTENSION))
        report = os.path.join(self.folder, "report.xml")
        config = R()
        config.setYspecFileName(os.path.join(self.folder, "tests.yaml"))
        config.setFileName(report)
        config.setOutputFormat(R.FMT_XML)
        config.setXsltForFullReport(BUILT_IN_PREFIX + " velmoraTestReport.xslt")
        config.setTagValue(R.E_SECTION_CSS_FILE, "odd.css")
        config.setTagValue(R.E_SECTION_IS_EMBED_XML_XSLT_CSS, "true")
        B.saveTestResults(connect.CTestReportContainer(), config)

        self.check_well_formed(report)
        profile = tempfile.mkdtemp(prefix="velm-chromium-")
        try:
            page = ReportPage(render(report, profile))
        finally:
            shutil.rmtree(profile, ignore_errors=True)
        self.assertEqual(ReportContent(report).statistics, page.statistics)
        self.assertIn(css, page.style_text)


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
        # divide-by-zero fails on purpose and alone, so the runner ends with 1.
        content = ReportContent(os.path.join(self.report_dir, "report.xml"))
        self.assertEqual(["divide-by-zero"], [test_id for test_id, status in content.tests if status != "passed"],
                         self.printed)
        self.assertEqual(1, self.status, self.printed)
        self.assertTrue(os.path.exists(os.path.join(self.report_dir, "report.html")), self.printed)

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
