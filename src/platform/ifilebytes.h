// The bytes of a file that the caller opened, read at any offset: what the
// platform's readers of file formats read, so that they never open a file
// by its name themselves.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velm {
namespace platform {

class IFileBytes {
public:
    virtual ~IFileBytes() = default;

    // The size of the file in bytes.
    virtual uint64_t size() const = 0;
    // Reads length bytes from offset on: false unless all of them were read.
    virtual bool readAt(uint64_t offset, void *buffer, size_t length) = 0;
};

}  // namespace platform
}  // namespace velm
