// The editor's preferences file: first start, round trips through a restart,
// damaged files and chunks, and the file's safety (owner-only, atomic writes,
// a damaged file kept aside).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "HostFixture.h"
#include "editor/ui/PrefsFile.h"
#include "engine/core/Archive.h"
#include "engine/core/FourCC.h"
#include "engine/core/GenericStorage.h"
#include "engine/core/RegularFile.h"
#include "engine/core/StorageInterface.h"
#include "support/ArchiveDump.h"
#include "support/PipeDeadline.h"
#include "support/TempDir.h"
#include "TestPaths.h"

using namespace PL;

namespace {

std::vector<uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}
// A damaged file found at a start was mostly written long before, or copied
// keeping its old time (cp -p, tar, rsync): only then is it taken as damaged.
void WriteOld(const std::string& path, const std::vector<uint8_t>& bytes) {
    WriteBytes(path, bytes);
    EXPECT_TRUE(SetModified(path, -3600)) << std::strerror(errno);
}
uint32_t U32(const std::vector<uint8_t>& b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// An archive of the given top-level chunks, as bytes.
struct Chunk {
    const char* tag;
    std::vector<uint8_t> data;
};
std::vector<uint8_t> MakeArchive(const std::vector<Chunk>& chunks) {
    Archive archive;
    archive.Init();
    for (const Chunk& c : chunks) archive.AddChunk(StringToFourCC(c.tag), -1, c.data.data(), c.data.size(), true);
    uint64_t length = 0;
    uint8_t* image = archive.Write(&length);
    std::vector<uint8_t> bytes(image, image + length);
    FreeStorageBuffer(image);
    archive.Shutdown();
    return bytes;
}
std::vector<uint8_t> Text(const std::string& s) { return std::vector<uint8_t>(s.c_str(), s.c_str() + s.size() + 1); }
std::vector<uint8_t> I32(int32_t v) {
    const uint32_t u = uint32_t(v);
    return {uint8_t(u), uint8_t(u >> 8), uint8_t(u >> 16), uint8_t(u >> 24)};
}
const char* const kId = "0000000042.1700000000";

// A logged-in account's chunks around the given ones.
std::vector<Chunk> LoggedIn(std::vector<Chunk> extra = {}) {
    std::vector<Chunk> chunks = {{"ACC1", {1}},          {"ACC2", Text("a@b.c")}, {"ACC4", Text("id-token")},
                                 {"ACC6", Text("refresh")}, {"ACC7", I32(12)},    {"ACC8", I32(3)},
                                 {"ACCB", {1}}};
    for (auto& c : extra) chunks.push_back(c);
    return chunks;
}

} // namespace

// ------------------------------------------------------------ the bytes

TEST(PrefsFileTest, ChunksOfTheWrongSizeCountAsAbsentAndTheRestIsRead) {
    struct Row {
        const char* name;
        std::vector<Chunk> chunks;
        bool colour, clientId, account;
    };
    const std::vector<Row> rows = {
        {"COLR of 1 byte", LoggedIn({{"COLR", {3}}, {"ACID", Text(kId)}}), false, true, true},
        {"ACID of 21 bytes", LoggedIn({{"COLR", I32(3)}, {"ACID", std::vector<uint8_t>(kId, kId + 21)}}), true, false,
         true},
        {"ACC7 of -1", {{"COLR", I32(3)}, {"ACC1", {1}}, {"ACC4", Text("t")}, {"ACC6", Text("r")}, {"ACC7", I32(-1)},
                        {"ACC8", I32(0)}, {"ACCB", {0}}}, true, false, false},
        {"ACC1 = 1 without ACC4", {{"COLR", I32(3)}, {"ACC1", {1}}, {"ACC6", Text("r")}, {"ACC7", I32(1)},
                                   {"ACC8", I32(0)}, {"ACCB", {0}}}, true, false, false},
        {"ACC1 = 1 with an empty ACC6", {{"COLR", I32(3)}, {"ACC1", {1}}, {"ACC4", Text("t")}, {"ACC6", Text("")},
                                         {"ACC7", I32(1)}, {"ACC8", I32(0)}, {"ACCB", {0}}}, true, false, false},
        {"ACC7 of 3 bytes", {{"ACC1", {0}}, {"ACC7", {0, 0, 0}}, {"ACC8", I32(0)}, {"ACCB", {0}}}, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> bytes = MakeArchive(row.chunks);
        PrefsValues values;
        ASSERT_TRUE(ReadPrefsFile(bytes.data(), bytes.size(), &values));
        EXPECT_EQ(values.colourScheme.has_value(), row.colour);
        if (row.colour) {
            EXPECT_EQ(*values.colourScheme, 3);
        }
        EXPECT_EQ(values.clientId.has_value(), row.clientId);
        if (row.clientId) {
            EXPECT_EQ(*values.clientId, kId);
        }
        ASSERT_EQ(values.account.has_value(), row.account);
        if (row.account) {
            EXPECT_EQ(values.account->loggedIn, 1);
            EXPECT_EQ(values.account->email.value_or("?"), "a@b.c");
            EXPECT_FALSE(values.account->userId.has_value());
            EXPECT_EQ(values.account->credits, 12);
            EXPECT_EQ(values.account->usedCredits, 3);
        }
    }
}

TEST(PrefsFileTest, ALastProjectWithoutItsZeroEndsAtTheChunk) {
    // 'LPRJ' of "abc" without the zero, followed at once by the next chunk's fill.
    const std::vector<uint8_t> bytes = MakeArchive({{"LPRJ", {'a', 'b', 'c'}}, {"COLR", I32(7)}});
    PrefsValues values;
    ASSERT_TRUE(ReadPrefsFile(bytes.data(), bytes.size(), &values));
    EXPECT_EQ(values.lastProject.value_or("?"), "abc");
    EXPECT_EQ(values.colourScheme.value_or(0), 7);
}

TEST(PrefsFileTest, WhatIsWrittenReadsBackTheSame) {
    PrefsValues values;
    values.panes = {{FourCC("STAG"), 1}, {FourCC("SNAP"), 0}};
    values.colourScheme = -5;
    values.lastProject = "/home/ü/プロジェクト/game.plproj";
    values.clientId = kId;
    PrefsAccount account;
    account.loggedIn = 1;
    account.email = "";
    account.idToken = "tok";
    account.refreshToken = "ref";
    account.credits = 12;
    account.usedCredits = 3;
    values.account = account;
    const std::vector<uint8_t> bytes = WritePrefsFile(values);
    PrefsValues back;
    ASSERT_TRUE(ReadPrefsFile(bytes.data(), bytes.size(), &back));
    EXPECT_EQ(back.panes, values.panes);
    EXPECT_EQ(back.colourScheme, values.colourScheme);
    EXPECT_EQ(back.lastProject, values.lastProject);
    EXPECT_EQ(back.clientId, values.clientId);
    ASSERT_TRUE(back.account.has_value());
    // An empty e-mail is still written, one zero byte.
    EXPECT_EQ(back.account->email.value_or("?"), "");
    EXPECT_EQ(back.account->idToken.value_or(""), "tok");
    EXPECT_FALSE(back.account->userId.has_value());
    EXPECT_EQ(WritePrefsFile(back), bytes);
}

// Whatever the reader takes, the writer gives back: the same values, and the
// same bytes from a second write.
TEST(PrefsFileTest, WhatIsReadIsWrittenBackTheSame) {
    struct Row {
        const char* name;
        std::vector<Chunk> chunks;
    };
    const std::vector<Row> rows = {
        {"an empty last project", {{"LPRJ", Text("")}, {"STAG", {1}}}},
        {"one-byte value chunks", {{"COLR", {1}}, {"ACID", {0}}, {"LPRJ", {0}}, {"INSP", {7}}}},
        {"account texts without a log-in", {{"ACC1", {0}}, {"ACC2", Text("a@b.c")}, {"ACC4", Text("t")},
                                            {"ACC7", I32(5)}, {"ACC8", I32(1)}, {"ACCB", {2}}}},
        {"no account, colour or client id", {{"LPRJ", Text("/p")}}},
        {"a pane twice", {{"STAG", {0}}, {"STAG", {1}}}},
        {"a logged-in account", LoggedIn({{"ACID", Text(kId)}, {"COLR", I32(-3)}})},
        {"a client id of zeros", {{"ACID", std::vector<uint8_t>(22, 0)}}},
        {"nothing", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::vector<uint8_t> bytes = MakeArchive(row.chunks);
        PrefsValues read;
        ASSERT_TRUE(ReadPrefsFile(bytes.data(), bytes.size(), &read));
        for (const auto& [code, flag] : read.panes) {
            EXPECT_NE(code, FourCC("LPRJ")) << "a value's chunk is no pane";
            EXPECT_NE(code, FourCC("COLR")) << "a value's chunk is no pane";
        }
        const std::vector<uint8_t> written = WritePrefsFile(read);
        PrefsValues again;
        ASSERT_TRUE(ReadPrefsFile(written.data(), written.size(), &again));
        EXPECT_TRUE(again == read);
        EXPECT_EQ(WritePrefsFile(again), written);
    }
}

TEST(PrefsFileTest, ADamagedFileGivesWhatLiesBeforeTheDamage) {
    // The account's chunks last, as the editor writes them.
    std::vector<Chunk> chunks = {{"STAG", {0}}, {"COLR", I32(6)}, {"LPRJ", Text("/game")}, {"ACID", Text(kId)}};
    for (Chunk& c : LoggedIn()) chunks.push_back(c);
    const std::vector<uint8_t> whole = MakeArchive(chunks);
    const std::vector<uint8_t> cut(whole.begin(), whole.end() - 8);
    PrefsValues values;
    bool damaged = false;
    ASSERT_TRUE(ReadPrefsFile(cut.data(), cut.size(), &values, &damaged));
    EXPECT_TRUE(damaged);
    EXPECT_EQ(values.colourScheme.value_or(0), 6);
    EXPECT_EQ(values.lastProject.value_or("?"), "/game");
    EXPECT_EQ(values.clientId.value_or("?"), kId);
    EXPECT_EQ(values.panes, (std::vector<std::pair<uint32_t, uint8_t>>{{FourCC("STAG"), 0}}));
    EXPECT_FALSE(values.account.has_value()) << "its last chunk is cut";
    ASSERT_TRUE(ReadPrefsFile(whole.data(), whole.size(), &values, &damaged));
    EXPECT_FALSE(damaged);
}

// ------------------------------------------------------------ through the host

class PrefsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        m_folder = m_dir.Path() + "/prefs/";
        m_ini = m_dir / "layout.ini";
        ImGui::GetIO().IniFilename = m_ini.c_str();
        fake::Recorded().clientNumber = 42;
        Start();
    }
    void TearDown() override {
        ImGui::GetIO().IniFilename = nullptr;
        HostTest::TearDown();
    }
    // A new host over the same folder (the ImGui context stays).
    void Start(bool init = false) {
        ui = std::make_unique<EditorUI>();
        ui->CreatePanes();
        ui->SetPrefsFolder(m_folder);
        if (init) ui->InitPrefs();
    }
    // Shutdown writes the file; ImGui writes layout.ini; then a new start.
    void Restart(bool keepLayout = true) {
        if (keepLayout) ImGui::SaveIniSettingsToDisk(m_ini.c_str());
        ui->Shutdown();
        fake::Reset();
        fake::Recorded().clientNumber = 77;
        Start(true);
    }
    std::string File() const { return m_folder + "plotloom.prefs"; }
    // The file alone in its folder with these bytes, and a new host over it.
    void StartOver(const std::vector<uint8_t>& bytes) {
        std::remove(File().c_str());
        std::remove((File() + ".bad").c_str());
        ::mkdir(m_folder.c_str(), 0700);
        WriteBytes(File(), bytes);
        fake::Reset();
        fake::Recorded().clientNumber = 99;
        Start();
    }
    // Counts the host's writes of the file, which still write it.
    void CountWrites(int* writes) {
        ui->prefsWriter = [writes](const char* path, const void* data, uint64_t size) {
            ++*writes;
            return WritePrivateFile(path, data, size);
        };
    }
    // Whether a log line names the file and says these words.
    bool Told(const char* words) const {
        return std::any_of(Log().begin(), Log().end(), [&](const std::string& line) {
            return line.find(File()) != std::string::npos && line.find(words) != std::string::npos;
        });
    }
    PrefsValues ReadFile() const {
        const std::vector<uint8_t> bytes = FileBytes(File());
        PrefsValues values;
        EXPECT_TRUE(ReadPrefsFile(bytes.data(), bytes.size(), &values));
        return values;
    }
    TempDir m_dir;
    std::string m_folder, m_ini;
};

TEST_F(PrefsTest, FirstStartWritesTheDefaultsBeforeTheFirstFrame) {
    ui->InitPrefs();
    EXPECT_TRUE(ui->WillBuildDefaultLayout());
    const std::vector<uint8_t> bytes = FileBytes(File());
    ASSERT_EQ(bytes.size(), 792u);
    const std::vector<uint8_t> header = {0x52, 0x41, 0x4C, 0x50, 1, 0, 0, 0, 0x13, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_TRUE(std::equal(header.begin(), header.end(), bytes.begin()));
    const std::string fixture = std::string(PL_SOURCE_DIR) + "/tests/editor/ui/fixtures/prefs/first-start.prefs";
    Archive archive;
    archive.Init();
    uint8_t* copy = AllocStorageBuffer(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    ASSERT_TRUE(archive.Read(copy, bytes.size()));
    const std::string dump = DumpArchive(archive);
    archive.Shutdown();
    if (std::getenv("PL_WRITE_PREFS_FIXTURES")) {
        WriteBytes(fixture, bytes);
        std::ofstream(fixture.substr(0, fixture.size() - 6) + ".txt") << dump;
    }
    EXPECT_EQ(bytes, FileBytes(fixture)) << dump;
    // The pane flags are the default layout's, in pane order: only its own
    // panes open, so a pane never opened does not come back as a tab.
    const char* const panes[] = {"STAG", "INSP", "PROJ", "SNAP", "TOOL", "VARS",
                                 "PSET", "GENS", "ACHE", "TXDB", "CNTL", "LIST"};
    const uint8_t flags[] = {1, 1, 1, 0, 1, 1, 0, 0, 0, 0, 0, 1};
    const size_t data = 16 + 32 * 19;
    for (int i = 0; i < 12; ++i) {
        EXPECT_EQ(U32(bytes, 16 + 32 * i), StringToFourCC(panes[i])) << i;
        EXPECT_EQ(bytes[data + 8 * i], flags[i]) << panes[i];
        for (int f = 1; f < 8; ++f) EXPECT_EQ(bytes[data + 8 * i + f], 0xEF);
    }
    const PrefsValues values = ReadFile();
    EXPECT_EQ(values.colourScheme.value_or(0), 2);
    EXPECT_EQ(values.lastProject.value_or("?"), "");
    EXPECT_EQ(values.clientId.value_or(""), "0000000042.1700000000");
    ASSERT_TRUE(values.account.has_value());
    EXPECT_EQ(values.account->loggedIn, 0);
    EXPECT_FALSE(values.account->email.has_value());
    EXPECT_FALSE(values.account->idToken.has_value());
    // It holds tokens once logged in: owner-only from the start.
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(::stat(m_folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(PrefsTest, ARestartRestoresAccountPanesAndIdsAndLayoutUnlessLayoutIsGone) {
    ui->InitPrefs();
    HostFrame();
    const std::string id = fake::Recorded().clientId;
    ui->colourScheme = 5;
    ui->lastProject = "/home/ü/game";
    ui->GetPane(EditorUI::kInspectorPane)->open = false;
    ui->GetPane(EditorUI::kProjectSettingsPane)->open = true;
    ui->GetPane(EditorUI::kAboutPane)->open = true;
    fake::Commands& r = fake::Recorded();
    r.loggedIn = true;
    r.accountTexts[0] = "";
    r.accountTexts[2] = "id-token";
    r.accountTexts[4] = "refresh";
    r.credits = 12;
    r.usedCredits = 3;
    Restart();
    EXPECT_FALSE(ui->WillBuildDefaultLayout());
    EXPECT_EQ(ui->colourScheme, 5);
    EXPECT_EQ(ui->lastProject, "/home/ü/game");
    EXPECT_EQ(fake::Recorded().clientId, id);
    EXPECT_TRUE(fake::Recorded().loggedIn);
    EXPECT_EQ(fake::Recorded().accountTexts[2], "id-token");
    EXPECT_EQ(fake::Recorded().credits, 12);
    EXPECT_EQ(fake::Recorded().usedCredits, 3);
    EXPECT_EQ(fake::Count("Account_set_info(1, \"\", 12, 3, 1)"), 1);
    EXPECT_FALSE(ui->GetPane(EditorUI::kInspectorPane)->open);
    EXPECT_TRUE(ui->GetPane(EditorUI::kProjectSettingsPane)->open);
    EXPECT_FALSE(ui->GetPane(EditorUI::kAboutPane)->open);
    EXPECT_TRUE(ui->GetPane(EditorUI::kStagePane)->open);
    // Transient panes never reach the file.
    for (const auto& [code, flag] : ReadFile().panes)
        for (int id : {EditorUI::kLoginPane, EditorUI::kProgressPane, EditorUI::kModalPane, EditorUI::kAboutPane})
            EXPECT_NE(code, ui->GetPane(id)->code) << id;
    EXPECT_EQ(ReadFile().panes.size(), 12u);

    std::remove(m_ini.c_str());
    Restart(false);
    EXPECT_TRUE(ui->WillBuildDefaultLayout());
    EXPECT_FALSE(ui->GetPane(EditorUI::kInspectorPane)->open);
}

// An editor that ends without its shut-down (killed, or crashed) leaves the
// file of its first start and ImGui's own layout save: the panes it shows
// next are still only those the author opened.
TEST_F(PrefsTest, OnlyPanesTheAuthorOpenedComeBack) {
    ui->InitPrefs();
    HostFrame();
    ImGui::SaveIniSettingsToDisk(m_ini.c_str()); // as ImGui does every few seconds
    fake::Reset();
    Start(true);
    ASSERT_FALSE(ui->WillBuildDefaultLayout()) << "the layout was kept";
    for (int32_t id : EditorUI::kClosedUntilOpened)
        EXPECT_FALSE(ui->GetPane(id)->open) << ui->GetPane(id)->title;
    EXPECT_TRUE(ui->GetPane(EditorUI::kToolsPane)->open);

    ui->GetPane(EditorUI::kSnapshotsPane)->open = true;
    HostFrame();
    Restart();
    EXPECT_TRUE(ui->GetPane(EditorUI::kSnapshotsPane)->open) << "opened by the author";
    EXPECT_FALSE(ui->GetPane(EditorUI::kGenerateImagesPane)->open);
    EXPECT_FALSE(ui->GetPane(EditorUI::kTextDBEditorPane)->open);
}

TEST_F(PrefsTest, ALoggedInAccountWithAnEmptyEmailWritesAOneByteEmail) {
    ui->InitPrefs();
    fake::Commands& r = fake::Recorded();
    r.loggedIn = true;
    r.accountTexts[2] = "tok";
    r.accountTexts[4] = "ref";
    ui->SavePrefs();
    Archive archive;
    archive.Init();
    const std::vector<uint8_t> bytes = FileBytes(File());
    uint8_t* copy = AllocStorageBuffer(bytes.size());
    std::memcpy(copy, bytes.data(), bytes.size());
    ASSERT_TRUE(archive.Read(copy, bytes.size()));
    EXPECT_EQ(archive.GetChunkSize(archive.FindChunk(FourCC("ACC2"), 0)), 1u);
    archive.Shutdown();
}

TEST_F(PrefsTest, AFileWithoutAClientIdGetsANewOneAtTheNextSave) {
    WriteBytes(File(), {});
    ::mkdir(m_folder.c_str(), 0700);
    WriteBytes(File(), MakeArchive({{"COLR", I32(4)}}));
    ui->InitPrefs();
    EXPECT_EQ(ui->colourScheme, 4);
    EXPECT_EQ(fake::Recorded().clientId, "0000000042.1700000000");
    // Read: not written again until the next save.
    EXPECT_FALSE(ReadFile().clientId.has_value());
    ui->SavePrefs();
    EXPECT_EQ(ReadFile().clientId.value_or(""), "0000000042.1700000000");
}

TEST_F(PrefsTest, DamagedFilesGiveDefaultsAFreshFileAndAreKeptAside) {
    std::vector<uint8_t> good = MakeArchive({{"COLR", I32(9)}, {"LPRJ", Text("/p")}, {"ACID", Text(kId)}});
    std::vector<uint8_t> version2 = good;
    version2[4] = 2;
    std::vector<uint8_t> offsetPast = good;
    offsetPast[16 + 16] = 0xF0; // the first chunk's data offset
    std::vector<uint8_t> hugeSize = good;
    hugeSize[16 + 24 + 4] = 1; // the first chunk's size: 4 GiB more
    std::vector<uint8_t> wrongMagic = good;
    wrongMagic[0] = 'X';
    struct Row {
        const char* name;
        bool exists;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Row> rows = {{"missing", false, {}},          {"zero bytes", true, {}},
                                   {"wrong magic", true, wrongMagic}, {"version 2", true, version2},
                                   {"offset past the end", true, offsetPast}, {"4 GB size", true, hugeSize},
                                   {"over 1 MiB", true, std::vector<uint8_t>(kMaxPrefsFileSize + 1, 0)}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::remove(File().c_str());
        std::remove((File() + ".bad").c_str());
        ::mkdir(m_folder.c_str(), 0700);
        if (row.exists) WriteOld(File(), row.bytes);
        fake::Reset();
        fake::Recorded().clientNumber = 99;
        Start(true);
        EXPECT_TRUE(ui->WillBuildDefaultLayout());
        EXPECT_EQ(ui->colourScheme, 2);
        EXPECT_EQ(ui->lastProject, "");
        EXPECT_EQ(fake::Recorded().clientId, "0000000099.1700000000");
        EXPECT_TRUE(ui->GetPane(EditorUI::kStagePane)->open);
        EXPECT_EQ(ReadFile().clientId.value_or(""), "0000000099.1700000000");
        if (row.exists) {
            EXPECT_EQ(FileBytes(File() + ".bad"), row.bytes);
        }
    }
}

// Each damaged file is kept under its own name, owner-only, and what could be
// read before the damage is used and written into the fresh file.
TEST_F(PrefsTest, EachDamagedFileIsKeptAsideUnderItsOwnName) {
    const std::vector<uint8_t> first = {'n', 'o', 't', ' ', 'p', 'r', 'e', 'f', 's'};
    const std::vector<uint8_t> whole = MakeArchive({{"COLR", I32(6)}, {"LPRJ", Text("/game")}, {"ACID", Text(kId)}});
    const std::vector<uint8_t> second(whole.begin(), whole.end() - 8);
    ::mkdir(m_folder.c_str(), 0700);
    for (const std::vector<uint8_t>* bytes : {&first, &second}) {
        WriteOld(File(), *bytes);
        ::chmod(File().c_str(), 0644);
        Start(true);
    }
    EXPECT_EQ(FileBytes(File() + ".bad"), first);
    EXPECT_EQ(FileBytes(File() + ".bad 2"), second);
    for (const char* suffix : {".bad", ".bad 2"}) {
        struct stat st {};
        ASSERT_EQ(::stat((File() + suffix).c_str(), &st), 0) << suffix;
        EXPECT_EQ(st.st_mode & 0777, 0600u) << suffix;
    }
    EXPECT_EQ(ui->colourScheme, 6);
    EXPECT_EQ(ui->lastProject, "/game");
    const PrefsValues fresh = ReadFile();
    EXPECT_EQ(fresh.colourScheme.value_or(0), 6);
    EXPECT_EQ(fresh.lastProject.value_or("?"), "/game");
    EXPECT_EQ(fresh.clientId.value_or("?"), kId);
}

// Where renameat2 cannot refuse to replace (an old kernel, a file system
// without the flag), the damaged file is linked under its new name and then
// unlinked: neither an earlier copy aside nor a name taken in the meantime
// is ever replaced.
TEST_F(PrefsTest, WithoutTheNoReplaceRenameADamagedFileIsLinkedAside) {
    const std::vector<uint8_t> earlier = {'e', 'a', 'r', 'l', 'i', 'e', 'r'};
    const std::vector<uint8_t> raced = {'r', 'a', 'c', 'e', 'd'};
    const std::vector<uint8_t> whole = MakeArchive({{"COLR", I32(5)}, {"LPRJ", Text("/game")}, {"ACID", Text(kId)}});
    const std::vector<uint8_t> damaged(whole.begin(), whole.end() - 8);
    for (const int unsupported : {EINVAL, ENOSYS, EOPNOTSUPP}) {
        SCOPED_TRACE(std::strerror(unsupported));
        for (const char* name : {"", ".bad 2", ".bad 3"}) std::remove((File() + name).c_str());
        ::mkdir(m_folder.c_str(), 0700);
        WriteBytes(File() + ".bad", earlier);
        WriteOld(File(), damaged);
        Start();
        int renames = 0;
        ui->prefsRenameNoReplace = [&](const char*, const char* to) {
            // The first free name is taken just before the move.
            if (++renames == 1) WriteBytes(to, raced);
            errno = unsupported;
            return -1;
        };
        ui->InitPrefs();
        EXPECT_EQ(renames, 2);
        EXPECT_EQ(FileBytes(File() + ".bad"), earlier);
        EXPECT_EQ(FileBytes(File() + ".bad 2"), raced) << "a name taken meanwhile is not replaced";
        EXPECT_EQ(FileBytes(File() + ".bad 3"), damaged);
        struct stat st {};
        ASSERT_EQ(::stat((File() + ".bad 3").c_str(), &st), 0);
        EXPECT_EQ(st.st_nlink, 1u) << "the old name is gone";
        EXPECT_EQ(ui->colourScheme, 5);
        EXPECT_EQ(ReadFile().lastProject.value_or("?"), "/game") << "what was read is in the fresh file";
    }
}

// A damaged file that cannot be moved aside is not written over: it stays
// as it is, the run goes on with what could be read, in memory, and the log
// says so once.
TEST_F(PrefsTest, ADamagedFileThatCannotBeMovedAsideIsNotWrittenOver) {
    const std::vector<uint8_t> whole = MakeArchive({{"COLR", I32(5)}, {"LPRJ", Text("/game")}, {"ACID", Text(kId)}});
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        int error;
        int colour; // in memory afterwards
    } rows[] = {
        {"not an archive, read-only file system", {'n', 'o', 't'}, EROFS, 2},
        {"cut short, permission denied", std::vector<uint8_t>(whole.begin(), whole.end() - 8), EACCES, 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ::mkdir(m_folder.c_str(), 0700);
        WriteOld(File(), row.bytes);
        Start();
        ui->prefsRenameNoReplace = [&](const char*, const char*) {
            errno = row.error;
            return -1;
        };
        int writes = 0;
        ui->prefsWriter = [&](const char*, const void*, uint64_t) { return ++writes, true; };
        Log().clear();
        ui->InitPrefs();
        EXPECT_EQ(ui->colourScheme, row.colour);
        ui->colourScheme = 7;
        ui->SavePrefs();
        ui->Shutdown();
        EXPECT_EQ(writes, 0);
        EXPECT_EQ(FileBytes(File()), row.bytes) << "the damaged file stays as it is";
        EXPECT_TRUE(FileBytes(File() + ".bad").empty());
        int lines = 0;
        for (const std::string& line : Log())
            if (line.find(File()) != std::string::npos) {
                ++lines;
                EXPECT_NE(line.find("in memory"), std::string::npos) << line;
                EXPECT_NE(line.find(std::strerror(row.error)), std::string::npos) << line;
            }
        EXPECT_EQ(lines, 1);
    }
    // A later start that can move it aside goes back to a file of its own.
    Start(true);
    EXPECT_EQ(FileBytes(File() + ".bad"), rows[1].bytes);
    EXPECT_EQ(ReadFile().colourScheme.value_or(0), 5);
}

TEST_F(PrefsTest, AFolderThatCannotBeMadeIsLoggedOnce) {
    WriteBytes(m_dir.Path() + "/file", {1});
    m_folder = m_dir.Path() + "/file/prefs/";
    Log().clear();
    Start(true);
    ui->colourScheme = 3;
    ui->SavePrefs();
    ui->SavePrefs();
    int lines = 0;
    for (const std::string& line : Log()) lines += line.find(m_folder) != std::string::npos;
    EXPECT_EQ(lines, 1);
}

TEST_F(PrefsTest, ASavingThatFailsWarnsAndKeepsTheOldFile) {
    ui->InitPrefs();
    const std::vector<uint8_t> before = FileBytes(File());
    ui->prefsWriter = [](const char*, const void*, uint64_t) { return false; };
    ui->colourScheme = 8;
    Log().clear();
    ui->SavePrefs();
    EXPECT_EQ(FileBytes(File()), before);
    ASSERT_EQ(Log().size(), 1u);
    EXPECT_NE(Log()[0].find(File()), std::string::npos);
}

TEST_F(PrefsTest, AFileOthersCanReadIsMadeOwnerOnlyAndTokensNeverReachTheLog) {
    ::mkdir(m_folder.c_str(), 0700);
    WriteBytes(File(), MakeArchive(LoggedIn({{"ACID", Text(kId)}})));
    ::chmod(File().c_str(), 0644);
    Log().clear();
    ui->InitPrefs();
    struct stat st {};
    ASSERT_EQ(::stat(File().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_TRUE(fake::Recorded().loggedIn);
    ui->SavePrefs();
    for (const std::string& line : Log()) {
        EXPECT_EQ(line.find("id-token"), std::string::npos) << line;
        EXPECT_EQ(line.find("refresh"), std::string::npos) << line;
    }
}

TEST_F(PrefsTest, APaneNotBuiltYetKeepsTheFlagItWasReadWith) {
    Pane* lists = ui->GetPane(EditorUI::kListsPane);
    const bool wasAvailable = lists->available;
    lists->available = false;
    ::mkdir(m_folder.c_str(), 0700);
    WriteBytes(File(), MakeArchive({{"LIST", {1}}, {"ACID", Text(kId)}}));
    ui->InitPrefs();
    EXPECT_FALSE(lists->open);
    ui->SavePrefs();
    bool found = false;
    for (const auto& [code, flag] : ReadFile().panes)
        if (code == FourCC("LIST")) found = flag == 1;
    EXPECT_TRUE(found);
    lists->available = wasAvailable;
}

// ------------------------------------------------------------ another program writing the file

namespace {
// What one read of the file gives while another program writes it.
enum class Seen { kWhole, kChanging, kHalf, kThird, kEmpty };
const std::vector<uint8_t> kTheirs =
    MakeArchive({{"INSP", {0}}, {"COLR", I32(5)}, {"LPRJ", Text("/game")}, {"ACID", Text(kId)}});
} // namespace

// A file another program writes while the editor starts is read again, the
// pause doubling, up to five times: one that reads whole by then is taken as
// it is, never moved aside nor written over; one that still changes, or reads
// as damage that differs each time (a writer caught mid-write), leaves this
// run on the defaults, in memory, and the file as it is, with a log line.
// Only damage read alike at every read, and written long ago, is moved aside.
TEST_F(PrefsTest, AFileWrittenWhileItIsReadIsReadAgainAndNeverMovedAsideNorWrittenOver) {
    const struct {
        const char* name;
        std::vector<Seen> reads; // the file read whole past these
        bool taken;              // its values are this run's
    } rows[] = {
        {"changing once", {Seen::kChanging}, true},
        {"changing four times, whole at the last read", {4, Seen::kChanging}, true},
        {"changing at every read", {5, Seen::kChanging}, false},
        {"cut short mid-write, then whole", {Seen::kHalf}, true},
        {"emptied mid-write, then whole", {Seen::kEmpty, Seen::kChanging}, true},
        {"cut short each time differently",
         {Seen::kHalf, Seen::kThird, Seen::kEmpty, Seen::kHalf, Seen::kThird},
         false},
    };
    using Clock = std::chrono::steady_clock;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StartOver(kTheirs);
        std::vector<Clock::time_point> times;
        ui->prefsReader = [&](const char* path, std::vector<uint8_t>* out, uint64_t maxSize) {
            times.push_back(Clock::now());
            const WholeFile state = ReadWholeRegularFile(path, out, maxSize);
            if (times.size() > row.reads.size()) return state;
            switch (row.reads[times.size() - 1]) {
            case Seen::kWhole: break;
            case Seen::kChanging: out->clear(); return WholeFile::kChanged;
            case Seen::kHalf: out->resize(out->size() / 2); break;
            case Seen::kThird: out->resize(out->size() / 3); break;
            case Seen::kEmpty: out->clear(); break;
            }
            return state;
        };
        int writes = 0;
        CountWrites(&writes);
        Log().clear();
        ui->InitPrefs();
        EXPECT_EQ(FileBytes(File()), kTheirs);
        EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));
        EXPECT_EQ(times.size(), std::min<size_t>(row.reads.size() + 1, 5));
        for (size_t i = 1; i < times.size(); ++i)
            EXPECT_GE(times[i] - times[i - 1], std::chrono::milliseconds(10 << (i - 1))) << "pause " << i;
        EXPECT_EQ(ui->colourScheme, row.taken ? 5 : 2);
        EXPECT_EQ(ui->lastProject, row.taken ? "/game" : "");
        EXPECT_EQ(ui->GetPane(EditorUI::kInspectorPane)->open, !row.taken);
        EXPECT_EQ(fake::Recorded().clientId, row.taken ? kId : "0000000099.1700000000");
        if (!row.taken) {
            EXPECT_TRUE(ui->WillBuildDefaultLayout());
        }
        EXPECT_EQ(Told("does not write the file"), !row.taken);
        // Nor written over later in the run, when it was not read.
        ui->colourScheme = 7;
        ui->SavePrefs();
        ui->Shutdown();
        EXPECT_EQ(writes, row.taken ? 2 : 0);
        if (!row.taken) {
            EXPECT_EQ(FileBytes(File()), kTheirs);
        }
    }
}

// Damage read alike at every read is the file's own only once nothing has
// written the file for longer than a writer pauses mid-file, as its times
// tell: its modification time, kept old by a copy, or where a tool set that
// ahead of the clock, the time its status changed. Then it is moved aside and
// a fresh file written with what was read before the damage; one written
// lately leaves the run on the defaults in memory and the file as it is.
TEST_F(PrefsTest, DamageReadAlikeIsMovedAsideOnlyOnceNothingHasWrittenItForLong) {
    const std::vector<uint8_t> cut(kTheirs.begin(), kTheirs.end() - 8);
    const struct {
        const char* name;
        int64_t modified; // s from now
        int64_t clock;    // s the clock is moved
        bool movedAside;
    } rows[] = {
        {"written an hour ago (a copy kept its time)", -3600, 0, true},
        {"written 11 s ago", -11, 0, true},
        {"written 8 s ago", -8, 0, false},
        {"written just now", 0, 0, false},
        {"its time a day ahead, its status changed just now", 86400, 0, false},
        {"its time a day ahead, its status changed a minute ago", 86400, 60, true},
        {"the clock set back an hour since it was written", 0, -3600, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        StartOver(cut);
        if (row.modified) {
            ASSERT_TRUE(SetModified(File(), row.modified)) << std::strerror(errno);
        }
        int reads = 0, writes = 0;
        ui->prefsReader = [&](const char* path, std::vector<uint8_t>* out, uint64_t maxSize) {
            ++reads;
            return ReadWholeRegularFile(path, out, maxSize);
        };
        CountWrites(&writes);
        ui->prefsClock = [&] {
            timespec now{};
            ::clock_gettime(CLOCK_REALTIME, &now);
            now.tv_sec += row.clock;
            return now;
        };
        Log().clear();
        ui->InitPrefs();
        EXPECT_EQ(reads, 5);
        EXPECT_EQ(std::filesystem::exists(File() + ".bad"), row.movedAside);
        EXPECT_EQ(ui->colourScheme, row.movedAside ? 5 : 2);
        EXPECT_EQ(Told("was written in the last 10 seconds"), !row.movedAside);
        ui->Shutdown();
        if (row.movedAside) {
            EXPECT_EQ(FileBytes(File() + ".bad"), cut);
            EXPECT_EQ(ReadFile().lastProject.value_or("?"), "/game");
            EXPECT_EQ(writes, 2) << "at the start and at the quit";
        } else {
            EXPECT_EQ(FileBytes(File()), cut);
            EXPECT_EQ(writes, 0);
        }
    }
}

// Another program writing the file in two halves (opened with O_TRUNC, the
// first half written, a pause, the rest), the editor starting once the first
// half is there, or well into a pause longer than its reads: a cut file that
// stays alike is the writer's pause, not damage. The start takes the whole
// file once the writer is done or, told, runs on the defaults in memory;
// the file is never moved aside nor written over, at the start or at the
// quit's save.
TEST_F(PrefsTest, AFileAnotherProgramPausesWritingIsNeverTakenForDamage) {
    const std::vector<uint8_t> before = MakeArchive({{"COLR", I32(3)}, {"LPRJ", Text("/old")}, {"ACID", Text(kId)}});
    const struct {
        int pause;       // ms between the halves
        int startsAfter; // ms after the first half is there
    } rows[] = {{20, 0}, {100, 0}, {300, 0}, {1000, 400}};
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.pause << " ms pause, start " << row.startsAfter << " ms in");
        StartOver(before);
        int writes = 0;
        CountWrites(&writes);
        std::promise<void> halfThere;
        std::thread writer([&, pause = row.pause] {
            const int fd = ::open(File().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
            const size_t half = kTheirs.size() / 2;
            const bool first = fd >= 0 && ::write(fd, kTheirs.data(), half) == static_cast<ssize_t>(half);
            halfThere.set_value();
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
            if (first) (void)!::write(fd, kTheirs.data() + half, kTheirs.size() - half);
            if (fd >= 0) ::close(fd);
        });
        halfThere.get_future().wait();
        std::this_thread::sleep_for(std::chrono::milliseconds(row.startsAfter));
        Log().clear();
        ui->InitPrefs();
        writer.join();
        EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));
        EXPECT_EQ(FileBytes(File()), kTheirs);
        const bool taken = ui->colourScheme == 5;
        EXPECT_EQ(ui->colourScheme, taken ? 5 : 2);
        EXPECT_EQ(ui->lastProject, taken ? "/game" : "");
        EXPECT_EQ(fake::Recorded().clientId, taken ? kId : "0000000099.1700000000");
        EXPECT_EQ(Told("does not write the file"), !taken);
        ui->colourScheme = 7;
        ui->Shutdown();
        EXPECT_EQ(writes, taken ? 1 : 0) << "only the quit's save of what was read";
        if (taken) {
            EXPECT_EQ(ReadFile().lastProject.value_or("?"), "/game");
        } else {
            EXPECT_EQ(FileBytes(File()), kTheirs);
        }
        RecordProperty("took the file at a " + std::to_string(row.pause) + " ms pause", taken);
    }
}

// A pipe, a socket or a folder where the file should be is no file of
// preferences: never opened, waited on, moved aside nor written over; the
// run starts on the defaults in memory.
TEST_F(PrefsTest, SomethingOtherThanAFileInItsPlaceIsLeftAsItIs) {
    for (const test::OtherKind kind : {test::OtherKind::kPipe, test::OtherKind::kSocket, test::OtherKind::kFolder}) {
        SCOPED_TRACE(test::NameOf(kind));
        std::filesystem::remove_all(m_folder);
        ::mkdir(m_folder.c_str(), 0700);
        ASSERT_TRUE(test::MakeOtherKind(File(), kind));
        fake::Reset();
        Log().clear();
        EXPECT_TRUE(test::EndsWithin({File()}, [&] { Start(true); })) << "waited on it";
        EXPECT_EQ(ui->colourScheme, 2);
        EXPECT_TRUE(ui->WillBuildDefaultLayout());
        ui->colourScheme = 7;
        ui->Shutdown();
        struct stat st {};
        ASSERT_EQ(::lstat(File().c_str(), &st), 0);
        EXPECT_FALSE(S_ISREG(st.st_mode));
        EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));
        EXPECT_TRUE(Told("does not write the file"));
    }
}

// Another program rewriting the file in place with its own bytes, over and
// over, while the editor starts again and again: each start takes the file's
// values or, told, the defaults; the file is never moved aside, and is byte
// for byte as that program writes it.
TEST_F(PrefsTest, AFileRewrittenInPlaceWhileTheEditorStartsIsNeverMovedAside) {
    ::mkdir(m_folder.c_str(), 0700);
    WriteBytes(File(), kTheirs);
    std::atomic<bool> done{false};
    std::atomic<int> rewrites{0};
    std::promise<void> rewriting;
    std::thread writer([&] {
        const int fd = ::open(File().c_str(), O_WRONLY | O_CLOEXEC);
        bool begun = false;
        while (fd >= 0 && !done) {
            if (::pwrite(fd, kTheirs.data(), kTheirs.size(), 0) == static_cast<ssize_t>(kTheirs.size())) ++rewrites;
            if (!begun) rewriting.set_value();
            begun = true;
        }
        if (!begun) rewriting.set_value();
        if (fd >= 0) ::close(fd);
    });
    // The starts begin once it rewrites the file: an optimised build makes
    // all 25 before a thread new on a busy machine has run.
    rewriting.get_future().wait();
    int taken = 0;
    for (int start = 0; start < 25; ++start) {
        SCOPED_TRACE(start);
        fake::Reset();
        Log().clear();
        Start(true);
        EXPECT_FALSE(std::filesystem::exists(File() + ".bad"));
        EXPECT_EQ(FileBytes(File()), kTheirs);
        const bool told = std::any_of(Log().begin(), Log().end(), [&](const std::string& line) {
            return line.find("changed each time it was read") != std::string::npos;
        });
        EXPECT_EQ(ui->colourScheme, told ? 2 : 5);
        EXPECT_EQ(ui->lastProject, told ? "" : "/game");
        EXPECT_EQ(ui->GetPane(EditorUI::kInspectorPane)->open, told);
        taken += !told;
    }
    done = true;
    writer.join();
    EXPECT_GT(rewrites.load(), 0);
    RecordProperty("starts that took the file", taken);
}
