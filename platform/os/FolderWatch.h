#pragma once
// Watches a folder and every folder below it with inotify, and hands out what
// changed in batches: a batch is due once kLatency seconds have passed since
// its first event, so a program saving many files causes one rescan. Read
// without blocking from the frame loop; the clock is injected for tests.
// While no batch is gathering, a thread of its own wakes the resting main
// loop (the wake hook) at the first change; a gathering batch falls due by
// time, SecondsUntilDue from the last read.
// The system's watch does not follow links: the files held below the
// folder that are reached through one are followed by watches of their own
// (FollowHeldFiles), kept on a second inotify instance. A thread of its own
// reads that instance as its events come and keeps only those that concern
// a held file: a folder watched for one missing name hears every file that
// comes into it, and other programs' files (a busy /tmp) must not wake the
// resting loop, which draws frames at each wake.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/WakeWatch.h"

struct inotify_event;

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
    // The files held below the folder (those the editor has read, or would
    // read). Each reached through a symbolic link (a link to a file
    // elsewhere or to another file of the folder, a file in a linked
    // folder, a chain of links) is followed along its way: a change of the
    // file it leads to (written, replaced, removed, put back), of a link on
    // the way (pointed elsewhere) or of a folder on the way (moved, removed)
    // names the held file in a batch, as a change of the file itself does.
    // Only the things on those ways are watched, never a folder's whole tree,
    // and a way that loops is watched as far as its links, so the link that
    // ends the loop is heard. A file reached through no link needs nothing
    // beyond the folder's own watch. Replaces the files given before.
    void FollowHeldFiles(const std::vector<std::string>& files);
    // How many things on the ways of the held files are watched.
    size_t GetFollowWatchCount() const { return m_followed.size(); }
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
    // The most events read at once from each of its inotify instances,
    // standing in for the system's queue limit in tests; 0 is the system's
    // own. Past it the rest are dropped, as the system drops them.
    void SetQueueLimit(size_t limit) { m_queueLimit = limit; }

private:
    // A thing on the way to a held file that is watched: a link, a folder
    // or the file it leads to (name empty), or a folder in which the next
    // part of the way is missing, watched for that name to appear.
    struct WayStep {
        std::string path;
        std::string name;
        uint32_t mask = 0;
        bool operator==(const WayStep&) const = default;
    };
    // What is watched of one inotify watch of the ways: the held files each
    // of its events may name, with the name the event must carry (empty:
    // an event of the thing itself).
    struct Followed {
        std::vector<std::pair<std::string, std::string>> heldByName;
    };

    // Reads the project folder's events, then those of the ways.
    void ReadEvents();
    void ReadFolderEvents();
    void ReadFollowEvents();
    // What one read of a queue has met so far.
    struct QueueRead {
        size_t events = 0; // for the stand-in queue limit
        bool lost = false;
    };
    // Reads what the project folder's inotify instance has pending, handing
    // each event on.
    void ReadQueue(const std::function<void(const inotify_event&)>& take);
    // Hands on each event of what was read; a loss (the system's overflow,
    // or the stand-in queue limit) marks the batch and drops what follows it
    // in this read.
    void TakeEvents(const char* data, size_t size, bool ofFolders, QueueRead& read,
                    const std::function<void(const inotify_event&)>& take);
    // The ways' thread: reads their instance as events come, and keeps for
    // the main thread those that concern a held file.
    void KeepFollowEvents();
    // Reads what the ways' instance has pending and keeps what concerns a
    // held file; true when it kept any. Called with m_followLock held, by
    // either thread, so the events stay in order.
    bool KeepPendingFollowEvents();
    bool StartFollowThread();
    void StopFollowThread();
    // The steps of the way to a held file when a link lies on it; none when
    // it is reached through no link.
    std::vector<WayStep> TraceWay(const std::string& file) const;
    // Traces again the ways to be traced again (all of them: every one),
    // and the watches follow them; a file whose way changed is named in the
    // batch, as what it leads to may have changed.
    void TraceAgain(bool every);
    // The held files at the path or below it are to be traced again.
    void RetraceBelow(const std::string& path);
    // Watches every step of every way, and nothing else, and gives the
    // thread the names each watch hears of. Called with m_followLock held.
    void WatchTheWays();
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
    // The folder as the system reaches it, its links followed: the ways of
    // the held files start there.
    std::string m_realFolder;
    int m_followFd = -1;
    // The ways' thread, what stops it, and what it signals once it kept an
    // event (the loop's wake waits on that, not on the instance).
    std::thread m_followThread;
    int m_followStop = -1;
    int m_followKept = -1;
    // Guards the thread's filter and what it kept. Held by the main thread
    // from a trace of the ways to the watches' filter given for it: an
    // event the old filter dropped meanwhile is then of a change the trace
    // saw.
    std::mutex m_followLock;
    // The names each watch of the ways hears of, by watch descriptor; an
    // event of the thing itself concerns every watch here.
    std::map<int, std::set<std::string>> m_followNames;
    // The events kept, as the system gives them, until the main thread
    // reads them; past the system's own queue length the rest are lost, as
    // the system loses them.
    std::vector<char> m_followEvents;
    size_t m_followEventCount = 0;
    bool m_followLost = false;
    // Each held file, by its path below the folder, with its way's steps.
    std::map<std::string, std::vector<WayStep>> m_held;
    std::map<int, Followed> m_followed; // by watch descriptor
    std::vector<std::string> m_retrace;
    bool m_warnedFollowLimit = false;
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
