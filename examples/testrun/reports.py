"""The reports in every form, the stylesheets they name, and report.html
made with xsltproc."""
from __future__ import absolute_import, print_function

import errno
import os
import re
import subprocess
import sys
import time

from testrun import sdk
from testrun.console import tell
from testrun.endings import Signals, tell_ending
from testrun.door import FileDoor, FileRefused
from testrun.sdk import data_item, innermost_cause
from testrun.loading import HERE


STYLESHEETS = os.path.join(HERE, "report")


# What a report uses when its bench names no stylesheet.
DEFAULT_XSLT = "velmoraTestReport.xslt"


DEFAULT_CSS = "blue.css"


# ... and the field separator of its CSV files when it names none.
CSV_SEPARATOR = ","


HTML_REPORT = "report.html"


# The exit status of a run whose reports are not all written: the system
# refused a write (no space left, an I/O error, a folder read-only), whatever
# the tests' outcomes. A form left out by the runner's choice (a file of the
# user's by its name, a stylesheet refused) is told only.
REPORT_NOT_WRITTEN = 3


class Forms(object):
    """What became of the report forms of a run: those written, and the lines
    of those that the system could not write."""

    def __init__(self):
        self.written = []
        self.lost = []

    def fail(self, name, problem, lost=False):
        """Tells that the form name is not written, and why; lost when the
        system could not write it (is_refused_write)."""
        self.tell("no %s: %s" % (name, problem), lost)

    def tell(self, line, lost=False):
        tell(line)
        if lost:
            self.lost.append(line)


def is_refused_write(code):
    """Whether the system's error number code (None: the runner's own
    refusal) is a write that the system refused; not EEXIST, a file of the
    user's by the name, which stays."""
    return code is not None and code != errno.EEXIST


def stylesheet_name(name):
    """The file a stylesheet setting names: the built-in prefix dropped."""
    prefix = sdk.connect.cvar.BUILT_IN_XSLT_PREFIX
    return name[len(prefix):].strip() if name.startswith(prefix) else name


def stylesheet_source(name, bench_folder):
    """Where the stylesheet that a setting names is: a built-in one among
    the shipped ones only; another by its own path, or beside the bench, or
    among the shipped ones, as the system takes its name (FileDoor.named).
    None when it is nowhere."""
    plain = stylesheet_name(name)
    if not plain or "\0" in plain:
        return None
    if name.startswith(sdk.connect.cvar.BUILT_IN_XSLT_PREFIX):
        if os.path.basename(plain) != plain:
            return None
        folders = (STYLESHEETS,)
    else:
        folders = (bench_folder, STYLESHEETS)
    for folder in folders:
        try:
            path = FileDoor.named(os.path.join(folder, plain))
        except FileRefused:
            continue
        if os.path.isfile(path):
            return path
    return None


def fill_report_config(config):
    """Fills in what the report configuration leaves out: the shipped
    stylesheets, so that every report form has its stylesheet, and the CSV
    reports' field separator."""
    choose_stylesheets(config)
    if not config.getCSVSeparator():
        config.setCsvSeparator(CSV_SEPARATOR)


def choose_stylesheets(config):
    """Names the shipped stylesheets where the report configuration names
    none."""
    prefix = sdk.connect.cvar.BUILT_IN_XSLT_PREFIX
    if not stylesheet_name(config.getSelectedXsltFileName()).strip():
        if config.getReportContents() == sdk.R.RCONFIG_ERRORS_ONLY:
            config.setXsltForErrors(prefix + " " + DEFAULT_XSLT)
        else:
            config.setXsltForFullReport(prefix + " " + DEFAULT_XSLT)
    if not stylesheet_name(config.getCssFile()).strip():
        config.setTagValue(sdk.R.E_SECTION_CSS_FILE, prefix + " " + DEFAULT_CSS)


class Stylesheet(object):
    """A stylesheet that the report names: its copy in the runner's private
    folder, which report.html and the embedding report are made from, so
    that nobody else's file takes its place there (None, with the reason,
    when there is none); and its copy beside report.xml, which names it,
    made unless a file of the user's has its name (then told in kept). An
    XSLT stylesheet that would have xsltproc load something it names (a
    DOCTYPE, an entity) is none."""

    def __init__(self, setting, report_dir, bench_folder, work_folder, is_xslt=False):
        self.name = stylesheet_name(setting)
        self.private = None
        self.kept = None
        # The system's error number when a copy could not be written (its
        # private copy: problem; the one beside report.xml: kept).
        self.code = self.kept_code = None
        source = stylesheet_source(setting, bench_folder)
        if source is None:
            self.problem = "no stylesheet " + self.name
            return
        try:
            data = FileDoor.read(source)
            if is_xslt:
                check_loads_nothing(source, data)
        except FileRefused as error:
            self.problem = str(error)
            return
        try:
            self.private = FileDoor.create(work_folder, os.path.basename(self.name), data)
            self.problem = None
        except FileRefused as error:
            self.problem, self.code = str(error), error.code
            return
        target = os.path.join(report_dir, os.path.basename(self.name))
        if os.path.realpath(source) == os.path.realpath(target):
            return
        try:
            if not FileDoor.copy_unless_taken(self.private, target):
                self.kept = "kept your %s: report.xml shows with it; the copy of %s is left out" % (target, source)
        except FileRefused as error:
            self.kept = "no copy of %s beside report.xml: %s" % (source, error)
            self.kept_code = error.code


def embedding_copies(stylesheets, report_dir, copies):
    """Makes the copies that an embedding report reads, each stylesheet's
    name with ".tmp~" beside the report, as new files (appended to copies)
    from the runner's private copies; refused when a stylesheet is missing
    or a file has a copy's name."""
    for stylesheet in stylesheets:
        if stylesheet.private is None:
            raise FileRefused(stylesheet.problem, stylesheet.code)
        if os.path.basename(stylesheet.name) != stylesheet.name:
            raise FileRefused("the stylesheet name %s is not a file name" % stylesheet.name)
        copy = os.path.join(report_dir, stylesheet.name + sdk.connect.cvar.TMP_XSLT_CSS_EXTENSION)
        FileDoor.copy_new(stylesheet.private, copy)
        copies.append(copy)


def discard(path):
    """Removes a file that the run leaves behind when it can."""
    try:
        FileDoor.remove(path)
    except FileRefused:
        pass


def write_reports(bench, report_dir, work_folder, bench_folder):
    """Writes the report of the bench's container in every form it can, each
    in place of the previous run's form; a form that can not be written is
    told, and the previous run's form removed, so that every form in the
    report folder tells of this run. What became of the forms (Forms): the
    paths written, the main one first, and report.html's or None."""
    container = bench.getTestReportContainer()
    config = bench.getTestReportConfig(False)
    fill_report_config(config)
    forms = Forms()
    xslt = Stylesheet(config.getSelectedXsltFileName(), report_dir, bench_folder, work_folder, is_xslt=True)
    css = Stylesheet(config.getCssFile(), report_dir, bench_folder, work_folder)
    for stylesheet in (xslt, css):
        if stylesheet.kept:
            forms.tell(stylesheet.kept, is_refused_write(stylesheet.kept_code))
    embedded = sdk.R.E_SECTION_IS_EMBED_XML_XSLT_CSS
    # Each form with the files written with it.
    sets = [("report.xml", sdk.R.FMT_XML, "false", ()), ("report-embedded.xml", sdk.R.FMT_XML, "true", ()),
            ("report.yaml", sdk.R.FMT_YAML, "false", ()),
            ("report.csv", sdk.R.FMT_CSV, "false", ("report-config.csv", "report-statistics.csv"))]
    for name, report_format, is_embedded, companions in sets:
        tell_ending()
        copies = []
        try:
            if is_embedded == "true":
                embedding_copies((xslt, css), report_dir, copies)
            # The system writes through the folder held, whatever then has its
            # name.
            config.setFileName(FileDoor.system_name(os.path.join(report_dir, name)))
            config.setOutputFormat(report_format)
            config.setTagValue(embedded, is_embedded)
            sdk.B.saveTestResults(container, config)
            forms.written.append(os.path.join(report_dir, name))
            continue
        except FileRefused as error:
            problem, lost = str(error), is_refused_write(error.code)
        except Exception as error:
            problem, lost = write_failure(str(error))
        finally:
            # The copies served the embedding report only.
            for copy in copies:
                discard(copy)
        forms.fail(name, problem, lost)
        for stale in (name,) + companions:
            discard(os.path.join(report_dir, stale))
    forms.html = None
    tell_ending()
    # The embedding form declares a DOCTYPE, which the page's XML may not.
    xml = [path for path in forms.written if os.path.basename(path) == "report.xml"]
    if not xml:
        forms.fail(HTML_REPORT, "no report.xml")
    elif xslt.private is None:
        forms.fail(HTML_REPORT, xslt.problem, is_refused_write(xslt.code))
    else:
        forms.html = write_html(xml[0], xslt.private, work_folder, forms)
    if forms.html is None:
        discard(os.path.join(report_dir, HTML_REPORT))
    return forms


def write_failure(text):
    """What the system's failure to write a report says, and whether it
    refused a write: the file and the system's reason when it gave them
    ("name: reason"), else its innermost cause."""
    problem = innermost_cause(text)
    reason = data_item(text, "error")
    if reason is None:
        return problem, False
    name = data_item(text, "fileName") or data_item(text, "dir")
    return ("%s: %s" % (name, reason) if name else "%s (%s)" % (problem, reason)), True


# xsltproc runs in a process group of its own: the terminal's Ctrl-C, which
# the runner holds while it writes the reports, does not end it.
OWN_PROCESS_GROUP = {"start_new_session": True} if sys.version_info[0] >= 3 else {"preexec_fn": os.setpgrp}


# A UTF-8 file may start with its byte order mark; blanks may stand between
# the parts of an XML file's prolog.
UTF8_MARK = b"\xef\xbb\xbf"


XML_BLANKS = (b" ", b"\t", b"\r", b"\n")


# The encodings of an XML file that write ASCII as ASCII does, and "<!" no
# other way.
ASCII_ENCODINGS = re.compile(br"(?i)(utf-?8|(us-)?ascii|iso-?8859-\d+|latin-?1|windows-125\d)$")


# How often the runner looks whether xsltproc has ended, in seconds.
POLL_S = 0.02


def write_html(report, stylesheet, work_folder, forms):
    """Transforms the XML report into report.html beside it, which a browser
    opens from disk (some no longer apply a stylesheet that the XML names),
    made in work_folder and put in place once complete; its path, or None
    after saying why it could not be made. The stylesheet is the runner's
    private copy, and may write no file and fetch nothing from the network.
    A Ctrl-C meanwhile lets it be made; a further one ends the
    transformation."""
    html = os.path.join(os.path.dirname(report), HTML_REPORT)
    made = os.path.join(work_folder, HTML_REPORT)
    signals = Signals.count
    try:
        # xsltproc loads what an entity declared in either file names, a
        # local file too: it reads the runner's own copies, neither of which
        # declares any (Stylesheet checked the stylesheet's).
        xml = os.path.join(work_folder, os.path.basename(report))
        FileDoor.write_new(xml, checked_xml(report))
        output = FileDoor.open_new(made)
    except FileRefused as error:
        forms.fail(HTML_REPORT, error, is_refused_write(error.code))
        return None
    try:
        # The page comes on xsltproc's output: with --nowrite it may write
        # no file of its own.
        with FileDoor.null_input() as nothing:
            process = subprocess.Popen(["xsltproc", "--nowrite", "--nonet", stylesheet, xml], stdin=nothing,
                                       stdout=output, **OWN_PROCESS_GROUP)
    except OSError:
        forms.fail(HTML_REPORT, "xsltproc is not installed")
        return None
    finally:
        os.close(output)
    while process.poll() is None:
        tell_ending()
        if Signals.count > signals and Signals.count > 1:
            process.kill()
            process.wait()
            forms.fail(HTML_REPORT, "interrupted")
            return None
        time.sleep(POLL_S)
    if process.returncode != 0:
        forms.fail(HTML_REPORT, "xsltproc failed with status %d" % process.returncode)
        return None
    try:
        FileDoor.move(made, html)
    except FileRefused as error:
        forms.fail(HTML_REPORT, error, is_refused_write(error.code))
        return None
    return html


def check_loads_nothing(path, head, is_whole=True):
    """Whether xsltproc would load nothing that the XML file at path names,
    from head, its first bytes (all of them when is_whole): True once its
    prolog (all that may stand before its first element) shows that it
    declares no DOCTYPE, and so no entity, in an encoding that writes such a
    declaration one way only; None while head ends within the prolog.
    Refused (FileRefused) when it declares one, or may."""
    if not is_whole and len(head) < len(UTF8_MARK) + len(b"<!--"):
        return None
    text = head[len(UTF8_MARK):] if head.startswith(UTF8_MARK) else head
    if text[1:2] == b"\0" or text[:1] not in (b"", b"<") + XML_BLANKS:
        raise FileDoor.refused(path, "it is no XML file in UTF-8")
    at = 0
    while True:
        while text[at:at + 1] in XML_BLANKS:
            at += 1
        if not is_whole and len(text) - at < len(b"<!--"):
            return None
        if text.startswith(b"<?", at):
            end = text.find(b"?>", at)
            if end < 0:
                return None if not is_whole else True
            declaration = re.match(br"<\?xml\s[^?]*?\bencoding\s*=\s*[\"']([^\"']*)[\"']", text[at:end])
            if at == 0 and declaration and not ASCII_ENCODINGS.match(declaration.group(1)):
                raise FileDoor.refused(path, "its encoding %s is none where the runner can tell what it declares"
                                       % declaration.group(1).decode("ascii", "replace"))
            at = end + 2
        elif text.startswith(b"<!--", at):
            end = text.find(b"-->", at + 4)
            if end < 0:
                return None if not is_whole else True
            at = end + 3
        elif text.startswith(b"<!", at):
            raise FileDoor.refused(path, "it declares a DOCTYPE, whose entities xsltproc would load")
        else:
            return True


def checked_xml(path):
    """The bytes of the XML file at path, a block at a time, refused as soon
    as its prolog shows that xsltproc would load something it names
    (check_loads_nothing)."""
    head, is_checked = b"", False
    for block in FileDoor.blocks(path, float("inf")):
        if not is_checked:
            head += block
            is_checked = check_loads_nothing(path, head, is_whole=False) is not None
        yield block
    if not is_checked:
        check_loads_nothing(path, head)
