// Stand-ins for the routines of subsystems that this build does not hold
// (the planet's orbit, the disc-grid injection tables), so that the pre-run
// set-up can be tested; they count their calls.
#pragma once

namespace presetdoubles {
inline int planet_calls = 0;
inline int zeus_calls = 0;
inline void reset() { planet_calls = zeus_calls = 0; }
}  // namespace presetdoubles
