#pragma once
#include <string>

// An OpenGL 3.3 core context on EGL's surfaceless Mesa platform, current on
// this thread while the object lives. Render tests use it without a display.
class HeadlessGL {
public:
    HeadlessGL();
    ~HeadlessGL();
    HeadlessGL(const HeadlessGL&) = delete;
    HeadlessGL& operator=(const HeadlessGL&) = delete;

    bool Ok() const { return m_ok; }
    const std::string& Error() const { return m_error; }

private:
    bool m_ok = false;
    std::string m_error;
    void* m_display = nullptr;
    void* m_context = nullptr;
};
