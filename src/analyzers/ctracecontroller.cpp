// Placeholder until this part lands.
#include "analyzers/ctracecontroller.h"
