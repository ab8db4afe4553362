"""Twenty viscosities, one session each, in parallel processes: the same stir, and the kinetic
energy left after 100 frames. Each process has its own simulation; one worker each, since the
processes already share the cores.

Usage: viscosity_sweep.py [SESSIONS]"""

import multiprocessing
import sys

import numpy as np

import velmar


def energy_left(visc):
    simulation = velmar.Simulation(grid=62, visc=visc, workers=1)
    simulation.burst(31, 31)
    simulation.mouse(0, 0, 60, 128)
    for x in range(64, 200, 8):
        simulation.motion(x, 128)
    simulation.step(100)
    u, v = simulation.u.astype(np.float64), simulation.v.astype(np.float64)
    return visc, 0.5 * float((u * u + v * v).sum())


if __name__ == "__main__":
    sessions = int(sys.argv[1]) if len(sys.argv) > 1 else 20
    with multiprocessing.Pool() as pool:
        for visc, energy in pool.map(energy_left, np.geomspace(1e-6, 1e-1, sessions)):
            print(f"visc {visc:9.2e}  kinetic energy {energy:.6g}")
