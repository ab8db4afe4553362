/*
 * Keeps a process-wide table of registered modules and kernels, which is never destroyed, and
 * attaches fast forms and memory access to kernels later. Modules sit in a list, so the handle
 * handed out (the address of a module's image member) stays put as others come and go. Kernels sit
 * in a vector that may move on each registration. Every call that changes the table first waits
 * through finishLaunches, since launches in flight point at registrations.
 */
#include "registration_table.h"

#include <list>
#include <vector>

#include "fault_injection.h"

namespace {

using runtime_testing::RuntimeCall;

struct Module {
  void* image;  // the handle handed out is the address of this member
};

struct RegistrationTable {
  std::list<Module> modules;
  std::vector<runtime_detail::Registration> functions;  // in registration order
};

// Never destroyed: the program unregisters its module from an exit routine.
RegistrationTable& table() {
  static RegistrationTable& instance = *new RegistrationTable;
  return instance;
}

// A handle is live only if it equals the image address of a module still listed; a stale handle is
// compared, never dereferenced.
bool isLiveModule(void** module) {
  for (Module& m : table().modules) {
    if (&m.image == module) return true;
  }
  return false;
}

// Index variables that a registration leaves out are written here instead, so that the runner
// never has to test for them.
dim3 unusedDims;
int unusedWarpSize = 0;

}  // namespace

void** __cudaRegisterFatBinary(void* image) {
  // On an injected fault no module is added and the caller gets a null handle.
  if (runtime_detail::takeInjectedFault(RuntimeCall::RegisterFatBinary) != cudaSuccess) {
    return nullptr;
  }
  return &table().modules.emplace_back(Module{image}).image;
}

// Launches in flight point into the table, which these calls change or move.
cudaError_t __cudaUnregisterFatBinary(void** module) {
  runtime_graph::finishLaunches();
  if (cudaError_t fault = runtime_detail::takeInjectedFault(RuntimeCall::UnregisterFatBinary)) {
    return fault;
  }
  RegistrationTable& t = table();
  if (module == nullptr || !isLiveModule(module)) return cudaErrorInvalidResourceHandle;
  // Drops each kernel registered under this module before the module itself, so no registration
  // keeps a handle to a removed module.
  std::erase_if(t.functions, [module](const auto& r) { return r.function.module == module; });
  t.modules.remove_if([module](Module& m) { return &m.image == module; });
  return cudaSuccess;
}

cudaError_t __cudaRegisterFunction(void** module, const void* hostFunction,
                                   cudaEntryThunk deviceFunction, const char* deviceName,
                                   int threadLimit, dim3* threadIndex, dim3* blockIndex,
                                   dim3* blockSize, dim3* gridSize, int* warpSize) {
  runtime_graph::finishLaunches();
  if (cudaError_t fault = runtime_detail::takeInjectedFault(RuntimeCall::RegisterFunction)) {
    return fault;
  }
  if (module == nullptr || !isLiveModule(module)) return cudaErrorInvalidResourceHandle;
  if (hostFunction == nullptr || deviceFunction == nullptr || deviceName == nullptr) {
    return cudaErrorInvalidValue;
  }
  // A host function registers once; a second try, even under another module, gets
  // cudaErrorInvalidValue.
  if (runtime_detail::findRegistration(hostFunction) != nullptr) return cudaErrorInvalidValue;
  // Index pointers left null point at the shared unusedDims or unusedWarpSize, so all such kernels
  // write the same dummies.
  table().functions.push_back({{module, hostFunction, deviceFunction, deviceName, threadLimit,
                                threadIndex ? threadIndex : &unusedDims,
                                blockIndex ? blockIndex : &unusedDims,
                                blockSize ? blockSize : &unusedDims,
                                gridSize ? gridSize : &unusedDims,
                                warpSize ? warpSize : &unusedWarpSize}});
  return cudaSuccess;
}

namespace runtime_detail {

Registration* findRegistration(const void* hostFunction) {
  for (Registration& r : table().functions) {
    if (r.function.hostFunction == hostFunction) return &r;
  }
  return nullptr;
}

}  // namespace runtime_detail

namespace runtime_fast {

cudaError_t registerFastForm(const void* hostFunction, FastForm form) {
  runtime_graph::finishLaunches();
  if (form.accepts == nullptr || form.run == nullptr) return cudaErrorInvalidValue;
  runtime_detail::Registration* registration = runtime_detail::findRegistration(hostFunction);
  if (registration == nullptr) return cudaErrorInvalidDeviceFunction;
  registration->fastForm = form;
  // Zero marks the kernel as unmeasured, so timings of the old form do not carry over to the new
  // one.
  registration->measuredBlocks = 0;
  return cudaSuccess;
}

}  // namespace runtime_fast

namespace runtime_graph {

cudaError_t registerMemoryAccess(const void* hostFunction, MemoryAccess access) {
  finishLaunches();
  runtime_detail::Registration* registration = runtime_detail::findRegistration(hostFunction);
  if (registration == nullptr) return cudaErrorInvalidDeviceFunction;
  // Written slots must be pointer slots too: with pointerSlots 0b011, writtenSlots 0b010 passes
  // and 0b100 is rejected.
  if ((access.writtenSlots & ~access.pointerSlots) != 0) return cudaErrorInvalidValue;
  registration->memoryAccess = access;
  registration->memoryAccessKnown = true;
  return cudaSuccess;
}

}  // namespace runtime_graph

namespace runtime_testing {

// Copies only what the program handed over, so callers hold no pointer into the table.
std::vector<RegisteredFunction> registeredFunctions() {
  std::vector<RegisteredFunction> functions;
  for (const runtime_detail::Registration& r : table().functions) functions.push_back(r.function);
  return functions;
}

}  // namespace runtime_testing
