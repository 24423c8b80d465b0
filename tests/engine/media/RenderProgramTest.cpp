/*
 * Loads program files through the program manager from a temporary folder and checks what is
 * cached, what is reopened and what is reported. A .prog file is XML that names a vertex and a
 * fragment shader; the manager looks those names up under its shader folder and links them on the
 * GPU. A counting file system shows whether a second Get went back to disk. The manager, the
 * installed file system and the log callbacks are global, so the fixture puts them back after each
 * test.
 */
#include "engine/media/RenderProgram.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"
#include "support/HeadlessGL.h"
#include "support/MediaTestUtil.h"

namespace PL {
namespace {

// Counts how often each name is opened.
class CountingFileSystem : public FileSystem_Base {
public:
    // Counts before the base class tries to open the file, so attempts at missing files are
    // counted too. The key is the exact spelling asked for, which shows which of two spellings
    // reached the file system.
    File* OpenFile(const char* name) override {
        ++opens[name];
        return FileSystem_Base::OpenFile(name);
    }
    std::map<std::string, int> opens;
};

// The output v_color matches the input of kFs in name and type, which the two need in order to
// link.
const char* kVs = R"(#version 330 core
in vec2 a_position;
out vec4 v_color;
void main() { v_color = vec4(1.0); gl_Position = vec4(a_position, 0.0, 1.0); }
)";
const char* kFs = R"(#version 330 core
in vec4 v_color;
out vec4 o_color;
void main() { o_color = v_color; }
)";
// Compiles, but a program without a fragment main does not link.
const char* kFsUnlinked = R"(#version 330 core
out vec4 o_color;
vec4 Shade() { return vec4(1.0); }
)";

// A null vs writes the element without its File attribute, while a null fs leaves the element out,
// so the two arguments produce two different kinds of broken file.
std::string Prog(const char* vs, const char* fs) {
    std::string s = "<?xml version=\"1.0\"?>\n<Program>\n";
    s += vs ? std::string("  <VertexShader File=\"") + vs + "\"/>\n" : "  <VertexShader/>\n";
    if (fs) s += std::string("  <FragmentShader File=\"") + fs + "\"/>\n";
    return s + "</Program>\n";
}

// Installs the temporary folder as the file system and fills it with good and bad shaders before a
// test asks for programs.
class RenderPrograms : public GpuTest {
protected:
    void SetUp() override {
        GpuTest::SetUp();
        fs.Init(dir.Path().c_str(), nullptr);
        FileSystem_Base::Install(&fs);
        // The shader names inside a .prog are relative to this folder: "vs.glsl" is read from
        // glsl/vs.glsl.
        GetRenderProgramManager().shaderFolder = "glsl/";
        SetLogCallbacks(&Capture, &Capture);
        PLTest::WriteText(dir.File("glsl/vs.glsl"), kVs);
        PLTest::WriteText(dir.File("glsl/fs.glsl"), kFs);
        PLTest::WriteText(dir.File("glsl/fs_unlinked.glsl"), kFsUnlinked);
        PLTest::WriteText(dir.File("glsl/empty.glsl"), "");
        // The zero bytes inside test that contents which are not text end as an invalid program.
        PLTest::WriteBytes(dir.File("glsl/binary.glsl"), {0x00, 0xFF, 0x13, 0x37, 0x00, 0x42});
        PLTest::WriteText(dir.File("shaders/simple.prog"), Prog("vs.glsl", "fs.glsl"));
    }
    void TearDown() override {
        // The programs go first, while the GPU set up by GpuTest is still there to take their
        // handles back.
        GetRenderProgramManager().ReleaseAll();
        // The manager outlives the test, so a folder left at "glsl/" would misdirect the tests
        // that load the built-in shaders.
        GetRenderProgramManager().shaderFolder = "shaders/Compiled/glsl/";
        FileSystem_Base::Install(nullptr);
        SetLogCallbacks(nullptr, nullptr);
        GpuTest::TearDown();
    }
    static void Capture(const char* text) { s_log.emplace_back(text); }

    PLTest::TempDir dir;
    CountingFileSystem fs;
    // Static because a plain function pointer carries no object to write to. Lines from earlier
    // tests stay in it until a test clears it.
    static inline std::vector<std::string> s_log;
};

TEST_F(RenderPrograms, NamesIgnoreCaseAndFilesAreReadOnce) {
    auto& programs = GetRenderProgramManager();
    RenderProgram* a = programs.Get("shaders/simple.prog");
    ASSERT_NE(a, nullptr);
    EXPECT_TRUE(a->IsValid());
    EXPECT_EQ(programs.Get("Shaders/SIMPLE.prog"), a);
    EXPECT_EQ(fs.opens["shaders/simple.prog"], 1);
    // Reading a name that was never opened gives 0, so this shows that the second spelling was
    // answered from the cache.
    EXPECT_EQ(fs.opens["Shaders/SIMPLE.prog"], 0);
    EXPECT_EQ(a->vertexShader.fileName, "vs.glsl");

    // Create of an existing name returns it and adds nothing.
    EXPECT_EQ(programs.Create("SHADERS/simple.prog"), a);
    EXPECT_EQ(programs.GetResources().size(), 1u);
    // Create of a new name adds it without loading.
    RenderProgram* fresh = programs.Create("shaders/other.prog");
    EXPECT_FALSE(fresh->IsValid());
    EXPECT_EQ(fs.opens["shaders/other.prog"], 0);

    programs.ReleaseAll();
    EXPECT_EQ(programs.Find("shaders/simple.prog"), nullptr);
    EXPECT_TRUE(programs.Get("shaders/simple.prog")->IsValid());
    // ReleaseAll forgets the programs, so the next Get has to open the file a second time.
    EXPECT_EQ(fs.opens["shaders/simple.prog"], 2);
}

TEST_F(RenderPrograms, BadProgramsStayCachedAsInvalid) {
    struct Case {
        const char* name;
        std::string contents; // empty: no file at all
    };
    const Case cases[] = {
        {"missing.prog", ""},
        {"not_xml.prog", "this is { not xml"},
        {"no_program.prog", "<?xml version=\"1.0\"?><Shader/>"},
        {"no_fragment.prog", Prog("vs.glsl", nullptr)},
        {"vertex_without_file.prog", Prog(nullptr, "fs.glsl")},
        {"missing_shader.prog", Prog("vs.glsl", "nowhere.glsl")},
        {"unlinked.prog", Prog("vs.glsl", "fs_unlinked.glsl")},
        {"empty_shader.prog", Prog("vs.glsl", "empty.glsl")},
        {"binary_shader.prog", Prog("binary.glsl", "fs.glsl")},
    };
    auto& programs = GetRenderProgramManager();
    for (const Case& c : cases) {
        const std::string name = std::string("shaders/") + c.name;
        if (!c.contents.empty()) PLTest::WriteText(dir.File(name), c.contents);
        // Both logs are emptied here, so the line counted below can only come from this case.
        HeadlessGL::TakeLog();
        s_log.clear();
        RenderProgram* p = programs.Get(name.c_str());
        ASSERT_NE(p, nullptr) << c.name;
        EXPECT_FALSE(p->IsValid()) << c.name;
        // A bad file may be reported by the engine's log or by the GPU layer's, and one line in
        // either is enough.
        EXPECT_GE(HeadlessGL::TakeLog().size() + s_log.size(), 1u) << c.name << ": no log line";
        // Taken after the first Get, whatever that needed, so the check is only that the second
        // Get adds no attempt.
        const int opens = fs.opens[name];
        EXPECT_EQ(programs.Get(name.c_str()), p) << c.name;
        EXPECT_EQ(fs.opens[name], opens) << c.name << ": tried again";
    }
}

TEST_F(RenderPrograms, TheBuiltInSpriteProgramsBuild) {
    FileSystem_Base::Install(nullptr); // the built-in assets folder
    GetRenderProgramManager().shaderFolder = "shaders/Compiled/glsl/";
    for (const char* name : {"shaders/simple.prog", "shaders/simple_aa.prog", "shaders/font.prog",
                             "shaders/masked.prog"}) {
        RenderProgram* p = GetRenderProgramManager().Get(name);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->IsValid()) << name;
    }
}

TEST_F(RenderPrograms, TexturesReleaseTheirHandles) {
    auto& textures = GetTextureManager();
    Texture* t = textures.Create("Texture_3");
    EXPECT_EQ(textures.Find("texture_3"), t);
    t->handle = gpu::createTexture2D(4, 4, false, 1, gpu::TextureFormat::RGBA8);
    // Copied out because the check below must not read t after the release.
    const gpu::TextureHandle h = t->handle;
    textures.ReleaseAll();
    HeadlessGL::TakeLog();
    gpu::destroy(h); // already destroyed by the release
    // The one line is the GPU layer's complaint about destroying a handle twice, which proves that
    // the release had destroyed it.
    EXPECT_EQ(HeadlessGL::TakeLog().size(), 1u);
    gpu::frame();
}

} // namespace
} // namespace PL
