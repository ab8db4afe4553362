"""What the module costs over the program's own frame step: seconds per frame of the headless
program (its run of K frames less its run of none) against a script's step(), frame by frame and
K at once, on the default grid and on N = 510, with the step's default workers. And that taking
a field as an array copies nothing, whatever the grid.

Usage: step_cost.py PROGRAM (make bench runs it)."""

import subprocess
import sys
import time

import numpy as np

import velmar

ROUNDS = 7
FRAMES = {126: 400, 510: 40}


def program_run(program, grid, frames):
    start = time.perf_counter()
    subprocess.run([program, "--headless", "--grid", str(grid), "--frames", str(frames)],
                   check=True, capture_output=True)
    return time.perf_counter() - start


def module_run(grid, frames, one_call):
    simulation = velmar.Simulation(grid=grid)
    simulation.burst(grid // 2, grid // 2)
    start = time.perf_counter()
    if one_call:
        simulation.step(frames)
    else:
        for _ in range(frames):
            simulation.step()
    return time.perf_counter() - start


def main(program):
    print(f"{'N':>5} {'program ms/frame':>17} {'step() ms/frame':>16} {'step(K) ms/frame':>17}"
          f" {'step() over program':>20} {'array us':>9}")
    for grid, frames in FRAMES.items():
        # Rounds interleaved, so that a machine busy for a while weighs on every column alike;
        # the best of each. The program's start and exit are measured apart and taken off.
        best = [float("inf")] * 4
        for _ in range(ROUNDS):
            runs = (program_run(program, grid, frames), program_run(program, grid, 0),
                    module_run(grid, frames, one_call=False),
                    module_run(grid, frames, one_call=True))
            best = [min(b, r) for b, r in zip(best, runs)]
        program_frame = (best[0] - best[1]) / frames
        each, whole = best[2] / frames, best[3] / frames
        simulation = velmar.Simulation(grid=grid)
        assert np.shares_memory(simulation.density, simulation.density)
        start = time.perf_counter()
        for _ in range(1000):
            simulation.density
        array = (time.perf_counter() - start) / 1000
        print(f"{grid:>5} {program_frame * 1e3:>17.3f} {each * 1e3:>16.3f} {whole * 1e3:>17.3f}"
              f" {(each / program_frame - 1) * 100:>19.1f}% {array * 1e6:>9.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
