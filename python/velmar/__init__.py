"""The Velmar Stable Fluids solver from Python: a simulation with its fields as NumPy arrays,
driven by the program's own input, stepped by its frame step, and replayed from or saved as
its recordings, to the same checksum as the program."""

from ._velmar import RECORDING_HEADERS, Simulation, _start_replay

__all__ = ["RECORDING_HEADERS", "Simulation", "replay", "replay_frames"]


def replay_frames(path, grid=None, dt=None, diff=None, visc=None, workers=None):
    """Yields (frame, simulation) after each frame of the recording at `path`, until its last
    event's frame or its Escape. Settings the recording states win; one given here that
    contradicts it is refused, as the program refuses the option."""
    simulation = _start_replay(path, grid, dt, diff, visc, workers)
    while simulation._replay_frame():
        yield simulation.frame, simulation


def replay(path, grid=None, dt=None, diff=None, visc=None, workers=None):
    """Runs the recording at `path` to its end, as the program's --replay does, and returns
    the simulation."""
    simulation = _start_replay(path, grid, dt, diff, visc, workers)
    while simulation._replay_frame():
        pass
    return simulation
