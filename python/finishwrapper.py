#!/usr/bin/env python3
"""Finishes what SWIG generated for _connect and its proxy velmora.connect.

SWIG 4.1 installs every constant when the module loads, registers the proxy
classes in the order their headers are included and adds the read-only
variables in that order too. The module's contract differs, and this script
rewrites the two generated files to meet it:

- A module-level constant (one whose name does not begin with a class's name
  and "_") gets a function <NAME>_swigconstant that stores it in the module
  given; the proxy calls it once before it reads the constant. Class-scoped
  constants stay installed at load.
- The proxy registers its classes at its end, in the order of the class list.
- cvar's variables are added in the order of the variable list.
- An operator that answers NotImplemented for an operand it does not take
  raises a wrong number of arguments at once, and lets an error of its own
  (an iterator whose container changed) through; SWIG's version answered
  NotImplemented for both, the overloaded one with the error still set.

A class or variable of the module that the lists lack still gets registered
or added (after the listed ones) and is reported, so that nothing breaks
while a list and the interface files disagree; the registration test names
the difference.

Usage: finishwrapper.py CLASS_LIST CVAR_LIST WRAPPER PROXY
"""

import os
import re
import sys

SET_CONSTANT = re.compile(r'^  SWIG_Python_SetConstant\(d, "(\w+)",(.*)\);$')
ADD_VARLINK = re.compile(r'^\s*SWIG_addvarlink\(globals,\s*"(\w+)",\s*Swig_var_\w+_get,\s*Swig_var_\w+_set\);$')
METHOD_ENTRY = re.compile(r'^\t \{ "(\w+)", ')
METHOD_TABLE_START = 'static PyMethodDef SwigMethods[] = {'
METHOD_TABLE_END = '\t { NULL, NULL, 0, NULL }'
INIT_START = 'SWIG_init(void) {'
CVAR_CREATED = '  PyDict_SetItemString(md, "cvar", globals);'
PROXY_REGISTER = re.compile(r'^_connect\.(\w+)_swigregister\((\w+)\)$')
PROXY_REGISTER_COMMENT = re.compile(r'^# Register (\w+) in _connect:$')


class FinishError(Exception):
    pass


def readList(path):
    with open(path) as listFile:
        names = [line.strip() for line in listFile]
    return [name for name in names if name and not name.startswith('#')]


def writeAtomically(path, text):
    temporary = path + '.finishing'
    with open(temporary, 'w') as output:
        output.write(text)
    os.replace(temporary, path)


def findLine(lines, text, start=0):
    for index in range(start, len(lines)):
        if lines[index] == text:
            return index
    raise FinishError('the generated wrapper has no line "%s"' % text)


def ordered(present, order):
    """The names of present in the order given, then the rest in their own."""
    presentSet = set(present)
    listed = [name for name in order if name in presentSet]
    orderSet = set(order)
    return listed + [name for name in present if name not in orderSet]


def warn(message):
    sys.stderr.write('finishwrapper: %s\n' % message)


def warnDifferences(kind, present, listName, order):
    for name in present:
        if name not in order:
            warn('%s %s is not in the %s list' % (kind, name, listName))
    presentSet = set(present)
    for name in order:
        if name not in presentSet:
            warn('%s %s of the list is missing' % (kind, name))


def swigconstantFunction(name, valueExpression):
    return '\n'.join([
        'SWIGINTERN PyObject *%s_swigconstant(PyObject *SWIGUNUSEDPARM(self), PyObject *args) {' % name,
        '  PyObject *module;',
        '  if (!SWIG_Python_UnpackTuple(args, "swigconstant", 1, 1, &module)) return NULL;',
        '  if (!PyModule_Check(module)) {',
        '    PyErr_SetString(PyExc_TypeError, "swigconstant expects a module");',
        '    return NULL;',
        '  }',
        '  PyObject *d = PyModule_GetDict(module);',
        '  SWIG_Python_SetConstant(d, "%s",%s);' % (name, valueExpression),
        '  if (PyErr_Occurred()) return NULL;',
        '  return SWIG_Py_Void();',
        '}',
        '',
    ])


OPERATOR_FAILS = ('fail:\n  PyErr_Clear();\n  Py_INCREF(Py_NotImplemented);\n  return Py_NotImplemented;\n}',
                  'fail:\n  Py_INCREF(Py_NotImplemented);\n  return Py_NotImplemented;\n}')
OPERATOR_FAIL = 'fail:\n  return velm_operandNotTaken();\n}'
UNPACK_FAILS = re.compile(r'^(\s*if \(!(?:\(argc = )?SWIG_Python_UnpackTuple\(args, "\w+", \d+, \d+, \w+\)\)?\)) SWIG_fail;$',
                          re.MULTILINE)
FUNCTION_START = '\nSWIGINTERN PyObject *_wrap_'


def finishOperators(text):
    """The wrapper with its NotImplemented answers finished (see above)."""
    parts = text.split(FUNCTION_START)
    finished = 0
    for index, part in enumerate(parts):
        if not any(fail in part for fail in OPERATOR_FAILS):
            continue
        for fail in OPERATOR_FAILS:
            part = part.replace(fail, OPERATOR_FAIL)
        part = UNPACK_FAILS.sub(r'\1 return NULL;', part)
        if not re.search(r'SWIG_fail|_fail\(|goto fail', part):
            # The dispatcher of an overloaded operator reaches the end only
            # by falling through.
            part = part.replace(OPERATOR_FAIL, OPERATOR_FAIL[len('fail:\n'):])
        parts[index] = part
        finished += 1
    if finished == 0:
        raise FinishError('the generated wrapper has no operator answering NotImplemented')
    return FUNCTION_START.join(parts)


def finishWrapper(text, classOrder, cvarOrder):
    """Returns the finished wrapper, the classes it registers and the names of
    the constants that now need their _swigconstant call."""
    lines = finishOperators(text).split('\n')
    tableStart = findLine(lines, METHOD_TABLE_START)
    tableEnd = findLine(lines, METHOD_TABLE_END, tableStart)
    functions = [match.group(1) for match in (METHOD_ENTRY.match(line) for line in lines[tableStart:tableEnd]) if match]
    classes = [name[:-len('_swigregister')] for name in functions if name.endswith('_swigregister')]
    prefixes = tuple(name + '_' for name in set(classes) | set(classOrder))

    initStart = findLine(lines, INIT_START, tableEnd)
    cvarCreated = findLine(lines, CVAR_CREATED, initStart)
    moduleConstants = []
    variables = {}
    variableNames = []
    finishedInit = []
    for line in lines[initStart:]:
        constant = SET_CONSTANT.match(line)
        if constant and not constant.group(1).startswith(prefixes):
            moduleConstants.append((constant.group(1), constant.group(2)))
            continue
        variable = ADD_VARLINK.match(line)
        if variable:
            variables[variable.group(1)] = line
            variableNames.append(variable.group(1))
            continue
        finishedInit.append(line)

    warnDifferences('cvar variable', variableNames, 'variable', cvarOrder)
    cvarLines = [variables[name] for name in ordered(variableNames, cvarOrder)]
    cvarAt = finishedInit.index(CVAR_CREATED) + 1
    finishedInit[cvarAt:cvarAt] = cvarLines
    del cvarCreated

    constantFunctions = ''.join(swigconstantFunction(name, value) for name, value in moduleConstants).split('\n')
    constantEntries = ['\t { "%s_swigconstant", %s_swigconstant, METH_VARARGS, NULL},' % (name, name)
                       for name, _ in moduleConstants]
    finished = (lines[:tableStart] + constantFunctions + lines[tableStart:tableEnd] + constantEntries
                + lines[tableEnd:initStart] + finishedInit)
    return '\n'.join(finished), classes, [name for name, _ in moduleConstants]


def finishProxy(text, classes, classOrder, moduleConstants):
    lines = text.split('\n')
    registered = []
    kept = []
    for line in lines:
        register = PROXY_REGISTER.match(line)
        if register and register.group(1) == register.group(2):
            registered.append(register.group(1))
            if kept and PROXY_REGISTER_COMMENT.match(kept[-1]):
                kept.pop()
            continue
        kept.append(line)
    if sorted(registered) != sorted(classes):
        raise FinishError('the proxy registers other classes than the wrapper offers: %s'
                          % sorted(set(registered) ^ set(classes)))

    pending = set(moduleConstants)
    finished = []
    for line in kept:
        if pending:
            for name in re.findall(r'\b_connect\.(\w+)\b', line):
                if name in pending:
                    indent = line[:len(line) - len(line.lstrip())]
                    finished.append('%s_connect.%s_swigconstant(_connect)' % (indent, name))
                    pending.discard(name)
        finished.append(line)
    for name in sorted(pending):
        warn('the proxy never reads the constant %s' % name)

    warnDifferences('class', classes, 'class', classOrder)
    while finished and finished[-1] == '':
        finished.pop()
    finished += ['', '', '# The classes, registered in the order of the module\'s class list.']
    finished += ['_connect.%s_swigregister(%s)' % (name, name) for name in ordered(classes, classOrder)]
    return '\n'.join(finished) + '\n'


def main(arguments):
    if len(arguments) != 4:
        sys.stderr.write(__doc__)
        return 2
    classListPath, cvarListPath, wrapperPath, proxyPath = arguments
    classOrder = readList(classListPath)
    cvarOrder = readList(cvarListPath)
    with open(wrapperPath) as wrapperFile:
        wrapper = wrapperFile.read()
    with open(proxyPath) as proxyFile:
        proxy = proxyFile.read()
    try:
        wrapper, classes, moduleConstants = finishWrapper(wrapper, classOrder, cvarOrder)
        proxy = finishProxy(proxy, classes, classOrder, moduleConstants)
    except FinishError as error:
        sys.stderr.write('finishwrapper: %s\n' % error)
        return 1
    writeAtomically(wrapperPath, wrapper)
    writeAtomically(proxyPath, proxy)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv[1:]))
