// The decoded instructions of a partition, in address order, as the
// globals object's Instructions list.
#pragma once

#include <cstdint>
#include <memory>

#include "duvalink.h"
#include "target/program.h"

namespace duvasim {
namespace eclipse {

std::shared_ptr<solvane::IInstructions> makeInstructions(const std::shared_ptr<const target::Program> &program,
                                                         uint32_t partition);

}  // namespace eclipse
}  // namespace duvasim
