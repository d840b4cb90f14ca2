// The data-acquisition unit of one simulated core: its configured items,
// the sample buffer and the enables.
#pragma once

#include "duvalink.h"

namespace duvasim {

struct DaqUnit {
};

}  // namespace duvasim
