"""A session from a script: bursts, a drag, the bottom source and an obstacle wall, then the
density of its last frame and the total density frame by frame, plotted with Matplotlib.

Usage: density_over_time.py [FIGURE.png]"""

import sys

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402

import velmar  # noqa: E402

simulation = velmar.Simulation()
for j in range(40, 90):
    simulation.obstacle(80, j)  # a wall above the middle
totals = []
for frame in range(300):
    if frame % 75 == 0:
        simulation.burst(30 + frame // 10, 40 + frame // 5)
    if frame % 10 == 0:
        simulation.key("f")  # the source at the bottom, in the middle column
    if frame == 120:  # a drag to the right, in window pixels (y from the top)
        simulation.mouse(0, 0, 200, 300)
        simulation.motion(260, 300)
        simulation.mouse(0, 1, 260, 300)
    simulation.step()
    totals.append(simulation.total_density)

figure, (field, total) = plt.subplots(1, 2, figsize=(10, 4.2))
# Row i upwards, column j rightwards: origin="lower" shows it as the window does.
shown = field.imshow(simulation.density, origin="lower", cmap="inferno",
                    norm=matplotlib.colors.PowerNorm(0.4))
field.contour(simulation.obstacles, levels=[0.5], colors="cyan", linewidths=0.8)
field.set_title(f"density at frame {simulation.frame}")
figure.colorbar(shown, ax=field, shrink=0.8)
total.plot(range(1, len(totals) + 1), totals)
total.set_xlabel("frame")
total.set_title("total density")
figure.tight_layout()
figure.savefig(sys.argv[1] if len(sys.argv) > 1 else "density.png", dpi=80)
print(f"checksum {simulation.checksum():016x}")
