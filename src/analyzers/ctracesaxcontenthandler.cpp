// Placeholder until this part lands.
#include "analyzers/ctracesaxcontenthandler.h"
