/*
 * Registers an exit routine that prints the fields' checksum on standard error, unless the session
 * failed.
 */
#include "checksum_at_exit.h"

#include <cinttypes>
#include <cstdio>
#include <cstdlib>

#include "field_checksum.h"
#include "session_failure.h"

namespace {

void print_checksum() {
  if (session_failed()) return;
  std::fprintf(stderr, "checksum %016" PRIx64 "\n", field_checksum());
}

}  // namespace

void print_checksum_at_exit() { std::atexit(print_checksum); }
