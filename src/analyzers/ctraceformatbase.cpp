// Placeholder until this part lands.
#include "analyzers/ctraceformatbase.h"
