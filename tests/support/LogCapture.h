#pragma once
// Log and error texts caught for a test, shared by the test binaries.
#include <string>
#include <vector>

#include "engine/core/Log.h"

namespace PL::test {

// Collects log and error texts while it lives; errors do not break.
class LogCapture {
public:
    LogCapture() {
        Texts().clear();
        SetLogCallbacks(&Sink, &Sink);
        SetBreakFunction(&NoBreak);
    }
    ~LogCapture() {
        SetLogCallbacks(nullptr, nullptr);
        SetBreakFunction(nullptr);
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;
    static std::vector<std::string>& Texts() {
        static std::vector<std::string> texts;
        return texts;
    }
    static bool Contains(const std::string& part) {
        for (const std::string& text : Texts())
            if (text.find(part) != std::string::npos) return true;
        return false;
    }

private:
    static void Sink(const char* text) { Texts().push_back(text ? text : ""); }
    static void NoBreak() {}
};

} // namespace PL::test
