// The simulator's own root object, made straight through its export, for
// tests of the simulator without the SDK's client.
#pragma once

#include <dlfcn.h>

#include <cstring>
#include <stdexcept>
#include <string>

#include "../support/simcontrol.h"

namespace velm {
namespace test {

class SimRoot {
public:
    // The SimControl must be bound (any control call binds it) and outlive
    // this object.
    explicit SimRoot(SimControl &sim)
    {
        sim.instanceCount();
        m_handle = dlopen(sim.dllPath().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        if (m_handle == nullptr) {
            throw std::runtime_error("SimRoot: simulator not loaded");
        }
        auto create = reinterpret_cast<PFN_Duvalink_CreateObject>(dlsym(m_handle, DUVALINK_CREATE_OBJECT_EXPORT));
        void *object = nullptr;
        if (create == nullptr || FAILED(create(&CLSID_Duvalink, &object)) || object == nullptr) {
            throw std::runtime_error("SimRoot: can not create the root object");
        }
        IUnknown *created = static_cast<IUnknown *>(object);
        void *root = nullptr;
        created->QueryInterface(IID_Duvalink, &root);
        created->Release();
        m_pRoot = static_cast<Duvalink *>(root);
    }
    ~SimRoot()
    {
        if (m_pRoot != nullptr) {
            m_pRoot->Release();
        }
        dlclose(m_handle);
    }
    SimRoot(const SimRoot &) = delete;
    SimRoot &operator=(const SimRoot &) = delete;

    Duvalink *operator->() const { return m_pRoot; }

    // The IDE's last message, as a client reads it.
    std::string lastMessage() const
    {
        char text[1024] = "";
        m_pRoot->GetLastMessage(0, text, sizeof(text));
        return text;
    }

    // An option record that writes input (none when null) and reads into
    // buffer, which it empties.
    static SOptionValue optionRecord(const char *input, char *buffer, DWORD bufferSize)
    {
        SOptionValue value;
        std::memset(&value, 0, sizeof(value));
        value.m_dwSize = sizeof(value);
        value.m_pszStringIn = input;
        value.m_pszStringOut = buffer;
        value.m_dwStringOutSize = bufferSize;
        buffer[0] = '\0';
        return value;
    }
    Duvalink *get() const { return m_pRoot; }

    // Another interface of the same object; released by the caller.
    template <typename Interface>
    Interface *query(const IID &iid) const
    {
        void *object = nullptr;
        m_pRoot->QueryInterface(iid, &object);
        return static_cast<Interface *>(object);
    }

    // Attaches by process id; the result of Duvalink::Attach.
    HRESULT attachToProcess(DWORD processId, DuvalinkNotifyFn notify = nullptr, void *user = nullptr)
    {
        SConnectParams params = SConnectParams();
        params.m_dwClientVersion = 0x11102;
        params.m_pfnDisconnect = notify;
        params.m_pUser = user;
        params.m_dwUseProcessId = 1;
        params.m_dwProcessId = processId;
        const HRESULT result = m_pRoot->Attach(nullptr, 0, &params);
        m_connectParams = params;
        return result;
    }
    const SConnectParams &lastConnectParams() const { return m_connectParams; }

private:
    void *m_handle = nullptr;
    Duvalink *m_pRoot = nullptr;
    SConnectParams m_connectParams = SConnectParams();
};

}  // namespace test
}  // namespace velm
