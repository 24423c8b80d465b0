#include "TestPaths.h"
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/MediaTestUtil.h"
#include "engine/core/AppRoot.h"
#include "engine/core/EventManager.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/AssetImportSettings.h"
#include "engine/media/FontAsset.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/SoundAsset.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/Project.h"

using namespace PL;
using namespace PLTest;

namespace {

// What one Decode call received. The content is empty for a null buffer as well, so withBytes is
// what tells a missing file from bytes that were read.
struct DecodeRecord {
    std::string name;
    bool withBytes;
    std::string content;
};
std::vector<DecodeRecord> g_decodes;

// Records every Decode; loaded once it got bytes or the empty content.
class RecordingAsset : public Asset {
public:
    // A null buffer is how the database hands over empty content, and it counts as loaded too. The
    // bytes are copied into strings and not kept, which is why the return value leaves freeing
    // them to the caller.
    int Decode(uint8_t* bytes, uint32_t size) override {
        g_decodes.push_back({GetName(), bytes != nullptr,
                             bytes ? std::string(reinterpret_cast<char*>(bytes), size) : std::string()});
        m_loaded = true;
        content = bytes ? std::string(reinterpret_cast<char*>(bytes), size) : std::string();
        return kCallerFrees;
    }
    void Unload() override {
        m_loaded = false;
        content.clear();
    }
    bool IsLoaded() const override { return m_loaded; }

    bool importApplied = false;
    std::string content;

private:
    bool m_loaded = false;
};

// The same recorder, but not shareable, so a child database has to make its own object instead of
// taking the parent's.
class PrivateAsset : public RecordingAsset {
public:
    bool IsShareable() const override { return false; }
};

// Lives at namespace scope because GetDescriptor returns its address, which has to stay valid as
// long as any settings object does.
const ClassDescriptor kNoFields = {0x54455354u, "Test", nullptr, 0, nullptr};

class MarkingSettings : public AssetImportSettings {
public:
    void Apply(const Handle<Asset>& asset) override {
        // The cast gives null for other asset classes, so applying these settings to them does
        // nothing.
        if (auto* r = dynamic_cast<RecordingAsset*>(asset.Get())) r->importApplied = true;
    }
    void Write(const Handle<Archive>&, int32_t) override {}
    bool Read(const Handle<Archive>&, int32_t) override { return false; }
    const ClassDescriptor* GetDescriptor() const override { return &kNoFields; }
};

// Counts the events that reach it and the frame they arrived in.
class Receiver : public EventManager::EventReceiver {
public:
    explicit Receiver(int64_t type) : m_type(type) {}
    int64_t GetEventType() const override { return m_type; }
    // currentFrame is followed without a check, so it has to be set before the first event
    // arrives; Watch does that before it registers the receiver.
    void OnEvent(const Handle<Event>&) override { frames.push_back(*currentFrame); }
    std::vector<int> frames;
    int* currentFrame = nullptr;

private:
    int64_t m_type;
};

std::vector<std::string> g_logLines;
// A plain function that writes to a global list. It is installed for both log callbacks, so a
// message is caught whichever of the two it goes through.
void CaptureLog(const char* text) { g_logLines.push_back(text); }

class AssetDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_decodes.clear();
        g_logLines.clear();
        SetLogCallbacks(CaptureLog, CaptureLog);
        root = GetEditorAppRoot(true);
        db = root->assetDatabase;
        ASSERT_TRUE(db.IsValid());
        // Names in the tests are relative to this folder, so files written through dir.File are
        // the ones the database finds.
        db->SetBaseFolder(dir.Base().c_str());
        SetInternalAssetsRoot((dir.Path() + "/internal/").c_str());
    }
    // The callbacks are global state, so they are taken out again rather than left collecting
    // lines after the test.
    void TearDown() override { SetLogCallbacks(nullptr, nullptr); }

    // One engine tick as far as assets go: jobs, then the event drain.
    void Frame() {
        // Counted up first, so the first call is frame 1, the number the receivers note. Events
        // are drained after the jobs, so one posted by a load is seen with that load's frame
        // number.
        ++frame;
        root->jobManager->Update();
        root->eventManager->ProcessEvents();
    }
    template <class T = RecordingAsset>
    Handle<T> Add(const char* name) {
        // Registers an asset without reading its file, so a test can set up receivers before it
        // asks for a load.
        return db->FindOrAdd<T>(name);
    }
    // The database posts an asset's events under the asset's object id, so that id is the event
    // type to listen for. The receiver points at the fixture's frame counter.
    Handle<Receiver> Watch(const HandleBase& asset) {
        Handle<Receiver> r = NewObject<Receiver>(0, asset.GetId());
        r->currentFrame = &frame;
        root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(r));
        return r;
    }
    bool Logged(const std::string& part) const {
        for (const std::string& line : g_logLines)
            if (line.find(part) != std::string::npos) return true;
        return false;
    }

    // Declared first and so destroyed last: the folder is still there while the handles below are
    // being released.
    TempDir dir;
    Handle<AppRoot> root;
    Handle<AssetDatabase> db;
    int frame = 0;
};

} // namespace

TEST_F(AssetDatabaseTest, BaseFolderWithOrWithoutItsSeparator) {
    SetInternalAssetsRoot("/internal/");
    struct Case {
        const char* base;
        const char* name;
        const char* key;
        const char* path;
    } cases[] = {
        {"/p", "/p/img/a.png", "img/a.png", "/p/img/a.png"},  {"/p/", "/p/img/a.png", "img/a.png", "/p/img/a.png"},
        {"/p", "a.png", "a.png", "/p/a.png"},                 {"/p/", "a.png", "a.png", "/p/a.png"},
        {"/p", "/pq/a.png", "/pq/a.png", "/pq/a.png"},        {"/p/", "/pq/a.png", "/pq/a.png", "/pq/a.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.base) + " + " + c.name);
        db->SetBaseFolder(c.base);
        // "/p" and "/p/" are stored alike, with the separator. That is what keeps "/pq/a.png" out
        // of the folder, although it begins with the same two characters.
        EXPECT_EQ(db->GetBaseFolder(), "/p/");
        EXPECT_EQ(db->MakeKey(c.name), c.key);
        EXPECT_EQ(db->ResolvePath(c.name), c.path);
    }
    db->SetBaseFolder("");
    // An empty folder gets no separator; with one, "a.png" would resolve to "/a.png".
    EXPECT_EQ(db->GetBaseFolder(), "");
    EXPECT_EQ(db->ResolvePath("a.png"), "a.png");
}

TEST_F(AssetDatabaseTest, KeysAndPaths) {
    db->SetBaseFolder("/p/");
    SetInternalAssetsRoot("/internal/");
    struct Case {
        const char* name;
        const char* key;
        const char* path;
    } cases[] = {
        {"/p/img/a.png", "img/a.png", "/p/img/a.png"},
        {"img/a.png", "img/a.png", "/p/img/a.png"},
        {"x/p/a.png", "x/p/a.png", "/p/x/p/a.png"},
        {"__Internal/Pivot.png", "__Internal/Pivot.png", "/internal/Pivot.png"},
        {"x/__Internal/a.png", "x/__Internal/a.png", "/p/x/__Internal/a.png"},
        {"/elsewhere/b.png", "/elsewhere/b.png", "/elsewhere/b.png"},
    };
    // The folder is stripped, and "__Internal/" redirected, just at the start of a name:
    // "x/p/a.png" and "x/__Internal/a.png" keep their keys and resolve below /p/. An internal name
    // keeps its prefix in the key but resolves below the internal root.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(db->MakeKey(c.name), c.key);
        EXPECT_EQ(db->ResolvePath(c.name), c.path);
    }
    Handle<RecordingAsset> a = Add("/p/img/a.png");
    EXPECT_STREQ(a->GetName(), "img/a.png");
    EXPECT_TRUE(db->Find("img/a.png") == a);
    EXPECT_TRUE(db->Find("/p/img/a.png") == a);
    // A bare file name does not match an asset registered in a subfolder.
    EXPECT_FALSE(db->Find("a.png").IsValid());

    // Backslashes: the name is stored with '/', the key keeps them.
    Handle<RecordingAsset> b = Add("img\\b.png");
    EXPECT_STREQ(b->GetName(), "img/b.png");
    EXPECT_TRUE(db->Find("img\\b.png") == b);
    EXPECT_FALSE(db->Find("img/b.png").IsValid());

    EXPECT_TRUE(AssetDatabase::IsAbsolutePath("/a"));
    EXPECT_TRUE(AssetDatabase::IsAbsolutePath("C:\\a"));
    EXPECT_FALSE(AssetDatabase::IsAbsolutePath("a/b"));

    // Rename moves the registration as well as the name, and the new name is shortened to a key as
    // in Add. The old key finds nothing afterwards.
    db->Rename(a, "/p/img/c.png");
    EXPECT_FALSE(db->Find("img/a.png").IsValid());
    EXPECT_TRUE(db->Find("img/c.png") == a);
    EXPECT_STREQ(a->GetName(), "img/c.png");
}

TEST_F(AssetDatabaseTest, QueuedAssetsDecodeInCreationOrderOnePerFrame) {
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteText(dir.File(n), n);
    Handle<RecordingAsset> a = Add("a.txt");
    Handle<RecordingAsset> b = Add("b.txt");
    Handle<RecordingAsset> c = Add("c.txt");
    Handle<Receiver> ra = Watch(a), rb = Watch(b), rc = Watch(c);
    // Queued in the order c, b, a, the reverse of creation, so that the decode order below cannot
    // come from the order of these calls.
    db->Load(Handle<Asset>(c), false);
    db->Load(Handle<Asset>(b), false);
    db->Load(Handle<Asset>(a), false);
    EXPECT_TRUE(a->IsQueued());
    // Three queued assets share one loader job. Its handle is kept to check later that the same
    // object is used again.
    ASSERT_EQ(db->GetLoaderJobs().size(), 1u);
    Handle<AssetDatabase::LoaderJob> loader = db->GetLoaderJobs()[0];
    EXPECT_TRUE(db->IsLoading());

    Frame();
    ASSERT_EQ(g_decodes.size(), 1u);
    EXPECT_EQ(g_decodes[0].name, "a.txt");
    EXPECT_EQ(g_decodes[0].content, "a.txt");
    EXPECT_FALSE(a->IsQueued());
    // Decoded and announced in frame 1, while b, still waiting, has heard nothing.
    EXPECT_EQ(ra->frames, std::vector<int>{1});
    EXPECT_TRUE(rb->frames.empty());
    Frame();
    Frame();
    ASSERT_EQ(g_decodes.size(), 3u);
    EXPECT_EQ(g_decodes[1].name, "b.txt");
    EXPECT_EQ(g_decodes[2].name, "c.txt");
    EXPECT_EQ(rb->frames, std::vector<int>{2});
    EXPECT_EQ(rc->frames, std::vector<int>{3});
    EXPECT_EQ(root->jobManager->GetJobCount(), 1); // the loader, still listed
    // The third frame emptied the queue but left the loader listed. It takes one more update to
    // find nothing to do and leave.
    Frame();
    EXPECT_EQ(root->jobManager->GetJobCount(), 0); // frame 4: queue empty, loader leaves
    EXPECT_FALSE(loader->IsRunning());
    EXPECT_FALSE(db->IsLoading());

    // Queuing again puts the same loader back; a second queue while it is
    // listed makes no second loader.
    Handle<RecordingAsset> d = Add("d.txt");
    Handle<RecordingAsset> e = Add("e.txt");
    db->Load(Handle<Asset>(d), false);
    db->Load(Handle<Asset>(e), false);
    // d and e have no files and no frame follows, so this looks at the bookkeeping alone: one
    // loader, listed once.
    ASSERT_EQ(db->GetLoaderJobs().size(), 1u);
    EXPECT_TRUE(db->GetLoaderJobs()[0] == loader);
    EXPECT_EQ(root->jobManager->GetJobCount(), 1);
}

TEST_F(AssetDatabaseTest, MissingFileGetsEmptyContentNoEventAndCanBeQueuedAgain) {
    Handle<RecordingAsset> a = Add("later.txt");
    Handle<Receiver> r = Watch(a);
    db->Load(Handle<Asset>(a), false);
    Frame();
    ASSERT_EQ(g_decodes.size(), 1u);
    // The asset is decoded with a null buffer and takes on empty content, but listeners are not
    // told, since nothing was read.
    EXPECT_FALSE(g_decodes[0].withBytes);
    EXPECT_TRUE(r->frames.empty());
    EXPECT_FALSE(a->IsQueued()); // the failure road clears the flag too

    WriteText(dir.File("later.txt"), "here now");
    // The null decode left the asset reporting itself loaded, so it is set back to unloaded before
    // it is queued again.
    a->Unload();
    db->Load(Handle<Asset>(a), false);
    Frame();
    ASSERT_EQ(g_decodes.size(), 2u);
    EXPECT_EQ(g_decodes[1].content, "here now");
    // One event, from the second frame; the failed attempt in the first left none behind.
    EXPECT_EQ(r->frames, std::vector<int>{2});
}

TEST_F(AssetDatabaseTest, ImportSettingsApplyBeforeQueuedDecodesOnly) {
    WriteText(dir.File("q.png"), "q");
    WriteText(dir.File("i.png"), "i");
    Handle<MarkingSettings> settings = NewObject<MarkingSettings>(0);
    root->project->AddImportSettings("q.png", Handle<AssetImportSettings>(settings));
    root->project->AddImportSettings("i.png", Handle<AssetImportSettings>(settings));
    // The last argument chooses the road: false queues the asset and true reads it before the call
    // returns.
    Handle<RecordingAsset> q = db->FindOrCreate<RecordingAsset>("q.png", false);
    Handle<RecordingAsset> i = db->FindOrCreate<RecordingAsset>("i.png", true);
    EXPECT_TRUE(i->IsLoaded());
    // An immediate load leaves the settings unapplied even though some are registered for the
    // name. The queued asset gets them when its turn comes in Frame().
    EXPECT_FALSE(i->importApplied);
    EXPECT_FALSE(q->importApplied);
    Frame();
    EXPECT_TRUE(q->importApplied);
    EXPECT_TRUE(db->GetImportSettings("q.png") == settings);
    EXPECT_FALSE(db->GetImportSettings("other.png").IsValid());
}

TEST_F(AssetDatabaseTest, FindOrCreateRegistersAFoundAssetUnderItsOwnName) {
    WriteText(dir.File("a.txt"), "a");
    // Found under the name it carries: the same asset, decoded once.
    Handle<RecordingAsset> a = db->FindOrCreate<RecordingAsset>("a.txt", true);
    EXPECT_EQ(db->FindOrCreate<RecordingAsset>("a.txt", true).GetId(), a.GetId());
    // An absolute path below the base folder is cut to the same key, so it finds the same object,
    // and a loaded asset is not decoded again.
    EXPECT_EQ(db->FindOrCreate<RecordingAsset>((dir.Base() + "a.txt").c_str(), true).GetId(), a.GetId());
    EXPECT_EQ(g_decodes.size(), 1u);
    // Found under a name it no longer carries: loading files it under its
    // own name as well, as a plain Load does.
    a->SetName("renamed.txt");
    // SetName changed the name the asset carries and left the registry alone, unlike Rename. After
    // this call the object is filed under both names.
    EXPECT_EQ(db->FindOrCreate<RecordingAsset>("a.txt", true).GetId(), a.GetId());
    EXPECT_EQ(db->Find("renamed.txt").GetId(), a.GetId());
    EXPECT_EQ(db->Find("a.txt").GetId(), a.GetId());
}

TEST_F(AssetDatabaseTest, ReloadAndPathOverrides) {
    // Registered but not loaded: only the event.
    Handle<RecordingAsset> idle = Add("idle.txt");
    WriteText(dir.File("idle.txt"), "x");
    Handle<Receiver> ri = Watch(idle);
    db->Reload("idle.txt");
    Frame();
    // The asset was never loaded, so the reload does not read it, although its file exists;
    // listeners still hear that the file changed.
    EXPECT_TRUE(g_decodes.empty());
    EXPECT_EQ(ri->frames, std::vector<int>{1});
    db->Reload("unknown.txt"); // nothing registered: nothing happens

    // A loaded image whose file went: placeholder and the event.
    std::filesystem::copy_file(std::string(PL_MEDIA_FIXTURE_DIR) + "/quad16.png", dir.File("pic.png"));
    Handle<ImageAsset> pic = db->FindOrCreate<ImageAsset>("pic.png", true);
    ASSERT_TRUE(pic->IsLoaded());
    EXPECT_FALSE(pic->IsPlaceholder());
    std::filesystem::remove(dir.File("pic.png"));
    Handle<Receiver> rp = Watch(pic);
    db->Reload("pic.png");
    // Checked before Frame(): the reload reads at once and swaps in the placeholder, while its
    // event waits for the next event drain.
    EXPECT_TRUE(pic->IsPlaceholder());
    Frame();
    // The second Frame() of this test; the counter is shared by all receivers, so the idle asset's
    // frame was number 1.
    EXPECT_EQ(rp->frames, std::vector<int>{2});

    // Overrides: used by immediate loads and reloads, not by queued loads or Exists.
    WriteText(dir.File("t.txt"), "plain");
    WriteText(dir.File("t_fr.txt"), "french");
    db->SetPathOverride("t.txt", "t_fr.txt");
    db->SetPathOverride("gone.txt", "t_fr.txt");
    // The override leads to a file that exists, but Exists looks for the file under the name
    // itself.
    EXPECT_FALSE(db->Exists("gone.txt"));
    Handle<RecordingAsset> now = db->FindOrCreate<RecordingAsset>("t.txt", true);
    EXPECT_EQ(now->content, "french");
    now->Unload();
    db->Load(Handle<Asset>(now), false);
    Frame();
    EXPECT_EQ(now->content, "plain");
    // The reload needs no Unload beforehand: it decodes again over the loaded content, now through
    // the override.
    db->Reload("t.txt");
    EXPECT_EQ(now->content, "french");
    db->RemovePathOverride("t.txt");
    db->Reload("t.txt");
    EXPECT_EQ(now->content, "plain");
    db->ClearPathOverrides();
    // Without an override a name resolves to itself. The one for "t.txt" was removed singly; this
    // one went with the clear.
    EXPECT_EQ(db->ResolveOverride("gone.txt"), "gone.txt");
}

// A file another program removes (the reload finds nothing) and then puts
// back byte for byte: the asset lost what it held, so the file put back is
// no longer as read, and is read again.
TEST_F(AssetDatabaseTest, AFileRemovedThenPutBackAsItWasIsReadAgain) {
    WriteText(dir.File("back.txt"), "hero=Words\n");
    Handle<TextAsset> text = db->FindOrCreate<TextAsset>("back.txt", true);
    ASSERT_TRUE(text->IsLoaded());
    EXPECT_TRUE(db->SameOnDisk("back.txt"));
    std::remove(dir.File("back.txt").c_str());
    db->Reload("back.txt");
    // The text object is still there after the failed reload, and empty, so a holder can go on
    // reading it.
    ASSERT_TRUE(text->GetText().IsValid());
    EXPECT_STREQ(text->GetText()->CStr(), "");
    WriteText(dir.File("back.txt"), "hero=Words\n");
    // The bytes equal those of the first read, but the reload in between found no file, and it is
    // this last attempt that is compared with the disk.
    EXPECT_FALSE(db->SameOnDisk("back.txt"));
    db->Reload("back.txt");
    ASSERT_TRUE(text->GetText().IsValid());
    EXPECT_STREQ(text->GetText()->CStr(), "hero=Words\n");
}

// A reload reads again an asset whose last read failed while anything but
// the registries holds it (an object showing it): a file repaired shows at
// once. One only registered, here or in a game's database as well, or
// queued, waits for its load; one still damaged is told again.
TEST_F(AssetDatabaseTest, AReloadReadsAgainAFailedAssetOnlyWhileItIsHeld) {
    const std::vector<uint8_t> good = ReadBytes(std::string(PL_MEDIA_FIXTURE_DIR) + "/quad16.png");
    ASSERT_GT(good.size(), 8u);
    // The first half of a real PNG, which fails to decode. The size check above makes sure that
    // there is something to cut.
    const std::vector<uint8_t> cut(good.begin(), good.begin() + std::ptrdiff_t(good.size() / 2));
    // Stands for a game's database: it has its own pool and looks up to db as its parent, with the
    // same folder and storage.
    Handle<AssetDatabase> game = NewObject<AssetDatabase>(ObjectTable::Instance().CreatePool());
    game->SetParent(db);
    game->SetBaseFolder(db->GetBaseFolder().c_str());
    game->SetStorage(db->GetStorage());
    const struct {
        const char* name;
        bool held, inGame, queued, repaired;
        bool readAgain;
    } cases[] = {
        {"held.png", true, false, false, true, true},
        {"registered.png", false, false, false, true, false},
        {"game.png", false, true, false, true, false},
        {"held in the game.png", true, true, false, true, true},
        {"queued.png", true, false, true, true, false},
        {"still cut.png", true, false, false, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(dir.File(c.name), cut);
        Handle<ImageAsset> image = db->FindOrCreate<ImageAsset>(c.name, true);
        // A file that is present but damaged leaves the asset unloaded with its failure noted, the
        // state that the reload rule depends on.
        ASSERT_FALSE(image->IsLoaded());
        EXPECT_TRUE(image->LastReadFailed());
        // Registers the same image in the second database too. That registration must not count as
        // somebody holding the asset.
        if (c.inGame) game->Load(Handle<Asset>(image), true);
        if (c.queued) db->Load(Handle<Asset>(image), false);
        // The file that stays damaged loses one more byte, so its content differs from what was
        // read before and there is a real change to reload.
        WriteBytes(dir.File(c.name), c.repaired ? good : std::vector<uint8_t>(cut.begin(), cut.end() - 1));
        Handle<Receiver> heard = Watch(image);
        // From here the registries alone hold the image. The receiver was set up before this
        // because it needs the asset's id.
        if (!c.held) image.Reset();
        // The first, failed read may have logged the same text, so the lines are dropped and the
        // check below sees the reload's messages alone.
        g_logLines.clear();
        (c.inGame ? game : db)->Reload(c.name);
        Handle<ImageAsset> reloaded = db->FindTyped<ImageAsset>(c.name);
        // readAgain stands for a reload that ends with a loaded image. "still cut.png" is read
        // again as well, but fails again, and shows that by its log message.
        EXPECT_EQ(reloaded->IsLoaded(), c.readAgain);
        EXPECT_EQ(reloaded->LastReadFailed(), !c.readAgain);
        EXPECT_EQ(Logged("cannot be decoded"), !c.repaired) << "told again when still cut";
        Frame();
        // Checked for reloads made through db; the row reloaded through the second database is
        // left out.
        if (!c.inGame) {
            EXPECT_FALSE(heard->frames.empty()) << "the change is posted in every case";
        }
        if (c.queued) {
            // The reload left this one to its pending load, so a few more frames are run, enough
            // for the loader to reach it.
            for (int i = 0; i < 4; ++i) Frame();
            EXPECT_TRUE(reloaded->IsLoaded()) << "read by the load under way";
        }
    }

    // A font that was missing, then written, under a text box.
    Handle<FontAsset> font = db->FindOrCreate<FontAsset>("Font.ttf", true);
    ASSERT_FALSE(font->IsLoaded());
    WriteBytes(dir.File("Font.ttf"), ReadBytes(DejaVuSansPath()));
    // The handle in font counts as a holder, so the file that has now appeared is read before
    // Reload returns.
    db->Reload("Font.ttf");
    EXPECT_TRUE(font->IsLoaded());
    EXPECT_FALSE(font->LastReadFailed());
}

TEST_F(AssetDatabaseTest, CollectUnusedDropsOnlyAssetsTheRegistryAloneHolds) {
    Handle<RecordingAsset> held = Add("held.txt");
    Handle<RecordingAsset> queued = Add("queued.txt");
    // The pending load is what has to save this asset, since the test lets go of its own handle
    // below.
    db->Load(Handle<Asset>(queued), false);
    Handle<RecordingAsset> shared = Add("shared.txt");
    Handle<AssetDatabase> other = NewObject<AssetDatabase>(0);
    // A second registry without a parent. Being registered there is enough to keep the asset in
    // db.
    other->Register(Handle<Asset>(shared), "shared.txt");
    // The handle returned by Add is a temporary and is gone after this statement, so the id is
    // kept and the registry is the sole holder.
    int64_t droppedId = Add("dropped.txt").GetId();
    shared.Reset();
    queued.Reset();

    db->CollectUnused();
    // Asks the object table, not the database, so it shows that the object was destroyed and not
    // just taken off the list.
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(droppedId));
    EXPECT_FALSE(db->Find("dropped.txt").IsValid());
    EXPECT_TRUE(db->Find("held.txt").IsValid());
    EXPECT_TRUE(db->Find("queued.txt").IsValid());
    EXPECT_TRUE(db->Find("shared.txt").IsValid());
}

TEST_F(AssetDatabaseTest, ChildDatabaseSharesWhatMayBeShared) {
    WriteText(dir.File("p.txt"), "private");
    Handle<ImageAsset> image = db->FindOrAdd<ImageAsset>("img.png");
    Handle<RecordingAsset> parentOnly = Add("only.txt");
    Handle<PrivateAsset> privateParent = db->FindOrAdd<PrivateAsset>("p.txt");

    const int32_t pool = ObjectTable::Instance().CreatePool();
    // The pool decides where the child's own assets are created, which the check on own->GetPool()
    // relies on.
    Handle<AssetDatabase> child = NewObject<AssetDatabase>(pool);
    child->SetParent(db);
    child->SetBaseFolder(db->GetBaseFolder().c_str());
    child->SetStorage(db->GetStorage());

    Handle<ImageAsset> found = child->FindOrCreate<ImageAsset>("img.png", true);
    EXPECT_TRUE(found == image); // the parent's object, now registered in both
    std::vector<Handle<Asset>> all;
    child->GetAllAssets(all);
    ASSERT_EQ(all.size(), 1u);
    EXPECT_TRUE(all[0] == image);

    // The parent has an asset of this name, but it is not shareable, so the child creates and
    // reads one of its own.
    Handle<PrivateAsset> own = child->FindOrCreate<PrivateAsset>("p.txt", true);
    ASSERT_TRUE(own.IsValid());
    EXPECT_FALSE(own == privateParent);
    EXPECT_EQ(own->GetPool(), pool);
    EXPECT_EQ(own->content, "private");

    // Returns the parent's object without filing it in the child, whereas FindOrCreate above did
    // file the image. That is why the list below stays at two.
    Handle<RecordingAsset> added = child->FindOrAdd<RecordingAsset>("only.txt");
    EXPECT_TRUE(added == parentOnly);
    all.clear();
    child->GetAllAssets(all);
    EXPECT_EQ(all.size(), 2u); // image and the private one; find-or-add registered nothing
}

TEST_F(AssetDatabaseTest, ProgressAndDefaultEncode) {
    EXPECT_FLOAT_EQ(db->GetProgress(), 1.0f);
    Handle<RecordingAsset> a = Add("a.txt");
    Handle<RecordingAsset> b = Add("b.txt");
    db->Load(Handle<Asset>(a), false);
    db->Load(Handle<Asset>(a), false); // already queued: not counted again
    db->Load(Handle<Asset>(b), false);
    EXPECT_EQ(db->GetQueuedTotal(), 2);
    EXPECT_FLOAT_EQ(db->GetProgress(), 0.0f); // 2 queued + the running loader
    // Two frames decode a and b, one each; the third finds the queue empty and ends the loader,
    // which counts as loading until then.
    Frame();
    Frame();
    Frame();
    EXPECT_FALSE(db->IsLoading());
    EXPECT_FLOAT_EQ(db->GetProgress(), 1.0f);
    EXPECT_EQ(db->GetQueuedTotal(), 0); // reset by the first call with nothing pending

    // RecordingAsset does not supply an encoder, so there is nothing to write. The call has to
    // fail before it creates a file.
    EXPECT_FALSE(db->WriteAsset(Handle<Asset>(a), dir.File("out.txt").c_str(), false, Handle<StorageInterface>()));
    EXPECT_FALSE(std::filesystem::exists(dir.File("out.txt")));
    EXPECT_FALSE(db->WriteAsset(Handle<Asset>(), dir.File("out.txt").c_str(), false, Handle<StorageInterface>()));
}

TEST_F(AssetDatabaseTest, TypedLookupsRefuseAnotherClass) {
    Handle<ImageAsset> image = db->FindOrAdd<ImageAsset>("a.png");
    // The registry's content is noted before and after, to show that a lookup with the wrong class
    // neither adds an entry nor replaces one.
    std::vector<Handle<Asset>> before;
    db->GetAllAssets(before);
    EXPECT_FALSE(db->FindOrCreate<SoundAsset>("a.png", true).IsValid());
    EXPECT_FALSE(db->FindOrAdd<SoundAsset>("a.png").IsValid());
    EXPECT_FALSE(db->GetTextAsset("a.png", false).IsValid());
    // The refusal is reported with the asset's name, since the caller gets nothing but an invalid
    // handle.
    EXPECT_TRUE(Logged("a.png"));
    std::vector<Handle<Asset>> after;
    db->GetAllAssets(after);
    EXPECT_EQ(after, before);
    EXPECT_TRUE(db->Find("a.png") == image);
    // The first lookup asked for an immediate load; being refused, it must not have read the image
    // either.
    EXPECT_FALSE(image->IsLoaded());
    EXPECT_TRUE(db->FindImage("a.png") == image);
    // FindImage does not create anything: an unknown name gives an invalid handle.
    EXPECT_FALSE(db->FindImage("b.png").IsValid());
}

TEST_F(AssetDatabaseTest, NamesLeavingTheProjectAreRefused) {
    TempDir outside;
    WriteText(outside.File("secret.txt"), "secret");
    // The project is one level below the temporary folder, so names that climb out of it reach
    // files the test has written. Their text would show up if they were read.
    const std::string project = dir.File("proj/");
    std::filesystem::create_directories(project);
    WriteText(dir.File("secret.txt"), "secret");
    WriteText(dir.File("x"), "secret");
    db->SetBaseFolder(project.c_str());
    SetInternalAssetsRoot((project + "internal/").c_str());
    const std::string absoluteOutside = outside.File("secret.txt");
    // "img/../../secret.txt" leads to the same file as "../secret.txt". "__Internal/../x" ends
    // inside the project but outside the internal root, and is refused as well.
    for (const std::string& name :
         {std::string("../secret.txt"), std::string("img/../../secret.txt"), std::string("__Internal/../../x"),
          std::string("__Internal/../x"), absoluteOutside}) {
        SCOPED_TRACE(name);
        g_logLines.clear();
        Handle<TextAsset> text = db->GetTextAsset(name.c_str(), true);
        // A refused name still gives a valid asset that counts as loaded and holds empty text, so
        // callers need no extra case. The log line carries the name as it was given.
        ASSERT_TRUE(text.IsValid());
        EXPECT_TRUE(text->IsLoaded());
        EXPECT_EQ(text->GetText()->Length(), 0);
        EXPECT_FALSE(db->Exists(name.c_str()));
        EXPECT_TRUE(Logged(name));
        // A reload must not get past the rule that stopped the first read.
        db->Reload(name.c_str());
        EXPECT_EQ(text->GetText()->Length(), 0);
    }
    // Queued loads are refused the same way.
    Handle<TextAsset> queued = db->GetTextAsset("../secret.txt", false);
    Frame();
    // One frame is enough to work off the refused entry; it does not stay in the queue.
    EXPECT_FALSE(queued->IsQueued());

    // An override may not lead outside either.
    db->SetPathOverride("ok.txt", "../secret.txt");
    // The name asked for lies inside the project; it is the place the override leads to that is
    // refused.
    Handle<TextAsset> redirected = db->GetTextAsset("ok.txt", true);
    EXPECT_EQ(redirected->GetText()->Length(), 0);

    // Saving under an absolute name outside writes nothing.
    const std::string target = outside.File("written.txt");
    // Registering an asset under an outside path is allowed and filling it works; it is Save that
    // refuses, and no file appears.
    Handle<TextAsset> out = db->FindOrCreateTextAsset(target.c_str());
    out->Decode(reinterpret_cast<uint8_t*>(const_cast<char*>("data")), 4);
    EXPECT_FALSE(db->Save(Handle<Asset>(out)));
    EXPECT_FALSE(std::filesystem::exists(target));

    // Inside the project both work.
    Handle<TextAsset> inside = db->FindOrCreateTextAsset((project + "sub/in.txt").c_str());
    std::filesystem::create_directories(project + "sub");
    inside->Decode(reinterpret_cast<uint8_t*>(const_cast<char*>("data")), 4);
    EXPECT_TRUE(db->Save(Handle<Asset>(inside)));
    EXPECT_EQ(ReadBytes(project + "sub/in.txt").size(), 4u);
    // A path chosen by code is written as given.
    EXPECT_TRUE(db->WriteAsset(Handle<Asset>(inside), outside.File("slot.txt").c_str(), false,
                               Handle<StorageInterface>()));
}

TEST_F(AssetDatabaseTest, TheAllowedUserFolderIsReadableAndNothingBeside) {
    TempDir user;
    const std::string project = dir.File("proj/");
    std::filesystem::create_directories(project);
    db->SetBaseFolder(project.c_str());
    std::filesystem::create_directories(user.File("data"));
    std::filesystem::create_directories(user.File("data2"));
    WriteText(user.File("data/play.txt"), "play");
    WriteText(user.File("data2/other.txt"), "other");
    WriteText(user.File("secret.txt"), "secret");
    // Set without the trailing separator: the sibling "data2" stays refused.
    SetAllowedUserFolder(user.File("data").c_str());
    struct Case {
        std::string name;
        size_t length;
    };
    // Length 4 is the text "play"; 0 means the read was refused. The last name begins with the
    // allowed folder's path but climbs out of it, so comparing prefixes alone would let it
    // through.
    for (const Case& c : {Case{user.File("data/play.txt"), 4u}, Case{user.File("data2/other.txt"), 0u},
                          Case{user.File("secret.txt"), 0u}, Case{user.File("data/../secret.txt"), 0u}}) {
        SCOPED_TRACE(c.name);
        Handle<TextAsset> text = db->GetTextAsset(c.name.c_str(), true);
        ASSERT_TRUE(text.IsValid());
        EXPECT_EQ(static_cast<size_t>(text->GetText()->Length()), c.length);
    }
    // The setting is global, so it is cleared here. The file that could be read a moment ago is
    // then no longer visible, although it is still on disk.
    SetAllowedUserFolder(nullptr);
    EXPECT_TRUE(GetAllowedUserFolder().empty());
    EXPECT_FALSE(db->Exists(user.File("data/play.txt").c_str()));
}

TEST_F(AssetDatabaseTest, ImmediateLoadOfAQueuedAssetReadsNowAndTheLoaderReadsAgain) {
    WriteText(dir.File("a.txt"), "a");
    Handle<RecordingAsset> a = db->FindOrCreate<RecordingAsset>("a.txt", false);
    EXPECT_TRUE(a->IsQueued());
    // The immediate request does not wait for the queue and does not take the asset out of it
    // either, so Frame() decodes the same file a second time.
    EXPECT_TRUE(db->FindOrCreate<RecordingAsset>("a.txt", true) == a);
    EXPECT_EQ(g_decodes.size(), 1u);
    Frame();
    EXPECT_EQ(g_decodes.size(), 2u);

    // A decoder job dropped before its step frees the bytes it holds (leak check).
    uint8_t* bytes = AllocBytes(16);
    Handle<AssetDatabase::DecoderJob> job = NewObject<AssetDatabase::DecoderJob>(0);
    // Setup hands the buffer to the job. The job is never run, so releasing its last handle is
    // what has to free the 16 bytes.
    job->Setup(db, Handle<Asset>(a), bytes, 16, Handle<AssetImportSettings>());
    job.Reset();
}

// What the database last read or wrote of a file tells another program's
// change from its own: reads at once and queued, its own writes, and a file
// that was missing.
TEST_F(AssetDatabaseTest, ChangedOnDiskTellsAnotherProgramsBytesFromItsOwn) {
    WriteText(dir.File("now.txt"), "read now");
    WriteText(dir.File("queued.txt"), "read later");
    WriteText(dir.File("never.txt"), "never read");
    Handle<TextAsset> now = db->GetTextAsset("now.txt", true);
    Handle<TextAsset> queued = db->GetTextAsset("queued.txt", false);
    db->GetTextAsset("missing.txt", true);
    Frame();
    Frame();
    ASSERT_TRUE(queued->IsLoaded());
    // No change is reported for five reasons: read at once and the same, read by the loader and
    // the same, still missing, present but never read, and neither read nor present.
    for (const char* name : {"now.txt", "queued.txt", "missing.txt", "never.txt", "unknown.txt"})
        EXPECT_FALSE(db->ChangedOnDisk(name)) << name;

    // Its own write is no change; another program's is, by name or by path,
    // even of the same size, until the bytes read are back.
    now->SetText(StringObject::CreateFromString(now->GetPool(), "written here"));
    ASSERT_TRUE(db->Save(Handle<Asset>(now)));
    // Saving notes the bytes written as the known version, so the database does not take its own
    // write for somebody else's.
    EXPECT_FALSE(db->ChangedOnDisk("now.txt"));
    // The same 12 characters in length, with some in capitals, so comparing sizes would miss it.
    WriteText(dir.File("now.txt"), "written HERE");
    EXPECT_TRUE(db->ChangedOnDisk("now.txt"));
    EXPECT_TRUE(db->ChangedOnDisk(dir.File("now.txt").c_str()));
    WriteText(dir.File("now.txt"), "written here");
    // The file has been written twice since the save and still counts as unchanged, so the content
    // decides and not the time of writing.
    EXPECT_FALSE(db->ChangedOnDisk("now.txt"));
    WriteText(dir.File("queued.txt"), "read latex");
    EXPECT_TRUE(db->ChangedOnDisk("queued.txt"));
    // Takes the bytes now on disk as the known version without loading them into the asset.
    db->NoteDiskVersion("queued.txt");
    EXPECT_FALSE(db->ChangedOnDisk("queued.txt")) << "taken as read";

    // A file where none was is a change; one that went replaces nothing.
    WriteText(dir.File("missing.txt"), "new");
    // The earlier read found no file and that was noted, so a file appearing is a change.
    // "never.txt" had no such note and reported none.
    EXPECT_TRUE(db->ChangedOnDisk("missing.txt"));
    std::filesystem::remove(dir.File("now.txt"));
    EXPECT_FALSE(db->ChangedOnDisk("now.txt"));
    EXPECT_FALSE(db->ChangedOnDisk(nullptr));
}

// The checksum sees a change in any byte: in the words it reads eight at a
// time, in the tail after them, and in the length alone.
TEST_F(AssetDatabaseTest, ChangedOnDiskSeesEveryByteAndTheLength) {
    // 4099 bytes: 512 words of eight and a tail of three, so the long rows go through both the
    // word loop and the tail.
    const std::string block(4096 + 3, 'a');
    const struct {
        // Held as std::string because two rows contain a zero byte, which a plain C string would
        // end at.
        std::string read, written;
    } rows[] = {
        {"", std::string(1, '\0')},
        {"abcdefgh", "abcdefgi"},
        {"abcdefgh", std::string("abcdefgh\0", 9)},
        {"abcdefghijk", "abcdefghijl"},
        {block, block.substr(0, 2048) + "b" + block.substr(2049)},
        {block, block + block},
    };
    for (const auto& row : rows) {
        // The written sizes 1, 8, 9, 11, 4099 and 8198 all differ, so the size alone names the
        // failing row.
        SCOPED_TRACE(row.written.size());
        WriteText(dir.File("sum.txt"), row.read);
        // Sets the known version for this row and replaces the one left by the row before. No
        // asset is registered under the name; the comparison works on the file alone.
        db->NoteDiskVersion("sum.txt");
        EXPECT_FALSE(db->ChangedOnDisk("sum.txt"));
        WriteText(dir.File("sum.txt"), row.written);
        EXPECT_TRUE(db->ChangedOnDisk("sum.txt"));
    }
}
