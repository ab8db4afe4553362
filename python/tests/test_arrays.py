"""The fields as arrays: the simulation's own memory, cell (i, j) at [i, j], alive as long as
an array needs it."""

import gc

import numpy as np
import pytest

import velmar

FIELDS = ("density", "u", "v", "density_source", "u_source", "v_source", "obstacles")


def test_arrays_alias_the_fields_cell_for_cell():
    simulation = velmar.Simulation(grid=30)
    for name in FIELDS:
        array = getattr(simulation, name)
        assert array.shape == (32, 32) and array.flags.writeable and not array.flags.owndata
        # Taken again, the same memory: nothing is copied.
        assert np.shares_memory(array, getattr(simulation, name))
    # A burst at row 5, column 20 lands at [5, 20]: the neighbours below and above carry v.
    simulation.burst(5, 20)
    sources = simulation.density_source
    assert np.argwhere(sources) .tolist() == [[5, 20]]
    assert sources[5, 20] == 30 * 4.0
    assert (simulation.v_source[4, 20], simulation.v_source[6, 20]) == (-4.0, 4.0)
    assert (simulation.u_source[5, 19], simulation.u_source[5, 21]) == (-4.0, 4.0)
    # Written through an array, the step sees it: a density set by hand spreads.
    simulation.density[10, 10] = 100.0
    simulation.obstacles[12, 10] = 1
    simulation.step()
    assert simulation.density[10, 11] > 0 and simulation.density[12, 10] == 0


def test_obstacle_helper_and_painting_agree_with_the_mask():
    simulation = velmar.Simulation()
    simulation.obstacle(3, 7)
    simulation.obstacle(3, 7)  # already one: no event, no flip
    assert np.argwhere(simulation.obstacles).tolist() == [[3, 7]]
    simulation.obstacle(3, 7, on=False)
    assert not simulation.obstacles.any()


def test_array_outlives_a_grid_change_and_its_simulation():
    simulation = velmar.Simulation(grid=62)
    density = simulation.density
    density[:] = 7.0
    simulation.grid = 30
    assert simulation.density.shape == (32, 32) and not simulation.density.any()
    assert density.shape == (64, 64) and (density == 7.0).all()
    assert not np.shares_memory(density, simulation.density)
    density[1, 1] = 3.0  # the old memory, still writable, no longer the fields'
    assert not simulation.density.any()
    obstacles = simulation.obstacles
    del simulation
    gc.collect()
    obstacles[:] = 1
    assert obstacles.sum() == 32 * 32


@pytest.mark.parametrize("grid", [30, 126])
def test_total_density_is_the_programs_sum(grid):
    simulation = velmar.Simulation(grid=grid)
    simulation.burst(grid // 2, grid // 3)
    simulation.step(4)
    interior = simulation.density[1:-1, 1:-1].astype(np.float64)
    assert simulation.total_density == pytest.approx(interior.sum(), rel=1e-5)
