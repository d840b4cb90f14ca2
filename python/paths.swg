// Texts that become paths reach the platform and the connection library as
// zero-terminated texts, so a NUL inside one would end the path there and
// the call would act on another file ("a.txt\0.bak" on a.txt) and report
// success. Python's own file functions refuse such names; so does every
// parameter below, by its name, before the call, with
// IllegalArgumentException naming the function and the parameter.
// A parameter added with one of these names is checked alike.

%{
#include <cstring>

#include "core/ctextcrossing.h"

SWIGINTERN bool velm_isPathWithoutNul(const char *text, size_t size, const char *function, int position,
                                      const char *parameter)
{
    if (text == 0 || std::memchr(text, '\0', size) == 0) {
        return true;
    }
    velm::IllegalArgumentException refused =
        VELM_EXC(IllegalArgumentException, velm::CTextCrossing::MSG_NUL_IN_PATH);
    refused.addData("function", function)
        .addData("parameter", parameter)
        .addData("position", position)
        .addData("text", velm::CTextCrossing::visible(std::string(text, size)));
    setPythonError(refused);
    return false;
}
%}

%define VELM_PATH_PARAMETER(NAME)
%typemap(check, noblock=1) const std::string &NAME (VelmArgumentsInUse inUse) {
    inUse.note(swig_obj, nobjs);
    if (!velm_isPathWithoutNul($1->data(), $1->size(), "$symname", $argnum, "NAME")) SWIG_fail;
}
%typemap(check, noblock=1) std::string NAME {
    if (!velm_isPathWithoutNul($1.data(), $1.size(), "$symname", $argnum, "NAME")) SWIG_fail;
}
// A character pointer's size is known only while its Python text is at hand.
%typemap(in, noblock=1) const char *NAME (int res, char *buf = 0, size_t size = 0, int alloc = 0) {
    res = SWIG_AsCharPtrAndSize($input, &buf, &size, &alloc);
    if (!SWIG_IsOK(res)) {
        %argument_fail(res, "$type", $symname, $argnum);
    }
    // The text is freed on the way out (freearg), also by SWIG_fail.
    if (!velm_isPathWithoutNul(buf, size > 0 ? size - 1 : 0, "$symname", $argnum, "NAME")) SWIG_fail;
    $1 = %reinterpret_cast(buf, $1_ltype);
}
%typemap(freearg, noblock=1) const char *NAME {
    if (alloc$argnum == SWIG_NEWOBJ) %delete_array(buf$argnum);
}
%enddef

VELM_PATH_PARAMETER(fileName)
VELM_PATH_PARAMETER(secondFileName)
VELM_PATH_PARAMETER(localPath)
VELM_PATH_PARAMETER(remotePath)
VELM_PATH_PARAMETER(path)
VELM_PATH_PARAMETER(folder)
VELM_PATH_PARAMETER(dir)
VELM_PATH_PARAMETER(file)
VELM_PATH_PARAMETER(workspace)
VELM_PATH_PARAMETER(workspaceFile)
VELM_PATH_PARAMETER(workspacePath)
VELM_PATH_PARAMETER(workspaceDir)
VELM_PATH_PARAMETER(yspecDir)
VELM_PATH_PARAMETER(reportDir)
VELM_PATH_PARAMETER(libraryPath)
VELM_PATH_PARAMETER(duvalinkDllPath)
VELM_PATH_PARAMETER(dllPath)
VELM_PATH_PARAMETER(logPath)
VELM_PATH_PARAMETER(exportFileName)
VELM_PATH_PARAMETER(analyzerFileName)
VELM_PATH_PARAMETER(traceExportFileName)
VELM_PATH_PARAMETER(coverageExportFileName)
VELM_PATH_PARAMETER(profilerExportFileName)
VELM_PATH_PARAMETER(testFileName)
VELM_PATH_PARAMETER(defaultDownloadFile)
VELM_PATH_PARAMETER(referenceFile)
VELM_PATH_PARAMETER(baseFolder)
VELM_PATH_PARAMETER(outFile)
VELM_PATH_PARAMETER(profExportFile)
VELM_PATH_PARAMETER(dotPath)
