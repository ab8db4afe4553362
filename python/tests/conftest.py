"""What the module's tests share: the built program, run headless, as the measure."""

import os
import subprocess

import pytest


def run_program(*options):
    """The program run headless with `options`; its standard error."""
    return subprocess.run([os.environ["VELMAR_PROGRAM"], "--headless", *map(str, options)],
                          capture_output=True, text=True, timeout=300, check=True).stderr


def program_checksum(recording, *options):
    """The checksum the program prints after replaying `recording` headless."""
    stderr = run_program("--replay", recording, "--checksum", *options)
    lines = [line for line in stderr.splitlines() if line.startswith("checksum ")]
    assert len(lines) == 1, stderr
    return int(lines[0].split()[1], 16)


@pytest.fixture
def write_recording(tmp_path):
    """Writes the text of a recording to a file of its own and returns its path."""
    count = 0

    def write(text):
        nonlocal count
        count += 1
        path = tmp_path / f"take-{count}.rec"
        path.write_text(text)
        return path

    return write
