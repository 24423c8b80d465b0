/*
 * Keeps one label per thread; each scope saves the label it replaces and puts it back when it
 * ends.
 */
#include "engine/scene/ReadSource.h"

namespace PL {

namespace {

// Assets decode on worker threads too.
thread_local std::string t_source;

} // namespace

// Use the pointer before another scope opens or closes on this thread.
const char* GetReadSource() { return t_source.empty() ? "a file" : t_source.c_str(); }

ReadSourceScope::ReadSourceScope(const char* kind, const char* name) : m_previous(t_source) {
    t_source = std::string(kind ? kind : "file") + " \"" + (name ? name : "") + "\"";
}

ReadSourceScope::~ReadSourceScope() { t_source = std::move(m_previous); }

} // namespace PL
