"""A script's sessions and the program's give the same fields: replays, saved sessions, and
several simulations in one process."""

import threading

import pytest

import velmar
from conftest import program_checksum

# Clicks, drags, keys, set events and a grid change; settings stated and not.
RECORDINGS = {
    "clicks and keys": velmar.RECORDING_HEADERS[0] + """
0 mouse 2 0 256 256
0 mouse 2 1 256 256
4 key 102 0 0
9 key 115 0 0
12 key 32 0 0
14 key 115 0 0
20 key 114 0 0
21 mouse 2 0 500 12
25 key 120 1 1
""",
    "drags and obstacles": velmar.RECORDING_HEADERS[0] + """
0 mouse 0 0 100 300
1 motion 140 280
2 motion 190 250
2 motion -40 9000
3 mouse 0 1 190 250
5 key 66 0 0
5 mouse 0 0 200 200
6 motion 204 200
6 motion 212 200
7 motion 200 200
7 mouse 0 1 200 200
8 key 66 0 0
8 mouse 2 0 210 190
30 key 27 0 0
40 key 102 0 0
""",
    "settings, set events and a grid change": velmar.RECORDING_HEADERS[1] + """
#velmar-settings grid 62 dt 0.1 diff 0.25 visc 1e-05
0 mouse 2 0 100 100
3 set visc 0.001
5 set dt 0.3
7 key 102 0 0
9 set grid 94
9 mouse 2 0 150 150
10 reshape 300 200
11 mouse 2 1 150 150
16 set draw layers
""",
}


@pytest.mark.parametrize("name", RECORDINGS)
def test_replay_gives_the_programs_checksum(name, write_recording):
    recording = write_recording(RECORDINGS[name])
    simulation = velmar.replay(recording)
    assert simulation.checksum() == program_checksum(recording)
    frames = [frame for frame, _ in velmar.replay_frames(recording)]
    assert frames == list(range(1, simulation.frame + 1))


def test_replay_of_a_recording_without_settings_takes_the_given_ones(write_recording):
    recording = write_recording(RECORDINGS["clicks and keys"])
    simulation = velmar.replay(recording, grid=254, dt=0.05)
    assert (simulation.grid, simulation.dt) == (254, pytest.approx(0.05))
    assert simulation.checksum() == program_checksum(recording, "--grid", "254", "--dt", "0.05")


def make_session_of_calls(simulation):
    simulation.burst(64, 64)
    simulation.step(3)
    simulation.mouse(0, 0, 100, 100)
    simulation.motion(130, 80)
    simulation.key("f")
    simulation.step(2)
    simulation.dt = 0.15
    simulation.obstacle(40, 30)
    simulation.obstacle(40, 31)
    simulation.obstacle(40, 30, on=False)
    simulation.step(4)
    simulation.grid = 62
    simulation.burst(10, 50)
    simulation.step(5)
    return simulation


def test_saved_session_replays_in_the_program_to_its_checksum(tmp_path):
    simulation = make_session_of_calls(velmar.Simulation(diff=0.1))
    path = tmp_path / "calls.rec"
    simulation.save_recording(path)
    assert program_checksum(path) == simulation.checksum()
    # Saving ends nothing: the session goes on, and saves again to its new state.
    simulation.step(2)
    simulation.save_recording(path, overwrite=True)
    assert program_checksum(path) == simulation.checksum()
    with pytest.raises(ValueError, match="exists"):
        simulation.save_recording(path)
    with pytest.raises(ValueError, match=f"{tmp_path}/missing/calls.rec: No such file"):
        simulation.save_recording(tmp_path / "missing" / "calls.rec")
    assert sorted(p.name for p in tmp_path.iterdir()) == ["calls.rec"]


def test_session_changed_outside_events_is_not_saved(tmp_path):
    pushed = velmar.Simulation()
    pushed.push(10, 10, 0.5, 0.0)
    with pytest.raises(ValueError, match=r"push\(10, 10, \.\.\.\) at frame 0"):
        pushed.save_recording(tmp_path / "pushed.rec")
    written = velmar.Simulation()
    written.step(1)
    written.density[20, 20] = 3.0
    written.step(1)
    with pytest.raises(ValueError, match="written through arrays"):
        written.save_recording(tmp_path / "written.rec")
    assert list(tmp_path.iterdir()) == []


def test_simulations_in_turn_and_in_threads_give_what_each_gives_alone():
    alone = [make_session_of_calls(velmar.Simulation(grid=grid, workers=workers)).checksum()
             for grid, workers in ((126, 1), (94, 2))]
    first, second = velmar.Simulation(grid=126, workers=1), velmar.Simulation(grid=94, workers=2)
    for call in ("burst", "step"):
        for simulation in (first, second):
            args = (64, 64) if call == "burst" else (3,)
            getattr(simulation, call)(*args)
    # The rest of each session in a thread of its own, both at once.
    rest = lambda s: (s.mouse(0, 0, 100, 100), s.motion(130, 80), s.key("f"), s.step(2),
                      setattr(s, "dt", 0.15), s.obstacle(40, 30), s.obstacle(40, 31),
                      s.obstacle(40, 30, on=False), s.step(4), setattr(s, "grid", 62),
                      s.burst(10, 50), s.step(5))
    threads = [threading.Thread(target=rest, args=(s,)) for s in (first, second)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=120)
        assert not thread.is_alive()
    assert [first.checksum(), second.checksum()] == alone
