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

ROUNDS = 5
FRAMES = {126: 400, 510: 40}


def best_of(run):
    return min(run() for _ in range(ROUNDS))


def program_seconds(program, grid, frames):
    def run():
        start = time.perf_counter()
        subprocess.run([program, "--headless", "--grid", str(grid), "--frames", str(frames)],
                       check=True, capture_output=True)
        return time.perf_counter() - start
    return best_of(run)


def module_seconds(grid, frames, one_call):
    def run():
        simulation = velmar.Simulation(grid=grid)
        simulation.burst(grid // 2, grid // 2)
        start = time.perf_counter()
        if one_call:
            simulation.step(frames)
        else:
            for _ in range(frames):
                simulation.step()
        return time.perf_counter() - start
    return best_of(run)


def main(program_path):
    print(f"{'N':>5} {'program ms/frame':>17} {'step() ms/frame':>16} {'step(K) ms/frame':>17}"
          f" {'step() over program':>20} {'array us':>9}")
    for grid, frames in FRAMES.items():
        # The program's start and exit, measured apart and taken off.
        program = (program_seconds(program_path, grid, frames) -
                   program_seconds(program_path, grid, 0)) / frames
        each = module_seconds(grid, frames, one_call=False) / frames
        whole = module_seconds(grid, frames, one_call=True) / frames
        simulation = velmar.Simulation(grid=grid)
        assert np.shares_memory(simulation.density, simulation.density)
        start = time.perf_counter()
        for _ in range(1000):
            simulation.density
        array = (time.perf_counter() - start) / 1000
        print(f"{grid:>5} {program * 1e3:>17.3f} {each * 1e3:>16.3f} {whole * 1e3:>17.3f}"
              f" {(each / program - 1) * 100:>19.1f}% {array * 1e6:>9.2f}")


if __name__ == "__main__":
    main(sys.argv[1])
