// Placeholder until this part lands.
#include "analyzers/ctracedata.h"
