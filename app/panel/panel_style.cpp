#include "panel_style.h"

#include <imgui.h>

#include <initializer_list>

namespace {

// `top` as it shows drawn over the opaque `under`.
ImVec4 seen_over(const ImVec4& top, const ImVec4& under) {
  const float a = top.w;
  return {top.x * a + under.x * (1.0f - a), top.y * a + under.y * (1.0f - a),
          top.z * a + under.z * (1.0f - a), 1.0f};
}

}  // namespace

void use_panel_style() {
  ImGui::StyleColorsDark();
  ImGuiStyle& style = ImGui::GetStyle();
  // Tighter than the default, so that the open sections fit a window of 512 pixels.
  style.ItemSpacing.y = 3.0f;
  style.FramePadding.y = 2.0f;
  // Without anti-aliased edges the panel hands the renderer a third of the vertices; under a
  // software renderer that takes some 40 % off what the panel costs a frame (counted), and its
  // shapes are upright rectangles anyway.
  style.AntiAliasedFill = false;
  style.AntiAliasedLines = false;
  // Opaque backgrounds, and the translucent colours drawn on them replaced by what they showed
  // there: the renderer then draws those pixels without blending (see panel_renderer.h), for
  // the loss of the fluid showing faintly through the panel.
  ImVec4* colours = style.Colors;
  colours[ImGuiCol_WindowBg].w = 1.0f;
  colours[ImGuiCol_PopupBg].w = 1.0f;
  for (const ImGuiCol on_background :
       {ImGuiCol_FrameBg, ImGuiCol_FrameBgHovered, ImGuiCol_FrameBgActive,
        ImGuiCol_ScrollbarBg, ImGuiCol_Button, ImGuiCol_Header, ImGuiCol_HeaderHovered,
        ImGuiCol_Separator, ImGuiCol_SeparatorHovered}) {
    colours[on_background] = seen_over(colours[on_background], colours[ImGuiCol_WindowBg]);
  }
}
