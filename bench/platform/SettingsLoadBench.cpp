// The settings file read as the editor starts: one its start script wrote
// just before, against one nothing has written for an hour (goal: the first
// within 2 times the second: a file that reads whole is read once, however
// lately written, and the start waits on nothing).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "platform/os/PlatformLayer.h"

namespace {

using namespace PL;

// The file as scripts/run writes it, in a folder of its own removed at exit.
const std::string& SettingsPath() {
    static std::string path;
    if (!path.empty()) return path;
    char pattern[] = "/tmp/plbench-settings-XXXXXX";
    const std::string folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    path = folder + "/settings.conf";
    static struct Cleanup {
        std::string folder;
        ~Cleanup() {
            if (folder.rfind("/tmp/plbench-settings-", 0) == 0) (void)std::system(("rm -rf '" + folder + "'").c_str());
        }
    } cleanup{folder};
    return path;
}

bool WriteSettings(bool quiet) {
    const std::string& path = SettingsPath();
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    std::fputs("project bookmark = /projects/Sample\nopenai.base = off\ntts.base = off\nstatistics.collector = off\n",
               file);
    if (std::fclose(file) != 0) return false;
    timespec times[2] = {{0, UTIME_OMIT}, {}};
    ::clock_gettime(CLOCK_REALTIME, &times[1]);
    if (quiet) times[1].tv_sec -= 3600;
    return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

void SettingsLoad(benchmark::State& state) {
    const bool quiet = state.range(0) != 0;
    if (!WriteSettings(quiet)) {
        state.SkipWithError("the settings file cannot be written");
        return;
    }
    for (auto _ : state) {
        SettingsFile settings;
        settings.Load(SettingsPath());
        benchmark::DoNotOptimize(settings.Get("project bookmark"));
    }
}
BENCHMARK(SettingsLoad)
    ->Name("BM_SettingsLoadAtStart")
    ->ArgName("quiet")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMicrosecond);

} // namespace
