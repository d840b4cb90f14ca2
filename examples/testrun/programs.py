"""The program under test: its download files, the list files the runner
writes for it, and the compiler's diagnostics of a download."""
from __future__ import absolute_import, print_function

import glob
import os
import re

from testrun.endings import CannotRun
from testrun.door import FileDoor, as_bytes


# A list file's line that names an include folder, not a source.
LIST_INCLUDE_LINE = b"-I"


# A compiler's diagnostic, and what separates the parts of a failed call's
# text.
DIAGNOSTIC = re.compile(r"^\S.*?:\d+:\d+: \S")


CODE_SEPARATOR = " / "


UNDEFINED_REFERENCE = "undefined reference to '"


SEVERAL_FOLDERS = ("a program whose sources lie in several folders is downloaded through a list file (*.lst) that "
                   "names each source, one per line, relative to the list's folder: put it in the program folder "
                   "or name it with --download")


# ... and of one that came through its list files.
LIST_LACKS_SOURCE = ("%s %s no source that defines it: add that source to the list, one line with its path "
                     "relative to the list's folder")


def download_files(program, names, work_folder, includes=(), is_program_named=True):
    """The download files, and the files made for them in work_folder, each
    with the program's file it stands for (None for a list of the program's
    sources): the files named, else the program folder's list files, else
    its C sources as one program. Several sources go into a list file made
    in work_folder that names each by its path, so that they are one
    partition (not one each) and every message still names the program's own
    files. Headers are looked for beside the including file, then where the
    download file's folder would be (the program folder for that list), then
    in the include folders; with include folders a C source is given as such
    a list too, and a list file as a copy that names its sources and folders
    by their paths, line for line."""
    if names:
        # Only what is not there at all: the IDE says why a file that is
        # there can not be downloaded.
        missing = [name for name in names if not os.path.exists(os.path.join(program, name))]
        if missing:
            raise CannotRun("no download file %s in %s" % (", ".join(missing), program))
        # As the system takes them, as the program folder is.
        chosen = [FileDoor.named(os.path.join(program, name)) for name in names]
    else:
        chosen = sorted(glob.glob(os.path.join(program, "*.lst")))
    made = {}
    if not chosen:
        sources = sorted(glob.glob(os.path.join(program, "*.c")))
        if not sources:
            # The program folder defaults to the test file's, which need not
            # hold the program.
            raise CannotRun("no list file (*.lst) or C source in %s: %s" % (
                program, "name the download files with --download" if is_program_named else
                "name the program's folder with --program (by default the test file's folder)"))
        if len(sources) == 1 and not includes:
            return sources, made
        text = include_lines([program] + list(includes)) + b"".join(list_line(source) for source in sources)
        return [write_list(work_folder, (os.path.basename(program) or "program") + ".lst", text, made, None)], made
    if not includes:
        return chosen, made
    downloads = []
    for path in chosen:
        folder = os.path.dirname(path)
        if is_c_download(path):
            name = os.path.splitext(os.path.basename(path))[0] + ".lst"
            text = include_lines([folder] + list(includes)) + list_line(path)
        else:
            name = os.path.basename(path)
            text = absolute_list(path) + include_lines([folder] + list(includes))
        downloads.append(write_list(work_folder, name, text, made, path))
    return downloads, made


def is_c_download(path):
    """Whether the IDE reads a download file as a C source, not a list."""
    return path.endswith(".c") or path.endswith(".C")


def include_lines(folders):
    """The lines of a list file that name include folders."""
    return b"".join(LIST_INCLUDE_LINE + b" " + list_line(folder) for folder in folders)


def list_line(path):
    """The line of a list file that names path, which a list names one a line:
    refused, named, when its name holds a line break, which would make it
    two lines naming other files, or a carriage return, which the IDE takes
    as part of a line's end."""
    if "\n" in path or "\r" in path:
        raise CannotRun("%s: its name holds a line break, and a list file names one file or folder a line: rename "
                        "it" % path.replace("\n", "\\n").replace("\r", "\\r"))
    return as_bytes(path) + b"\n"


def absolute_list(path):
    """A list file's text with each source and include folder named by its
    path, on the line it stands on; ends with a line break."""
    folder = as_bytes(os.path.dirname(path))
    lines = FileDoor.read(path).split(b"\n")
    for index, line in enumerate(lines):
        name = line.strip(b" \t\r")
        prefix = b""
        if name.startswith(LIST_INCLUDE_LINE):
            prefix, name = LIST_INCLUDE_LINE + b" ", name[len(LIST_INCLUDE_LINE):].strip(b" \t\r")
        name = name.replace(b"\\", b"/")
        if name and not name.startswith(b"/"):
            name = folder + b"/" + name
        lines[index] = prefix + name if prefix or name else line
    text = b"\n".join(lines)
    return text if text.endswith(b"\n") or not text else text + b"\n"


def write_list(work_folder, name, text, made, original):
    """Writes a list file into work_folder as a new file; its path, kept in
    made with the file it stands for."""
    path = FileDoor.create(work_folder, name, text)
    made[path] = original
    return path


def own_names(message, made, program, work_folder):
    """The message with each list copy named as the program's own list,
    whose lines its lines are, and a list of the program's sources as the
    program folder: the runner's files are gone once it ends. The runner's
    folder, which holds no header, is not told among those where a header
    was looked for."""
    for path, original in made.items():
        if original is None:
            message = message.replace(path, program)
        elif not is_c_download(original):
            message = message.replace(path, original)
    return re.sub(r" and '%s[^']*'" % re.escape(os.path.join(work_folder, "")), "", message)


def compiler_diagnostics(text, lists=()):
    """The diagnostics of a program that did not compile, each as the
    compiler wrote it (file:line:column: text), from the text of the failed
    download, where they stand between the code's text and the call's; after
    an undefined reference, that the program's list files (lists, as the
    IDE got them) name no source that defines it, or, for a program that
    came without one, how a program of several folders is downloaded.
    Empty when the text holds no diagnostic."""
    diagnostics = []
    for line in text.split("\n"):
        diagnostics += [part.strip() for part in line.split(CODE_SEPARATOR) if DIAGNOSTIC.match(part.strip())]
    if any(UNDEFINED_REFERENCE in diagnostic for diagnostic in diagnostics):
        diagnostics.append(LIST_LACKS_SOURCE % (" and ".join(lists), "name" if len(lists) > 1 else "names")
                           if lists else SEVERAL_FOLDERS)
    return diagnostics


def own_lists(downloads, made):
    """The download files that are the program's own list files, or the
    runner's copies of them (made): not a list that the runner wrote of the
    program's C sources."""
    return [name for name in downloads
            if (made.get(name) or name).endswith(".lst") and (name not in made or made[name] is not None)]
