// What the views and the panel's readings show: `fluid` itself, or, while the next frame's step
// runs beside the drawing (the window's --overlap), a copy of `fluid` taken before that step.
#pragma once

#include "fluid_state.h"

const FluidState& shown_fluid();

// The views read a copy of `fluid` as it is now, until show_live_fluid(). The copy holds every
// setting and flag and the fields shown (dens, u, v, boundary); its previous fields are empty.
void show_copy_of_fluid();
void show_live_fluid();
