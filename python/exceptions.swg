// The translation of the system's exceptions into Python exceptions around
// every wrapped call; shared by _connect and the binding's own test module.

%{
#include <cstring>
#include <exception>

#include "core/cinterruptcheck.h"
#include "core/iexception.h"

namespace {

// The Python kinds that exceptions of the family map to, indexed by
// velm::IException::getPythonTypeIndex. The interpreter's own variables are
// read at raise time, so the table holds their addresses.
PyObject **const pyExceptionTypes[] = {
    &PyExc_Exception,           // 0
    &PyExc_AttributeError,      // 1
    &PyExc_IOError,             // 2
    &PyExc_IndexError,          // 3
    &PyExc_MemoryError,         // 4
    &PyExc_NameError,           // 5
    &PyExc_NotImplementedError, // 6
    &PyExc_RuntimeError,        // 7
    &PyExc_SyntaxError,         // 8
    &PyExc_SystemError,         // 9
    &PyExc_ValueError,          // 10
    &PyExc_EnvironmentError,    // 11
};

}  // namespace

// Raises type with text. Under Python 3 the text of an exception becomes a
// str, and the system's texts are bytes: a message or data item may hold
// bytes that are not UTF-8 (a file's own bytes, one byte of a letter that a
// check refused). Those come as backslash escapes (\xc3), so that the
// message always reaches the script; valid UTF-8 passes unchanged.
SWIGINTERN void velm_setErrorText(PyObject *type, const char *text)
{
#if PY_VERSION_HEX >= 0x03000000
    PyObject *value = PyUnicode_DecodeUTF8(text, static_cast<Py_ssize_t>(std::strlen(text)), "backslashreplace");
    if (value == 0) {
        return;
    }
    PyErr_SetObject(type, value);
    Py_DECREF(value);
#else
    PyErr_SetString(type, text);
#endif
}
// SWIG's own errors, those of the containers among them, alike.
#define SWIG_Python_SetErrorMsg velm_setErrorText

namespace {

void setPythonError(velm::IException &e)
{
    // The cause belongs to what the script sees, and is appended only here.
    e.appendCauseToMessage();
    const int index = e.getPythonTypeIndex();
    const int count = static_cast<int>(sizeof(pyExceptionTypes) / sizeof(pyExceptionTypes[0]));
    PyObject *type = index >= 0 && index < count ? *pyExceptionTypes[index] : PyExc_Exception;
    velm_setErrorText(type, e.what());
}

}  // namespace
%}

// A Python error that is already pending when the system's exception arrives
// was raised by a signal handler that a wait ran between its polls
// (KeyboardInterrupt for Ctrl-C): it ended the call and is what the script
// sees, not the exception that the interrupted wait threw and the clean-up
// passed on.
// Each call is a scope of its own for Ctrl-C on a thread where Python runs
// no signal handlers (CInterruptCheck::takeSigintOfCall), from the moment
// it is made: what a module puts before the call (its turn in the system)
// comes after the scope's start, as a SIGINT while the call waits for its
// turn is the call's, but before the scope begins, as that may set
// SIGINT's disposition, which a wait inside the library relies on while
// another call holds the turn.
%define VELM_TRANSLATE_EXCEPTIONS(before)
    try {
        const velm::CInterruptCheck::CallScope velm_callScope;
        before
        velm_callScope.begin();
        $action
    } catch (velm::IException &e) {
        if (!PyErr_Occurred()) {
            setPythonError(e);
        }
        SWIG_fail;
    } catch (std::exception &e) {
        velm_setErrorText(PyExc_IOError, e.what());
        SWIG_fail;
    } catch (...) {
        // Nothing the system throws, but letting it pass would end the
        // script's process.
        PyErr_SetString(PyExc_RuntimeError, "Unknown C++ exception");
        SWIG_fail;
    }
%enddef

%exception {
    VELM_TRANSLATE_EXCEPTIONS()
}
