// What a script means by a cell, as the input events that do it: a burst is a right click over
// the cell, an obstacle 'B', a left click over it and 'B' again. A push has no event.
#pragma once

#include "simulation_session.h"

// Each refuses (std::invalid_argument) a cell outside the interior, 1..N, or one under no pixel
// of the window, and runs inside the session's run().
void burst_at(SimulationSession& session, int i, int j);
void set_obstacle(SimulationSession& session, int i, int j, bool on);
// Adds (du, dv) to the velocity sources of cell (i, j), as a drag would but by any amount; a
// session with a push can no longer be written as a recording.
void push_at(SimulationSession& session, int i, int j, double du, double dv);
