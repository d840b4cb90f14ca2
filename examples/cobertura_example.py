"""Converts a coverage XML export into Cobertura XML with xsltproc and the
shipped stylesheet examples/report/velmCvrgToCobertura.xslt, so that tools
that read Cobertura (CI servers, editors) show the coverage.

    python3 examples/cobertura_example.py [export.xml [cobertura.xml]]

Without arguments it converts the arithmetic group's export that
examples/testrun_example.py left in its report folder. The output goes beside
the export, its name ending in "-cobertura.xml" instead of ".xml"; prints the
path written."""
from __future__ import print_function

import os
import stat
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
STYLESHEET = os.path.join(HERE, "report", "velmCvrgToCobertura.xslt")
DEFAULT_EXPORT = os.path.join(tempfile.gettempdir(), "velmora-example-report", "arithmetic-coverage.xml")


def convert(export, output):
    """Writes the Cobertura form of the coverage export into output; raises
    when xsltproc fails."""
    with open(os.devnull, "rb") as nothing:
        subprocess.check_call(["xsltproc", "--output", output, STYLESHEET, export], stdin=nothing)


def is_own_folder(path):
    """Whether path is a folder (not a link) of the user's that others may
    not write to."""
    try:
        info = os.lstat(path)
    except OSError:
        return False
    return (stat.S_ISDIR(info.st_mode) and info.st_uid == os.getuid()
            and not info.st_mode & (stat.S_IWGRP | stat.S_IWOTH))


def main(args):
    if len(args) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    export = os.path.abspath(args[0] if args else DEFAULT_EXPORT)
    if len(args) > 1:
        output = os.path.abspath(args[1])
    else:
        output = os.path.splitext(export)[0] + "-cobertura.xml"
    folder = os.path.dirname(export)
    if not args and os.path.lexists(folder) and not is_own_folder(folder):
        # Anyone may have made the default folder in the shared temporary
        # folder and put a link where the output goes.
        print("the default report folder " + folder + " is not a folder of the user's own",
              file=sys.stderr)
        return 1
    if not os.path.isfile(export):
        print("no coverage export at " + export + " (run examples/testrun_example.py first)", file=sys.stderr)
        return 1
    convert(export, output)
    print("cobertura: " + output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
