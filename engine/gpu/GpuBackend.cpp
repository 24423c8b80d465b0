/*
 * Makes an OpenGL 3.3 core context current, either on a surfaceless EGL display or on an SDL
 * window, and hides which one behind the Backend interface. The two factory functions at the end
 * build a backend, run its Create once and hand it out only if that succeeded. After a failure the
 * half-built object is destroyed on the spot, so each destructor must cope with whatever point
 * Create had reached.
 */
#include "engine/gpu/GpuBackend.h"

#include <cstdlib>

#include <SDL2/SDL.h>
#include <epoxy/egl.h>
#include <epoxy/gl.h>

namespace gpu::detail {

namespace {

class HeadlessBackend final : public Backend {
public:
    // A null display means Create got no further than initialising EGL, so there is nothing to
    // undo. The context is released from the thread first, because EGL puts off destroying one
    // that is still current.
    ~HeadlessBackend() override {
        if (m_display == EGL_NO_DISPLAY) return;
        eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        if (m_context != EGL_NO_CONTEXT) eglDestroyContext(m_display, m_context);
        // The display stays initialised: terminating it unloads the driver,
        // and a later init would load it again for nothing.
        eglReleaseThread();
    }

    bool Create(std::string& error) {
        // The last argument 0 keeps a value already set in the environment, so a user's own choice
        // of platform wins.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        if (epoxy_has_egl_extension(EGL_NO_DISPLAY, "EGL_MESA_platform_surfaceless"))
            m_display = eglGetPlatformDisplayEXT(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
        if (m_display == EGL_NO_DISPLAY) {
            error = "no surfaceless EGL display";
            return false;
        }
        EGLint major = 0, minor = 0;
        if (!eglInitialize(m_display, &major, &minor)) {
            // Resetting the handle makes the destructor return early instead of calling EGL on a
            // display that was not initialised.
            m_display = EGL_NO_DISPLAY;
            error = "eglInitialize failed";
            return false;
        }
        if (!eglBindAPI(EGL_OPENGL_API)) {
            error = "eglBindAPI(OpenGL) failed";
            return false;
        }
        const EGLint configAttribs[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE, EGL_OPENGL_BIT,
                                        EGL_RED_SIZE, 8, EGL_GREEN_SIZE, 8, EGL_BLUE_SIZE, 8, EGL_ALPHA_SIZE, 8,
                                        EGL_NONE};
        EGLConfig config = nullptr;
        EGLint count = 0;
        // No matching config is not a failure: the context is then asked for with a null config,
        // and eglCreateContext decides whether that will do.
        if (!eglChooseConfig(m_display, configAttribs, &config, 1, &count) || count == 0) config = nullptr;
        // A debug context so that every GL error reaches the debug callback.
        const EGLint contextAttribs[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 3,
                                         EGL_CONTEXT_OPENGL_PROFILE_MASK, EGL_CONTEXT_OPENGL_CORE_PROFILE_BIT,
                                         EGL_CONTEXT_OPENGL_DEBUG, EGL_TRUE, EGL_NONE};
        m_context = eglCreateContext(m_display, config, EGL_NO_CONTEXT, contextAttribs);
        if (m_context == EGL_NO_CONTEXT) {
            error = "eglCreateContext(3.3 core) failed";
            return false;
        }
        // No surface is bound for drawing or reading, so rendering has to go to frame buffer
        // objects made by the caller.
        if (!eglMakeCurrent(m_display, EGL_NO_SURFACE, EGL_NO_SURFACE, m_context)) {
            error = "eglMakeCurrent failed";
            return false;
        }
        return true;
    }

    bool HasWindow() const override { return false; }

private:
    EGLDisplay m_display = EGL_NO_DISPLAY;
    EGLContext m_context = EGL_NO_CONTEXT;
};

class WindowBackend final : public Backend {
public:
    explicit WindowBackend(SDL_Window* window) : m_window(window) {}
    ~WindowBackend() override {
        // The context is still null when SDL could not create it. The window itself is left alone,
        // as it belongs to the caller.
        if (m_context) {
            SDL_GL_MakeCurrent(m_window, nullptr);
            SDL_GL_DeleteContext(m_context);
        }
    }

    bool Create(std::string& error) {
        // SDL reads these attributes when it creates the context, so they have to be set before
        // that call.
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
        m_context = SDL_GL_CreateContext(m_window);
        if (!m_context) {
            error = std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
            return false;
        }
        if (SDL_GL_MakeCurrent(m_window, m_context) != 0) {
            error = std::string("SDL_GL_MakeCurrent failed: ") + SDL_GetError();
            return false;
        }
        // epoxy gives the version as ten times major plus minor, so 3.3 is 33 and 3.2 is 32. It
        // asks the current context, which is why the check follows SDL_GL_MakeCurrent.
        if (epoxy_gl_version() < 33) {
            error = "the window's context is older than OpenGL 3.3";
            return false;
        }
        return true;
    }

    bool HasWindow() const override { return true; }
    void Swap() override { SDL_GL_SwapWindow(m_window); }
    void SetVsync(bool on) override { SDL_GL_SetSwapInterval(on ? 1 : 0); }
    bool DrawableSize(uint32_t& w, uint32_t& h) const override {
        int iw = 0, ih = 0;
        SDL_GL_GetDrawableSize(m_window, &iw, &ih);
        // Negative sizes become 0 before the cast, which would otherwise turn -1 into 4294967295.
        w = uint32_t(iw > 0 ? iw : 0);
        h = uint32_t(ih > 0 ? ih : 0);
        return true;
    }

private:
    SDL_Window* m_window;
    SDL_GLContext m_context = nullptr;
};

} // namespace

std::unique_ptr<Backend> CreateHeadlessBackend(std::string& error) {
    auto backend = std::make_unique<HeadlessBackend>();
    if (!backend->Create(error)) return nullptr;
    return backend;
}

std::unique_ptr<Backend> CreateWindowBackend(void* sdlWindow, std::string& error) {
    if (!sdlWindow) {
        error = "no window";
        return nullptr;
    }
    auto backend = std::make_unique<WindowBackend>(static_cast<SDL_Window*>(sdlWindow));
    if (!backend->Create(error)) return nullptr;
    return backend;
}

} // namespace gpu::detail
