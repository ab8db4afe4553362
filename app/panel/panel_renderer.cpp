#include "panel_renderer.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <vector>

#include "solid_first_pass.h"

namespace {

constexpr GLenum kIndexType = sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT;

// A triangle of one opaque colour at the font atlas's white pixel: blending it and modulating
// it by that texel both leave its colour as it is, so it is drawn without either, flat.
bool solid_fill(const ImDrawVert* vertices, const ImDrawIdx* triangle, ImVec2 white) {
  const ImDrawVert& a = vertices[triangle[0]];
  const ImDrawVert& b = vertices[triangle[1]];
  const ImDrawVert& c = vertices[triangle[2]];
  const auto at_white = [white](const ImDrawVert& v) {
    return v.uv.x == white.x && v.uv.y == white.y;
  };
  return (a.col & IM_COL32_A_MASK) == IM_COL32_A_MASK && a.col == b.col && a.col == c.col &&
         at_white(a) && at_white(b) && at_white(c);
}

void draw_solid(bool solid) {
  if (solid) {
    glDisable(GL_BLEND);
    glDisable(GL_TEXTURE_2D);
    glShadeModel(GL_FLAT);
  } else {
    glEnable(GL_BLEND);
    glEnable(GL_TEXTURE_2D);
    glShadeModel(GL_SMOOTH);
  }
}

void set_up_state(const ImDrawData& draw_data, int width, int height) {
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_MATERIAL);
  glEnable(GL_SCISSOR_TEST);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  const ImVec2 from = draw_data.DisplayPos;
  const ImVec2 size = draw_data.DisplaySize;
  glOrtho(from.x, from.x + size.x, from.y + size.y, from.y, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glLoadIdentity();
}

// The triangles of one pass with the vertices they use alone: Mesa transforms every vertex
// between the lowest and the highest index that a draw call names.
struct Pass {
  std::vector<ImDrawVert> vertices;
  std::vector<ImDrawIdx> indices;
  std::vector<int> slot;  // where each of the list's vertices is in `vertices`, or -1

  void start(int list_vertices) {
    vertices.clear();
    indices.clear();
    slot.assign(static_cast<std::size_t>(list_vertices), -1);
  }

  void add(const ImDrawVert* list_vertices, const ImDrawIdx* triangle) {
    for (int k = 0; k < 3; ++k) {
      int& at = slot[triangle[k]];
      if (at < 0) {
        at = static_cast<int>(vertices.size());
        vertices.push_back(list_vertices[triangle[k]]);
      }
      indices.push_back(static_cast<ImDrawIdx>(at));
    }
  }
};

// Reused from command to command.
SolidFirstPass first_pass;
Pass solid_fills, others;

TriangleBounds bounds_of(const ImDrawVert* vertices, const ImDrawIdx* triangle) {
  const ImVec2 a = vertices[triangle[0]].pos, b = vertices[triangle[1]].pos,
               c = vertices[triangle[2]].pos;
  // std::min and std::max may drop a NaN; the bounds keep it, as "anywhere".
  if (std::isnan(a.x + a.y + b.x + b.y + c.x + c.y)) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    return {nan, nan, nan, nan};
  }
  return {std::min({a.x, b.x, c.x}), std::min({a.y, b.y, c.y}), std::max({a.x, b.x, c.x}),
          std::max({a.y, b.y, c.y})};
}

void draw_pass(const Pass& pass, bool solid, int& drawn_solid) {
  if (pass.indices.empty()) return;
  if (static_cast<int>(solid) != drawn_solid) {
    draw_solid(solid);
    drawn_solid = solid;
  }
  const char* bytes = reinterpret_cast<const char*>(pass.vertices.data());
  glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), bytes + offsetof(ImDrawVert, pos));
  glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), bytes + offsetof(ImDrawVert, uv));
  glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), bytes + offsetof(ImDrawVert, col));
  glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(pass.indices.size()), kIndexType,
                 pass.indices.data());
}

// One command's triangles in two draw calls, for each call costs the software renderer as much
// as some thousand of the panel's triangles: the solid fills that may go first, then the rest
// in their order. The window is `width` x `height` pixels, Dear ImGui's coordinates pixels.
void draw_command(const ImDrawList& list, const ImDrawCmd& command, ImVec2 white, int width,
                  int height, int& drawn_solid) {
  const ImDrawVert* vertices = list.VtxBuffer.Data;
  const ImDrawIdx* indices = list.IdxBuffer.Data + command.IdxOffset;
  first_pass.start_command(width, height);
  solid_fills.start(list.VtxBuffer.Size);
  others.start(list.VtxBuffer.Size);
  for (unsigned t = 0; t + 3 <= command.ElemCount; t += 3) {
    const ImDrawIdx* triangle = indices + t;
    const bool first = first_pass.goes_first(bounds_of(vertices, triangle),
                                             solid_fill(vertices, triangle, white));
    (first ? solid_fills : others).add(vertices, triangle);
  }
  draw_pass(solid_fills, true, drawn_solid);
  draw_pass(others, false, drawn_solid);
}

}  // namespace

void render_panel_draw_data(const ImDrawData& draw_data) {
  const ImVec2 scale = draw_data.FramebufferScale;
  const float width_pixels = draw_data.DisplaySize.x * scale.x;
  const float height_pixels = draw_data.DisplaySize.y * scale.y;
  if (!(width_pixels >= 1.0f && height_pixels >= 1.0f && width_pixels <= 65536.0f &&
        height_pixels <= 65536.0f)) {
    return;
  }
  const int width = static_cast<int>(width_pixels);
  const int height = static_cast<int>(height_pixels);
  const ImVec2 white = ImGui::GetIO().Fonts->TexUvWhitePixel;

  glPushAttrib(GL_ENABLE_BIT | GL_COLOR_BUFFER_BIT | GL_TRANSFORM_BIT | GL_LIGHTING_BIT |
               GL_TEXTURE_BIT | GL_VIEWPORT_BIT | GL_SCISSOR_BIT | GL_POLYGON_BIT);
  glPushClientAttrib(GL_CLIENT_VERTEX_ARRAY_BIT);
  set_up_state(draw_data, width, height);
  int drawn_solid = -1;  // neither yet
  const ImVec2 clip_from = draw_data.DisplayPos;
  for (int n = 0; n < draw_data.CmdListsCount; ++n) {
    const ImDrawList& list = *draw_data.CmdLists[n];
    for (const ImDrawCmd& command : list.CmdBuffer) {
      if (command.UserCallback != nullptr) {
        // The panel adds none; Dear ImGui's own reset asks for the state above.
        if (command.UserCallback == ImDrawCallback_ResetRenderState) {
          glMatrixMode(GL_PROJECTION);
          glPopMatrix();
          glMatrixMode(GL_MODELVIEW);
          glPopMatrix();
          set_up_state(draw_data, width, height);
          drawn_solid = -1;
        } else {
          command.UserCallback(&list, &command);
        }
        continue;
      }
      // Within the window, so that the conversions below are in range; false for a NaN.
      const float left = std::max((command.ClipRect.x - clip_from.x) * scale.x, 0.0f);
      const float top = std::max((command.ClipRect.y - clip_from.y) * scale.y, 0.0f);
      const float right = std::min((command.ClipRect.z - clip_from.x) * scale.x, width_pixels);
      const float bottom = std::min((command.ClipRect.w - clip_from.y) * scale.y, height_pixels);
      if (!(right > left && bottom > top)) continue;
      glScissor(static_cast<int>(left), static_cast<int>(height_pixels - bottom),
                static_cast<int>(right - left), static_cast<int>(bottom - top));
      const auto texture = reinterpret_cast<std::intptr_t>(command.GetTexID());
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
      draw_command(list, command, white, width, height, drawn_solid);
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}
