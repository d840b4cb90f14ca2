// Placeholder until the export writer lands.
#include "analyzers/trace.h"
