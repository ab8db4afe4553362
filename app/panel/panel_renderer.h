// Draws Dear ImGui's frame with OpenGL 1's fixed functions, as its OpenGL 2 backend does, but
// with the solid fills apart: under a software renderer every blended, textured pixel costs, and
// most of the panel's pixels are opaque fills that need neither.
#pragma once

struct ImDrawData;

// In the state the views leave; the GL state it changes is restored before it returns.
void render_panel_draw_data(const ImDrawData& draw_data);
