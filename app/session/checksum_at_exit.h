// The fields' checksum printed when the process exits (--checksum), so that a session and its
// replay can be shown to end in the same state.
#pragma once

// Prints "checksum " and field_checksum() as 16 lowercase hex digits when the process exits,
// on standard error; not after a failed session.
void print_checksum_at_exit();
