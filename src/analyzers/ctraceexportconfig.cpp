// Placeholder until this part lands.
#include "analyzers/ctraceexportconfig.h"
