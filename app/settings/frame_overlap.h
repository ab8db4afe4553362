// Whether the window draws each frame while the next frame's step runs beside it (--overlap,
// the panel's box, `set overlap`). Headless and in the page it changes nothing: no frame is
// drawn there while a step could run.
#pragma once

void set_frame_overlap(bool on);
bool frame_overlap_on();
