// Placeholder until this part lands.
#include "analyzers/ctracetimeevent.h"
