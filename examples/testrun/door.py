"""The runner's one door to files (FileDoor): every open, copy, replacement
and removal of the runner goes through it; and who other than a folder's
owner may write into it."""
from __future__ import absolute_import, print_function

import ctypes
import errno
import grp
import io
import os
import pwd
import random
import re
import shutil
import stat
import struct
import sys
import tempfile


# A folder's POSIX access ACL: the extended attribute that holds it, and its
# form there, a little-endian version word, then entries of a tag (16 bits),
# the permissions (16 bits) and a user or group id (32 bits).
ACCESS_ACL = "system.posix_acl_access"


ACL_VERSION = 2


ACL_HEADER_SIZE = 4


ACL_ENTRY_SIZE = 8


ACL_USER, ACL_GROUP, ACL_MASK = 0x02, 0x08, 0x10


ACL_WRITE = 0x02


# unlinkat's flag for a folder, as Linux numbers it (Python 2 does not name it).
AT_REMOVEDIR = 0x200


class FileRefused(Exception):
    """A file that the runner may not read or write as asked; the message
    names it and says why, in one line."""

    def __init__(self, message, code=None, reason=None):
        Exception.__init__(self, message)
        # The system's error number, when the system refused.
        self.code = code
        # Why, without the file's name.
        self.reason = reason if reason is not None else message


def size_text(size):
    """"64 MB", or "100 bytes" for a size of no whole megabytes."""
    return "%d MB" % (size >> 20) if size and not size % (1 << 20) else "%d bytes" % size


def retried(call, *args):
    """call(*args), made again when a signal interrupted it before it did
    anything (Python 2 leaves that to the caller)."""
    while True:
        try:
            return call(*args)
        except OSError as error:
            if error.errno != errno.EINTR:
                raise


class FileDoor(object):
    """The runner's one way to files: each open, copy, replacement and
    removal of the runner goes through here. A name is resolved part by
    part from the root (or the current folder), each part opened once from
    the folder before without following a link, and what it is, a link's
    owner and its text read from that opening; a link met on the
    way is followed by hand, and only as the kernel's rule for a sticky
    folder that everyone may write allows (the link is the user's or the
    folder owner's), whatever the system's setting, also in a sticky folder
    that others may write through its ACL; a name that is written
    (or a folder made) follows only links of the user's own or root's, in
    any folder, as another user's link would take the write wherever that
    user chose; each call then acts on the last folder's descriptor, and a
    folder held for the run (hold) is reached through the descriptor it was
    resolved to. Reading refuses, without blocking on it,
    what is not a regular file (a FIFO, a device, a folder), bounds what it
    holds and feels Ctrl-C between its blocks. Writing makes new files only
    (exclusively: never through a link, never into what somebody else
    made), checks each write and the close, and puts a file in its place by
    renaming a complete copy over it."""

    BLOCK = 1 << 16
    # Far beyond any stylesheet, list file or line of a test file.
    LIMIT = 64 << 20
    # The kernel's bound on the links of one name.
    MAX_LINKS = 40
    # Linux's values, which Python 2 does not name: a descriptor that only
    # names a place (no read permission needed, as in the kernel's own walk),
    # and one that a started program does not inherit.
    O_PATH = getattr(os, "O_PATH", 0o10000000)
    O_CLOEXEC = getattr(os, "O_CLOEXEC", 0o2000000)
    FOLDER_FLAGS = O_PATH | os.O_DIRECTORY | os.O_NOFOLLOW | O_CLOEXEC
    # One part of a name as it is, whatever it is: a link is not followed.
    ENTRY_FLAGS = O_PATH | os.O_NOFOLLOW | O_CLOEXEC
    READ_FLAGS = os.O_RDONLY | os.O_NONBLOCK | os.O_NOCTTY | os.O_NOFOLLOW | O_CLOEXEC
    CREATE_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | os.O_NOFOLLOW | os.O_NONBLOCK | os.O_NOCTTY | O_CLOEXEC
    # The modes of the folders and files that the runner makes: nobody else
    # writes into them, whatever the umask, and whatever a default ACL of
    # the folder they are made in grants (the mode caps its mask). A file
    # for the runner alone is the user's alone.
    FOLDER_MODE = 0o755
    FILE_MODE = 0o644
    OWN_FILE_MODE = 0o600
    PRIVATE_FOLDER_MODE = 0o700
    # The folders held for the run (hold), by their paths.
    HELD = {}
    # The paths of those that system_name spelled through their descriptors,
    # by those spellings, which the system's messages then hold.
    SPELLED = {}
    # The names that the user gave the folders held, through links as given,
    # by their paths with every link resolved; the console shows those
    # (shown_name).
    NAMED = {}
    # The process's own descriptors, each a link to what it holds.
    OWN_DESCRIPTORS = "/proc/self/fd"
    # Python 3's calls relative to a folder's descriptor; Python 2 has none
    # and calls the C library's, once loaded.
    NATIVE = all(call in getattr(os, "supports_dir_fd", ()) for call in (os.open, os.mkdir, os.rename, os.unlink,
                                                                          os.stat))
    LIBC = None

    @staticmethod
    def refused(path, why, code=None):
        return FileRefused("%s: %s" % (path, why), code, why)

    @staticmethod
    def failed(path, error):
        return FileDoor.refused(path, error.strerror, error.errno)

    @staticmethod
    def check_name(path):
        if (b"\0" if isinstance(path, bytes) else u"\0") in path:
            raise FileRefused("%r: a file name holds no NUL character" % (path,))

    @staticmethod
    def check_kind(path, info):
        if stat.S_ISDIR(info.st_mode):
            raise FileDoor.refused(path, "it is a folder", errno.EISDIR)
        if not stat.S_ISREG(info.st_mode):
            raise FileDoor.refused(path, "it is not a regular file", errno.EINVAL)

    @staticmethod
    def libc():
        if FileDoor.LIBC is None:
            libc = ctypes.CDLL(None, use_errno=True)
            text, number = ctypes.c_char_p, ctypes.c_int
            for name, arguments in (("openat", [number, text, number, ctypes.c_uint]),
                                    ("mkdirat", [number, text, ctypes.c_uint]),
                                    ("renameat", [number, text, number, text]),
                                    ("unlinkat", [number, text, number]),
                                    ("readlinkat", [number, text, ctypes.c_char_p, ctypes.c_size_t]),
                                    ("getxattr", [text, text, ctypes.c_char_p, ctypes.c_size_t])):
                call = getattr(libc, name)
                call.argtypes = arguments
                call.restype = ctypes.c_ssize_t if name in ("readlinkat", "getxattr") else number
            FileDoor.LIBC = libc
        return FileDoor.LIBC

    @staticmethod
    def checked(result):
        if result < 0:
            code = ctypes.get_errno()
            raise OSError(code, os.strerror(code))
        return result

    @staticmethod
    def c_name(name):
        return name.encode(sys.getfilesystemencoding() or "utf-8") if not isinstance(name, bytes) else name

    @staticmethod
    def open_at(folder, name, flags, mode=OWN_FILE_MODE):
        """Every file that the runner makes is made here: its mode never lets
        group or others write (see made_mode)."""
        mode = FileDoor.made_mode(mode)
        if FileDoor.NATIVE:
            return os.open(name, flags, mode, dir_fd=folder)
        return FileDoor.checked(FileDoor.libc().openat(folder, FileDoor.c_name(name), flags, mode))

    @staticmethod
    def make_at(folder, name, mode):
        """Every folder that the runner makes is made here, as open_at makes
        files."""
        mode = FileDoor.made_mode(mode)
        if FileDoor.NATIVE:
            return os.mkdir(name, mode, dir_fd=folder)
        FileDoor.checked(FileDoor.libc().mkdirat(folder, FileDoor.c_name(name), mode))

    @staticmethod
    def made_mode(mode):
        """The mode to make a file or folder with: without group's and
        others' write, whatever was asked. A default ACL of the folder it is
        made in replaces the umask, and its entries would let their users
        write; the mode caps the ACL's mask, so none can."""
        return mode & ~(stat.S_IWGRP | stat.S_IWOTH)

    @staticmethod
    def rename_at(folder, name, target_folder, target_name):
        if FileDoor.NATIVE:
            return os.rename(name, target_name, src_dir_fd=folder, dst_dir_fd=target_folder)
        FileDoor.checked(FileDoor.libc().renameat(folder, FileDoor.c_name(name), target_folder,
                                                  FileDoor.c_name(target_name)))

    @staticmethod
    def unlink_at(folder, name):
        if FileDoor.NATIVE:
            return os.unlink(name, dir_fd=folder)
        FileDoor.checked(FileDoor.libc().unlinkat(folder, FileDoor.c_name(name), 0))

    @staticmethod
    def remove_folder_at(folder, name):
        """Removes the folder name of the folder if it is empty: the system
        refuses a folder that holds anything, whenever that came in."""
        if FileDoor.NATIVE:
            return os.rmdir(name, dir_fd=folder)
        FileDoor.checked(FileDoor.libc().unlinkat(folder, FileDoor.c_name(name), AT_REMOVEDIR))

    @staticmethod
    def link_text(link, like=""):
        """The text of the link that the descriptor (opened with O_PATH and
        O_NOFOLLOW) holds, read from that very link (readlinkat with an
        empty name, which Python names no way to), as text when like is."""
        size = 256
        while True:
            buffer = ctypes.create_string_buffer(size)
            length = FileDoor.checked(FileDoor.libc().readlinkat(link, b"", buffer, size))
            if length < size:
                text = buffer.raw[:length]
                break
            size *= 2
        if isinstance(like, bytes):
            return text
        return os.fsdecode(text) if hasattr(os, "fsdecode") else text.decode(sys.getfilesystemencoding() or "utf-8")

    @staticmethod
    def entry_at(folder, name):
        """What is in the folder under name, a link not followed."""
        if FileDoor.NATIVE:
            return os.stat(name, dir_fd=folder, follow_symlinks=False)
        descriptor = FileDoor.open_at(folder, name, FileDoor.O_PATH | os.O_NOFOLLOW | FileDoor.O_CLOEXEC)
        try:
            return os.fstat(descriptor)
        finally:
            os.close(descriptor)

    @staticmethod
    def may_follow(folder, folder_info, link_info):
        """The kernel's rule: a link in a sticky folder that everyone may
        write (the system's temporary folder) is followed only when it
        belongs to the follower or to the folder's owner, as anyone may have
        put it under a name that the user's run then goes through; the
        same in a sticky folder that others may write through its ACL
        (other_writer)."""
        if not folder_info.st_mode & stat.S_ISVTX or link_info.st_uid in (os.geteuid(), folder_info.st_uid):
            return True
        return other_writer(folder, folder_info) is None

    @staticmethod
    def walk(path, follow_last=False, make=False, write=False, check=None):
        """Resolves path part by part: (a descriptor of the folder that holds
        its last part, that part, the folder's path with every link
        resolved). The last part is None when path names a folder itself
        ("/", "a/.."). Each part is opened once, a link not followed, and
        what it is, a link's owner and text are taken from that descriptor,
        so that nobody can put another thing under its name in between. A
        link is followed by hand, under the kernel's rule; the last part
        only when follow_last is set (a name where nothing is then is the
        last part as well). With make, a missing folder is made, the last
        part too. With write (the name is written or made), a link is
        followed only when it is the user's or root's. check, when given,
        is called with each folder on the way (its path with every link
        resolved, its status, its descriptor) before anything in it is
        looked at or made: a
        folder that a part of the name, or of a link, is resolved in; it
        refuses the folder by raising. The caller closes the descriptor."""
        FileDoor.check_name(path)
        pending = path.split("/")
        absolute = path.startswith("/")
        shown = "/" if absolute else os.getcwd()
        held = FileDoor.held_part(path)
        try:
            if held is None:
                folder = retried(os.open, "/" if absolute else ".", FileDoor.FOLDER_FLAGS)
            else:
                shown, pending = held[0], list(held[1:])
                folder = retried(FileDoor.open_at, FileDoor.HELD[shown], ".", FileDoor.FOLDER_FLAGS)
        except OSError as error:
            raise FileDoor.failed(path, error)
        entry = -1
        links = 0
        try:
            while pending:
                part = pending.pop(0)
                if part in ("", "."):
                    continue
                last = all(rest in ("", ".") for rest in pending)
                if last and not follow_last and not make and part != "..":
                    return folder, part, shown
                if check is not None:
                    check(shown, os.fstat(folder), folder)
                try:
                    entry = retried(FileDoor.open_at, folder, part, FileDoor.ENTRY_FLAGS)
                except OSError as error:
                    if part == ".." or error.errno != errno.ENOENT or not (make or last):
                        raise FileDoor.failed(path, error)
                    if not make:
                        return folder, part, shown
                    try:
                        retried(FileDoor.make_at, folder, part, FileDoor.FOLDER_MODE)
                    except OSError as refusal:
                        if refusal.errno != errno.EEXIST:
                            raise FileDoor.failed(path, refusal)
                    pending.insert(0, part)
                    continue
                info = os.fstat(entry)
                if stat.S_ISLNK(info.st_mode):
                    links += 1
                    if links > FileDoor.MAX_LINKS:
                        raise FileDoor.refused(path, os.strerror(errno.ELOOP), errno.ELOOP)
                    if not FileDoor.may_follow(folder, os.fstat(folder), info):
                        raise FileDoor.refused(path, "%s is another user's link in a folder that %s may write: "
                                                     "not followed" % (os.path.join(shown, part),
                                                                       "everyone" if os.fstat(folder).st_mode &
                                                                       stat.S_IWOTH else "others"),
                                               errno.EACCES)
                    if write and info.st_uid not in (os.geteuid(), 0):
                        raise FileDoor.refused(path, "%s is a link of %s: a write follows only the user's own "
                                                     "links and root's" % (os.path.join(shown, part),
                                                                           user_name(info.st_uid)),
                                               errno.EACCES)
                    try:
                        target = FileDoor.link_text(entry, path)
                    except OSError as error:
                        raise FileDoor.failed(path, error)
                    os.close(entry)
                    entry = -1
                    if target.startswith("/"):
                        os.close(folder)
                        folder, shown = -1, "/"
                        folder = retried(os.open, "/", FileDoor.FOLDER_FLAGS)
                    pending[:0] = target.split("/")
                    continue
                if last and not stat.S_ISDIR(info.st_mode) and part != "..":
                    os.close(entry)
                    entry = -1
                    return folder, part, shown
                if not stat.S_ISDIR(info.st_mode):
                    raise FileDoor.refused(path, os.strerror(errno.ENOTDIR), errno.ENOTDIR)
                os.close(folder)
                folder, entry = entry, -1
                shown = os.path.dirname(shown) if part == ".." else os.path.join(shown, part)
            return folder, None, shown
        except BaseException:
            for descriptor in (entry, folder):
                if descriptor >= 0:
                    os.close(descriptor)
            raise

    @staticmethod
    def held_part(path):
        """(the held folder, the name in it) for a name in a folder held for
        the run, (the held folder,) for the held folder itself; else
        None."""
        if path in FileDoor.HELD:
            return (path,)
        folder, name = os.path.split(path)
        if folder in FileDoor.HELD and name not in ("", ".", ".."):
            return folder, name
        return None

    @staticmethod
    def hold(path, make=False, check=None):
        """Resolves the folder at path once (with make, made with those
        missing before it; check as walk calls it) and holds it until
        release: every later call on it, or on a name in it, named by its
        path with every link resolved, acts on this folder through its
        descriptor, whatever then has its name. Its path with every link
        resolved and its status."""
        folder, shown, info = FileDoor.folder(path, make, check)
        FileDoor.release(shown)
        FileDoor.HELD[shown] = folder
        FileDoor.name_as_given(path, shown, info)
        return shown, info

    @staticmethod
    def name_as_given(path, shown, info):
        """Notes the name path (from the current folder as the shell names
        it), "." and ".." taken out of its text, as the one to show for the
        folder at shown (of status info), when it leads there."""
        spelled = os.path.normpath(os.path.join(FileDoor.current_folder(), path))
        try:
            if spelled != shown and os.path.samestat(os.stat(spelled), info):
                FileDoor.NAMED[shown] = spelled
        except OSError:
            pass

    @staticmethod
    def release(path):
        """Lets the folder held under its path go."""
        folder = FileDoor.HELD.pop(path, None)
        if folder is not None:
            os.close(folder)

    @staticmethod
    def place(path):
        """(a descriptor of the folder that holds the file at path, the
        file's name) to be written there, the name's link not followed; the
        caller closes the descriptor."""
        folder, name, _ = FileDoor.walk(path, write=True)
        if name is None:
            os.close(folder)
            raise FileDoor.refused(path, "it is a folder", errno.EISDIR)
        return folder, name

    @staticmethod
    def exists_at(folder, name):
        try:
            retried(FileDoor.entry_at, folder, name)
            return True
        except OSError:
            return False

    @staticmethod
    def folder(path, make=False, check=None):
        """The folder at path, to be written into: a descriptor of it (the
        caller closes it), its path with every link resolved and its status.
        With make, the folders missing on the way are made; check as walk
        calls it."""
        folder, name, shown = FileDoor.walk(path, True, make, write=True, check=check)
        try:
            if name is not None:
                if check is not None:
                    check(shown, os.fstat(folder), folder)
                try:
                    inner = retried(FileDoor.open_at, folder, name, FileDoor.FOLDER_FLAGS)
                except OSError as error:
                    raise FileDoor.failed(path, error)
                os.close(folder)
                folder, shown = inner, os.path.join(shown, name)
            return folder, shown, os.fstat(folder)
        except BaseException:
            os.close(folder)
            raise

    @staticmethod
    def make_folders(path):
        """Makes the folder at path and those missing before it (links on the
        way followed as walk does); its path with every link resolved and its
        status."""
        folder, shown, info = FileDoor.folder(path, make=True)
        os.close(folder)
        return shown, info

    @staticmethod
    def make_folder(path, mode):
        """Makes the folder at path, unless something has its name; the
        status of what is there, a link not followed."""
        folder, name = FileDoor.place(path)
        try:
            try:
                retried(FileDoor.make_at, folder, name, mode)
            except OSError as error:
                if error.errno != errno.EEXIST:
                    raise FileDoor.failed(path, error)
            try:
                return retried(FileDoor.entry_at, folder, name)
            except OSError as error:
                raise FileDoor.failed(path, error)
        finally:
            os.close(folder)

    @staticmethod
    def open_to_read(path):
        """A descriptor of the regular file at path, opened without waiting
        for a writer or a device."""
        folder, name, _ = FileDoor.walk(path, follow_last=True)
        try:
            if name is None:
                raise FileDoor.refused(path, "it is a folder", errno.EISDIR)
            try:
                FileDoor.check_kind(path, retried(FileDoor.entry_at, folder, name))
                descriptor = retried(FileDoor.open_at, folder, name, FileDoor.READ_FLAGS)
            except OSError as error:
                raise FileDoor.failed(path, error)
        finally:
            os.close(folder)
        try:
            # It may have been replaced since.
            FileDoor.check_kind(path, os.fstat(descriptor))
        except BaseException:
            os.close(descriptor)
            raise
        return descriptor

    @staticmethod
    def blocks(path, limit=LIMIT):
        """The bytes of the file at path, a block at a time; refused once
        more than limit bytes came."""
        descriptor = FileDoor.open_to_read(path)
        try:
            size = 0
            while True:
                try:
                    block = retried(os.read, descriptor, FileDoor.BLOCK)
                except OSError as error:
                    raise FileDoor.failed(path, error)
                if not block:
                    return
                size += len(block)
                if size > limit:
                    raise FileDoor.refused(path, "it is larger than " + size_text(limit))
                yield block
        finally:
            os.close(descriptor)

    @staticmethod
    def read(path, limit=LIMIT):
        """The bytes of the regular file at path, at most limit of them."""
        return b"".join(FileDoor.blocks(path, limit))

    @staticmethod
    def lines(path, limit=LIMIT):
        """The lines of the regular file at path, one at a time (bytes, each
        with its line break): only a line is held, at most limit bytes."""
        pieces, held = [], 0
        for block in FileDoor.blocks(path, float("inf")):
            start = 0
            end = block.find(b"\n")
            while end >= 0:
                if held + end - start > limit:
                    break
                pieces.append(block[start:end + 1])
                yield b"".join(pieces)
                pieces, held = [], 0
                start = end + 1
                end = block.find(b"\n", start)
            held += (len(block) if end < 0 else end) - start
            if held > limit:
                raise FileDoor.refused(path, "it has a line longer than " + size_text(limit))
            pieces.append(block[start:])
        if pieces:
            yield b"".join(pieces)

    @staticmethod
    def open_new(path, mode=FILE_MODE):
        """A descriptor of a new file at path, open for writing; the caller
        closes it."""
        folder, name = FileDoor.place(path)
        try:
            return retried(FileDoor.open_at, folder, name, FileDoor.CREATE_FLAGS, mode)
        except OSError as error:
            raise FileDoor.failed(path, error)
        finally:
            os.close(folder)

    @staticmethod
    def write_new_at(folder, name, path, chunks, mode=FILE_MODE):
        """Writes the chunks into a new file name of the folder (path names
        it in messages), synced and closed, each step checked; nothing is
        left under name when a step fails."""
        try:
            descriptor = retried(FileDoor.open_at, folder, name, FileDoor.CREATE_FLAGS, mode)
        except OSError as error:
            raise FileDoor.failed(path, error)
        try:
            try:
                for chunk in chunks:
                    view = memoryview(chunk)
                    while view:
                        view = view[retried(os.write, descriptor, view):]
                retried(os.fsync, descriptor)
            finally:
                os.close(descriptor)
        except BaseException as error:
            FileDoor.remove_at(folder, name, path)
            if isinstance(error, OSError):
                raise FileDoor.failed(path, error)
            raise

    @staticmethod
    def write_new(path, chunks, mode=FILE_MODE):
        """Writes the chunks into a new file at path, as write_new_at."""
        folder, name = FileDoor.place(path)
        try:
            FileDoor.write_new_at(folder, name, path, chunks, mode)
        finally:
            os.close(folder)

    @staticmethod
    def create(folder, name, data=b"", mode=OWN_FILE_MODE):
        """Writes data into a new file of the runner's own in folder, under
        name or, when something has that name, numbered ("testrun-2.xjrf");
        its path."""
        FileDoor.check_name(name)
        if "/" in name:
            raise FileDoor.refused(name, "it is not a file name")
        base, extension = os.path.splitext(name)
        descriptor = FileDoor.folder(folder)[0]
        try:
            number = 1
            while True:
                candidate = name if number == 1 else "%s-%d%s" % (base, number, extension)
                path = os.path.join(folder, candidate)
                try:
                    FileDoor.write_new_at(descriptor, candidate, path, [data], mode)
                    return path
                except FileRefused:
                    if not FileDoor.exists_at(descriptor, candidate):
                        raise
                number += 1
        finally:
            os.close(descriptor)

    @staticmethod
    def copy_new(source, path):
        """Copies the regular file source into a new file at path."""
        FileDoor.write_new(path, FileDoor.blocks(source))

    @staticmethod
    def copy_unless_taken(source, target):
        """Copies the regular file source to target when nothing has
        target's name; True when target then holds source's bytes (also when
        it held them already), False when something else has the name (a
        file or link of the user's), which stays as it is."""
        data = FileDoor.read(source)
        folder, name = FileDoor.place(target)
        try:
            try:
                FileDoor.write_new_at(folder, name, target, [data])
                return True
            except FileRefused as error:
                if error.code != errno.EEXIST:
                    raise
            info = FileDoor.entry_at(folder, name)
            if not stat.S_ISREG(info.st_mode) or info.st_size != len(data):
                return False
            descriptor = retried(FileDoor.open_at, folder, name, FileDoor.READ_FLAGS)
            try:
                held, size = [], 0
                while True:
                    block = retried(os.read, descriptor, FileDoor.BLOCK)
                    if not block:
                        break
                    held.append(block)
                    size += len(block)
                    if size > len(data):
                        return False
            finally:
                os.close(descriptor)
            return b"".join(held) == data
        except OSError as error:
            raise FileDoor.failed(target, error)
        finally:
            os.close(folder)

    @staticmethod
    def put(source, target):
        """Replaces target with a copy of the regular file source, at once:
        the copy is made beside target and renamed over it."""
        folder, name = FileDoor.place(target)
        try:
            while True:
                copy = ".%s.%08x~" % (name, random.getrandbits(32))
                if FileDoor.exists_at(folder, copy):
                    continue
                try:
                    FileDoor.write_new_at(folder, copy, os.path.join(os.path.dirname(target), copy),
                                          FileDoor.blocks(source))
                    break
                except FileRefused:
                    if not FileDoor.exists_at(folder, copy):
                        raise
            try:
                retried(FileDoor.rename_at, folder, copy, folder, name)
            except BaseException as error:
                FileDoor.remove_at(folder, copy, copy)
                if isinstance(error, OSError):
                    raise FileDoor.failed(target, error)
                raise
        finally:
            os.close(folder)

    @staticmethod
    def move(path, target):
        """Puts the runner's file at path in target's place, at once; by a
        copy when the two lie on different file systems."""
        try:
            FileDoor.rename(path, target)
        except FileRefused as error:
            if error.code != errno.EXDEV:
                raise
            FileDoor.put(path, target)
            FileDoor.remove(path)

    @staticmethod
    def rename(path, target):
        folder, name = FileDoor.place(path)
        try:
            target_folder, target_name = FileDoor.place(target)
            try:
                retried(FileDoor.rename_at, folder, name, target_folder, target_name)
            except OSError as error:
                raise FileDoor.failed(target, error)
            finally:
                os.close(target_folder)
        finally:
            os.close(folder)

    @staticmethod
    def remove_at(folder, name, path):
        """Removes the file (or link) name of the folder when there is
        one."""
        try:
            retried(FileDoor.unlink_at, folder, name)
        except OSError as error:
            if error.errno != errno.ENOENT:
                raise FileDoor.failed(path, error)

    @staticmethod
    def remove(path):
        """Removes the file (or link) at path when there is one."""
        try:
            folder, name = FileDoor.place(path)
        except FileRefused as error:
            if error.code == errno.ENOENT:
                return
            raise
        try:
            FileDoor.remove_at(folder, name, path)
        finally:
            os.close(folder)

    @staticmethod
    def private_folder(temporary=None):
        """A new folder that only the user may enter, in the folder temporary
        (by default the system's temporary folder)."""
        temporary = temporary or tempfile.gettempdir()
        folder, shown, _ = FileDoor.folder(temporary)
        try:
            while True:
                name = "velm-testrun-" + "".join(random.choice("abcdefghijklmnopqrstuvwxyz0123456789_")
                                                 for _ in range(8))
                try:
                    retried(FileDoor.make_at, folder, name, FileDoor.PRIVATE_FOLDER_MODE)
                    return os.path.join(shown, name)
                except OSError as error:
                    if error.errno != errno.EEXIST:
                        raise FileDoor.failed(os.path.join(temporary, name), error)
        finally:
            os.close(folder)

    @staticmethod
    def remove_empty_folder(path):
        """Removes the folder at path when it is an empty folder, not a link:
        whether it did."""
        path = path.rstrip(os.sep) or path
        try:
            folder, _, _ = FileDoor.folder(os.path.dirname(path) or os.curdir)
        except FileRefused:
            return False
        try:
            retried(FileDoor.remove_folder_at, folder, os.path.basename(path))
            return True
        except OSError:
            return False
        finally:
            os.close(folder)

    @staticmethod
    def remove_folder(folder):
        """Removes a folder of the runner's own with all it holds."""
        shutil.rmtree(folder, ignore_errors=True)

    @staticmethod
    def null_input():
        """An input that ends at once, for a program that should read
        nothing."""
        return io.open(os.devnull, "rb")

    @staticmethod
    def discard_output(stream):
        """Makes what is written to the stream's descriptor go nowhere (its
        reader is gone), what it holds too."""
        nowhere = os.open(os.devnull, os.O_WRONLY | FileDoor.O_CLOEXEC)
        try:
            os.dup2(nowhere, stream.fileno())
        finally:
            os.close(nowhere)
        try:
            stream.flush()
        except (IOError, OSError):
            pass

    @staticmethod
    def reopen_closed(descriptors):
        """Opens each of the descriptors (numbers from 0 on, in order) that
        is closed on /dev/null; those it opened."""
        reopened = []
        for descriptor in descriptors:
            try:
                os.fstat(descriptor)
                continue
            except OSError as error:
                if error.errno != errno.EBADF:
                    continue
            nowhere = os.open(os.devnull, os.O_RDWR)
            if nowhere != descriptor:
                os.dup2(nowhere, descriptor)
                os.close(nowhere)
            reopened.append(descriptor)
        return reopened

    @staticmethod
    def resolve(path):
        """path as the system takes it (as cat does): its folder part with
        every link followed, each ".." taken from where the link before it
        led; the last part as named, or, for a name that ends in a folder's
        own name (".."), that folder. Refused (FileRefused) when a folder on
        the way is missing or no folder, or a link there is refused."""
        folder, name, shown = FileDoor.walk(path)
        os.close(folder)
        return shown if name is None else os.path.join(shown, name)

    @staticmethod
    def named(path):
        """path as the system takes it (resolve), named as the user named it
        where that name leads to the same place (as a compiler names a file
        by the name it was given): from the current folder as the shell names
        it, "." and ".." taken out of the text; else resolve's name, every
        link resolved ("hop/.." after a link leads where the text does not
        say). Refused as resolve refuses."""
        found = FileDoor.resolve(path)
        spelled = os.path.normpath(os.path.join(FileDoor.current_folder(), path))
        if spelled == found:
            return found
        try:
            return spelled if FileDoor.resolve(spelled) == found else found
        except FileRefused:
            return found

    @staticmethod
    def current_folder():
        """The current folder as the shell names it ($PWD, which keeps the
        links the user went through) where that name leads to it, as
        "pwd -L" takes it; else its path with every link resolved."""
        shell = os.environ.get("PWD")
        if shell and shell.startswith("/") and not [part for part in shell.split("/") if part in (".", "..")]:
            try:
                if os.path.samestat(os.stat(shell), os.stat(os.curdir)):
                    return shell
            except OSError:
                pass
        return os.getcwd()

    @staticmethod
    def system_name(path):
        """A name for the system's own calls (the reports, the IDE's
        workspace) that reaches the file at path, when it lies in a folder
        held for the run, through that folder's descriptor: whatever has the
        folder's name by then, or whatever a folder above does, the system
        writes into the folder held. Other names stay as they are."""
        held = FileDoor.held_part(path)
        if held is None:
            return path
        spelled = "%s/%d" % (FileDoor.OWN_DESCRIPTORS, FileDoor.HELD[held[0]])
        FileDoor.SPELLED[spelled] = held[0]
        return spelled if len(held) == 1 else spelled + "/" + held[1]

    @staticmethod
    def shown_name(text):
        """The text with each name that system_name gave, and each path of a
        folder held, named as the user named it (name_as_given)."""
        named = lambda path: FileDoor.NAMED.get(path, path)
        for spelled, path in FileDoor.SPELLED.items():
            text = re.sub(re.escape(spelled) + r"(?![0-9])", lambda found: named(path), text)
        if FileDoor.NAMED:
            text = FileDoor.named_pattern(text).sub(lambda found: named(found.group(0)), text)
        return text

    @staticmethod
    def named_pattern(text):
        """A pattern that finds each path of NAMED as a whole name in the text
        (the longest first): not a part of a longer one."""
        paths = sorted(FileDoor.NAMED, key=len, reverse=True)
        if isinstance(text, bytes):
            paths = [as_bytes(path) for path in paths]
            ends = br"(?<![^\s'\"(=,;:])(%s)(?=[/\s'\"),;:]|$)"
            return re.compile(ends % b"|".join(re.escape(path) for path in paths))
        paths = [path.decode("utf-8", "replace") if isinstance(path, bytes) else path for path in paths]
        ends = u"(?<![^\\s'\"(=,;:])(%s)(?=[/\\s'\"),;:]|$)"
        return re.compile(ends % u"|".join(re.escape(path) for path in paths))

    @staticmethod
    def access_acl(folder):
        """The POSIX access ACL of the folder held by descriptor (its
        extended attribute's bytes; the descriptor, opened with O_PATH, reads
        none itself): (its bytes, 0), (None, 0) when it has none or its file
        system keeps none, (None, errno) when it can not be read."""
        path = "%s/%d" % (FileDoor.OWN_DESCRIPTORS, folder)
        if hasattr(os, "getxattr"):
            try:
                return os.getxattr(path, ACCESS_ACL), 0
            except OSError as error:
                code = error.errno
        else:
            size = 256
            while True:
                buffer = ctypes.create_string_buffer(size)
                length = FileDoor.libc().getxattr(FileDoor.c_name(path), FileDoor.c_name(ACCESS_ACL), buffer, size)
                if length >= 0:
                    return buffer.raw[:length], 0
                code = ctypes.get_errno()
                if code != errno.ERANGE or size > 1 << 20:
                    break
                size *= 2
        if code in (errno.ENODATA, errno.ENOTSUP, errno.EOPNOTSUPP):
            return None, 0
        return None, code


def as_bytes(text):
    """Text as UTF-8 bytes; Python 2's paths are bytes already."""
    return text if isinstance(text, bytes) else text.encode("utf-8")


def other_writer(folder, info):
    """Who other than its owner may write into the folder held by descriptor
    (of status info), the one rule the runner counts it by: ("everyone",
    None) when its mode lets everyone; else whom its POSIX access ACL lets,
    which shows in the mode only as the group bits (its mask): ("user",
    uid) for a named user other than the owner with write permission and
    ("group", gid) for a named group with it, while the mask lets write
    through, and ("mask", None) for a mask with write whatever it caps;
    ("unreadable", errno) for an ACL that can not be read or is none. None
    when nobody else may (a file system without ACLs has the mode
    alone)."""
    if info.st_mode & stat.S_IWOTH:
        return "everyone", None
    acl, error = FileDoor.access_acl(folder)
    if error:
        return "unreadable", error
    if acl is None:
        return None
    if len(acl) < ACL_HEADER_SIZE or (len(acl) - ACL_HEADER_SIZE) % ACL_ENTRY_SIZE or \
            struct.unpack("<I", acl[:ACL_HEADER_SIZE])[0] != ACL_VERSION:
        return "unreadable", errno.EINVAL
    masked = mask_writes = False
    user = group = None
    for at in range(ACL_HEADER_SIZE, len(acl), ACL_ENTRY_SIZE):
        tag, permissions, number = struct.unpack("<HHI", acl[at:at + ACL_ENTRY_SIZE])
        writes = bool(permissions & ACL_WRITE)
        if tag == ACL_MASK:
            masked, mask_writes = True, writes
        elif tag == ACL_USER and writes and number != info.st_uid and user is None:
            user = ("user", number)
        elif tag == ACL_GROUP and writes and group is None:
            group = ("group", number)
    # Without a mask the kernel takes no named entry: such an ACL is counted
    # by its entries.
    if masked and not mask_writes:
        return None
    return user or group or (("mask", None) if mask_writes else None)


def user_name(uid):
    try:
        return "user %s (uid %d)" % (pwd.getpwuid(uid).pw_name, uid)
    except KeyError:
        return "uid %d" % uid


def group_name(gid):
    try:
        return grp.getgrgid(gid).gr_name
    except KeyError:
        return str(gid)
