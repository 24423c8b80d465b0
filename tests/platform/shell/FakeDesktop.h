#pragma once
#include <filesystem>
#include <string>

#include "TestPaths.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "platform/shell/AppDelegate.h"

namespace PL::test {

// The desktop every client test starts from: a fresh application delegate,
// the source tree as resources, and the settings and user-data folders
// (made here) inside the test's own temporary folder.
inline void PrepareFakeDesktop(PlatformLayer_Fake& fake, const std::string& settings, const std::string& userData) {
    AppDelegate::Shared().Reset();
    fake.resources = PL_SOURCE_DIR "/";
    fake.applicationSupport = settings;
    fake.userData = userData;
    std::filesystem::create_directories(settings);
    std::filesystem::create_directories(userData);
}

} // namespace PL::test
