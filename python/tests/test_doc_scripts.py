"""The scripts docs/python.md shows run as shown: the figure is written, every sweep's session
reports, and sessions in parallel processes match the same session run here."""

import os
import pathlib
import subprocess
import sys

DOCS = pathlib.Path(__file__).resolve().parents[2] / "docs" / "python"


def run_script(name, *args, cwd):
    return subprocess.run([sys.executable, str(DOCS / name), *map(str, args)], cwd=cwd,
                          env=os.environ, capture_output=True, text=True, timeout=600,
                          check=True).stdout


def test_density_script_writes_its_figure(tmp_path):
    output = run_script("density_over_time.py", tmp_path / "figure.png", cwd=tmp_path)
    assert output.startswith("checksum ")
    assert (tmp_path / "figure.png").read_bytes().startswith(b"\x89PNG")


def test_sweep_in_processes_gives_what_one_process_gives(tmp_path):
    lines = run_script("viscosity_sweep.py", 4, cwd=tmp_path).splitlines()
    assert len(lines) == 4
    sys.path.insert(0, str(DOCS))
    try:
        from viscosity_sweep import energy_left
    finally:
        sys.path.pop(0)
    visc = float(lines[0].split()[1])
    assert f"{energy_left(visc)[1]:.6g}" == lines[0].split()[-1]
