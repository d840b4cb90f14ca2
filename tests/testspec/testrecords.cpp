#include "testrecords.h"

namespace velm {
namespace testrec {

const char *const CRecord::s_modeNames[] = {"off", "slow", "fast", nullptr};

} // namespace testrec
} // namespace velm
