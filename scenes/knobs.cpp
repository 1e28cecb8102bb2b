// The knob bank; see knobs.h.
#include "scenes/knobs.h"

KnobBank knobs = {};
