/*
 * Tests five component types (clickable, draggable, button, event receiver and action library)
 * through their editor fields, their archive chunks and their look-ups. The field tests take a
 * live array or a copy from GetFields, edit the copy, hand it to SetFields and then compare the
 * component's members. The chunk tests fill sequences with waits of known length, pass the
 * component through RoundTrip or a hand-built chunk tree, and turn the result back into short text
 * with Describe. Many tests first give a member a marker value, so that a read which leaves it
 * alone can be told from one which resets it.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/ActionSequence.h"
#include "engine/actions/WaitAction.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/StorageInterface.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ButtonComponent.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/actions/EventComponent.h"
#include "PointerWorld.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

// Tag of the chunk that RoundTrip puts around the component, so that writing and reading are
// exercised on a child chunk and not at the top level of the archive.
constexpr uint32_t kParent = FourCC("GOBJ");

// Sequence contents as text: "W0.5,N" for Wait 0.5 s then a Notes action.
std::string Describe(const Handle<ActionSequence>& sequence) {
    if (!sequence.IsValid()) return "<none>";
    std::string out;
    for (int32_t i = 0; i < sequence->GetActionCount(); ++i) {
        const Handle<Action> action = sequence->GetAction(i);
        if (!out.empty()) out += ",";
        // std::to_string prints six decimals, so 0.5 becomes "0.500000" and the first three
        // characters are "0.5". This holds for waits below ten seconds; 12.5 would be cut to
        // "12.".
        if (auto* wait = dynamic_cast<WaitAction*>(action.Get()))
            out += "W" + std::to_string(wait->seconds.Evaluate(sequence->GetPool())).substr(0, 3);
        else if (dynamic_cast<NotesAction*>(action.Get()))
            out += "N";
        else
            out += "?";
    }
    return out;
}

// Leaves one action in an empty sequence, or two when withNote is set.
// ExportFlagReachesEverySequence counts on exactly these numbers. Give each sequence of a
// component its own duration, or a mix-up between two of them will not show in Describe.
void Fill(const Handle<ActionSequence>& sequence, double seconds, bool withNote = false) {
    PlayHarness::AddWait(sequence, seconds);
    if (withNote) {
        Handle<NotesAction> note(sequence->AddAction(NotesAction::kTypeCode));
        note->note = StringObject::Create(sequence->GetPool(), "editor only");
    }
}

// The archive through its byte image and back, as a file would be.
Handle<Archive> ThroughImage(const Handle<Archive>& archive, int32_t pool) {
    uint64_t length = 0;
    // Write hands back a buffer that has to be released with FreeStorageBuffer. The bytes are
    // copied and the image is released before the read starts, so the new archive is built from
    // the bytes alone and cannot lean on the one that wrote them.
    uint8_t* image = archive->Write(&length);
    Handle<Archive> copy = NewObject<Archive>(pool);
    uint8_t* buffer = new uint8_t[length];
    std::memcpy(buffer, image, length);
    FreeStorageBuffer(image);
    EXPECT_TRUE(copy->Read(buffer, length));
    return copy;
}

// Writes the component under a parent chunk, rebuilds it from the image by
// its type code and returns the new one.
Handle<GameComponent> RoundTrip(const Handle<GameComponent>& component, bool exportFlag = false,
                                Handle<Archive>* written = nullptr) {
    // The copy is created in the same pool as the source component, and so are both archives.
    const int32_t pool = component->GetPool();
    Handle<Archive> archive = NewObject<Archive>(pool);
    const int32_t parent = archive->AddChunk(kParent, -1, nullptr, 0, false);
    EXPECT_GE(component->Write(archive, parent, exportFlag ? 1 : 0), 0);
    Handle<Archive> read = ThroughImage(archive, pool);
    // The caller gets the archive that was read back from the image, not the one the component
    // wrote into, so layout checks also cover the image format. It is handed over before the
    // component is read, and so is set even if creating the copy fails.
    if (written) *written = read;
    Handle<GameComponent> copy(dynamic_cast<GameComponent*>(CreateObject(component->GetTypeCode(), pool)));
    // ASSERT macros return without a value and cannot be used in a function that returns a handle.
    // A failed creation is therefore recorded here, the read is skipped, and the caller receives
    // an invalid handle.
    EXPECT_TRUE(copy.IsValid());
    if (copy.IsValid()) copy->Read(read, read->GetChild(read->FindChild(kParent, -1), 0));
    return copy;
}

// NoSoundDevice is a base class and not a member because bases are constructed before members and
// destroyed after them. It is thus in place for the whole life of the harness and the log capture.
class InteractionComponentsTest : public ::testing::Test, private test::NoSoundDevice {
protected:
    PlayHarness h;
    test::LogCapture logs;

    template <class T>
    Handle<T> Make() {
        // The factory is asked by type code and the result is cast to the wanted class, so a code
        // registered for another class gives a null pointer here and not a wrongly typed object.
        return Handle<T>(dynamic_cast<T*>(CreateObject(T::kTypeCode, h.pool)));
    }
    // A chunk tree built by hand: tag, data, children.
    struct Node {
        uint32_t tag;
        std::vector<uint8_t> data;
        std::vector<Node> children;
    };
    // Adds the node before its children, because each child needs the index of its parent chunk.
    // Children are added in vector order, and a parent of -1 makes a top-level chunk. The return
    // value is the index of the node itself, not of the last child.
    int32_t Build(const Handle<Archive>& archive, const Node& node, int32_t parent) {
        const int32_t index = archive->AddChunk(node.tag, parent, node.data.data(), node.data.size(), true);
        for (const Node& child : node.children) Build(archive, child, index);
        return index;
    }
};

// Creates each component by its type code alone, the way RoundTrip does, and checks that the
// object reports the same code. The field counts matter because the other tests index the field
// arrays by position.
TEST_F(InteractionComponentsTest, FactoriesAndDescriptors) {
    const struct {
        uint32_t code;
        const char* name;
        int32_t fields;
    } rows[] = {{FourCC("CLIK"), "Clickable", 5},
                {FourCC("DRAG"), "Draggable", 3},
                {FourCC("BUTT"), "Button", 4},
                {FourCC("EVNT"), "Event Receiver", 2},
                {FourCC("ACTL"), "Action Library", 2}};
    for (const auto& row : rows) {
        Handle<GameComponent> component(dynamic_cast<GameComponent*>(CreateObject(row.code, h.pool)));
        ASSERT_TRUE(component.IsValid()) << row.name;
        EXPECT_EQ(component->GetTypeCode(), row.code);
        ASSERT_NE(component->GetDescriptor(), nullptr);
        EXPECT_STREQ(component->GetDescriptor()->displayName, row.name);
        EXPECT_EQ(component->GetDescriptor()->Count(), row.fields);
    }
}

TEST_F(InteractionComponentsTest, InitialFieldsNameTheSequences) {
    Handle<ClickableComponent> click = Make<ClickableComponent>();
    // With false the component returns its own array, which must not be freed; with true it
    // returns a copy that the caller releases with FreeFieldValues. The array is fetched again
    // after each change to a member, since the values are filled in by the call.
    FieldValue* f = click->GetFields(false);
    EXPECT_EQ(f[0].value.i, 0);
    EXPECT_EQ(f[1].value.id, click->actions.GetId());
    EXPECT_EQ(f[2].value.id, click->dragStart.GetId());
    EXPECT_EQ(f[3].value.id, click->actions.GetId()); // "Dragging Action" is the same sequence
    EXPECT_EQ(f[4].value.id, click->dragEnd.GetId());
    EXPECT_EQ(click->actions->GetIndex(), -1);
    // "Actions" shows for types 0-5, the drag fields for 6.
    const ClassDescriptor* d = click->GetDescriptor();
    // Field 1 and field 3 show the same sequence, so the type decides which of the two is visible.
    // For a drag the first is hidden and the second shown.
    click->type = ClickableComponent::kDrag;
    f = click->GetFields(false);
    EXPECT_FALSE(IsFieldVisible(d->fields[1], f[1]));
    EXPECT_TRUE(IsFieldVisible(d->fields[3], f[3]));

    Handle<ButtonComponent> button = Make<ButtonComponent>();
    f = button->GetFields(false);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f[i].objectReferenceMode, 2);
        EXPECT_EQ(f[i].value.id, -1); // none
    }
    // The three object fields come first and the sequence is field 3. SetFields and the tests
    // below use the same positions.
    EXPECT_EQ(f[3].value.id, button->action.GetId());

    Handle<DraggableComponent> drag = Make<DraggableComponent>();
    f = drag->GetFields(false);
    EXPECT_EQ(f[0].value.id, drag->dragStart.GetId());
    EXPECT_EQ(f[1].value.id, drag->dragEnd.GetId());
    EXPECT_EQ(f[2].objectReferenceMode, 2);

    Handle<EventComponent> event = Make<EventComponent>();
    f = event->GetFields(false);
    EXPECT_EQ(f[1].value.id, event->actions.GetId());
    EXPECT_EQ(event->started, 0);
    EXPECT_EQ(event->lastEnabled, 0);
}

TEST_F(InteractionComponentsTest, SetFields) {
    Handle<ClickableComponent> click = Make<ClickableComponent>();
    FieldValue* copy = click->GetFields(true);
    // Edits go into the copy only, and the component changes when SetFields accepts it. The copy
    // stays with the caller after the call and can be edited and applied again, as the next steps
    // do.
    copy[0].value.i = ClickableComponent::kHoverOff;
    EXPECT_TRUE(click->SetFields(copy));
    EXPECT_EQ(click->type, ClickableComponent::kHoverOff);
    // Without a 'CLTP' entry nothing changes.
    for (int i = 0; i < 5; ++i) copy[i].code = FourCC("XXXX");
    copy[0].value.i = 2;
    EXPECT_FALSE(click->SetFields(copy));
    EXPECT_EQ(click->type, ClickableComponent::kHoverOff);
    FreeFieldValues(copy, click->GetDescriptor());

    Handle<GameObject> a = h.AddObject();
    Handle<GameObject> b = h.AddObject();
    Handle<ButtonComponent> button = Make<ButtonComponent>();
    copy = button->GetFields(true);
    // A field holds the object's table id, while the reference inside the component stores the
    // object's unique id. SetFields translates one into the other, and GetFields translates back,
    // which the check after the copy is freed confirms.
    copy[0].value.id = a.GetId();
    copy[2].value.id = b.GetId();
    EXPECT_TRUE(button->SetFields(copy));
    EXPECT_EQ(button->idleObject->GetValue(), a->GetUniqueId());
    // The hover field was left at -1, its value for no object, and that is stored as a unique id
    // of 0.
    EXPECT_EQ(button->hoverObject->GetValue(), 0u);
    EXPECT_EQ(button->downObject->GetValue(), b->GetUniqueId());
    FreeFieldValues(copy, button->GetDescriptor());
    EXPECT_EQ(button->GetFields(false)[2].value.id, b.GetId());

    Handle<DraggableComponent> drag = Make<DraggableComponent>();
    copy = drag->GetFields(true);
    copy[2].value.id = b.GetId();
    EXPECT_TRUE(drag->SetFields(copy));
    EXPECT_EQ(drag->region->GetValue(), b->GetUniqueId());
    FreeFieldValues(copy, drag->GetDescriptor());

    Handle<EventComponent> event = Make<EventComponent>();
    copy = event->GetFields(true);
    copy[0].value.i = EventComponent::kDisabled;
    EXPECT_TRUE(event->SetFields(copy));
    EXPECT_EQ(event->eventType, EventComponent::kDisabled);
    // Only the second entry gets a foreign code here, and the first still carries a valid new
    // type. The type must stay kDisabled all the same: SetFields either takes the whole array or
    // leaves the component as it was.
    copy[1].code = FourCC("XXXX");
    copy[0].value.i = EventComponent::kIdle;
    EXPECT_FALSE(event->SetFields(copy));
    EXPECT_EQ(event->eventType, EventComponent::kDisabled);
    FreeFieldValues(copy, event->GetDescriptor());
}

TEST_F(InteractionComponentsTest, ChunksRoundTrip) {
    Handle<ClickableComponent> click = Make<ClickableComponent>();
    click->type = ClickableComponent::kDrag;
    // The durations 0.5, 1.5 and 2.5 differ so that sequences read back in the wrong order would
    // fail the comparison.
    Fill(click->actions, 0.5);
    Fill(click->dragStart, 1.5);
    Fill(click->dragEnd, 2.5);
    Handle<ClickableComponent> clickCopy(RoundTrip(Handle<GameComponent>(click)));
    EXPECT_EQ(clickCopy->type, ClickableComponent::kDrag);
    EXPECT_EQ(Describe(clickCopy->actions), "W0.5");
    EXPECT_EQ(Describe(clickCopy->dragStart), "W1.5");
    EXPECT_EQ(Describe(clickCopy->dragEnd), "W2.5");

    Handle<DraggableComponent> drag = Make<DraggableComponent>();
    // The value needs 37 bits. If the reference were cut to 32 bits on its way through the chunk,
    // 0x34567890 would come back.
    drag->region->SetValue(0x1234567890ull);
    Fill(drag->dragStart, 1.0);
    Fill(drag->dragEnd, 2.0);
    Handle<DraggableComponent> dragCopy(RoundTrip(Handle<GameComponent>(drag)));
    EXPECT_EQ(dragCopy->region->GetValue(), 0x1234567890ull);
    EXPECT_EQ(Describe(dragCopy->dragStart), "W1.0");
    EXPECT_EQ(Describe(dragCopy->dragEnd), "W2.0");

    Handle<ButtonComponent> button = Make<ButtonComponent>();
    button->idleObject->SetValue(11);
    // kThis is a reserved reference value and not the id of an object; it has to come back
    // unchanged, without being resolved during the save.
    button->hoverObject->SetValue(GameObjectReference::kThis);
    button->downObject->SetValue(33);
    Fill(button->action, 3.0);
    Handle<ButtonComponent> buttonCopy(RoundTrip(Handle<GameComponent>(button)));
    EXPECT_EQ(buttonCopy->idleObject->GetValue(), 11u);
    EXPECT_EQ(buttonCopy->hoverObject->GetValue(), GameObjectReference::kThis);
    EXPECT_EQ(buttonCopy->downObject->GetValue(), 33u);
    EXPECT_EQ(Describe(buttonCopy->action), "W3.0");

    Handle<EventComponent> event = Make<EventComponent>();
    event->eventType = EventComponent::kTrigger;
    // Both flags are set to 1 so that the zeros in the copy prove they were left out of the chunk;
    // with the initial zeros the checks would pass either way.
    event->started = 1;
    event->lastEnabled = 1;
    Fill(event->actions, 4.0);
    Handle<EventComponent> eventCopy(RoundTrip(Handle<GameComponent>(event)));
    EXPECT_EQ(eventCopy->eventType, EventComponent::kTrigger);
    EXPECT_EQ(eventCopy->started, 0); // run-time state is not saved
    EXPECT_EQ(eventCopy->lastEnabled, 0);
    EXPECT_EQ(Describe(eventCopy->actions), "W4.0");

    Handle<ActionLibraryComponent> library = Make<ActionLibraryComponent>();
    Fill(library->AddEntry("Open Door"), 5.0);
    // An empty name is a valid entry. Names are stored with their NUL, so its chunk still has one
    // byte of data, which sets it apart from the entry without data that the library skips when
    // reading.
    Fill(library->AddEntry(""), 6.0);
    Handle<ActionLibraryComponent> libraryCopy(RoundTrip(Handle<GameComponent>(library)));
    ASSERT_EQ(libraryCopy->GetEntryCount(), 2);
    EXPECT_STREQ(libraryCopy->names[0]->CStr(), "Open Door");
    EXPECT_STREQ(libraryCopy->names[1]->CStr(), "");
    EXPECT_EQ(Describe(libraryCopy->sequences[0]), "W5.0");
    EXPECT_EQ(Describe(libraryCopy->sequences[1]), "W6.0");
}

TEST_F(InteractionComponentsTest, ChunkLayout) {
    // The byte forms other tools read: tags, sizes and child order.
    Handle<Archive> archive;
    Handle<ClickableComponent> click = Make<ClickableComponent>();
    click->type = 3;
    RoundTrip(Handle<GameComponent>(click), false, &archive);
    int32_t chunk = archive->FindChunk(FourCC("CLIK"), 0);
    // The data is the type as four bytes. The main sequence is a direct child, while the two drag
    // sequences sit inside their own DRGS and DRGE chunks, because all sequence chunks carry the
    // same tag and could not be told apart otherwise.
    EXPECT_EQ(archive->GetChunkSize(chunk), 4u);
    EXPECT_EQ(archive->GetChildTag(chunk, 0), ActionSequence::kChunkTag);
    EXPECT_EQ(archive->GetChildTag(chunk, 1), FourCC("DRGS"));
    EXPECT_EQ(archive->GetChildTag(chunk, 2), FourCC("DRGE"));
    EXPECT_EQ(archive->GetChunkSize(archive->GetChild(chunk, 1)), 1u);

    RoundTrip(Handle<GameComponent>(Make<DraggableComponent>()), false, &archive);
    chunk = archive->FindChunk(FourCC("DRAG"), 0);
    EXPECT_EQ(archive->GetChunkSize(chunk), 1u);
    EXPECT_EQ(archive->GetChildTag(chunk, 0), FourCC("DRCR"));
    // The region is a 64-bit unique id, hence eight bytes. It comes before DRAI, which holds both
    // sequences as its children.
    EXPECT_EQ(archive->GetChunkSize(archive->GetChild(chunk, 0)), 8u);
    EXPECT_EQ(archive->GetChildTag(chunk, 1), FourCC("DRAI"));
    EXPECT_EQ(archive->GetChildCount(archive->GetChild(chunk, 1)), 2);

    RoundTrip(Handle<GameComponent>(Make<ButtonComponent>()), false, &archive);
    chunk = archive->FindChunk(FourCC("BUTT"), 0);
    const uint32_t order[] = {FourCC("IDLE"), FourCC("HOVR"), FourCC("DOWN"), FourCC("ACTN")};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(archive->GetChildTag(chunk, i), order[i]);

    Handle<ActionLibraryComponent> library = Make<ActionLibraryComponent>();
    library->AddEntry("Go");
    RoundTrip(Handle<GameComponent>(library), false, &archive);
    chunk = archive->FindChunk(FourCC("ALNI"), 0);
    EXPECT_EQ(archive->GetChunkSize(chunk), 3u); // "Go" and its NUL
}

TEST_F(InteractionComponentsTest, ExportFlagReachesEverySequence) {
    Handle<ClickableComponent> click = Make<ClickableComponent>();
    Fill(click->actions, 1, true);
    Fill(click->dragStart, 1, true);
    Fill(click->dragEnd, 1, true);
    Handle<DraggableComponent> drag = Make<DraggableComponent>();
    Fill(drag->dragStart, 1, true);
    Fill(drag->dragEnd, 1, true);
    Handle<ButtonComponent> button = Make<ButtonComponent>();
    Fill(button->action, 1, true);
    Handle<EventComponent> event = Make<EventComponent>();
    Fill(event->actions, 1, true);
    Handle<ActionLibraryComponent> library = Make<ActionLibraryComponent>();
    Fill(library->AddEntry("a"), 1, true);
    Fill(library->AddEntry("b"), 1, true);
    const struct {
        Handle<GameComponent> component;
        int sequences;
    } rows[] = {{Handle<GameComponent>(click), 3},
                {Handle<GameComponent>(drag), 2},
                {Handle<GameComponent>(button), 1},
                {Handle<GameComponent>(event), 1},
                {Handle<GameComponent>(library), 2}};
    for (const auto& row : rows) {
        for (bool exporting : {false, true}) {
            Handle<Archive> archive;
            Handle<GameComponent> copy = RoundTrip(row.component, exporting, &archive);
            // The count is checked first with ASSERT because the loop below looks up the n-th
            // sequence chunk, which is only there if the count is right.
            ASSERT_EQ(archive->CountChunks(ActionSequence::kChunkTag), row.sequences);
            // The note is editor-only: gone from every exported sequence.
            for (int32_t n = 0; n < row.sequences; ++n) {
                const int32_t sequence = archive->FindChunk(ActionSequence::kChunkTag, n);
                // Each sequence was filled with a wait and a note, so it has two children in a
                // normal save and one, the wait, in an export.
                EXPECT_EQ(archive->GetChildCount(sequence), exporting ? 1 : 2)
                    << row.component->GetDescriptor()->displayName << " sequence " << n;
            }
        }
    }
}

TEST_F(InteractionComponentsTest, OlderDragFormLoadsBothSequencesAndNoRegion) {
    Handle<DraggableComponent> source = Make<DraggableComponent>();
    Fill(source->dragStart, 1.0);
    Fill(source->dragEnd, 2.0);
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(FourCC("DRAG"), -1, &zero, 1, true);
    // The sequences are written straight under DRAG, with neither DRCR nor DRAI. This has to be
    // built by hand, because the component's own Write produces the newer form.
    source->dragStart->Write(archive, chunk, false);
    source->dragEnd->Write(archive, chunk, false);
    Handle<Archive> read = ThroughImage(archive, h.pool);
    Handle<DraggableComponent> drag = Make<DraggableComponent>();
    // The marker 77 shows that reading the older form leaves the region alone and does not clear
    // it. The fresh component below shows what a normal load then yields, which is 0.
    drag->region->SetValue(77);
    drag->Read(read, read->FindChunk(FourCC("DRAG"), 0));
    EXPECT_EQ(Describe(drag->dragStart), "W1.0");
    EXPECT_EQ(Describe(drag->dragEnd), "W2.0");
    EXPECT_EQ(drag->region->GetValue(), 77u); // the older form has no region to read
    Handle<DraggableComponent> fresh = Make<DraggableComponent>();
    fresh->Read(read, read->FindChunk(FourCC("DRAG"), 0));
    EXPECT_EQ(fresh->region->GetValue(), 0u);
}

TEST_F(InteractionComponentsTest, ShortAndMissingChunks) {
    using Node = InteractionComponentsTest::Node;
    const std::vector<uint8_t> shortRef = {1, 2, 3, 4};
    // The tag of the tree's root is also the type code from which the loop creates the component,
    // so a row must start with the component's own chunk. Each check compares against the marker
    // values the loop sets before reading: type 4, region 77 and a wait of 9 seconds.
    const struct {
        const char* name;
        Node tree;
        std::function<void(const Handle<GameComponent>&)> check;
    } rows[] = {
        // The type is taken only when the chunk has it: a short or empty
        // chunk keeps the type the component had.
        {"CLIK of 2 bytes", {FourCC("CLIK"), {3, 0}, {}},
         [](const Handle<GameComponent>& c) { EXPECT_EQ(Handle<ClickableComponent>(c)->type, 4); }},
        {"CLIK without data", {FourCC("CLIK"), {}, {}},
         [](const Handle<GameComponent>& c) { EXPECT_EQ(Handle<ClickableComponent>(c)->type, 4); }},
        {"EVNT of 2 bytes", {FourCC("EVNT"), {3, 0}, {}},
         [](const Handle<GameComponent>& c) { EXPECT_EQ(Handle<EventComponent>(c)->eventType, 4); }},
        {"EVNT without data", {FourCC("EVNT"), {}, {}},
         [](const Handle<GameComponent>& c) { EXPECT_EQ(Handle<EventComponent>(c)->eventType, 4); }},
        {"EVNT of 4 bytes", {FourCC("EVNT"), {2, 0, 0, 0}, {}},
         [](const Handle<GameComponent>& c) { EXPECT_EQ(Handle<EventComponent>(c)->eventType, 2); }},
        // 'DRCR' alone decides the form: a 'DRAI' without it is the older
        // form, which has no region to read.
        {"DRAI without DRCR", {FourCC("DRAG"), {0}, {{FourCC("DRAI"), {0}, {}}}},
         [](const Handle<GameComponent>& c) { EXPECT_EQ(Handle<DraggableComponent>(c)->region->GetValue(), 77u); }},
        {"DRCR of 4 bytes",
         {FourCC("DRAG"), {0}, {{FourCC("DRCR"), shortRef, {}}, {FourCC("DRAI"), {0}, {}}}},
         [](const Handle<GameComponent>& c) { EXPECT_EQ(Handle<DraggableComponent>(c)->region->GetValue(), 0u); }},
        {"IDLE of 4 bytes, no ACTN",
         {FourCC("BUTT"), {0}, {{FourCC("IDLE"), shortRef, {}}, {FourCC("HOVR"), {5, 0, 0, 0, 0, 0, 0, 0}, {}}}},
         [](const Handle<GameComponent>& c) {
             Handle<ButtonComponent> b(c);
             // A reference chunk shorter than eight bytes counts as 0; its four bytes are not used
             // as a partial id. The full HOVR chunk beside it reads as 5, low byte first, and
             // DOWN, which is absent, gives 0.
             EXPECT_EQ(b->idleObject->GetValue(), 0u);
             EXPECT_EQ(b->hoverObject->GetValue(), 5u);
             EXPECT_EQ(b->downObject->GetValue(), 0u);
             // An empty, valid sequence, whatever it held before.
             ASSERT_TRUE(b->action.IsValid());
             EXPECT_EQ(b->action->GetActionCount(), 0);
             EXPECT_EQ(b->action->GetIndex(), -1);
         }},
        {"CLIK without DRGS and DRGE", {FourCC("CLIK"), {6, 0, 0, 0}, {}},
         [](const Handle<GameComponent>& c) {
             Handle<ClickableComponent> k(c);
             EXPECT_EQ(k->type, 6);
             // A clickable differs here from a button: without DRGS its drag sequence is left as
             // it was, whereas a button without ACTN ends up with an empty one.
             EXPECT_EQ(Describe(k->dragStart), "W9.0"); // keeps its contents
         }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        const int32_t chunk = Build(archive, row.tree, -1);
        Handle<GameComponent> component(dynamic_cast<GameComponent*>(CreateObject(row.tree.tag, h.pool)));
        ASSERT_TRUE(component.IsValid());
        // The markers go in before the read. Just one of these casts succeeds for a given row, and
        // the others give null and are passed over.
        if (auto* b = dynamic_cast<ButtonComponent*>(component.Get())) Fill(b->action, 9.0);
        if (auto* k = dynamic_cast<ClickableComponent*>(component.Get())) {
            k->type = 4;
            Fill(k->dragStart, 9.0);
        }
        if (auto* e = dynamic_cast<EventComponent*>(component.Get())) e->eventType = 4;
        if (auto* d = dynamic_cast<DraggableComponent*>(component.Get())) d->region->SetValue(77);
        component->Read(archive, chunk);
        row.check(component);
    }
}

// ---- Action library ----

// The inspector's copy of the rows, with the row arrays flagged changed.
struct Rows {
    explicit Rows(const Handle<ActionLibraryComponent>& library)
        : library(library), values(library->GetFields(true)) {}
    ~Rows() { FreeFieldValues(values, library->GetDescriptor()); }
    Rows(const Rows&) = delete;
    Rows& operator=(const Rows&) = delete;
    FieldValue& Names() { return values[0]; }
    FieldValue& Ids() { return values[1]; }
    // Sets both counts together, as element n of one array belongs to element n of the other. It
    // allocates nothing; the arrays have room beyond their count, so a new row's elements can be
    // filled in directly after the call.
    void Resize(int32_t n) {
        Names().elementCount = n;
        Ids().elementCount = n;
    }
    // Sets or clears the flag on the names array alone. That one flag decides whether SetFields
    // takes over the rows, ids included, and the result is false when it is clear.
    bool Apply(bool flag = true) {
        Names().changed = flag ? 1 : 0;
        return library->SetFields(values);
    }
    Handle<ActionLibraryComponent> library;
    FieldValue* values;
};

TEST_F(InteractionComponentsTest, LibraryLookUps) {
    Handle<ActionLibraryComponent> library = Make<ActionLibraryComponent>();
    Handle<ActionSequence> first = library->AddEntry("Open");
    // Equal to the first name once case is ignored. Look-ups return the earliest match, so even
    // the exact text "OPEN" finds entry 0 and this entry cannot be reached by name.
    library->AddEntry("OPEN");
    Handle<ActionSequence> close = library->AddEntry("close door");
    EXPECT_EQ(library->FindSequence("open"), first);
    EXPECT_EQ(library->FindSequence("OPEN"), first);
    EXPECT_EQ(library->FindSequenceIndex("oPeN"), 0);
    EXPECT_EQ(library->FindSequence("CLOSE DOOR"), close);
    EXPECT_EQ(library->FindSequenceIndex("close door"), 2);
    // The whole name has to match; a prefix of "close door" is not enough.
    EXPECT_FALSE(library->FindSequence("close").IsValid());
    EXPECT_EQ(library->FindSequenceIndex("missing"), -1);
    EXPECT_EQ(library->FindSequenceIndex(nullptr), -1);
    EXPECT_FALSE(library->FindSequence(nullptr).IsValid());
    // Only ASCII letters fold.
    library->AddEntry("\xC3\x89t\xC3\xA9");
    // The stored name begins with the bytes C3 89 and the one looked up with C3 A9, the UTF-8
    // forms of the capital and small accented letter. Since bytes outside ASCII are compared as
    // they are, the names differ.
    EXPECT_EQ(library->FindSequenceIndex("\xC3\xA9t\xC3\xA9"), -1);
}

TEST_F(InteractionComponentsTest, LibraryRowEdits) {
    Handle<ActionLibraryComponent> library = Make<ActionLibraryComponent>();
    library->AddEntry("a");
    Handle<ActionSequence> b = library->AddEntry("b");
    Fill(b, 1.0);
    {
        // Adding a row appends an empty sequence; the id in the new row is
        // not used.
        Rows rows(library);
        rows.Resize(3);
        SetFieldText(rows.Names().value.elements[2], "c");
        // If the id were honoured, rows 1 and 2 would share one sequence and an edit to either
        // would change both.
        rows.Ids().value.elements[2].value.id = b.GetId();
        EXPECT_TRUE(rows.Apply());
        ASSERT_EQ(library->GetEntryCount(), 3);
        EXPECT_STREQ(library->names[2]->CStr(), "c");
        EXPECT_NE(library->sequences[2], b);
        EXPECT_EQ(library->sequences[2]->GetActionCount(), 0);
        EXPECT_EQ(library->sequences[1], b);
    }
    {
        // Without a changed flag nothing happens, whatever the rows say.
        Rows rows(library);
        rows.Resize(1);
        SetFieldText(rows.Names().value.elements[0], "renamed");
        EXPECT_FALSE(rows.Apply(false));
        EXPECT_EQ(library->GetEntryCount(), 3);
        EXPECT_STREQ(library->names[0]->CStr(), "a");
    }
    {
        // Moved rows keep their own sequences.
        Rows rows(library);
        // A move has to swap the names and the ids alike. The id is what ties a row to its
        // sequence, so swapping the names alone would rename the two entries instead.
        std::swap(rows.Names().value.elements[0], rows.Names().value.elements[1]);
        std::swap(rows.Ids().value.elements[0], rows.Ids().value.elements[1]);
        EXPECT_TRUE(rows.Apply());
        EXPECT_STREQ(library->names[0]->CStr(), "b");
        EXPECT_EQ(library->sequences[0], b);
        EXPECT_STREQ(library->names[1]->CStr(), "a");
    }
    // Removing the last row releases its sequence.
    const int64_t lastId = library->sequences[2].GetId();
    {
        Rows rows(library);
        rows.Resize(2);
        EXPECT_TRUE(rows.Apply());
    }
    EXPECT_EQ(library->GetEntryCount(), 2);
    EXPECT_FALSE(ObjectTable::Instance().IsValidId(lastId));
    // The component's own array no longer lists it.
    EXPECT_EQ(library->GetFields(false)[0].elementCount, 2);
}

TEST_F(InteractionComponentsTest, LibraryUndoOfRowRemovalGetsAValidSequence) {
    Handle<ActionLibraryComponent> library = Make<ActionLibraryComponent>();
    library->AddEntry("keep");
    library->AddEntry("gone");
    Rows before(library); // what undo puts back
    {
        Rows rows(library);
        rows.Resize(1);
        EXPECT_TRUE(rows.Apply());
    }
    // Makes sure the case is the intended one: the snapshot's second id must be dead by now, or
    // restoring it would prove nothing.
    ASSERT_FALSE(ObjectTable::Instance().IsValidId(before.Ids().value.elements[1].value.id));
    EXPECT_TRUE(before.Apply());
    ASSERT_EQ(library->GetEntryCount(), 2);
    // The row comes back with its name and a newly made empty sequence. The removed sequence
    // itself is not brought back, and the round trip below shows that the restored entry can be
    // saved and loaded.
    ASSERT_TRUE(library->sequences[1].IsValid());
    EXPECT_EQ(library->sequences[1]->GetActionCount(), 0);
    EXPECT_STREQ(library->names[1]->CStr(), "gone");
    Handle<ActionLibraryComponent> copy(RoundTrip(Handle<GameComponent>(library)));
    ASSERT_EQ(copy->GetEntryCount(), 2);
    EXPECT_STREQ(copy->names[1]->CStr(), "gone");

    // An id naming a live object of another class is no sequence either.
    Handle<GameObject> object = h.AddObject();
    Rows rows(library);
    rows.Ids().value.elements[0].value.id = object.GetId();
    EXPECT_TRUE(rows.Apply());
    ASSERT_TRUE(library->sequences[0].IsValid());
    EXPECT_NE(library->sequences[0].GetId(), object.GetId());
    EXPECT_EQ(library->sequences[0]->GetActionCount(), 0);
}

TEST_F(InteractionComponentsTest, LibraryReadSkipsBadEntriesAndStopsAt256) {
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    const uint8_t zero = 0;
    const int32_t chunk = archive->AddChunk(FourCC("ACTL"), -1, &zero, 1, true);
    Handle<ActionSequence> sequence = h.NewSequence();
    Fill(sequence, 1.0);
    // The size is passed separately from the name so that a test can leave out the NUL or store no
    // data at all. "first" with size 6 includes its NUL, while "unterminated" with size 5 is cut
    // to "unter" without one.
    auto entry = [&](const char* name, size_t size, bool child) {
        const int32_t e = archive->AddChunk(FourCC("ALNI"), chunk, name, size, true);
        if (child) sequence->Write(archive, e, false);
    };
    entry("first", 6, true);
    entry("", 0, true);          // no data
    entry("nochild", 8, false);  // no sequence
    archive->AddChunk(FourCC("XXXX"), chunk, "x", 1, true);
    entry("unterminated", 5, true); // "unter", bounded by the chunk
    entry("last", 5, true);
    Handle<ActionLibraryComponent> library = Make<ActionLibraryComponent>();
    // Reading replaces the entries the library had, so "old" must not be among the three that
    // remain.
    library->AddEntry("old");
    library->Read(archive, chunk);
    ASSERT_EQ(library->GetEntryCount(), 3);
    EXPECT_STREQ(library->names[0]->CStr(), "first");
    EXPECT_STREQ(library->names[1]->CStr(), "unter");
    EXPECT_STREQ(library->names[2]->CStr(), "last");
    EXPECT_EQ(Describe(library->sequences[2]), "W1.0");

    // A damaged file with 300 entries: 256 are kept, the rest logged.
    for (int i = 0; i < 297; ++i) entry("many", 5, true);
    library->Read(archive, chunk);
    EXPECT_EQ(library->GetEntryCount(), ActionLibraryComponent::kMaxEntries);
    EXPECT_TRUE(test::LogCapture::Contains("44 skipped"));
    FieldValue* copy = library->GetFields(true);
    EXPECT_EQ(copy[0].elementCount, 256);
    EXPECT_STREQ(copy[0].value.elements[255].value.text, "many");
    FreeFieldValues(copy, library->GetDescriptor());
    // A full library refuses a new entry by returning an invalid handle, so callers have to check
    // the result before filling it.
    EXPECT_FALSE(library->AddEntry("one more").IsValid());
}

TEST_F(InteractionComponentsTest, ClickableAndEventLookUpsKeepComponentOrder) {
    Handle<GameObject> object = h.AddObject();
    Handle<ClickableComponent> first = object->AddComponent<ClickableComponent>();
    Handle<EventComponent> event = object->AddComponent<EventComponent>();
    Handle<ClickableComponent> second = object->AddComponent<ClickableComponent>();
    // The vector starts with an unrelated component in it. The look-up must clear it first, or the
    // size would be 3 and not 2; the same vector is then reused for the event look-up.
    std::vector<Handle<GameComponent>> out{Handle<GameComponent>(event)};
    object->GetClickableComponents(out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].GetId(), first.GetId());
    EXPECT_EQ(out[1].GetId(), second.GetId());
    object->GetEventComponents(out);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].GetId(), event.GetId());
    // With two clickables on the object, GetComponent returns the one added first, and for a type
    // the object does not have it returns an invalid handle.
    EXPECT_EQ(object->GetComponent<ClickableComponent>(), first);
    EXPECT_FALSE(object->GetComponent<ButtonComponent>().IsValid());
}

} // namespace
} // namespace PL
