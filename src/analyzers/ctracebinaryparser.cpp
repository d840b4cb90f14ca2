// Placeholder until this part lands.
#include "analyzers/ctracebinaryparser.h"
