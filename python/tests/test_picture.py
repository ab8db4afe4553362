"""picture() is the picture --png writes of the same frame, in each drawing."""

import matplotlib.image
import numpy as np
import pytest

import velmar
from conftest import run_program

RECORDING = velmar.RECORDING_HEADERS[1] + """
0 mouse 2 0 256 256
0 mouse 2 1 256 256
2 key 66 0 0
2 mouse 0 0 100 400
2 motion 140 400
3 mouse 0 1 140 400
3 key 66 0 0
3 key 118 0 0
3 key 103 0 0
4 mouse 0 0 300 300
5 motion 330 280
6 set draw {draw}
6 key 102 0 0
9 reshape 640 480
"""


@pytest.mark.parametrize("draw", ["cells", "layers", "smooth"])
def test_picture_equals_the_programs_png(draw, write_recording, tmp_path):
    recording = write_recording(RECORDING.format(draw=draw))
    folder = tmp_path / "pictures"
    run_program("--replay", recording, "--png", folder)
    simulation = velmar.replay(recording)
    assert simulation.draw == draw
    written = matplotlib.image.imread(folder / f"frame-{simulation.frame:06d}.png")
    expected = np.rint(written[:, :, :3] * 255).astype(np.uint8)
    picture = simulation.picture()
    assert picture.shape == (480, 640, 3) and picture.any()
    assert np.array_equal(picture, expected)


def test_picture_refuses_a_window_without_pixels():
    simulation = velmar.Simulation(grid=30)
    simulation.reshape(0, 40)
    with pytest.raises(ValueError, match="0 x 40"):
        simulation.picture()
