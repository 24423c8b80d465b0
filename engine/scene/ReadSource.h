#pragma once
// What the current thread is reading (a scene or a snippet), so that a reader
// deep inside it can say where a damaged record came from.
#include <string>

namespace PL {

// "scene \"Hall\"", "snippet \"Door\"", or "a file" outside a named read.
const char* GetReadSource();

// Names the read while it lives; the read it interrupts comes back after.
class ReadSourceScope {
public:
    ReadSourceScope(const char* kind, const char* name);
    ~ReadSourceScope();
    ReadSourceScope(const ReadSourceScope&) = delete;
    ReadSourceScope& operator=(const ReadSourceScope&) = delete;

private:
    std::string m_previous;
};

} // namespace PL
