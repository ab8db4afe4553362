#include "panel_renderer.h"

#include <GL/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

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

// One command's triangles in their order, in runs of solid fills and of the rest.
void draw_command(const ImDrawVert* vertices, const ImDrawIdx* indices, unsigned count,
                  ImVec2 white, int& drawn_solid) {
  unsigned start = 0;
  while (start + 3 <= count) {
    const bool solid = solid_fill(vertices, indices + start, white);
    unsigned end = start + 3;
    while (end + 3 <= count && solid_fill(vertices, indices + end, white) == solid) end += 3;
    if (static_cast<int>(solid) != drawn_solid) {
      draw_solid(solid);
      drawn_solid = solid;
    }
    glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(end - start), kIndexType, indices + start);
    start = end;
  }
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
    const ImDrawVert* vertices = list.VtxBuffer.Data;
    const char* vertex_bytes = reinterpret_cast<const char*>(vertices);
    glVertexPointer(2, GL_FLOAT, sizeof(ImDrawVert), vertex_bytes + offsetof(ImDrawVert, pos));
    glTexCoordPointer(2, GL_FLOAT, sizeof(ImDrawVert), vertex_bytes + offsetof(ImDrawVert, uv));
    glColorPointer(4, GL_UNSIGNED_BYTE, sizeof(ImDrawVert), vertex_bytes + offsetof(ImDrawVert, col));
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
      glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(reinterpret_cast<std::intptr_t>(command.GetTexID())));
      draw_command(vertices, list.IdxBuffer.Data + command.IdxOffset, command.ElemCount, white,
                   drawn_solid);
    }
  }
  glMatrixMode(GL_MODELVIEW);
  glPopMatrix();
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glPopClientAttrib();
  glPopAttrib();
}
