"""Whatever a script passes, the interpreter survives: random calls with arguments of every
kind and any values written into the fields, run under the address sanitizer by make
test-sanitize. A refused call changes nothing."""

import math
import random

import velmar

VALUES = [0, 1, -1, 2, 3, 27, 30, 31, 62, 63, 64, 127, 128, 255, 256, 511, 512, 1022, 1023,
          2**31 - 1, -2**31, 2**31, 2**63, -2**64, 0.0, -0.0, 0.5, 1e-45, 1e38, 3.4e39,
          math.inf, -math.inf, math.nan, "", "f", "\x1b", "é", "0.1", "126", "layers", None,
          True, [], (1, 2), b"r", object()]

CALLS = {
    "mouse": 4, "motion": 2, "key": 1, "reshape": 2, "burst": 2, "obstacle": 3, "push": 4,
    "step": 1, "grid": 1, "dt": 1, "diff": 1, "visc": 1, "draw": 1,
}
SETTINGS = ("grid", "dt", "diff", "visc", "draw")
FIELDS = ("density", "u", "v", "density_source", "u_source", "v_source", "obstacles")
# What a script may write into the fields: the step must take any of it.
FIELD_VALUES = [math.nan, -math.nan, math.inf, -math.inf, 1e38, -1e38, 1e-45, 5.0]
MASK_VALUES = [1, 0, -1, 7, 2**31 - 1, -2**31]


def random_call(simulation, chance):
    name = chance.choice(list(CALLS))
    args = [chance.choice(VALUES) for _ in range(CALLS[name])]
    if name == "step":
        args = [min(args[0], 3)] if isinstance(args[0], int) and args[0] > 3 else args
    if name in SETTINGS:
        return lambda: setattr(simulation, name, args[0])
    return lambda: getattr(simulation, name)(*args)


def test_random_calls_never_crash_and_refusals_change_nothing():
    chance = random.Random(40)
    simulation = velmar.Simulation(grid=30)
    arrays = []
    for _ in range(2000):
        # Large grids are accepted, and then cost the steps that follow: back to a small one.
        if simulation.grid > 62 and not simulation.ended:
            simulation.grid = 30
        if chance.random() < 0.05:
            arrays.append(getattr(simulation, chance.choice(FIELDS)))
        if chance.random() < 0.02 and not simulation.ended:
            name = chance.choice(FIELDS)
            field, side = getattr(simulation, name), simulation.grid + 2
            cell = (chance.randrange(side), chance.randrange(side))
            field[cell] = chance.choice(MASK_VALUES if name == "obstacles" else FIELD_VALUES)
        call = random_call(simulation, chance)
        before = (simulation.checksum(), simulation.frame, simulation.grid)
        try:
            call()
        except (TypeError, ValueError, OverflowError):
            assert (simulation.checksum(), simulation.frame, simulation.grid) == before
        except RuntimeError:
            assert simulation.ended
            simulation = velmar.Simulation(grid=chance.choice([30, 62]))
    # Arrays of every grid the session had, each still its own memory.
    for array in arrays:
        array[...] = 1
