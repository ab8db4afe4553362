#include "kernel_registration.h"

#include <cstdlib>

#include "fast_form_thunks.h"
#include "kernels.h"
#include "launch_stubs.h"
#include "thread_index.h"

void** gpuModuleHandle = nullptr;

namespace {

struct KernelEntry {
  const void* launchStub;
  cudaEntryThunk entryThunk;
  const char* deviceName;
  runtime_fast::FastForm fastForm;  // the threads' bits, for the launches it accepts
  runtime_graph::MemoryAccess memoryAccess;  // what a launch the form runs reads and writes
};

// In registration order.
const KernelEntry kKernelTable[] = {
    {stubIdentity(&gpuLaunchProjectStep3), &gpuEntryProjectStep3,
     "_Z21gpuKernelProjectStep3iPfS_S_Pi", fastFormOf<&projectStep3Fast>(),
     memoryAccessOf<&projectStep3Fast>()},
    {stubIdentity(&gpuLaunchProjectStep2), &gpuEntryProjectStep2,
     "_Z21gpuKernelProjectStep2iPfS_Pi", fastFormOf<&projectStep2Fast, true>(),
     memoryAccessOf<&projectStep2Fast>()},
    {stubIdentity(&gpuLaunchProjectStep1), &gpuEntryProjectStep1,
     "_Z21gpuKernelProjectStep1iPfS_S_S_Pi", fastFormOf<&projectStep1Fast>(),
     memoryAccessOf<&projectStep1Fast>()},
    {stubIdentity(&gpuLaunchAdvect), &gpuEntryAdvect, "_Z15gpuKernelAdvectiiPfS_S_S_fPi",
     fastFormOf<&advectFast>(),
     memoryAccessOf<&advectFast>()},
    {stubIdentity(&gpuLaunchDiffuse), &gpuEntryDiffuse, "_Z16gpuKernelDiffuseiiPfS_ffPi",
     fastFormOf<&diffuseFast>(),
     memoryAccessOf<&diffuseFast>()},
    {stubIdentity(&gpuLaunchAdd_Source), &gpuEntryAdd_Source, "_Z19gpuKernelAdd_SourceiPfS_f",
     fastFormOf<&addSourceFast>(),
     memoryAccessOf<&addSourceFast>()},
};

constexpr int kNoThreadLimit = -1;

// Runs among the static initialisers, before main. velmar::step links the whole step archive,
// so that this one is never dropped for want of a reference.
[[maybe_unused]] const bool kernelsRegistered = (gpuRegisterKernels(), true);

}  // namespace

void gpuRegisterKernels() {
  gpuModuleHandle = __cudaRegisterFatBinary(nullptr);
  std::atexit(&gpuUnregisterKernels);
  for (const KernelEntry& kernel : kKernelTable) {
    __cudaRegisterFunction(gpuModuleHandle, kernel.launchStub, kernel.entryThunk,
                           kernel.deviceName, kNoThreadLimit, &gpuThreadIndex, &gpuBlockIndex,
                           &gpuBlockSize, &gpuGridSize, &gpuWarpSize);
    runtime_fast::registerFastForm(kernel.launchStub, kernel.fastForm);
    runtime_graph::registerMemoryAccess(kernel.launchStub, kernel.memoryAccess);
  }
}

void gpuUnregisterKernels() { __cudaUnregisterFatBinary(gpuModuleHandle); }
