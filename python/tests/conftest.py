"""What the module's tests share: the command to check the module against, and the comparison of
its json rows with the module's columns, bit for bit."""

import json
import math
import os
import struct
import subprocess

import numpy as np
import pytest


@pytest.fixture(scope="session")
def command():
    """Runs the trajectory command with the words; returns its status, rows (json parsed) and
    standard error."""
    path = os.environ.get("TRAJECTORY_COMMAND")
    if not path:
        pytest.fail("TRAJECTORY_COMMAND names no trajectory command to check the module against")

    def run(*words, json_rows=True):
        words = [str(w) for w in words]
        if json_rows:
            words = [words[0], "--format", "json", *words[1:]]
        done = subprocess.run([path, *words], capture_output=True, text=True, check=False)
        rows = json.loads(done.stdout) if json_rows and done.stdout else None
        return done.returncode, rows, done.stderr

    return run


def bits(value):
    """The double's bits: equal bits are the same number, NaN and the sign of zero included."""
    return struct.pack("<d", value)


def assert_columns_equal_rows(columns, rows):
    """The columns hold the rows' values in their order, number for number: a json null is NaN,
    or in a column of words (a row without a ball) the empty word."""
    for key in rows[0]:
        assert key in columns, key
        assert len(columns[key]) == len(rows), key
    for i, row in enumerate(rows):
        for key, expected in row.items():
            got = columns[key][i]
            if isinstance(expected, str):
                assert got == expected, (i, key)
            elif expected is None:
                assert got == "" if isinstance(got, str) else math.isnan(got), (i, key, got)
            elif isinstance(expected, int) and not isinstance(expected, bool) and key in ("points", "evaluations"):
                assert int(got) == expected, (i, key)
            else:
                assert bits(float(got)) == bits(float(expected)), (i, key, got, expected)
