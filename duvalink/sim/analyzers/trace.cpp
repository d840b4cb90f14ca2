// Placeholder until the recording lands.
#include "analyzers/trace.h"
