// The launch graph's side of cudaLaunch (launch_graph.h): launches that may run beside others
// go to it with a copy of their record; the rest run on the launching thread once it is idle.
#pragma once

#include <cstddef>

#include "launch_runner.h"

namespace runtime_detail {

// Takes `job`, whose record holds `recordBytes` set-up bytes, into the graph and returns true,
// or returns false for a launch that must run in the plain order: the graph is off, there is one
// worker, the launch runs thread by thread or its memory is not known. The caller then calls
// runtime_graph::finishLaunches() and runs it itself.
bool offerToGraph(const LaunchJob& job, std::size_t recordBytes);

}  // namespace runtime_detail
