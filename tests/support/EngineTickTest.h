#pragma once
// A test that steps the engine through Engine_tick on a fake clock, 0.1 s a
// frame, with device-less sound; a play root it started is gone afterwards.
#include <gtest/gtest.h>

#include <cstdint>

#include "engine/core/AppRoot.h"
#include "engine/core/TimeSource.h"
#include "engine/entry/EngineEntry.h"
#include "engine/sound/SoundManager.h"

namespace PL::test {

class EngineTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        SoundManager::SetDeviceMode(SoundManager::DeviceMode::kNone);
        Now() = 1'000'000'000;
        SetTimeSource(&FakeClock);
    }
    void TearDown() override {
        if (GetPlayModeAppRoot(false).IsValid()) UnregisterAppRoot(GetPlayerPool());
        SetTimeSource(nullptr);
    }

    // One engine frame of the current root, 0.1 s after the last.
    static void Tick() {
        Now() += 100'000'000;
        Engine_tick();
    }

    static uint64_t& Now() {
        static uint64_t now = 0;
        return now;
    }

private:
    static uint64_t FakeClock() { return Now(); }
};

} // namespace PL::test
