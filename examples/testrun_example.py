# Runs a file of tests on the simulated target and reports them:
#
#     python3 examples/testrun_example.py [TESTS] [--program FOLDER] ...
#
# "--help" tells the rest; the runner itself is the package testrun beside
# this file, one module a concern, which a program imports to use its parts
# (this file hands them on).
#
# The interpreter compiles a script whole before it runs its first line and
# until then takes Ctrl-C for its own (Python 2 raises it at the first line,
# Python 3 before it): this file is kept this small so that the stretch is a
# moment. From its first line on Ctrl-C, SIGTERM and SIGHUP are the
# runner's: noted while the runner loads, then they end the run as at any
# later moment.
#
# The first statement is a try/finally: Python 2 raises a Ctrl-C that came
# while it compiled at the first instruction it checks, and it does not
# check before the one that enters a try/finally, so the interrupt is raised
# inside it, whatever instruction comes next. Only a Ctrl-C leaves the block
# without _LOADED.
try:
    try:
        import signal
        import sys

        # The signals that came while the runner loaded, in their order.
        NOTED = []

        def note(signum, frame):
            NOTED.append(signum)

        if __name__ == "__main__":
            # Ctrl-C stays ignored where it was (a job started in the
            # background), and so does SIGHUP (nohup).
            if signal.getsignal(signal.SIGINT) is signal.default_int_handler:
                signal.signal(signal.SIGINT, note)
            if signal.getsignal(signal.SIGHUP) is not signal.SIG_IGN:
                signal.signal(signal.SIGHUP, note)
            signal.signal(signal.SIGTERM, note)
        import os

        sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
        try:
            import testrun
        finally:
            del sys.path[0]
        _LOADED = True
    except KeyboardInterrupt:
        raise
    except BaseException:
        # Not an interrupt: it goes on as itself.
        _LOADED = True
        raise
finally:
    # Before the notes were in place; a program that imports the runner
    # keeps its own Ctrl-C.
    try:
        _LOADED
    except NameError:
        if __name__ == "__main__":
            import sys

            try:
                sys.stderr.write("testrun: interrupted\n")
            except Exception:
                # Error output closed (">&-"; Python 3 gives None): the
                # status tells.
                pass
            sys.exit(130)

if __name__ == "__main__":
    testrun.run_as_script(NOTED)
else:
    from testrun import *  # noqa: F401,F403
