"""Steps release the interpreter: other threads run meanwhile, and Ctrl-C stops a long run
between two frames."""

import os
import signal
import threading
import time

import pytest

import velmar

DEADLINE = 120.0


def wait_until(condition):
    give_up = time.monotonic() + DEADLINE
    while not condition():
        assert time.monotonic() < give_up, "timed out"


def test_other_threads_run_during_a_step():
    simulation = velmar.Simulation(grid=254, workers=1)
    started, stepped = threading.Event(), threading.Event()

    def steps():
        started.set()
        simulation.step(40)
        stepped.set()

    thread = threading.Thread(target=steps)
    thread.start()
    started.wait(DEADLINE)
    # Counted only while the other thread is inside its steps: with the interpreter held
    # there, this loop would not run until they were done.
    turns = 0
    while not stepped.is_set():
        turns += 1
    thread.join(DEADLINE)
    assert turns > 1000


def test_interrupt_stops_a_long_run_between_frames():
    simulation = velmar.Simulation(grid=62)
    main = threading.get_ident()

    def interrupt_once_running():
        wait_until(lambda: simulation.frame >= 3)
        signal.pthread_kill(main, signal.SIGINT)

    thread = threading.Thread(target=interrupt_once_running)
    thread.start()
    with pytest.raises(KeyboardInterrupt):
        simulation.step(10**12)
    thread.join(DEADLINE)
    stopped_at = simulation.frame
    assert 3 <= stopped_at < 10**12
    simulation.step(2)
    assert simulation.frame == stopped_at + 2
