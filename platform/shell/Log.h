#pragma once

namespace PL {

// The shell's log: every line the client or the engine logs ends here.
class Log {
public:
    // Writes the text and a line break to standard error, whole, under the
    // engine's log lock: thumbnail workers log from their own threads, and a
    // message's pieces stay together.
    static void Message(const char* text);
    // Installs Message as the engine's information and fatal sinks.
    static void Install();
};

} // namespace PL
