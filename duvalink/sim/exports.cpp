// The two exports of the connection library.
#include <type_traits>

#include "duvalink.h"
#include "librarylock.h"
#include "session.h"
#include "simulator.h"

// extern "C" keeps the plain symbol name for a lookup by name, and the attribute exports it even
// from a build that hides symbols by default.
#define DUVALINK_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

const char OP_CREATE_OBJECT_EXPORT[] = "Duvalink_CreateObject";

}  // namespace

DUVALINK_EXPORT HRESULT Duvalink_CreateObject(const CLSID *clsid, void **ppObject)
{
    const duvasim::LibraryLock lock;
    if (ppObject == nullptr) {
        return E_INVALIDARG;
    }
    *ppObject = nullptr;
    HRESULT planned = S_OK;
    // Asked before the class is checked, so a planned failure wins over a wrong clsid; *ppObject
    // is already null by then.
    if (duvasim::Simulator::instance().takePlannedFailure(OP_CREATE_OBJECT_EXPORT, planned)) {
        return planned;
    }
    if (clsid == nullptr || *clsid != CLSID_Duvalink) {
        return E_INVALIDARG;
    }
    // The pointer goes through Duvalink to IUnknown before it becomes void *, as a base's address
    // may differ from the Session's own.
    duvasim::Session *session = new duvasim::Session();
    *ppObject = static_cast<IUnknown *>(static_cast<Duvalink *>(session));
    return S_OK;
}

DUVALINK_EXPORT HRESULT Duvalink_GetInfo(SDuvalinkInfo *info)
{
    const duvasim::LibraryLock lock;
    if (info == nullptr) {
        return E_INVALIDARG;
    }
    info->m_dwVersion = duvasim::Simulator::instance().libraryVersion();
    return S_OK;
}

// Changing a parameter or return type breaks the build here, not a caller that uses the function
// pointer type.
static_assert(std::is_same<decltype(&Duvalink_CreateObject), PFN_Duvalink_CreateObject>::value,
              "Duvalink_CreateObject matches the contract");
static_assert(std::is_same<decltype(&Duvalink_GetInfo), PFN_Duvalink_GetInfo>::value,
              "Duvalink_GetInfo matches the contract");
