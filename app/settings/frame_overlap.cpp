/*
 * Holds the overlap switch, which is off until set_frame_overlap turns it on.
 */
#include "frame_overlap.h"

namespace {
bool overlap = false;
}  // namespace

void set_frame_overlap(bool on) { overlap = on; }

bool frame_overlap_on() { return overlap; }
