#pragma once
#include <string>

namespace PL {

// The separate window for editing long texts; made on demand from its
// description, so none exists at start.
class TextEditWindow {
public:
    explicit TextEditWindow(std::string description) : m_description(std::move(description)) {}
    const std::string& GetDescription() const { return m_description; }
    bool HasWindow() const { return false; }

private:
    std::string m_description;
};

} // namespace PL
