#pragma once
// Watches a folder and every folder below it with inotify, and hands out what
// changed in batches: a batch is due once kLatency seconds have passed since
// its first event, so a program saving many files causes one rescan. Read
// without blocking from the frame loop; the clock is injected for tests.
// While no batch is gathering, a thread of its own wakes the resting main
// loop (the wake hook) at the first change; a gathering batch falls due by
// time, SecondsUntilDue from the last read.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/WakeWatch.h"

namespace PL {

class FolderWatch {
public:
    static constexpr double kLatency = 3.0;
    using Clock = std::function<double()>;

    struct Batch {
        // A folder changed, a file came or went, or events were lost.
        bool rescan = false;
        // The kernel dropped events: the files below are not all there are,
        // and what changed meanwhile is to be looked for. By then every
        // folder there is is watched, those made meanwhile too.
        bool overflowed = false;
        // Files created, removed, moved in or out, or written, each once, in
        // the order they were first seen.
        std::vector<std::string> files;
        // Folders moved out or removed, in the order seen: the files that
        // were below them are gone too, though no event names them.
        std::vector<std::string> foldersGone;
    };

    explicit FolderWatch(Clock clock);
    ~FolderWatch();
    FolderWatch(const FolderWatch&) = delete;
    FolderWatch& operator=(const FolderWatch&) = delete;

    // Replaces every watch of the previous folder, and drops its pending
    // events. False when inotify is not available or the folder cannot be
    // watched.
    bool Watch(const std::string& folder);
    void Stop();
    const std::string& GetFolder() const { return m_folder; }
    // Reads what is pending; true with the batch once one is due.
    bool Poll(Batch* batch);
    // How long until the batch being gathered is due, as of the last Poll;
    // negative when none is.
    double SecondsUntilDue() const;
    // Whether a change wakes the main loop by itself; when not, the loop has
    // to Poll now and then.
    bool WakesTheLoop() const { return m_fd >= 0 && m_wakes; }
    size_t GetWatchCount() const { return m_folders.size(); }
    // The most folders to watch, standing in for the system's limit in tests;
    // 0 is the system's own.
    void SetWatchLimit(size_t limit) { m_watchLimit = limit; }
    // The most events read at once, standing in for the system's queue
    // limit in tests; 0 is the system's own. Past it the rest are dropped,
    // as the system drops them.
    void SetQueueLimit(size_t limit) { m_queueLimit = limit; }

private:
    void ReadEvents();
    // Adds watches to the folder and the folders below it; files already in
    // a folder that appeared are noted, as they may predate its watch. A
    // folder already watched keeps its watch. The watch descriptors of the
    // folders found go to seen, when given.
    void AddTree(const std::string& folder, bool noteFiles, std::vector<int>* seen = nullptr);
    void DropTree(const std::string& folder);
    // Events were lost: folders made meanwhile are watched, and those no
    // longer below the project folder dropped.
    void WatchEveryFolder();
    void Note(std::string path);
    void MarkRescan();
    void Begin();
    // Has the thread wake the loop at the next change, unless it is already
    // waiting for one.
    void WakeAtNextChange();

    Clock m_clock;
    int m_fd = -1;
    std::string m_folder;
    std::map<int, std::string> m_folders; // watch descriptor to folder path
    size_t m_watchLimit = 0;
    size_t m_queueLimit = 0;
    bool m_warnedLimit = false;
    bool m_pending = false;
    double m_firstEvent = 0.0;
    Batch m_batch;
    WakeWatch m_wake;
    bool m_wakes = false;
    // The batch's files by hash (open addressing: a position plus one, 0 for
    // none), for telling a repeat in constant time without a second copy of
    // each path or a node per path: a program copying thousands of files
    // must not make the frame loop quadratic.
    bool IsNewInBatch(size_t at);
    std::vector<uint32_t> m_slots;
    std::vector<size_t> m_hashes; // of each batch file
};

} // namespace PL
