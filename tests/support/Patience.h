#pragma once
// How long a test waits for work under way before it gives up: a reply, a
// change the folder watch reports, a worker's result, a job. Only a failing
// test waits this long, so it is wide: a machine busy with builds and other
// tests side by side may take many times as long as a quiet one.
#include <chrono>

namespace PL::test {

constexpr std::chrono::seconds kPatience{60};

} // namespace PL::test
