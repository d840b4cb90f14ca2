// The hardware-in-the-loop unit of the debug hardware: its channels with
// their descriptions, and channel values read and written as text
// ("path:value" pairs, one per line; see DuvalinkHIL's separators).
#pragma once

#include <memory>
#include <string>

#include "controllers/chilchannel.h"
#include "core/wrapperbase.h"
#include "platform/wintypes.h"

class IHILChannels;

namespace velm {

class CHILController : public WrapperBase {
public:
    static constexpr DWORD DEFAULT_READ_BUFFER_SIZE = 4096;

    static const char *const MSG_NOT_AVAILABLE;
    static const char *const MSG_NO_PARAMETERS;
    static const char *const MSG_NO_CHANNEL_OBJECT;
    static const char *const MSG_SIZE;
    static const char *const MSG_ZERO_BUFFER;

    explicit CHILController(ConnectionMgrSPtr connectionMgr);
    virtual ~CHILController();

    // Empties channels, then fills it with the unit's channels; it stays
    // empty when the IDE fails.
    void getChannels(HILChannelVector &channels);
    // The channels of the IDE's descriptor object, which stays with the
    // IDE: the caller neither releases nor outlives it.
    IHILChannels *getDescriptors();
    // The values of the paths as "path:value" lines; bufferSize bytes at
    // most, terminator included.
    std::string read(const std::string &paths, DWORD bufferSize = DEFAULT_READ_BUFFER_SIZE, DWORD reserved1 = 0,
                     DWORD reserved2 = 0);
    void write(const std::string &values, DWORD reserved1 = 0, DWORD reserved2 = 0);
};

typedef std::shared_ptr<CHILController> CHILControllerSPtr;

}  // namespace velm
