// What the compiler's emulation of fixed-function GL lacks and the views call.
// Attribute stacks: the views push and pop around what they change, which is restored here to
// the state the page keeps between views: no texture enabled or bound, filled polygons, no
// client arrays.
// Sized texture formats: WebGL 1 takes only the unsized one named as the pixels' format, which
// holds the same bytes.
// glIsTexture: WebGL answers it only after a round trip to the browser's GPU process that waits
// for the frames before it, some 18 ms a frame in headless Chromium, measured. The page's
// textures live as long as its context, so a name the views made is a texture.
// Display lists: only the cell-by-cell drawing makes them, which the page never selects (the
// layers draw the same pixels); none can be made, as GL allows.
#include <GL/gl.h>

#include <vector>

namespace {

struct PushedAttributes {
  GLbitfield mask;
  GLboolean texture_2d;
};

std::vector<PushedAttributes> pushed;
std::vector<GLbitfield> pushed_client;

}  // namespace

extern "C" {

void glPushAttrib(GLbitfield mask) { pushed.push_back({mask, glIsEnabled(GL_TEXTURE_2D)}); }

void glPopAttrib() {
  if (pushed.empty()) return;
  const PushedAttributes top = pushed.back();
  pushed.pop_back();
  if ((top.mask & GL_ENABLE_BIT) != 0 && top.texture_2d == GL_FALSE) glDisable(GL_TEXTURE_2D);
  if ((top.mask & GL_TEXTURE_BIT) != 0) glBindTexture(GL_TEXTURE_2D, 0);
  if ((top.mask & GL_POLYGON_BIT) != 0) glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
}

void glPushClientAttrib(GLbitfield mask) { pushed_client.push_back(mask); }

void glPopClientAttrib() {
  if (pushed_client.empty()) return;
  const GLbitfield mask = pushed_client.back();
  pushed_client.pop_back();
  if ((mask & GL_CLIENT_VERTEX_ARRAY_BIT) != 0) {
    glDisableClientState(GL_VERTEX_ARRAY);
    glDisableClientState(GL_COLOR_ARRAY);
    glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  }
}

void emscripten_glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                             GLsizei height, GLint border, GLenum format, GLenum type,
                             const void* pixels);

void glTexImage2D(GLenum target, GLint level, GLint internal_format, GLsizei width,
                  GLsizei height, GLint border, GLenum format, GLenum type, const void* pixels) {
  if (internal_format == GL_RGB8 && format == GL_RGB) internal_format = GL_RGB;
  emscripten_glTexImage2D(target, level, internal_format, width, height, border, format, type,
                          pixels);
}

GLboolean glIsTexture(GLuint texture) { return texture != 0 ? GL_TRUE : GL_FALSE; }

GLuint glGenLists(GLsizei) { return 0; }
void glNewList(GLuint, GLenum) {}
void glEndList() {}
void glCallList(GLuint) {}
void glDeleteLists(GLuint, GLsizei) {}

}  // extern "C"
