// velmar._velmar: the program's simulation from Python, over the program's own libraries. Each
// call takes the session's state in under the process-wide lock with the interpreter's lock
// released, so other Python threads run meanwhile.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <variant>

#include "cell_helpers.h"
#include "field_arrays.h"
#include "field_checksum.h"
#include "recording_format.h"
#include "offscreen_picture.h"
#include "parser_refusals.h"
#include "recording_calls.h"
#include "simulation_session.h"
#include "step_settings.h"

namespace py = pybind11;

namespace {

using Session = std::shared_ptr<SimulationSession>;

// A setting's value as the text the command line would have read: numbers as Python writes
// them (the shortest text of a double, which reads back rounded once to a float), text as is.
std::string setting_text(const char* name, const py::handle& value) {
  // Text reaches the setting parser unchanged, as a command-line word would.
  if (py::isinstance<py::str>(value)) return value.cast<std::string>();
  // Python's bool has __index__, so it is kept out of the numeric paths here and ends in the type
  // error rather than being read as 0 or 1.
  if (!py::isinstance<py::bool_>(value)) {
    const auto object = py::reinterpret_borrow<py::object>(value);
    // Integers, and any object with __index__, become their decimal digits.
    if (py::hasattr(object, "__index__")) return py::str(py::int_(object));
    // Other numbers pass through float and then repr. For example, 0.2 gives "0.2".
    if (py::hasattr(object, "__float__")) return py::repr(py::float_(object));
  }
  throw py::type_error(std::string(name) + ": expected a number, found " +
                       py::str(py::type::of(value).attr("__name__")).cast<std::string>());
}

// The parser returns either a change or the text of its refusal. The text is thrown as
// std::invalid_argument, which pybind11 raises in Python as ValueError.
SettingChange read_setting(const char* name, const py::handle& value) {
  auto change = read_setting_change(name, setting_text(name, value));
  if (auto* what = std::get_if<std::string>(&change)) throw std::invalid_argument(*what);
  return std::get<SettingChange>(change);
}

// None gives 0. Any other value must read as a whole number from 1 to kMostStepWorkers.
unsigned read_workers(const py::handle& value) {
  if (value.is_none()) return 0;
  auto count = read_whole_number(setting_text("workers", value), 1, kMostStepWorkers);
  if (auto* what = std::get_if<std::string>(&count)) {
    throw std::invalid_argument("workers: " + *what);
  }
  return static_cast<unsigned>(std::get<long long>(count));
}

// A None argument leaves its member of ChosenSettings as constructed, so only the settings given
// are passed on.
ChosenSettings chosen_settings(const py::handle& grid, const py::handle& dt,
                               const py::handle& diff, const py::handle& visc) {
  ChosenSettings chosen;
  if (!grid.is_none()) chosen.grid = read_setting("grid", grid).grid;
  if (!dt.is_none()) chosen.dt = read_setting("dt", dt).rate;
  if (!diff.is_none()) chosen.diff = read_setting("diff", diff).rate;
  if (!visc.is_none()) chosen.visc = read_setting("visc", visc).rate;
  return chosen;
}

Session make_session(const SimulationSettings& settings, unsigned workers) {
  // The constructor touches no Python object, so the interpreter's lock is released while it runs
  // and other Python threads go on.
  const py::gil_scoped_release unlocked;
  return std::make_shared<SimulationSession>(settings, workers);
}

// Runs `work` on the session with the interpreter's lock released.
template <class Work>
decltype(auto) in_session(SimulationSession& session, Work&& work) {
  // The lock is taken again only after run() returns, so work must not touch Python objects.
  const py::gil_scoped_release unlocked;
  return session.run(std::forward<Work>(work));
}

void handle(SimulationSession& session, InputEvent event) {
  in_session(session, [&] { session.handle(event); });
}

int key_code(const py::handle& key) {
  // The text is converted to UTF-32 so that any single character counts as one. For example, "a"
  // gives 97, and a character above code 255 is refused.
  if (py::isinstance<py::str>(key)) {
    const std::u32string text = key.cast<std::u32string>();
    if (text.size() == 1 && text[0] <= 255) return static_cast<int>(text[0]);
    throw std::invalid_argument("key: expected one character of code 0 to 255, found " +
                                py::repr(key).cast<std::string>());
  }
  // bool is refused here for the same reason as in setting_text. Objects without __index__, such
  // as floats, are a type error.
  if (py::isinstance<py::bool_>(key) || !py::hasattr(key, "__index__")) {
    throw py::type_error("key: expected a character code or a character");
  }
  const py::int_ code(py::reinterpret_borrow<py::object>(key));
  // This call reports a value beyond long long through overflow instead of raising, so a huge
  // integer gets the same range message.
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(code.ptr(), &overflow);
  if (overflow != 0 || value < 0 || value > 255) {
    throw std::invalid_argument("expected <code> from 0 to 255, found " +
                                py::repr(code).cast<std::string>());
  }
  return static_cast<int>(value);
}

void set_setting(SimulationSession& session, const char* name, const py::handle& value) {
  // The value is parsed with the interpreter's lock held, before the session is entered, so a bad
  // value is refused without touching the simulation.
  const SettingChange change = read_setting(name, value);
  handle(session, {.kind = InputKind::Set, .setting = change});
}

// Frames one at a time, so that Ctrl-C between two frames stops the loop.
void run_frames(SimulationSession& session, long long count) {
  if (count < 0) {
    throw std::invalid_argument("frames: expected 0 or more, found " + std::to_string(count));
  }
  // Each frame enters the session separately and the lock is retaken in between, so signals are
  // checked after every frame.
  for (long long k = 0; k < count; ++k) {
    const bool ran = in_session(session, [&] {
      const std::int64_t before = session.frames();
      session.run_frames(1);
      // The loop stops at the first call that leaves the frame count where it was.
      return session.frames() > before;
    });
    // PyErr_CheckSignals runs Python's signal handlers. An exception raised there, such as
    // KeyboardInterrupt, becomes a C++ exception that carries the pending Python error.
    if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    if (!ran) return;
  }
}

// A path as str, bytes or os.PathLike, as open() takes it.
std::string path_text(const py::handle& path) {
  // os.fsdecode accepts str, bytes and os.PathLike, and decodes bytes with the file system's
  // encoding.
  return py::module_::import("os").attr("fsdecode")(path).cast<std::string>();
}

// Wraps a getter so that it runs under the session's run() with the interpreter's lock released.
// The getters read the process-wide fluid state rather than the session object.
template <class Read>
auto property_of(Read read) {
  return [read](SimulationSession& session) {
    return in_session(session, [&] { return read(session); });
  };
}

// Each field becomes a read-only property that builds a fresh array over the current memory on
// every access, so the array returned after a grid change has the new side.
void define_fields(py::class_<SimulationSession, Session>& simulation) {
  const struct {
    const char* name;
    FieldName field;
    const char* doc;
  } fields[] = {
      {"density", FieldName::Density,
       "Density, shape (N + 2, N + 2): [i, j] is row i upwards, column j."},
      {"u", FieldName::U, "Velocity the solver carries along i (the mouse's horizontal)."},
      {"v", FieldName::V, "Velocity the solver carries along j (the mouse's vertical)."},
      {"density_source", FieldName::DensitySource, "Density source for the next step (dens_prev)."},
      {"u_source", FieldName::USource, "Source of u for the next step (u_prev)."},
      {"v_source", FieldName::VSource, "Source of v for the next step (v_prev)."},
      {"obstacles", FieldName::Obstacles, "Obstacle mask, int32: 1 an obstacle cell, 0 fluid."},
  };
  for (const auto& [name, field, doc] : fields) {
    // The lambda captures field = field, a copy of the binding, because a structured binding
    // cannot be captured directly before C++20.
    simulation.def_property_readonly(
        name, [field = field](const Session& session) { return field_array(session, field); },
        doc);
  }
}

}  // namespace

PYBIND11_MODULE(_velmar, module) {
  module.doc() = "The Velmar Stable Fluids solver, its input and recordings, from Python.";
  // The recording's first line by version, from 1, as the program's parser reads it.
  py::tuple headers(std::size(kRecordingHeaders));
  for (std::size_t k = 0; k < std::size(kRecordingHeaders); ++k) {
    headers[k] = std::string(kRecordingHeaders[k]);
  }
  module.attr("RECORDING_HEADERS") = headers;

  py::class_<SimulationSession, Session> simulation(module, "Simulation", R"(
A simulation with fields of its own, driven as the program's window drives it.

Simulation(grid=126, dt=0.2, diff=0.5, visc=0.0, workers=None): grid is N, the interior cells a
side; the window is the size the headless program starts with (4 pixels a cell).)");

  // Every argument goes through the same parser as the command line with the interpreter's lock
  // held. The session is then built with the lock released.
  simulation.def(py::init([](const py::handle& grid, const py::handle& dt, const py::handle& diff,
                             const py::handle& visc, const py::handle& workers) {
                   SimulationSettings settings;
                   // The defaults are Python values, so they pass through setting_text as well.
                   // For example, dt=0.2 reaches the parser as "0.2".
                   settings.grid = read_setting("grid", grid).grid;
                   settings.dt = read_setting("dt", dt).rate;
                   settings.diff = read_setting("diff", diff).rate;
                   settings.visc = read_setting("visc", visc).rate;
                   return make_session(settings, read_workers(workers));
                 }),
                 py::arg("grid") = kDefaultGridInterior, py::arg("dt") = 0.2,
                 py::arg("diff") = 0.5, py::arg("visc") = 0.0, py::arg("workers") = py::none());

  // The getters read the global fluid state under run(). The setters send a Set event, the same
  // path that other input takes.
  simulation
      .def_property("grid", property_of([](SimulationSession&) { return fluid.N; }),
                    [](SimulationSession& s, const py::handle& v) { set_setting(s, "grid", v); },
                    "N, interior cells a side; setting it clears every field, as the panel does")
      .def_property("dt", property_of([](SimulationSession&) { return fluid.dt; }),
                    [](SimulationSession& s, const py::handle& v) { set_setting(s, "dt", v); })
      .def_property("diff", property_of([](SimulationSession&) { return fluid.diff; }),
                    [](SimulationSession& s, const py::handle& v) { set_setting(s, "diff", v); })
      .def_property("visc", property_of([](SimulationSession&) { return fluid.visc; }),
                    [](SimulationSession& s, const py::handle& v) { set_setting(s, "visc", v); })
      .def_property("draw",
                    property_of([](SimulationSession&) {
                      // Copied into a std::string inside the session, so the Python str is made
                      // only after the lock is held again.
                      return std::string(drawing_name(view_drawing()));
                    }),
                    [](SimulationSession& s, const py::handle& v) { set_setting(s, "draw", v); },
                    "How picture() draws: 'cells', 'layers' or 'smooth'")
      .def_property_readonly("workers",
                             property_of([](SimulationSession&) { return stepWorkers(); }))
      .def_property_readonly("frame", property_of([](SimulationSession& s) {
                               return s.frames();
                             }), "Frames run so far")
      .def_property_readonly("ended", property_of([](SimulationSession& s) {
                               return s.ended();
                             }), "True once Escape ended the session")
      .def_property_readonly("total_density", property_of([](SimulationSession&) {
                               return fluid.total_density;
                             }), "The interior's density summed after the last step");
  // The field arrays are added after the scalar properties.
  define_fields(simulation);

  simulation
      .def("mouse",
           [](SimulationSession& s, int button, int state, int x, int y) {
             handle(s, {.kind = InputKind::Mouse, .button = button, .state = state, .x = x,
                        .y = y});
           },
           py::arg("button"), py::arg("state"), py::arg("x"), py::arg("y"),
           "A mouse button event: button 0 left, 1 middle, 2 right; state 0 down, 1 up; window "
           "pixels, y from the top.")
      .def("motion",
           [](SimulationSession& s, int x, int y) {
             handle(s, {.kind = InputKind::Motion, .x = x, .y = y});
           },
           py::arg("x"), py::arg("y"), "The pointer dragged to (x, y) with a button held.")
      .def("key",
           [](SimulationSession& s, const py::handle& key) {
             // The key is parsed before the session is entered, because key_code uses Python
             // objects and needs the interpreter's lock.
             const int code = key_code(key);
             in_session(s, [&] {
               // The event takes the pointer's last position, read inside the session.
               s.handle({.kind = InputKind::Key, .key = code, .x = fluid.mouse_x,
                         .y = fluid.mouse_y});
             });
           },
           py::arg("key"),
           "A key, by character or code, at the pointer; Escape (27) ends this session.")
      .def("reshape",
           [](SimulationSession& s, int width, int height) {
             handle(s, {.kind = InputKind::Reshape, .width = width, .height = height});
           },
           py::arg("width"), py::arg("height"), "The window resized.")
      .def("burst",
           [](SimulationSession& s, int i, int j) {
             // burst_at reads the fluid state and sends its events itself, so all of it runs
             // inside one session call.
             in_session(s, [&] { burst_at(s, i, j); });
           },
           py::arg("i"), py::arg("j"),
           "A right click over cell (i, j): a burst of density pushing outwards.")
      .def("obstacle",
           [](SimulationSession& s, int i, int j, bool on) {
             // The obstacle's check, its mode switches and its clicks all run within one session
             // call.
             in_session(s, [&] { set_obstacle(s, i, j, on); });
           },
           py::arg("i"), py::arg("j"), py::arg("on") = true,
           "Makes cell (i, j) an obstacle or fluid: 'B', a left click over it, 'B' again.")
      .def("push",
           [](SimulationSession& s, int i, int j, double du, double dv) {
             // push_at checks the session and the cell, then writes the sources inside this call.
             in_session(s, [&] { push_at(s, i, j, du, dv); });
           },
           py::arg("i"), py::arg("j"), py::arg("du"), py::arg("dv"),
           "Adds (du, dv) to the velocity sources of cell (i, j); no event holds it.")
      .def("step", [](SimulationSession& s, long long frames) { run_frames(s, frames); },
           py::arg("frames") = 1,
           "Runs the program's frame step `frames` times (one step each while running).")
      .def("checksum",
           [](SimulationSession& s) {
             // Computed inside the session, so the fields cannot change while they are summed.
             return in_session(s, [] { return field_checksum(); });
           },
           "The fields' checksum, as --checksum prints it (an int; format(c, '016x')).")
      .def("picture",
           [](SimulationSession& s) {
             Picture picture = in_session(s, [] { return draw_picture(); });
             // The picture is drawn without the interpreter's lock. The array is then allocated
             // with the lock held again, and rgb is copied into it as height x width x 3 bytes.
             py::array_t<unsigned char> image({picture.height, picture.width, 3});
             std::copy(picture.rgb.begin(), picture.rgb.end(), image.mutable_data());
             return image;
           },
           "The --png picture of the last frame, shape (height, width, 3), top row first.")
      .def("save_recording",
           [](SimulationSession& s, const py::handle& path, bool overwrite) {
             // The path is decoded while the interpreter's lock is held. Saving then runs without
             // the lock, outside in_session.
             const std::string file = path_text(path);
             const py::gil_scoped_release unlocked;
             save_recording(s, file, overwrite);
           },
           py::arg("path"), py::arg("overwrite") = false,
           "Writes the session's events as a recording the program replays to these fields.")
      .def("_replay_frame",
           [](SimulationSession& s) {
             // False at once when no replay is running, otherwise whether one frame advanced the
             // count.
             return in_session(s, [&] {
               if (!s.replay_running()) return false;
               const std::int64_t before = s.frames();
               s.run_frames(1);
               return s.frames() > before;
             });
           });

  module.def(
      "_start_replay",
      [](const py::handle& path, const py::handle& grid, const py::handle& dt,
         const py::handle& diff, const py::handle& visc, const py::handle& workers) {
        // Every argument is read with the interpreter's lock held, before any file is touched, so
        // a bad argument fails without loading.
        const std::string file = path_text(path);
        const ChosenSettings chosen = chosen_settings(grid, dt, diff, visc);
        const unsigned worker_count = read_workers(workers);
        LoadedRecording loaded = [&] {
          const py::gil_scoped_release unlocked;
          // Loading reads the file without the interpreter's lock. The chosen settings go in with
          // it, and the settings it returns build the session.
          return load_recording(file, chosen);
        }();
        // The session is built from the loaded settings and then handed the recording's events,
        // which are moved so that the session owns them.
        Session session = make_session(loaded.settings, worker_count);
        in_session(*session, [&] { session->start_replay(std::move(loaded.events)); });
        return session;
      },
      py::arg("path"), py::arg("grid") = py::none(), py::arg("dt") = py::none(),
      py::arg("diff") = py::none(), py::arg("visc") = py::none(),
      py::arg("workers") = py::none());
}
