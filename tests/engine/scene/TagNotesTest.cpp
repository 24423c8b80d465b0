// Tag and Notes components.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ComponentFixtures.h"
#include "engine/actions/WaitAction.h"
#include "engine/scene/NotesComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/scene/TagProcessor.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

// Make builds bare components in the harness's pool without attaching them to an object, so only
// the processor test goes through the scene.
class TagNotesTest : public ::testing::Test {
protected:
    PlayHarness h;
    test::LogCapture logs;

    template <class T>
    Handle<T> Make() {
        // Creation goes through the class registry by type code, as a loader would do it. If the
        // code is registered to some other class, the cast yields null and the handle is empty.
        return Handle<T>(dynamic_cast<T*>(CreateObject(T::kTypeCode, h.pool)));
    }
    Handle<StringObject> Normalized(const char* text) {
        Handle<StringObject> s = StringObject::Create(h.pool, text);
        NormalizeTagName(s);
        return s;
    }
};

TEST_F(TagNotesTest, FixturesAreWrittenByteForByte) {
    Handle<TagComponent> tag = Make<TagComponent>();
    tag->SetTag("  Door\t");
    // SetTag trims before it stores, so the blanks around the name do not belong in the expected
    // bytes.
    EXPECT_EQ(test::WrittenBytes(Handle<GameComponent>(tag)), test::ComponentFixtureBytes("tags.bin"));
    test::ExpectFixtureRoundTrip<TagComponent>("tags.bin", h.pool);

    Handle<NotesComponent> notes = Make<NotesComponent>();
    notes->SetText("Hinge squeaks");
    EXPECT_EQ(test::WrittenBytes(Handle<GameComponent>(notes)), test::ComponentFixtureBytes("ntsc.bin"));
    test::ExpectFixtureRoundTrip<NotesComponent>("ntsc.bin", h.pool);

}

// Matching compares whole names after trimming and lower-casing ASCII letters, so "DOOR" equals "
// door\n" while "Door" does not equal "doors". A component without a tag matches nothing, not even
// an empty name.
TEST_F(TagNotesTest, TagMatching) {
    struct Row {
        const char* set;       // null: never set
        const char* asked;     // normalized before asking
        bool matches;
    } rows[] = {
        {" Door ", "door", true},
        {"DOOR", " door\n", true},
        {"Door", "doors", false},
        {"\xC3\x89t\xC3\xA9", "\xC3\xA9t\xC3\xA9", false}, // an accented capital is not folded
        {"\xC3\x89t\xC3\xA9", "\xC3\x89t\xC3\xA9", true},
        {nullptr, "", false},
        {nullptr, "door", false},
    };
    for (const Row& row : rows) {
        Handle<TagComponent> tag = Make<TagComponent>();
        // A null entry skips SetTag altogether, which leaves the component in its never-set state.
        if (row.set) tag->SetTag(row.set);
        EXPECT_EQ(tag->MatchesTag(Normalized(row.asked)), row.matches) << (row.set ? row.set : "(unset)");
    }
}

TEST_F(TagNotesTest, TagKeepsItsStringsAndItsNameWhenCleared) {
    Handle<TagComponent> tag = Make<TagComponent>();
    tag->SetTag("Door");
    // The ids identify the string objects, not their text, and so show whether SetTag made new
    // ones. Setting "Door" again keeps both strings. " Door " makes a new one although it trims to
    // the same text, because it differs from the stored tag as passed.
    const int64_t kept = tag->tag.GetId();
    const int64_t keptNormalized = tag->normalizedTag.GetId();
    tag->SetTag("Door");
    EXPECT_EQ(tag->tag.GetId(), kept);
    EXPECT_EQ(tag->normalizedTag.GetId(), keptNormalized);
    tag->SetTag(" Door ");
    EXPECT_NE(tag->tag.GetId(), kept);
    EXPECT_STREQ(tag->tag->CStr(), "Door");

    // The argument true asks for a copy the caller owns, which has to be released with
    // FreeFieldValues and the matching descriptor.
    FieldValue* copy = tag->GetFields(true);
    EXPECT_STREQ(copy[0].value.text, "Door");
    // Empty text is accepted, so SetFields still returns true, but the old tag stays.
    SetFieldText(copy[0], "");
    EXPECT_TRUE(tag->SetFields(copy));
    EXPECT_STREQ(tag->tag->CStr(), "Door");
    SetFieldText(copy[0], "Window");
    EXPECT_TRUE(tag->SetFields(copy));
    // Setting the field must refresh the normalized string along with the visible one, since
    // matching depends on it.
    EXPECT_TRUE(tag->MatchesTag(Normalized("window")));
    FreeFieldValues(copy, tag->GetDescriptor());

    Handle<TagComponent> unset = Make<TagComponent>();
    EXPECT_STREQ(unset->GetFields(false)[0].value.text, "");
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    // An untagged component still writes its own chunk, with one byte in it and no string chunk,
    // even in the mode that leaves notes out.
    const int32_t chunk = unset->Write(archive, -1, 1);
    EXPECT_EQ(archive->GetChunkCount(), 1);
    EXPECT_EQ(archive->GetChunkSize(chunk), 1u);
}

// Both components share one processor, and its entries keep the order in which the components were
// added: a, then b.
TEST_F(TagNotesTest, TagProcessorIndexesTaggedObjects) {
    Handle<GameObject> a = h.AddObject();
    Handle<GameObject> b = h.AddObject();
    a->AddComponent<TagComponent>()->SetTag("Key");
    b->AddComponent<TagComponent>()->SetTag("Lock");
    const Scene::ProcessorList* processors = h.scene->GetProcessorsOfType(static_cast<int32_t>(TagComponent::kTypeCode));
    ASSERT_TRUE(processors && processors->size() == 1);
    std::vector<uint64_t> owners;
    for (const ComponentEntry& entry : (*processors)[0]->GetEntries()) owners.push_back(entry.owner->GetUniqueId());
    EXPECT_EQ(owners, (std::vector<uint64_t>{a->GetUniqueId(), b->GetUniqueId()}));
}

TEST_F(TagNotesTest, NotesKeepTextAndStayOutOfExports) {
    Handle<NotesComponent> notes = Make<NotesComponent>();
    EXPECT_STREQ(notes->GetFields(false)[0].value.text, "");
    EXPECT_EQ(notes->GetDescriptor()->fields[0].label, nullptr);
    {
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        notes->Write(archive, -1, 0);
        EXPECT_EQ(archive->GetChunkCount(), 1) << "no text, no 'NTID'";
        // Reading back gives an invalid text handle rather than an empty string, so the unset
        // state survives a round trip.
        Handle<NotesComponent> back = test::ReadComponentFrom<NotesComponent>(test::ArchiveBytes(archive), h.pool);
        EXPECT_FALSE(back->text.IsValid());
    }
    notes->SetText("first");
    FieldValue* copy = notes->GetFields(true);
    // As with tags, an empty field value reports success and leaves the text alone.
    SetFieldText(copy[0], "");
    EXPECT_TRUE(notes->SetFields(copy));
    EXPECT_STREQ(notes->text->CStr(), "first");
    SetFieldText(copy[0], "second");
    EXPECT_TRUE(notes->SetFields(copy));
    EXPECT_STREQ(notes->text->CStr(), "second");
    FreeFieldValues(copy, notes->GetDescriptor());

    Handle<Archive> exported = NewObject<Archive>(h.pool);
    // In this mode Write returns a negative index instead of a chunk and must leave the archive
    // untouched.
    EXPECT_LT(notes->Write(exported, -1, 1), 0);
    EXPECT_EQ(exported->GetChunkCount(), 0);
}

} // namespace
} // namespace PL
