// The call-stack object that the plug-in interface hands to a script. Its
// wrapper holds a reference of its own, so the object lives while the
// script can reach it; CDataController2.release gives back only the
// reference that the IDE handed out, and only once. Must come before the
// declaration of velm::CDataController2.
%{
#include <set>

#include "duvalink.h"

namespace velm_python {

// Objects whose IDE reference the script still holds.
inline std::set<solvane::IStackFrameInfo *> &stackFrameInfoClaims()
{
    static std::set<solvane::IStackFrameInfo *> claims;
    return claims;
}

inline void endStackFrameInfoClaim(solvane::IStackFrameInfo *info)
{
    if (info != nullptr && stackFrameInfoClaims().erase(info) != 0) {
        info->Release();
    }
}

}  // namespace velm_python
%}

%typemap(out) solvane::IStackFrameInfo * {
    if ($1 == nullptr) {
        $result = SWIG_Py_Void();
    } else {
        $1->AddRef();
        velm_python::stackFrameInfoClaims().insert($1);
        $result = SWIG_NewPointerObj(SWIG_as_voidptr($1), $1_descriptor, SWIG_POINTER_OWN);
    }
}

%feature("action") velm::CDataController2::release(solvane::IStackFrameInfo *) {
    velm_python::endStackFrameInfoClaim(arg2);
}
