// Drawing through GL ES 2 on an EGL window surface. The two libraries are opened at the first
// need, so a machine without them still draws with the other renderers. All calls of a window
// run on the thread that drives it; the context is made current on entry and released on exit,
// so the window may move between threads.
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "render_window.h"
#include "vyra_os_trace.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

namespace {

// Draws a caller's picture into an X window with GL ES 2, through entry points resolved at run
// time into one process-wide table. VyraRenderGlInit fills the table and gives the window its EGL
// display, context and surface; VyraRenderGlBuild then makes a shader program and a window-sized
// picture texture. VyraRenderGlDraw uploads the picture into its box, draws one quad, swaps and
// waits for the X server. The watermark texture is separate: it survives a rebuild and must be set
// before a draw with the blending program. Per-window state lives in VyraRenderWindow, where null
// or zero means not made.
struct GlApi {
    bool loaded = false;
    // EGL
    EGLDisplay (*GetDisplay)(EGLNativeDisplayType);
    EGLBoolean (*Initialize)(EGLDisplay, EGLint *, EGLint *);
    EGLBoolean (*ChooseConfig)(EGLDisplay, const EGLint *, EGLConfig *, EGLint, EGLint *);
    EGLBoolean (*BindAPI)(EGLenum);
    EGLContext (*CreateContext)(EGLDisplay, EGLConfig, EGLContext, const EGLint *);
    EGLSurface (*CreateWindowSurface)(EGLDisplay, EGLConfig, EGLNativeWindowType, const EGLint *);
    EGLBoolean (*MakeCurrent)(EGLDisplay, EGLSurface, EGLSurface, EGLContext);
    EGLBoolean (*SwapInterval)(EGLDisplay, EGLint);
    EGLBoolean (*SwapBuffers)(EGLDisplay, EGLSurface);
    EGLBoolean (*DestroySurface)(EGLDisplay, EGLSurface);
    EGLBoolean (*DestroyContext)(EGLDisplay, EGLContext);
    EGLBoolean (*Terminate)(EGLDisplay);
    EGLint (*GetError)();
    // GL ES 2
    GLuint (*CreateShader)(GLenum);
    void (*ShaderSource)(GLuint, GLsizei, const GLchar *const *, const GLint *);
    void (*CompileShader)(GLuint);
    void (*GetShaderiv)(GLuint, GLenum, GLint *);
    GLuint (*CreateProgram)();
    void (*AttachShader)(GLuint, GLuint);
    void (*BindAttribLocation)(GLuint, GLuint, const GLchar *);
    void (*LinkProgram)(GLuint);
    void (*GetProgramiv)(GLuint, GLenum, GLint *);
    void (*DeleteShader)(GLuint);
    void (*DeleteProgram)(GLuint);
    void (*UseProgram)(GLuint);
    GLint (*GetUniformLocation)(GLuint, const GLchar *);
    void (*Uniform1i)(GLint, GLint);
    void (*GenTextures)(GLsizei, GLuint *);
    void (*DeleteTextures)(GLsizei, const GLuint *);
    void (*BindTexture)(GLenum, GLuint);
    void (*ActiveTexture)(GLenum);
    void (*TexParameteri)(GLenum, GLenum, GLint);
    void (*TexImage2D)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void *);
    void (*TexSubImage2D)(GLenum, GLint, GLint, GLint, GLsizei, GLsizei, GLenum, GLenum, const void *);
    void (*PixelStorei)(GLenum, GLint);
    void (*VertexAttribPointer)(GLuint, GLint, GLenum, GLboolean, GLsizei, const void *);
    void (*EnableVertexAttribArray)(GLuint);
    void (*DrawArrays)(GLenum, GLint, GLsizei);
    void (*Viewport)(GLint, GLint, GLsizei, GLsizei);
    void (*ClearColor)(GLfloat, GLfloat, GLfloat, GLfloat);
    void (*Clear)(GLbitfield);
    GLenum (*GlGetError)();
    const GLubyte *(*GetString)(GLenum);
};

// Written by LoadGl under g_glOnce and only read after that, so windows on different threads share
// the table without a lock.
GlApi g_gl;
std::once_flag g_glOnce;

// F is deduced from the table member, so the cast takes that member's own signature. A missing
// symbol gives false, which stops the && chains in LoadGl at the first name not found.
template <typename F>
bool Sym(void *lib, const char *name, F &out)
{
    out = reinterpret_cast<F>(dlsym(lib, name));
    return out != nullptr;
}

// Runs once per process. If it fails, loaded stays false and later VyraRenderGlInit calls return
// NO_LIBRARY without another try.
void LoadGl()
{
    // The handles are not closed after a successful load, because the pointers in g_gl lead into
    // these libraries for the rest of the process.
    void *egl = dlopen("libEGL.so.1", RTLD_NOW | RTLD_LOCAL);
    void *gles = dlopen("libGLESv2.so.2", RTLD_NOW | RTLD_LOCAL);
    if (egl == nullptr || gles == nullptr) {
        return; // kept closed: the renderers behind this one draw instead
    }
    GlApi &g = g_gl;
    bool ok = Sym(egl, "eglGetDisplay", g.GetDisplay) && Sym(egl, "eglInitialize", g.Initialize) &&
              Sym(egl, "eglChooseConfig", g.ChooseConfig) && Sym(egl, "eglBindAPI", g.BindAPI) &&
              Sym(egl, "eglCreateContext", g.CreateContext) &&
              Sym(egl, "eglCreateWindowSurface", g.CreateWindowSurface) && Sym(egl, "eglMakeCurrent", g.MakeCurrent) &&
              Sym(egl, "eglSwapInterval", g.SwapInterval) && Sym(egl, "eglSwapBuffers", g.SwapBuffers) &&
              Sym(egl, "eglDestroySurface", g.DestroySurface) && Sym(egl, "eglDestroyContext", g.DestroyContext) &&
              Sym(egl, "eglTerminate", g.Terminate) && Sym(egl, "eglGetError", g.GetError);
    ok = ok && Sym(gles, "glCreateShader", g.CreateShader) && Sym(gles, "glShaderSource", g.ShaderSource) &&
         Sym(gles, "glCompileShader", g.CompileShader) && Sym(gles, "glGetShaderiv", g.GetShaderiv) &&
         Sym(gles, "glCreateProgram", g.CreateProgram) && Sym(gles, "glAttachShader", g.AttachShader) &&
         Sym(gles, "glBindAttribLocation", g.BindAttribLocation) && Sym(gles, "glLinkProgram", g.LinkProgram) &&
         Sym(gles, "glGetProgramiv", g.GetProgramiv) && Sym(gles, "glDeleteShader", g.DeleteShader) &&
         Sym(gles, "glDeleteProgram", g.DeleteProgram) && Sym(gles, "glUseProgram", g.UseProgram) &&
         Sym(gles, "glGetUniformLocation", g.GetUniformLocation) && Sym(gles, "glUniform1i", g.Uniform1i) &&
         Sym(gles, "glGenTextures", g.GenTextures) && Sym(gles, "glDeleteTextures", g.DeleteTextures) &&
         Sym(gles, "glBindTexture", g.BindTexture) && Sym(gles, "glActiveTexture", g.ActiveTexture) &&
         Sym(gles, "glTexParameteri", g.TexParameteri) && Sym(gles, "glTexImage2D", g.TexImage2D) &&
         Sym(gles, "glTexSubImage2D", g.TexSubImage2D) && Sym(gles, "glPixelStorei", g.PixelStorei) &&
         Sym(gles, "glVertexAttribPointer", g.VertexAttribPointer) &&
         Sym(gles, "glEnableVertexAttribArray", g.EnableVertexAttribArray) && Sym(gles, "glDrawArrays", g.DrawArrays) &&
         Sym(gles, "glViewport", g.Viewport) && Sym(gles, "glClearColor", g.ClearColor) && Sym(gles, "glClear", g.Clear) &&
         Sym(gles, "glGetError", g.GlGetError) && Sym(gles, "glGetString", g.GetString);
    // All or nothing: one missing symbol leaves loaded false, so no caller gets past
    // VyraRenderGlInit with a null entry in the table.
    g.loaded = ok;
}

// Pictures are uploaded as they are (B, G, R, A) and the shaders swap the channels back, so no
// format extension is needed.
const char *const kVertex = "attribute vec2 pos; attribute vec2 uv; varying vec2 v;\n"
                            "void main() { gl_Position = vec4(pos, 0.0, 1.0); v = uv; }\n";
// Example: a pixel with the bytes 10, 20, 30, 255 (B, G, R, A) is uploaded as if it were RGBA, so
// the sampler sees r=10, g=20, b=30. The .bgra swizzle turns that into r=30, g=20, b=10, the
// intended colour.
const char *const kPicture = "precision mediump float; varying vec2 v; uniform sampler2D picture;\n"
                             "void main() { gl_FragColor = texture2D(picture, v).bgra; }\n";
// The swizzle leaves alpha in place, so w.a is the watermark's own alpha. Example for one channel:
// picture 0.8, watermark 0.4, alpha 0.25 gives 0.8 x 0.75 + 0.4 x 0.25 = 0.7. Alpha 0 keeps the
// picture, alpha 1 shows only the watermark.
const char *const kBlend = "precision mediump float; varying vec2 v; uniform sampler2D picture;\n"
                           "uniform sampler2D mark;\n"
                           "void main() { vec4 p = texture2D(picture, v).bgra; vec4 w = texture2D(mark, v).bgra;\n"
                           "  gl_FragColor = clamp(p * (1.0 - w.a) + w * w.a, 0.0, 1.0); }\n";

// Rasterizers that run on the processor: through them every picture costs a draw of the whole
// window in software on top of the copy to the window, for the same pixels that a plain copy
// into the window's canvas shows.
bool RasterizesOnProcessor(const char *renderer)
{
    static const char *const kSoftware[] = {"llvmpipe", "softpipe", "Software Rasterizer", "SwiftShader",
                                            "lavapipe"};
    // A driver that reports no name counts as a graphics device.
    if (renderer == nullptr) {
        return false;
    }
    for (const char *name : kSoftware) {
        // The name is searched for anywhere in the string, since renderer strings carry more than
        // the name, such as the vector width after llvmpipe. The match is case-sensitive.
        if (std::strstr(renderer, name) != nullptr) {
            return true;
        }
    }
    return false;
}

// Returns 0 on a compile error; GL never uses 0 as a shader name, so callers can test for it.
GLuint Compile(GLenum kind, const char *source)
{
    GLuint s = g_gl.CreateShader(kind);
    g_gl.ShaderSource(s, 1, &source, nullptr);
    g_gl.CompileShader(s);
    GLint ok = 0;
    g_gl.GetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok == 0) {
        g_gl.DeleteShader(s);
        return 0;
    }
    return s;
}

GLuint Program(const char *fragment)
{
    GLuint vs = Compile(GL_VERTEX_SHADER, kVertex);
    GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment);
    if (vs == 0 || fs == 0) {
        return 0;
    }
    GLuint p = g_gl.CreateProgram();
    g_gl.AttachShader(p, vs);
    g_gl.AttachShader(p, fs);
    // Attribute locations take effect at link time, so both must be bound before LinkProgram. The
    // numbers 0 and 1 are the ones VyraRenderGlDraw passes to VertexAttribPointer.
    g_gl.BindAttribLocation(p, 0, "pos");
    g_gl.BindAttribLocation(p, 1, "uv");
    g_gl.LinkProgram(p);
    // The shaders are still attached, so this only marks them; GL frees them together with the
    // program, and DropPipeline needs to delete nothing but the program.
    g_gl.DeleteShader(vs);
    g_gl.DeleteShader(fs);
    GLint ok = 0;
    g_gl.GetProgramiv(p, GL_LINK_STATUS, &ok);
    if (ok == 0) {
        g_gl.DeleteProgram(p);
        return 0;
    }
    return p;
}

// Makes a texture from tightly packed rows of w x 4 bytes and leaves it bound on whichever unit is
// active. VyraRenderGlDraw binds its textures again, so it does not depend on that binding.
GLuint Texture(uint32_t w, uint32_t h, const void *pixels)
{
    GLuint t = 0;
    g_gl.GenTextures(1, &t);
    g_gl.BindTexture(GL_TEXTURE_2D, t);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamping together with filters that use no mipmaps is what core ES 2 demands for sizes that
    // are not powers of two, such as 1920 x 1080. With repeat wrapping such a texture would sample
    // as black.
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    g_gl.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    g_gl.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, static_cast<GLsizei>(w), static_cast<GLsizei>(h), 0, GL_RGBA,
                    GL_UNSIGNED_BYTE, pixels);
    return t;
}

// The driver's own allocations while it works (replies of the X connection it keeps, caches)
// are the driver's; leak reports stop at our calls into it.
#if defined(__SANITIZE_ADDRESS__)
using DriverScope = __lsan::ScopedDisabler;
#else
struct DriverScope {
};
#endif

// Holds the window's context current on this thread for one scope, so every return path gives it
// up again. Callers must check ok before any GL call, and win must outlive the object.
struct Current {
    // Members are destroyed after the destructor's body, so this scope also covers the MakeCurrent
    // that unbinds the context.
    DriverScope scope;
    explicit Current(VyraRenderWindow *w) : win(w)
    {
        ok = g_gl.MakeCurrent(win->eglDisplay, win->eglSurface, win->eglSurface, win->eglContext) == EGL_TRUE;
    }
    ~Current() { g_gl.MakeCurrent(win->eglDisplay, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT); }
    VyraRenderWindow *win;
    bool ok = false;
};

// Needs the window's context current, since GL deletes names in the current context. The watermark
// texture is left alone, and the zeroed size makes VyraRenderGlDraw refuse any box until the next
// build.
void DropPipeline(VyraRenderWindow *win)
{
    if (win->glProgram != 0) {
        g_gl.DeleteProgram(win->glProgram);
        win->glProgram = 0;
    }
    if (win->glPicture != 0) {
        g_gl.DeleteTextures(1, &win->glPicture);
        win->glPicture = 0;
    }
    win->glWidth = 0;
    win->glHeight = 0;
}

} // namespace

extern "C" {

int VyraRenderGlInit(VyraRenderWindow *win)
{
    if (win == nullptr) {
        return VYRA_RENDER_ERR;
    }
    std::call_once(g_glOnce, LoadGl);
    if (!g_gl.loaded) {
        return VYRA_RENDER_NO_LIBRARY;
    }
    // A window that already has a context is left as it is, so repeated calls are harmless; new
    // objects need VyraRenderGlRelease first.
    if (win->eglContext != nullptr) {
        return VYRA_RENDER_OK;
    }
#if defined(__SANITIZE_ADDRESS__)
    // The driver keeps caches for the life of the process; not ours to report.
    __lsan::ScopedDisabler disabler;
#endif
    win->eglDisplay = g_gl.GetDisplay(reinterpret_cast<EGLNativeDisplayType>(win->display));
    if (win->eglDisplay == EGL_NO_DISPLAY || g_gl.Initialize(win->eglDisplay, nullptr, nullptr) != EGL_TRUE) {
        // Null marks that there is nothing to terminate, so a later VyraRenderGlRelease returns at
        // once.
        win->eglDisplay = nullptr;
        return VYRA_RENDER_ERR;
    }
    // Name and value pairs closed by EGL_NONE. The colour sizes are minimums, so a config with
    // more bits per channel may be chosen too.
    const EGLint attrs[] = {EGL_SURFACE_TYPE, EGL_WINDOW_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
                            EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint n = 0;
    const EGLint context[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
    // ChooseConfig succeeds even when nothing matches, so the count has to be checked as well.
    // BindAPI selects, for this thread, which kind of context CreateContext makes.
    if (g_gl.ChooseConfig(win->eglDisplay, attrs, &config, 1, &n) != EGL_TRUE || n < 1 ||
        g_gl.BindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        VyraRenderGlRelease(win);
        return VYRA_RENDER_ERR;
    }
    win->eglContext = g_gl.CreateContext(win->eglDisplay, config, EGL_NO_CONTEXT, context);
    win->eglSurface = g_gl.CreateWindowSurface(win->eglDisplay, config, static_cast<EGLNativeWindowType>(win->window),
                                               nullptr);
    // Both objects are requested before either is checked; VyraRenderGlRelease destroys whichever
    // of them exists and ends the display.
    if (win->eglContext == EGL_NO_CONTEXT || win->eglSurface == EGL_NO_SURFACE) {
        VyraRenderGlRelease(win);
        return VYRA_RENDER_ERR;
    }
    Current current(win);
    if (!current.ok) {
        VyraRenderGlRelease(win);
        return VYRA_RENDER_ERR;
    }
    // Interval 0 keeps SwapBuffers from waiting for the screen's refresh; the pace comes from the
    // server round trip in VyraRenderGlDraw. The call acts on the current surface, so it has to
    // follow MakeCurrent.
    g_gl.SwapInterval(win->eglDisplay, 0);
    // The renderer string can only be read while a context is current, so the verdict is stored
    // for VyraRenderGlOnProcessor, which binds none.
    const char *renderer = reinterpret_cast<const char *>(g_gl.GetString(GL_RENDERER));
    win->glOnProcessor = RasterizesOnProcessor(renderer);
    return VYRA_RENDER_OK;
}

int VyraRenderGlOnProcessor(const VyraRenderWindow *win)
{
    return win != nullptr && win->eglContext != nullptr && win->glOnProcessor ? 1 : 0;
}

// Accepts a window in any state: never initialised, half initialised or already released.
void VyraRenderGlRelease(VyraRenderWindow *win)
{
    if (win == nullptr || !g_gl.loaded || win->eglDisplay == nullptr) {
        return;
    }
    {
        // GL names can only be deleted with context and surface both bound. When that is not
        // possible, destroying the context frees its textures and program anyway.
        if (win->eglContext != nullptr && win->eglSurface != nullptr) {
            // The inner scope ends before the destroy calls below. EGL puts off destroying a
            // surface or context that is still current, so it must be unbound first.
            Current current(win);
            DropPipeline(win);
            if (win->glMark != 0) {
                g_gl.DeleteTextures(1, &win->glMark);
                win->glMark = 0;
            }
        }
    }
    [[maybe_unused]] DriverScope scope;  // empty where leaks are not checked
    if (win->eglSurface != nullptr) {
        g_gl.DestroySurface(win->eglDisplay, win->eglSurface);
    }
    if (win->eglContext != nullptr) {
        g_gl.DestroyContext(win->eglDisplay, win->eglContext);
    }
    win->eglSurface = nullptr;
    win->eglContext = nullptr;
    win->glOnProcessor = false;
    // Cleared again for the case where the block above was skipped: names from a dead context must
    // not be used or deleted in the next one.
    win->glMark = 0;
    win->glProgram = 0;
    win->glPicture = 0;
    win->glWidth = 0;
    win->glHeight = 0;
    // The EGL display belongs to this window's connection alone. It is ended with the context:
    // the library finds displays by the connection's address, and a later connection at the
    // same address must not meet a display of a closed one.
    g_gl.Terminate(win->eglDisplay);
    win->eglDisplay = nullptr;
}

int VyraRenderGlBuild(VyraRenderWindow *win, uint32_t width, uint32_t height, int watermark)
{
    // The cap bounds the black start picture at 16384 x 16384 x 4 bytes, which is 1 GiB, and keeps
    // the size conversions and the stride arithmetic in VyraRenderGlDraw within range.
    if (win == nullptr || win->eglContext == nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384) {
        return VYRA_RENDER_ERR;
    }
    Current current(win);
    if (!current.ok) {
        return VYRA_RENDER_DEVICE_LOST;
    }
    // The old pipeline goes first, so if the new program cannot be made glProgram stays 0 and
    // VyraRenderGlDraw returns ERR.
    DropPipeline(win);
    win->glProgram = Program(watermark != 0 ? kBlend : kPicture);
    if (win->glProgram == 0) {
        return VYRA_RENDER_ERR;
    }
    win->glBlend = watermark != 0;
    // The picture texture starts black: bars around a smaller picture stay black.
    std::vector<uint8_t> black(static_cast<size_t>(width) * height * 4, 0);
    // Bytes 3, 7, 11 and so on are the alpha of each pixel, so the black is opaque.
    for (size_t i = 3; i < black.size(); i += 4) {
        black[i] = 0xFF;
    }
    win->glPicture = Texture(width, height, black.data());
    win->glWidth = width;
    win->glHeight = height;
    // The viewport is part of the context's state and survives unbinding, so it is set once per
    // build and not per draw.
    g_gl.Viewport(0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    // GL keeps an error until it is read, so this one check also covers a texture allocation that
    // failed above.
    return g_gl.GlGetError() == GL_NO_ERROR ? VYRA_RENDER_OK : VYRA_RENDER_ERR;
}

// Independent of VyraRenderGlBuild and callable before or after it. The shader samples the mark
// from edge to edge, so one of another size is stretched over the window.
int VyraRenderGlSetWatermark(VyraRenderWindow *win, const uint8_t *pixels, uint32_t width, uint32_t height)
{
    if (win == nullptr || win->eglContext == nullptr || width == 0 || height == 0 || width > 16384 ||
        height > 16384) {
        return VYRA_RENDER_ERR;
    }
    Current current(win);
    if (!current.ok) {
        return VYRA_RENDER_DEVICE_LOST;
    }
    if (win->glMark != 0) {
        g_gl.DeleteTextures(1, &win->glMark);
    }
    // Without pixels: a transparent watermark.
    std::vector<uint8_t> clear;
    if (pixels == nullptr) {
        // With alpha 0 the blend gives picture x 1 + watermark x 0, the picture unchanged. The
        // buffer may go at the end of the call because TexImage2D copies it.
        clear.assign(static_cast<size_t>(width) * height * 4, 0);
        pixels = clear.data();
    }
    win->glMark = Texture(width, height, pixels);
    return g_gl.GlGetError() == GL_NO_ERROR ? VYRA_RENDER_OK : VYRA_RENDER_ERR;
}

// pixels points at the first pixel of the box, not of the window. Only the box is uploaded; the
// rest of the picture texture keeps what the build or earlier draws put there.
int VyraRenderGlDraw(VyraRenderWindow *win, const uint8_t *pixels, uint32_t stride, uint32_t left, uint32_t top,
                     uint32_t right, uint32_t bottom)
{
    // right <= left is tested before right - left is computed, so the unsigned subtraction cannot
    // wrap. The bounds come from the last build, so after a resize the pipeline has to be rebuilt
    // first.
    if (win == nullptr || win->eglContext == nullptr || win->glProgram == 0 || pixels == nullptr || right <= left ||
        bottom <= top || right > win->glWidth || bottom > win->glHeight || stride < (right - left) * 4) {
        return VYRA_RENDER_ERR;
    }
    Current current(win);
    if (!current.ok) {
        return VYRA_RENDER_DEVICE_LOST;
    }
    g_gl.ClearColor(0, 0, 0, 1);
    g_gl.Clear(GL_COLOR_BUFFER_BIT);
    g_gl.ActiveTexture(GL_TEXTURE0);
    g_gl.BindTexture(GL_TEXTURE_2D, win->glPicture);
    g_gl.PixelStorei(GL_UNPACK_ALIGNMENT, 4);
    // Core ES 2 has no row length setting for uploads, so only tightly packed rows go up in one
    // call. A box 100 pixels wide with a stride of 400 does; with a stride of 448 it takes the
    // loop.
    if (stride == (right - left) * 4) {
        g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(left), static_cast<GLint>(top),
                           static_cast<GLsizei>(right - left), static_cast<GLsizei>(bottom - top), GL_RGBA,
                           GL_UNSIGNED_BYTE, pixels);
    } else {
        // y is the texture row and y - top the source row: with top = 20, texture row 22 reads
        // from pixels + 2 x stride.
        for (uint32_t y = top; y < bottom; ++y) {
            g_gl.TexSubImage2D(GL_TEXTURE_2D, 0, static_cast<GLint>(left), static_cast<GLint>(y),
                               static_cast<GLsizei>(right - left), 1, GL_RGBA, GL_UNSIGNED_BYTE,
                               pixels + static_cast<size_t>(y - top) * stride);
        }
    }
    g_gl.UseProgram(win->glProgram);
    // A sampler uniform takes the number of a texture unit, not a texture name, and is set on the
    // program in use, so UseProgram comes first.
    g_gl.Uniform1i(g_gl.GetUniformLocation(win->glProgram, "picture"), 0);
    if (win->glBlend) {
        g_gl.ActiveTexture(GL_TEXTURE1);
        g_gl.BindTexture(GL_TEXTURE_2D, win->glMark);
        g_gl.Uniform1i(g_gl.GetUniformLocation(win->glProgram, "mark"), 1);
    }
    // The whole window, the picture's first row at the top.
    static const GLfloat kQuad[] = {-1, -1, 0, 1, 1, -1, 1, 1, -1, 1, 0, 0, 1, 1, 1, 0};
    // Each vertex is four floats (x, y, u, v), hence 16 bytes from one to the next, with u and v
    // starting two floats in. The bottom left corner (-1, -1) has v = 1 and the top left (-1, 1)
    // has v = 0, where the first uploaded row lies. No buffer object is bound, so GL reads the
    // array itself during DrawArrays.
    g_gl.VertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 16, kQuad);
    g_gl.VertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, 16, kQuad + 2);
    g_gl.EnableVertexAttribArray(0);
    g_gl.EnableVertexAttribArray(1);
    g_gl.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    if (g_gl.SwapBuffers(win->eglDisplay, win->eglSurface) != EGL_TRUE) {
        // The EGL error is read straight after the failed swap, since a further EGL call would
        // replace it. Only a lost context asks the caller to release and init again.
        const EGLint error = g_gl.GetError();
        return error == EGL_CONTEXT_LOST ? VYRA_RENDER_DEVICE_LOST
               : error == EGL_BAD_NATIVE_WINDOW || error == EGL_BAD_SURFACE ? VYRA_RENDER_WINDOW_GONE
                                                                             : VYRA_RENDER_ERR;
    }
    // The frame is on the window once the server answered: at most one frame in flight, and a
    // window that went away shows here.
    const int error = RenderSyncError(win->display);
    // X names a vanished window BadWindow or BadDrawable depending on the request that met it, so
    // both mean the same here.
    if (error == BadWindow || error == BadDrawable) {
        return VYRA_RENDER_WINDOW_GONE;
    }
    OsTraceNote(OS_TRACE_PRESENTED, OS_TRACE_KEY_COUNT);
    return VYRA_RENDER_OK;
}

} // extern "C"
