// The folder watch taking in a burst of new files: a folder of that many files
// (in subfolders of 100, as a copied asset tree has them) moved into the
// watched project, noted and delivered as one batch (goal: 40,000 files
// within 5 times 10,000, a linear pass with margin).
#include <benchmark/benchmark.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/os/FolderWatch.h"

namespace {

using namespace PL;

constexpr int kPerFolder = 100;

// A project folder and, beside it, a folder of `files` empty files ready to
// be moved in; made once per size and removed at exit.
struct Burst {
    std::string project;
    std::string outside;
};

const Burst& BurstFolders(int files) {
    static std::map<int, Burst> made;
    auto found = made.find(files);
    if (found != made.end()) return found->second;
    char pattern[] = "/tmp/plbench-watch-XXXXXX";
    const std::string root = ::mkdtemp(pattern) ? pattern : "/tmp";
    Burst burst{root + "/Project", root + "/New files"};
    ::mkdir(burst.project.c_str(), 0755);
    ::mkdir(burst.outside.c_str(), 0755);
    for (int i = 0; i < files; ++i) {
        const std::string folder = burst.outside + "/Folder " + std::to_string(i / kPerFolder);
        if (i % kPerFolder == 0) ::mkdir(folder.c_str(), 0755);
        if (FILE* file = std::fopen((folder + "/image " + std::to_string(i) + ".png").c_str(), "wb")) std::fclose(file);
    }
    static struct Cleanup {
        std::map<int, Burst>* bursts;
        ~Cleanup() {
            for (const auto& entry : *bursts) {
                const std::string& project = entry.second.project;
                const std::string root = project.substr(0, project.rfind('/'));
                if (root.rfind("/tmp/plbench-watch-", 0) == 0) (void)std::system(("rm -rf '" + root + "'").c_str());
            }
        }
    } cleanup{&made};
    return made[files] = burst;
}

void FolderWatchBurst(benchmark::State& state) {
    const int files = int(state.range(0));
    const Burst& burst = BurstFolders(files);
    const std::string inside = burst.project + "/New files";
    double now = 0.0;
    FolderWatch watch([&now] { return now; });
    if (!watch.Watch(burst.project)) {
        state.SkipWithError("the folder cannot be watched");
        return;
    }
    FolderWatch::Batch batch;
    for (auto _ : state) {
        if (::rename(burst.outside.c_str(), inside.c_str()) != 0) {
            state.SkipWithError("the files cannot be moved in");
            break;
        }
        watch.Poll(&batch); // reads the move and notes every file below it
        now += FolderWatch::kLatency;
        if (!watch.Poll(&batch) || batch.files.size() != size_t(files)) {
            state.SkipWithError("the batch does not hold every new file");
            break;
        }
        state.PauseTiming();
        (void)::rename(inside.c_str(), burst.outside.c_str());
        watch.Poll(nullptr);
        now += FolderWatch::kLatency;
        watch.Poll(nullptr);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * files);
}
BENCHMARK(FolderWatchBurst)->Name("BM_FolderWatchBurst")->Arg(10000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace
