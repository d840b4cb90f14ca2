// Placeholder until this part lands.
#include "analyzers/ctraceconfigwizard.h"
