/*
 * Wraps a field's memory in a NumPy array without copying it. The pointer, side and current field
 * generation are read under the session's run(). A capsule holding a reference to that generation
 * becomes the array's base, so the memory outlives a grid change.
 */
#include "field_arrays.h"

#include <cstdint>

#include "fluid_state.h"

namespace py = pybind11;

namespace {

struct FieldMemory {
  void* data = nullptr;
  bool is_mask = false;
  int side = 0;
  std::shared_ptr<RetiredFields> generation;
};

void* field_data(FieldName name, bool& is_mask) {
  is_mask = false;
  switch (name) {
    case FieldName::Density: return fluid.dens.data();
    case FieldName::U: return fluid.u.data();
    case FieldName::V: return fluid.v.data();
    case FieldName::DensitySource: return fluid.dens_prev.data();
    case FieldName::USource: return fluid.u_prev.data();
    case FieldName::VSource: return fluid.v_prev.data();
    case FieldName::Obstacles: break;
  }
  // Obstacles is the only case that falls out of the switch. It maps to the int32 boundary mask,
  // while every other name is a float field.
  is_mask = true;
  return fluid.boundary.data();
}

}  // namespace

py::array field_array(const std::shared_ptr<SimulationSession>& session, FieldName name) {
  const FieldMemory memory = session->run([&] {
    FieldMemory found;
    found.data = field_data(name, found.is_mask);
    found.side = fluid.N + 2;
    found.generation = session->field_generation();
    return found;
  });
  // The array's base holds the generation: a grid change then moves the memory there.
  auto* holder = new std::shared_ptr<RetiredFields>(memory.generation);
  const py::capsule base(holder, [](void* held) {
    delete static_cast<std::shared_ptr<RetiredFields>*>(held);
  });
  const py::dtype type = memory.is_mask ? py::dtype::of<std::int32_t>() : py::dtype::of<float>();
  const auto element = static_cast<py::ssize_t>(type.itemsize());
  const py::ssize_t side = memory.side;
  // The strides are element along the first index and element * side along the second, so a[i, j]
  // reads data[i + side * j].
  return py::array(type, {side, side}, {element, element * side}, memory.data, base);
}
