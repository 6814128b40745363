"""The worker threads change nothing of the summaries, and the module computes without the GIL:
other Python threads run meanwhile, and several calls may run at once."""

from __future__ import annotations

import os
import signal
import sys
import threading
import time

import pytest

import tarvel
from orbit_tool import assert_same_records, starts_in

# A call long enough for a waiting thread to be scheduled many times over while it runs.
LONG_STATS = dict(bounces=2_000_000, jobs=1)
LONG_ORBIT_BOUNCES = 1_000_000


# The lanes' path, one orbit at a time with the exponent, and the holes' path.
@pytest.mark.parametrize("name, lyapunov", [("Stadium", False), ("mushroom", True),
                                            ("sinai-hole", False)])
def test_jobs_change_nothing(name, lyapunov):
    table = tarvel.Table.builtin(name)
    starts = starts_in(table, 61, seed=11)
    one = tarvel.stats(table, starts, 3000, lyapunov=lyapunov, jobs=1)
    for jobs in (2, 5, 64, None):
        assert_same_records(tarvel.stats(table, starts, 3000, lyapunov=lyapunov, jobs=jobs), one)
    # Each orbit alone is the same orbit, numbered 0.
    alone = one[17:18].copy()
    alone["orbit"] = 0
    assert_same_records(tarvel.stats(table, starts[17:18], 3000, lyapunov=lyapunov), alone)


def _stats_call():
    table = tarvel.Table.builtin("Stadium")
    starts = starts_in(table, 8, seed=5)
    return lambda: tarvel.stats(table, starts, **LONG_STATS)


def _orbit_call():
    return lambda: tarvel.orbit("Sinai", (0.5, 0.5, 0.1, 0.05), LONG_ORBIT_BOUNCES)


@pytest.mark.parametrize("make_call", [_stats_call, _orbit_call], ids=["stats", "orbit"])
def test_another_thread_runs_during_a_call(make_call):
    """A thread that counts, sleeping between counts, can only count while the caller has let
    the GIL go: with the switch interval far longer than the call, the caller never hands it
    over otherwise."""
    call = make_call()
    count = 0
    stop = threading.Event()

    def counter():
        nonlocal count
        while not stop.is_set():
            count += 1
            time.sleep(0.0002)

    interval = sys.getswitchinterval()
    sys.setswitchinterval(30.0)
    thread = threading.Thread(target=counter, daemon=True)
    try:
        thread.start()
        before = count
        call()
        during = count - before
    finally:
        stop.set()
        thread.join(timeout=10.0)
        sys.setswitchinterval(interval)
    assert not thread.is_alive()
    assert during > 0


def test_calls_in_threads_at_once_give_what_each_gives_alone():
    table = tarvel.Table.builtin("mushroom")
    starts = starts_in(table, 40, seed=2)
    alone = [tarvel.stats(table, starts, 5000, jobs=2),
             tarvel.stats(table, starts, 5000, lyapunov=True, jobs=2),
             tarvel.orbit(table, starts[0], 20000, birkhoff=True)]
    calls = [lambda: tarvel.stats(table, starts, 5000, jobs=2),
             lambda: tarvel.stats(table, starts, 5000, lyapunov=True, jobs=2),
             lambda: tarvel.orbit(table, starts[0], 20000, birkhoff=True)]
    results = [None] * len(calls)
    errors = []

    def run(i):
        try:
            results[i] = calls[i]()
        except BaseException as error:  # carried to the test's thread
            errors.append(error)

    threads = [threading.Thread(target=run, args=(i,)) for i in range(len(calls))]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=60.0)
    assert not any(thread.is_alive() for thread in threads), "a call did not finish in 60 s"
    assert errors == []
    for result, expected in zip(results, alone):
        assert_same_records(result, expected)


class Interrupt(Exception):
    """What the test's own SIGINT handler raises: pytest keeps KeyboardInterrupt for itself."""


def test_ctrl_c_stops_a_long_summary():
    """Orbits of some 9 s of work in all, interrupted after 0.05 s: the handler's exception comes
    out of the call, which leaves at the end of a batch of orbits."""
    table = tarvel.Table.builtin("Stadium")
    starts = starts_in(table, 20_000, seed=9)

    def interrupt(signum, frame):
        raise Interrupt()

    previous = signal.signal(signal.SIGINT, interrupt)
    timer = threading.Timer(0.05, os.kill, (os.getpid(), signal.SIGINT))
    try:
        timer.start()
        with pytest.raises(Interrupt):
            tarvel.stats(table, starts, 100_000, jobs=2)
    finally:
        timer.cancel()
        signal.signal(signal.SIGINT, previous)
