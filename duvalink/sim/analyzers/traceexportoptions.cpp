// Placeholder until the export options land.
#include "analyzers/trace.h"
