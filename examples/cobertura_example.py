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


def main(args):
    if len(args) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    export = os.path.abspath(args[0] if args else DEFAULT_EXPORT)
    if len(args) > 1:
        output = os.path.abspath(args[1])
    else:
        output = os.path.splitext(export)[0] + "-cobertura.xml"
    if not os.path.isfile(export):
        print("no coverage export at " + export + " (run examples/testrun_example.py first)", file=sys.stderr)
        return 1
    convert(export, output)
    print("cobertura: " + output)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
