"""The folders of a run: the report folder, the default one in the
system's temporary folder, and the runner's private folder; each refused
when another user may change it."""
from __future__ import absolute_import, print_function

import grp
import os
import pwd
import stat
import tempfile

from testrun.endings import CannotRun, HeldSignals
from testrun.door import FileDoor, FileRefused, group_name, other_writer, user_name


# The first call probes the folder with a file of its own and removes it: a
# Ctrl-C in between would leave that file behind, so it waits until after.
with HeldSignals():
    DEFAULT_REPORT_DIR = os.path.join(tempfile.gettempdir(), "velmora-example-report")


def missing_folders(path):
    """The folders of path that are not there (the deepest first): those
    that making it makes."""
    missing = []
    while not os.path.lexists(path) and os.path.dirname(path) != path:
        missing.append(path)
        path = os.path.dirname(path)
    return missing


def remove_empty_folders(folders):
    """Removes each of the folders, the deepest first, while it is an empty
    folder (not a link)."""
    for path in folders:
        if not FileDoor.remove_empty_folder(path):
            return


def own_default_folder(path):
    """The default report folder lies in the temporary folder that every user
    may write to, under a name anyone can know: made the user's own (mode
    700) when missing, and refused when it is a link, not the user's, or open
    to others' writing, since whoever made it would choose where the reports
    go. Held for the run (FileDoor.hold) as own_report_folder holds it; its
    path with every link resolved."""
    refusal = CannotRun("the default report folder %s is not a folder of the user's own: name one with "
                        "--report-dir" % path)
    try:
        info = FileDoor.make_folder(path, FileDoor.PRIVATE_FOLDER_MODE)
    except FileRefused:
        info = None
    if info is None or not stat.S_ISDIR(info.st_mode) or info.st_uid != os.geteuid():
        raise refusal
    try:
        return own_report_folder(path)
    except CannotRun:
        raise refusal


def own_report_folder(path):
    """The report folder named on the command line, made when missing (with
    the folders before it) and held for the run: its path with every link
    resolved (a link of the user's leads there). Refused, with the reason,
    when another user owns it or may write into it without the sticky bit,
    since that user could put a stylesheet or a link of their own where the
    run writes and reads; and, before anything is made there, when another
    user may change a folder on its way (owns it, or may write into it
    without the sticky bit): that user could put a folder of their own in
    its place while the tests run, and the reports, which the system writes
    by their names, would go there."""
    def on_the_way(folder, info, descriptor):
        reason = others_folder(info, descriptor, root_too=True)
        if reason is not None:
            raise CannotRun("the report folder %s is not a folder of the user's own: %s on its way: %s: name one "
                            "of yours with --report-dir" % (path, folder, reason))
    try:
        real, info = FileDoor.hold(path, make=True, check=on_the_way)
    except FileRefused as error:
        raise CannotRun("no report folder %s: %s" % (path, error.reason))
    reason = others_folder(info, FileDoor.HELD[real])
    if reason is not None:
        FileDoor.release(real)
        raise CannotRun("the report folder %s is not a folder of the user's own: %s: name one of yours with "
                        "--report-dir" % (path, reason))
    return real


def private_folder(make=True):
    """A new folder that only the user may enter, in the system's temporary
    folder, for the files that the runner alone reads (the lists, the
    stylesheets and the XML that xsltproc reads, the page before it goes
    into the report folder); refused when another user may change the
    temporary folder or a folder on its way (owns it, or may write into it
    without the sticky bit), who could then put files of their own in the
    private folder's place. Without make, only that refusal, before the
    system puts anything there (its copy of a C source that the tests are
    loaded from)."""
    temporary = tempfile.gettempdir()

    def on_the_way(folder, info, descriptor):
        reason = others_folder(info, descriptor, root_too=True)
        if reason is not None:
            raise CannotRun("no private folder in the temporary folder %s: %s: %s: name one of yours with TMPDIR"
                            % (temporary, folder, reason))
    try:
        held, info = FileDoor.hold(temporary, check=on_the_way)
    except FileRefused as error:
        raise CannotRun("no private folder: %s" % error)
    try:
        on_the_way(held, info, FileDoor.HELD[held])
        return FileDoor.private_folder(held) if make else None
    except FileRefused as error:
        raise CannotRun("no private folder: %s" % error)
    finally:
        FileDoor.release(held)


def others_folder(info, folder, root_too=False):
    """Why the folder held by descriptor (of status info) is not the user's
    own (another user owns it, or may write into it and the sticky bit does
    not keep their hands off the user's files), or None when it is; with
    root_too, root's own folder is as good as the user's."""
    if info.st_uid != os.geteuid() and not (root_too and info.st_uid == 0):
        return "it belongs to %s" % user_name(info.st_uid)
    if info.st_mode & stat.S_ISVTX:
        return None
    mode = stat.S_IMODE(info.st_mode)
    writer = other_writer(folder, info)
    if writer is not None:
        kind, number = writer
        if kind == "everyone":
            return "everyone may write into it (mode %04o)" % mode
        if kind == "user":
            return "its ACL lets %s write into it (mode %04o)" % (user_name(number), mode)
        if kind == "group":
            return "its ACL lets the users of group %s write into it (mode %04o)" % (group_name(number), mode)
        if kind == "mask":
            return "its ACL's mask lets users other than its owner write into it (mode %04o)" % mode
        return "its ACL can not be read (%s)" % os.strerror(number)
    # Without an ACL the group bits are the group's own.
    if info.st_mode & stat.S_IWGRP and group_of_others(info.st_gid):
        return "the users of its group %s may write into it (mode %04o)" % (group_name(info.st_gid), mode)
    return None


def group_of_others(gid):
    """Whether users other than the user belong to the group (as its members
    or by their own group); a group that the system does not know is
    counted as one of others."""
    try:
        members = set(grp.getgrgid(gid).gr_mem)
    except KeyError:
        return True
    members.update(user.pw_name for user in pwd.getpwall() if user.pw_gid == gid)
    try:
        members.discard(pwd.getpwuid(os.geteuid()).pw_name)
    except KeyError:
        pass
    return bool(members)
