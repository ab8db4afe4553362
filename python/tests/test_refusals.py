"""Bad input is an exception in the program's words, and leaves the simulation as it was."""

import pytest

import velmar

V1 = velmar.RECORDING_HEADERS[0]

SETTINGS = [
    ("grid", 31, ValueError, "grid: expected"),
    ("grid", 2048, ValueError, "grid: expected"),
    ("dt", 0, ValueError, "dt: expected"),
    ("dt", float("nan"), ValueError, "dt: expected"),
    ("diff", -1e-9, ValueError, "diff: expected"),
    ("visc", "fast", ValueError, "visc: expected"),
    ("draw", "wireframe", ValueError, "draw: expected"),
    ("dt", None, TypeError, "dt: expected a number"),
    ("grid", True, TypeError, "grid: expected a number"),
]


@pytest.mark.parametrize("name, value, error, words", SETTINGS)
def test_refused_setting_keeps_the_old_value(name, value, error, words):
    simulation = velmar.Simulation(grid=62)
    simulation.burst(10, 10)
    before = (getattr(simulation, name), simulation.checksum())
    with pytest.raises(error, match=words):
        setattr(simulation, name, value)
    assert (getattr(simulation, name), simulation.checksum()) == before
    if name != "draw":
        with pytest.raises(error, match=words):
            velmar.Simulation(**{name: value})


CALLS = [
    ("key", (256,), ValueError, "expected <code> from 0 to 255"),
    ("key", ("ab",), ValueError, "one character"),
    ("mouse", (256, 0, 0, 0), ValueError, "expected <button> from 0 to 255"),
    ("mouse", (0, 2, 0, 0), ValueError, "expected <state> from 0 to 1"),
    ("mouse", (0, 0, 2**31, 0), TypeError, ""),
    ("reshape", (-1, 10), ValueError, "expected <width> from 0"),
    ("burst", (0, 5), ValueError, "i: expected a cell from 1 to 62"),
    ("burst", (5, 63), ValueError, "j: expected a cell from 1 to 62"),
    ("push", (63, 1, 1.0, 1.0), ValueError, "i: expected a cell"),
    ("obstacle", (1, -4), ValueError, "j: expected a cell"),
    ("step", (-1,), ValueError, "frames: expected 0 or more"),
    ("step", ("many",), TypeError, ""),
]


@pytest.mark.parametrize("call, args, error, words", CALLS)
def test_refused_call_changes_nothing(call, args, error, words):
    simulation = velmar.Simulation(grid=62)
    simulation.burst(30, 30)
    before = (simulation.checksum(), simulation.frame)
    with pytest.raises(error, match=words):
        getattr(simulation, call)(*args)
    assert (simulation.checksum(), simulation.frame) == before


RECORDINGS = [
    (velmar.RECORDING_HEADERS[-1][:-1] + "4\n", ":1: expected the header"),
    (V1 + "\n0 key 300 0 0\n", ":2: expected <code> from 0 to 255, found 300"),
    (V1 + "\n5 key 32 0 0\n4 key 32 0 0\n", ":3: expected a frame of at least 5"),
    (V1 + "\n0 set dt 0.1\n", ":2: expected the header \"" + velmar.RECORDING_HEADERS[1] + "\""),
    (velmar.RECORDING_HEADERS[1] + "\n0 set grid 33\n", ":2: grid: expected"),
    (V1 + "\n" + "x" * 5000 + "\n", ":2: expected a line of at most 4096 bytes"),
]


@pytest.mark.parametrize("text, words", RECORDINGS)
def test_refused_recording_says_where(text, words, write_recording):
    recording = write_recording(text)
    with pytest.raises(ValueError, match=str(recording) + words):
        velmar.replay(recording)


def test_option_contradicting_a_recording_is_refused(write_recording):
    recording = write_recording(V1 + "\n#velmar-settings grid 62 dt 0.2 diff 0.5 "
                                "visc 0\n0 key 102 0 0\n")
    with pytest.raises(ValueError, match="--grid 126 contradicts the recording"):
        velmar.replay(recording, grid=126)
    with pytest.raises(ValueError, match="No such file"):
        velmar.replay(recording.with_name("missing.rec"))


def test_escape_ends_the_session_not_the_interpreter():
    simulation = velmar.Simulation()
    simulation.step(2)
    simulation.key(27)
    assert simulation.ended and simulation.frame == 2
    for refused in (lambda: simulation.step(), lambda: simulation.key("f"),
                    lambda: simulation.push(1, 1, 1.0, 1.0), lambda: setattr(simulation, "dt", 1)):
        with pytest.raises(RuntimeError, match="ended with Escape after frame 2"):
            refused()
