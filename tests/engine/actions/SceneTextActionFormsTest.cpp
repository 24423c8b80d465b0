// The stored forms and summaries of the scene, text, dialogue, save-menu and
// animation actions: round trips, byte layouts against chunk-by-chunk
// fixtures, older layouts, missing children, and records cut short.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "engine/actions/AnimateAction.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/text/SetupSaveGameUIAction.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"

namespace PL {
namespace {

using test::PlayHarness;

// CreateObject can build any registered class. The cast turns an object that is not an action into
// a null handle, which callers detect with IsValid().
Handle<Action> MakeAction(uint32_t code, int32_t pool) {
    return Handle<Action>(dynamic_cast<Action*>(CreateObject(code, pool)));
}

// Both handles refer to the same object, so fields set through the result show in the original;
// the row setters below depend on that. T must match the type code the action was made from.
template <class T>
Handle<T> As(const Handle<Action>& action) {
    return Handle<T>(action);
}

// Writes the action as a root chunk (parent -1) of a fresh archive and returns the archive's
// bytes. Nothing else is in that archive, so two results can be compared byte for byte.
std::vector<uint8_t> Written(const Handle<Action>& action) {
    Handle<Archive> archive = NewObject<Archive>(action->GetPool());
    action->Write(archive, -1, false);
    return ImageOf(*archive);
}

// Used for failure messages: it turns an image back into readable chunks, so that a mismatch shows
// which tag differs instead of two runs of bytes.
std::string Dump(const std::vector<uint8_t>& image, int32_t pool) {
    Handle<Archive> archive = NewObject<Archive>(pool);
    ReadImage(*archive, image);
    return DumpArchive(*archive);
}

// Reading starts from a newly created action, so whatever Read leaves alone keeps the value a new
// action has. Several tests below depend on this when they compare with a fresh action.
Handle<Action> ReadBack(uint32_t code, const Handle<Archive>& archive, int32_t chunk) {
    Handle<Action> action = MakeAction(code, archive->GetPool());
    action->Read(archive, chunk);
    return action;
}

// Loads the image first and then reads its first root chunk. The images used here hold a single
// root, so index 0 is the action.
Handle<Action> ReadBack(uint32_t code, const std::vector<uint8_t>& image, int32_t pool) {
    Handle<Archive> archive = NewObject<Archive>(pool);
    EXPECT_TRUE(ReadImage(*archive, image));
    return ReadBack(code, archive, archive->GetChild(-1, 0));
}

// Compares two actions through the field list the inspector uses. The descriptor is taken from `a`
// and applied to both, so both must be of the same class.
void ExpectSameFields(const Handle<Action>& a, const Handle<Action>& b) {
    const ClassDescriptor* descriptor = a->GetDescriptor();
    // Passing true gives the caller its own copies, which have to be released with FreeFieldValues
    // and the matching descriptor. Calls with false elsewhere in this file release nothing.
    FieldValue* x = a->GetFields(true);
    FieldValue* y = b->GetFields(true);
    for (int32_t i = 0; i < descriptor->Count(); ++i) {
        SCOPED_TRACE(TagText(descriptor->fields[i].code));
        EXPECT_EQ(x[i].boundVariable, y[i].boundVariable);
        EXPECT_EQ(x[i].boundVariableOwner, y[i].boundVariableOwner);
        EXPECT_EQ(x[i].constantOnly, y[i].constantOnly);
        // Text is compared by content, since each copy has its own storage. Other values are
        // compared over the full 16 bytes whatever their type, so bytes a type does not use must
        // match too.
        if (x[i].valueIsText) {
            EXPECT_STREQ(FieldText(x[i]), FieldText(y[i]));
        } else {
            EXPECT_EQ(0, std::memcmp(x[i].value.bytes, y[i].value.bytes, 16));
        }
    }
    FreeFieldValues(x, descriptor);
    FreeFieldValues(y, descriptor);
}

// Fixture bytes of a bound or constant value field.
std::vector<uint8_t> Field(uint64_t variable, uint64_t owner) {
    // The first 8 bytes are the variable id. The other 8 are the owner id for a bound field, or
    // the bits of the number for a constant.
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), &variable, 8);
    std::memcpy(out.data() + 8, &owner, 8);
    return out;
}
// A variable id of 0 marks a constant. Constant(2.0), for instance, is eight zero bytes followed
// by the bits 0x4000000000000000 in the machine's own byte order.
std::vector<uint8_t> Constant(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return Field(0, bits);
}
// Overwrites bytes in place and does not grow the vector, so `at` plus the size of T must fit. T
// also sets the width: a uint64_t put at 104 covers bytes 104 to 111.
template <class T>
void Put(std::vector<uint8_t>& out, size_t at, const T& value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

// A scene with variables, a named object with its own variable, a text
// database with two keys and a dialog label.
class SceneTextFormsTest : public ::testing::Test {
protected:
    // `hp` belongs to the scene and `own` to the crate, so the tests can bind fields with and
    // without an owner id.
    void SetUp() override {
        hp = h.scene->variables->SetValue("hp", 3.0);
        crate = h.AddObject();
        crate->SetName("Crate");
        own = crate->GetVariables()->SetValue("own", 1.0);
        h.root->GetTextDatabase()->SetText("greeting", "Hello");
    }
    // An owner of 0 means a scene variable. A variable of an object needs that object's id, as in
    // Bound(own, id) for the crate.
    ValueField Bound(uint64_t id, uint64_t owner = 0) const {
        ValueField field;
        field.Set(id, owner, h.pool, 0.0);
        return field;
    }
    // The image of one root chunk built by the fixture builder.
    std::vector<uint8_t> Build(const std::function<void(ChunkBuilder&)>& build) const {
        // The archive is new for each call, and its image is taken only after the callback has
        // added its chunks.
        Handle<Archive> archive = NewObject<Archive>(h.pool);
        ChunkBuilder b(archive);
        build(b);
        return ImageOf(*archive);
    }
    // Checks the writer against bytes put together by hand. A round trip alone would miss a tag or
    // an order that the reader and the writer both have wrong in the same way.
    void ExpectLayout(const Handle<Action>& action, const std::function<void(ChunkBuilder&)>& build) const {
        const std::vector<uint8_t> fixture = Build(build);
        EXPECT_EQ(Written(action), fixture) << Dump(Written(action), h.pool) << "\n---\n" << Dump(fixture, h.pool);
    }

    PlayHarness h;
    // Declared after the harness, so this handle is released before the harness is destroyed.
    Handle<GameObject> crate;
    uint64_t hp = 0, own = 0;
};

// Each row fills an action, which is then written, read into a new action and written again.
// Fields and bytes are both compared, because a field can show a value in another form than the
// stored one, such as a list index for a name.
TEST_F(SceneTextFormsTest, EveryClassRoundTrips) {
    struct Row {
        uint32_t code;
        std::function<void(const Handle<Action>&)> set;
    };
    const uint64_t id = crate->GetUniqueId();
    const Row rows[] = {
        // Scenes, text, save UI, animation
        {ChangeSceneAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<ChangeSceneAction>(a);
             x->sceneName = StringObject::Create(h.pool, "Hall.pls");
             x->Preload();
             // A new action waits, so 0 is the value that differs from the default and proves the
             // flag was stored.
             x->waitFlag = 0;
         }},
        {SpawnSnippetAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SpawnSnippetAction>(a);
             x->snippet = h.root->assetDatabase->FindOrAddEmpty<SnippetAsset>("Crate.snip");
             // One coordinate is bound and the other constant, so both forms of a value field pass
             // through the file.
             x->x = Bound(hp);
             x->y = ValueField::Constant(-4.5);
         }},
        {DestroyObjectAction::kTypeCode,
         [&](const Handle<Action>& a) { As<DestroyObjectAction>(a)->target->SetValue(GameObjectReference::kParent); }},
        {SetParentAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetParentAction>(a);
             x->target->SetValue(GameObjectReference::kCurrent);
             // A real object id here and a special reference in the line above: both must survive
             // as plain 64-bit values.
             x->newParent->SetValue(id);
         }},
        {SetTextAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetTextAction>(a);
             x->target->SetValue(id);
             x->textKey = "greeting";
             x->waitFlag = 1;
         }},
        {DialogAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<DialogAction>(a);
             x->target->SetValue(GameObjectReference::kThis);
             x->operation = DialogAction::kJumpToLabel;
             // The variable belongs to the crate, so the owner id has to travel along with the
             // variable id.
             x->choice = Bound(own, id);
             x->label = StringObject::Create(h.pool, "Ending");
         }},
        {SetupSaveGameUIAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetupSaveGameUIAction>(a);
             x->slot = Bound(hp);
             // The three references get three different values, so a reader that swaps two of them
             // is caught.
             x->filledObject->SetValue(id);
             x->emptyObject->SetValue(GameObjectReference::kThis);
             x->timeStampBox->SetValue(GameObjectReference::kCurrent);
         }},
        {AnimateAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<AnimateAction>(a);
             // The numbers differ from one another and from the defaults, and the eight colour
             // channels below are all distinct, so a field read from a neighbour's place shows up.
             x->targetProperty = 5;
             x->curve = 7;
             x->loopType = 2;
             x->duration = Bound(hp);
             x->startValue = ValueField::Constant(-1.0);
             x->endValue = Bound(own, id);
             x->startColor = Color{0.1f, 0.2f, 0.3f, 0.4f};
             x->endColor = Color{0.5f, 0.6f, 0.7f, 0.8f};
             x->waitFlag = 1;
             x->target->SetValue(id);
             // This binding matches the one in `endValue`; the two are told apart by their own
             // tags in the layout test.
             x->targetVariable = Bound(own, id);
             x->mode = 1;
             x->animateWhenDisabled = 1;
         }},
        {SetAnimationFrameAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetAnimationFrameAction>(a);
             x->target->SetValue(GameObjectReference::kThis);
             x->frame = Bound(hp);
             x->command = SetAnimationFrameAction::kSetFrame;
             // A new action has clip -1. The clip is stored as an index, so 3 can be written and
             // read back without an object that has such a clip.
             x->clip = 3;
         }},
        {SetTextDatabaseAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<SetTextDatabaseAction>(a);
             // No database of this name is created in this test. The action stores the text
             // itself, so the name has to come back even though it is not on the list.
             x->databaseName = "French";
             x->setType = 1;
         }},
        {PaginateTextAction::kTypeCode,
         [&](const Handle<Action>& a) {
             auto x = As<PaginateTextAction>(a);
             x->textKey = "greeting";
             x->textBox->SetValue(GameObjectReference::kThis);
             // Waiting is the default for this action as well, so the flag is cleared to make it
             // differ.
             x->waitFlag = 0;
             x->clickToContinue->SetValue(id);
             x->blockClicks = 1;
             x->setText = 1;
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(TagText(row.code));
        Handle<Action> action = MakeAction(row.code, h.pool);
        // A fatal check, because the setter uses the action without looking at the handle again.
        ASSERT_TRUE(action.IsValid());
        row.set(action);
        const std::vector<uint8_t> image = Written(action);
        Handle<Action> back = ReadBack(row.code, image, h.pool);
        ExpectSameFields(action, back);
        // The second image also covers state that the field list does not show.
        const std::vector<uint8_t> again = Written(back);
        EXPECT_EQ(again, image) << Dump(image, h.pool) << "\n---\n" << Dump(again, h.pool);
        // A fresh action's fields differ: the row set every field.
        EXPECT_NE(Written(MakeAction(row.code, h.pool)), image);
    }
}

TEST_F(SceneTextFormsTest, NewActionsDescribe) {
    const struct {
        uint32_t code;
        const char* text;
    } rows[] = {
        {ChangeSceneAction::kTypeCode, "Change scene to ???"},
        {SpawnSnippetAction::kTypeCode, "Spawn ???"},
        {DestroyObjectAction::kTypeCode, "Destroy ???"},
        {SetParentAction::kTypeCode, "Make ??? the parent of ???"},
        {SetTextAction::kTypeCode, "Set ??? text to  "},
        {DialogAction::kTypeCode, "Select choice 0 from dialog ???."},
        {SetupSaveGameUIAction::kTypeCode, "Setup UI for slot 0 (enable ???, disable ??" "?) "},
        {AnimateAction::kTypeCode, "Animate ??" "?'s X Position in 0 seconds (Once, Linear)"},
        {SetAnimationFrameAction::kTypeCode, "Play animation on ???"},
        {SetTextDatabaseAction::kTypeCode, "Set text database to 'Default', using action 0"},
        {PaginateTextAction::kTypeCode, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(TagText(row.code));
        Handle<Action> action = MakeAction(row.code, h.pool);
        ASSERT_TRUE(action.IsValid());
        EXPECT_STREQ(action->Describe()->CStr(), row.text);
    }
}

TEST_F(SceneTextFormsTest, LayoutsAndChildOrder) {
    const uint64_t id = crate->GetUniqueId();
    // The C++ type of a value decides how many bytes its chunk gets. One-byte data therefore comes
    // from these constants, and wider values are spelled out below as int32_t{...} or
    // uint64_t{...}.
    const uint8_t zero = 0, one = 1;
    {
        SCOPED_TRACE("Change Scene: the name in its own data, then WAIT");
        Handle<ChangeSceneAction> x = As<ChangeSceneAction>(MakeAction(ChangeSceneAction::kTypeCode, h.pool));
        x->sceneName = StringObject::Create(h.pool, "Hall.pls");
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            // The inner call runs first and returns the index of the root chunk, which becomes the
            // parent of WAIT. The flag was not set above, so the 1 is the default.
            b.Value(FourCC("WAIT"), b.Text(FourCC("ATCS"), -1, "Hall.pls"), one);
        });
        // Without a name the root chunk still has data: one zero byte, as an empty text with its
        // NUL would have.
        x->sceneName = Handle<StringObject>();
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            b.Value(FourCC("WAIT"), b.Value(FourCC("ATCS"), -1, zero), one);
        });
    }
    {
        SCOPED_TRACE("Spawn Snippet: POSX, POSY, then SNPH");
        Handle<SpawnSnippetAction> x = As<SpawnSnippetAction>(MakeAction(SpawnSnippetAction::kTypeCode, h.pool));
        x->x = Bound(hp);
        x->y = ValueField::Constant(2.0);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            // The root chunk holds a single zero byte; the fields themselves are in its children.
            const int32_t c = b.Value(FourCC("ATSS"), -1, zero);
            // A scene variable has owner 0, so the second half of this field is zero. For the
            // constant it is the first half that is zero.
            const std::vector<uint8_t> bx = Field(hp, 0), by = Constant(2.0);
            b.Raw(FourCC("POSX"), c, bx.data(), 16);
            b.Raw(FourCC("POSY"), c, by.data(), 16);
            // An unset snippet is written as the word "none", not as an empty text or a left-out
            // chunk.
            b.Text(FourCC("SNPH"), c, "none");
        });
        // Now the asset's name is written. Registering it is enough; no file of that name is
        // needed.
        x->snippet = h.root->assetDatabase->FindOrAddEmpty<SnippetAsset>("Crate.snip");
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATSS"), -1, zero);
            const std::vector<uint8_t> bx = Field(hp, 0), by = Constant(2.0);
            b.Raw(FourCC("POSX"), c, bx.data(), 16);
            b.Raw(FourCC("POSY"), c, by.data(), 16);
            b.Text(FourCC("SNPH"), c, "Crate.snip");
        });
    }
    {
        SCOPED_TRACE("Destroy Object and Set Parent");
        Handle<DestroyObjectAction> d = As<DestroyObjectAction>(MakeAction(DestroyObjectAction::kTypeCode, h.pool));
        d->target->SetValue(id);
        ExpectLayout(Handle<Action>(d), [&](ChunkBuilder& b) {
            // A root of one zero byte with the 8-byte reference as its child.
            b.Value(FourCC("SETO"), b.Value(FourCC("KILO"), -1, zero), id);
        });
        Handle<SetParentAction> p = As<SetParentAction>(MakeAction(SetParentAction::kTypeCode, h.pool));
        p->target->SetValue(GameObjectReference::kThis);
        p->newParent->SetValue(id);
        ExpectLayout(Handle<Action>(p), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATSP"), -1, zero);
            // The constant is converted to uint64_t so that the chunk has the 8 bytes of a
            // reference, whatever type the constant was declared with.
            b.Value(FourCC("TARG"), c, uint64_t{GameObjectReference::kThis});
            b.Value(FourCC("PRNT"), c, id);
        });
    }
    {
        SCOPED_TRACE("Set Text: the 16-byte record, then STTI");
        Handle<SetTextAction> x = As<SetTextAction>(MakeAction(SetTextAction::kTypeCode, h.pool));
        x->target->SetValue(id);
        x->waitFlag = 1;
        x->textKey = "greeting";
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            // The reference fills bytes 0 to 7 and the wait flag byte 8. Bytes 9 to 15 must be
            // written as zeros, or the images would differ.
            std::vector<uint8_t> record(16, 0);
            Put(record, 0, id);
            record[8] = 1;
            // Unlike the other actions in this test, Set Text keeps its reference and flag in the
            // root's own data; the key hangs below it as a child.
            b.Text(FourCC("STTI"), b.Raw(FourCC("ATST"), -1, record.data(), 16), "greeting");
        });
    }
    {
        SCOPED_TRACE("Control Dialog: TGTO, ACTN, BRCH, LABL");
        Handle<DialogAction> x = As<DialogAction>(MakeAction(DialogAction::kTypeCode, h.pool));
        x->target->SetValue(id);
        x->operation = 1;
        x->label = StringObject::Create(h.pool, "End");
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("DIAL"), -1, zero);
            b.Value(FourCC("TGTO"), c, id);
            b.Value(FourCC("ACTN"), c, int32_t{1});
            // The choice was left alone, and it is still written, as the constant 0. The label is
            // there too, although operation 1 was set by number and not by what it needs.
            b.Number(FourCC("BRCH"), c, 0.0);
            b.Text(FourCC("LABL"), c, "End");
        });
    }
    {
        SCOPED_TRACE("Setup Save UI: SLOT, FILL, EMPY, DATE");
        Handle<SetupSaveGameUIAction> x =
            As<SetupSaveGameUIAction>(MakeAction(SetupSaveGameUIAction::kTypeCode, h.pool));
        x->slot = ValueField::Constant(2.0);
        x->emptyObject->SetValue(id);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("SVUI"), -1, zero);
            b.Number(FourCC("SLOT"), c, 2.0);
            // Slots that were not assigned are written as reference 0 rather than left out, so the
            // order of children stays fixed.
            b.Value(FourCC("FILL"), c, uint64_t{0});
            b.Value(FourCC("EMPY"), c, id);
            b.Value(FourCC("DATE"), c, uint64_t{0});
        });
    }
    {
        SCOPED_TRACE("Animate: the thirteen children in order");
        Handle<AnimateAction> x = As<AnimateAction>(MakeAction(AnimateAction::kTypeCode, h.pool));
        x->target->SetValue(id);
        x->targetProperty = 6;
        x->duration = ValueField::Constant(1.5);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ANAC"), -1, zero);
            // A new action starts with white colours, and they are written even when nobody set
            // them. Compare the test of older forms, where absent colours read as black.
            const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
            b.Value(FourCC("WAIT"), c, zero);
            // This child holds the mode, and it also marks a chunk as having the form with
            // children.
            b.Value(FourCC("ANMO"), c, zero);
            b.Value(FourCC("ANTO"), c, id);
            // The variable and the start and end values were not set, so they appear as the
            // constant 0. Only the duration carries a number of its own.
            b.Number(FourCC("TVAR"), c, 0.0);
            b.Value(FourCC("ANTG"), c, int32_t{6});
            b.Value(FourCC("ANCV"), c, int32_t{0});
            b.Value(FourCC("ANLP"), c, int32_t{0});
            b.Number(FourCC("ANDR"), c, 1.5);
            b.Number(FourCC("ANSV"), c, 0.0);
            b.Number(FourCC("ANEV"), c, 0.0);
            b.Raw(FourCC("ANSC"), c, white, 16);
            b.Raw(FourCC("ANEC"), c, white, 16);
            b.Value(FourCC("ANRD"), c, zero);
        });
    }
    {
        SCOPED_TRACE("Control Animation: SETO, ANLP, SEAF, ANSL");
        Handle<SetAnimationFrameAction> x =
            As<SetAnimationFrameAction>(MakeAction(SetAnimationFrameAction::kTypeCode, h.pool));
        x->target->SetValue(id);
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("STAF"), -1, zero);
            b.Value(FourCC("SETO"), c, id);
            // The tag is the one Animate uses for its loop type, but here it holds the command. A
            // new action has command 2 and, below, clip -1.
            b.Value(FourCC("ANLP"), c, int32_t{2});
            b.Number(FourCC("SEAF"), c, 0.0);
            b.Value(FourCC("ANSL"), c, int32_t{-1});
        });
    }
    {
        SCOPED_TRACE("Set Text Database: TDBT, then DBTX");
        // The action is written just as it was created, so this pins the defaults: set type 0 and
        // the name "Default".
        ExpectLayout(MakeAction(SetTextDatabaseAction::kTypeCode, h.pool), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATDB"), -1, zero);
            b.Value(FourCC("TDBT"), c, int32_t{0});
            b.Text(FourCC("DBTX"), c, "Default");
        });
    }
    {
        SCOPED_TRACE("Paginate Text: PTTK between PTST and PTCC");
        Handle<PaginateTextAction> x = As<PaginateTextAction>(MakeAction(PaginateTextAction::kTypeCode, h.pool));
        x->textBox->SetValue(id);
        x->textKey = "greeting";
        ExpectLayout(Handle<Action>(x), [&](ChunkBuilder& b) {
            const int32_t c = b.Value(FourCC("ATPG"), -1, zero);
            b.Value(FourCC("WAIT"), c, one);
            b.Value(FourCC("PTTB"), c, id);
            // The set-text flag is 0, yet the key follows anyway: the text is stored whether or
            // not the flag asks for it.
            b.Value(FourCC("PTST"), c, zero);
            b.Text(FourCC("PTTK"), c, "greeting");
            b.Value(FourCC("PTCC"), c, uint64_t{0});
            // Holds the block-clicks flag and, like ANMO in Animate, marks the form with children.
            b.Value(FourCC("PTMC"), c, zero);
        });
    }
}

TEST_F(SceneTextFormsTest, OlderFormsAndMissingChildrenRead) {
    const uint64_t id = crate->GetUniqueId();
    const uint8_t zero = 0;
    {
        SCOPED_TRACE("the 113-byte Animate record");
        // The layout adds up to 113: single bytes at 0 to 2, four 16-byte fields from 8 to 71, two
        // colours from 72 to 103, the target from 104 to 111 and the wait flag at 112.
        std::vector<uint8_t> record(AnimateAction::kOldRecordSize, 0);
        record[0] = 3;
        record[1] = 2;
        record[2] = 1;
        // The 9.0 goes into the field at offset 24, which the reader has to pass over. Its value
        // is used nowhere else, so it would stand out if it landed in the duration or the start
        // value.
        const std::vector<uint8_t> duration = Constant(2.5), skipped = Constant(9.0), start = Constant(-1.0),
                                   end = Field(hp, 0);
        std::memcpy(record.data() + 8, duration.data(), 16);
        std::memcpy(record.data() + 24, skipped.data(), 16);
        std::memcpy(record.data() + 40, start.data(), 16);
        std::memcpy(record.data() + 56, end.data(), 16);
        // Eight floats make two colours of 16 bytes each. The first float is the red of the start
        // colour and the last, 0.8, the alpha of the end colour, so the checks below cover both
        // ends of the block.
        const float colors[8] = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f};
        std::memcpy(record.data() + 72, colors, 32);
        Put(record, 104, id);
        record[112] = 1;
        Handle<AnimateAction> x = As<AnimateAction>(ReadBack(
            AnimateAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Raw(FourCC("ANAC"), -1, record.data(), record.size()); }), h.pool));
        EXPECT_EQ(x->targetProperty, 3);
        EXPECT_EQ(x->curve, 2);
        EXPECT_EQ(x->loopType, 1);
        EXPECT_DOUBLE_EQ(x->duration.constant, 2.5);
        EXPECT_DOUBLE_EQ(x->startValue.constant, -1.0);
        EXPECT_EQ(x->endValue.variableId, hp);
        EXPECT_FLOAT_EQ(x->startColor.r, 0.1f);
        EXPECT_FLOAT_EQ(x->endColor.a, 0.8f);
        EXPECT_EQ(x->target->GetValue(), id);
        EXPECT_EQ(x->waitFlag, 1);
        // The record has no place for these two values, so they read as 0.
        EXPECT_EQ(x->mode, 0);
        EXPECT_EQ(x->animateWhenDisabled, 0);

        // Cut by one byte: the record counts as missing.
        record.pop_back();
        Handle<AnimateAction> cut = As<AnimateAction>(ReadBack(
            AnimateAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Raw(FourCC("ANAC"), -1, record.data(), record.size()); }), h.pool));
        // The comparison is with a new action, white colours included. A short record therefore
        // leaves the action untouched instead of filling in the part that was there.
        EXPECT_EQ(Written(Handle<Action>(cut)), Written(MakeAction(AnimateAction::kTypeCode, h.pool)));
    }
    {
        SCOPED_TRACE("Animate without colours is opaque black");
        Handle<AnimateAction> x = As<AnimateAction>(ReadBack(AnimateAction::kTypeCode, Build([&](ChunkBuilder& b) {
                                                                 // The inner call makes the one-byte root and the
                                                                 // outer one adds ANMO below it. That child is what
                                                                 // makes the reader take this as the form with
                                                                 // children and not as a record of the wrong size.
                                                                 b.Value(FourCC("ANMO"), b.Value(FourCC("ANAC"), -1, zero),
                                                                         uint8_t{1});
                                                             }),
                                                             h.pool));
        EXPECT_EQ(x->mode, 1);
        // These differ from the white of a new action: the form with children replaces absent
        // colours, while a cut record leaves them alone.
        for (const Color& c : {x->startColor, x->endColor}) {
            EXPECT_FLOAT_EQ(c.r, 0.0f);
            EXPECT_FLOAT_EQ(c.g, 0.0f);
            EXPECT_FLOAT_EQ(c.b, 0.0f);
            EXPECT_FLOAT_EQ(c.a, 1.0f);
        }
    }
    {
        SCOPED_TRACE("the 24-byte Control Animation record");
        // An 8-byte reference and a 16-byte value field make up the 24 bytes.
        std::vector<uint8_t> record(SetAnimationFrameAction::kOldRecordSize, 0);
        Put(record, 0, id);
        const std::vector<uint8_t> frame = Constant(4.0);
        std::memcpy(record.data() + 8, frame.data(), 16);
        Handle<SetAnimationFrameAction> x = As<SetAnimationFrameAction>(ReadBack(
            SetAnimationFrameAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Raw(FourCC("STAF"), -1, record.data(), record.size()); }), h.pool));
        EXPECT_EQ(x->target->GetValue(), id);
        EXPECT_DOUBLE_EQ(x->frame.constant, 4.0);
        // The record stores neither a command nor a clip. Reading it gives the command that sets a
        // frame, since a frame is all it holds, and no clip.
        EXPECT_EQ(x->command, SetAnimationFrameAction::kSetFrame);
        EXPECT_EQ(x->clip, -1);
        // 23 bytes remain, and even the target, which is still whole, has to be dropped.
        record.pop_back();
        Handle<Action> cut = ReadBack(
            SetAnimationFrameAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Raw(FourCC("STAF"), -1, record.data(), record.size()); }), h.pool);
        EXPECT_EQ(Written(cut), Written(MakeAction(SetAnimationFrameAction::kTypeCode, h.pool)));
    }
    {
        SCOPED_TRACE("the 25-byte Paginate Text record");
        // Text box at 0, wait flag at 8, click object at 16 and block-clicks flag at 24, which
        // gives 25 bytes. Bytes 9 to 15 are unused.
        std::vector<uint8_t> record(PaginateTextAction::kOldRecordSize, 0);
        Put(record, 0, id);
        // Already zero in the new vector, but written out because 0 is the value that differs from
        // the waiting default.
        record[8] = 0;
        Put(record, 16, uint64_t{GameObjectReference::kThis});
        record[24] = 1;
        Handle<PaginateTextAction> x = As<PaginateTextAction>(ReadBack(
            PaginateTextAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Raw(FourCC("ATPG"), -1, record.data(), record.size()); }), h.pool));
        EXPECT_EQ(x->textBox->GetValue(), id);
        EXPECT_EQ(x->waitFlag, 0);
        EXPECT_EQ(x->clickToContinue->GetValue(), GameObjectReference::kThis);
        EXPECT_EQ(x->blockClicks, 1);
        // The record knows nothing of setting a text, so the flag stays 0 and the key stays empty.
        EXPECT_EQ(x->setText, 0);
        EXPECT_EQ(x->textKey, "");
        record.pop_back();
        Handle<Action> cut = ReadBack(
            PaginateTextAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Raw(FourCC("ATPG"), -1, record.data(), record.size()); }), h.pool);
        EXPECT_EQ(Written(cut), Written(MakeAction(PaginateTextAction::kTypeCode, h.pool)));
    }
    {
        SCOPED_TRACE("Change Scene without WAIT waits; Set Text Database without DBTX is Default");
        Handle<ChangeSceneAction> change = As<ChangeSceneAction>(ReadBack(
            ChangeSceneAction::kTypeCode, Build([&](ChunkBuilder& b) { b.Text(FourCC("ATCS"), -1, "Hall.pls"); }),
            h.pool));
        // A file without the flag behaves like a new action, which waits.
        EXPECT_EQ(change->waitFlag, 1);
        EXPECT_STREQ(change->sceneName->CStr(), "Hall.pls");
        // The test does not call Preload here; reading the name is enough to get the asset.
        EXPECT_TRUE(change->sceneAsset.IsValid());
        Handle<SetTextDatabaseAction> database = As<SetTextDatabaseAction>(ReadBack(
            SetTextDatabaseAction::kTypeCode, Build([&](ChunkBuilder& b) {
                b.Value(FourCC("TDBT"), b.Value(FourCC("ATDB"), -1, zero), int32_t{1});
            }),
            h.pool));
        EXPECT_EQ(database->databaseName, "Default");
        // The set type is read even though its sibling is absent: each child stands on its own.
        EXPECT_EQ(database->setType, 1);
    }
}

// Every fixed record and reference cut by one byte counts as missing, and a
// text without its NUL ends at the chunk's end; clean under ASan.
TEST_F(SceneTextFormsTest, ShortRecordsAndUnterminatedTextsKeepTheDefaults) {
    const uint64_t id = crate->GetUniqueId();
    const uint8_t zero = 0;
    {
        SCOPED_TRACE("the 16-byte Set Text record");
        // 15 bytes would still hold both the reference and the flag at byte 8. The defaults
        // expected below show that the size is checked before a byte of the record is used.
        std::vector<uint8_t> record(SetTextAction::kRecordSize - 1, 0);
        Put(record, 0, id);
        record[8] = 1;
        Handle<SetTextAction> x = As<SetTextAction>(ReadBack(SetTextAction::kTypeCode, Build([&](ChunkBuilder& b) {
                                                                 const int32_t c = b.Raw(FourCC("ATST"), -1,
                                                                                         record.data(), record.size());
                                                                 // The key is whole and in its usual place, but it
                                                                 // must be ignored as well, because the record above
                                                                 // it was rejected.
                                                                 b.Text(FourCC("STTI"), c, "greeting");
                                                             }),
                                                             h.pool));
        EXPECT_EQ(x->target->GetValue(), GameObjectReference::kNone);
        EXPECT_EQ(x->waitFlag, 0);
        EXPECT_EQ(x->textKey, "");
    }
    {
        SCOPED_TRACE("8-byte references cut to 7");
        // The bytes are not zero, so a reader that copied the seven it found would produce a
        // reference other than none.
        const std::vector<uint8_t> seven(7, 0x11);
        struct Cut {
            uint32_t code;
            // Room for three tags and a null after them: entries not given in a row are null, and
            // that ends the loop below.
            const char* tags[4];
        };
        const Cut cuts[] = {
            {DestroyObjectAction::kTypeCode, {"SETO"}},
            {SetParentAction::kTypeCode, {"TARG", "PRNT"}},
            {DialogAction::kTypeCode, {"TGTO"}},
            {SetupSaveGameUIAction::kTypeCode, {"FILL", "EMPY", "DATE"}},
            {AnimateAction::kTypeCode, {"ANMO", "ANTO"}},
            {SetAnimationFrameAction::kTypeCode, {"SETO"}},
            {PaginateTextAction::kTypeCode, {"PTMC", "PTTB", "PTCC"}},
        };
        for (const Cut& c : cuts) {
            SCOPED_TRACE(TagText(c.code));
            // A reference cut short reads as none.
            const uint64_t none = 0;
            // Builds the same chunk twice, once with references of seven bytes and once with whole
            // references of 0. The two should read alike. A new action would be the wrong thing to
            // compare with, since Animate without its colours reads as black and not as white.
            auto read = [&](bool cutShort) {
                return ReadBack(c.code, Build([&](ChunkBuilder& b) {
                                    // The type code of an action doubles as the tag of its root
                                    // chunk.
                                    const int32_t chunk = b.Value(c.code, -1, zero);
                                    for (const char* tag : c.tags) {
                                        if (!tag) break;
                                        const uint32_t code = StringToFourCC(tag);
                                        // The form markers stay whole bytes.
                                        if (code == FourCC("ANMO") || code == FourCC("PTMC")) {
                                            b.Value(code, chunk, zero);
                                        } else if (cutShort) {
                                            b.Raw(code, chunk, seven.data(), seven.size());
                                        } else {
                                            b.Value(code, chunk, none);
                                        }
                                    }
                                }),
                                h.pool);
            };
            // Both actions are written out again, so the comparison covers the stored state as a
            // whole and not just the references.
            const std::vector<uint8_t> cut = Written(read(true));
            EXPECT_EQ(cut, Written(read(false))) << Dump(cut, h.pool);
        }
    }
    {
        SCOPED_TRACE("texts without their NUL");
        // The last argument, false, leaves the NUL out. The chunk then holds exactly the 8
        // characters of "Hall.pls", and the length has to come from the chunk's size.
        Handle<ChangeSceneAction> change = As<ChangeSceneAction>(ReadBack(
            ChangeSceneAction::kTypeCode,
            Build([&](ChunkBuilder& b) { b.Text(FourCC("ATCS"), -1, "Hall.pls", false); }), h.pool));
        EXPECT_STREQ(change->sceneName->CStr(), "Hall.pls");
        Handle<SetTextDatabaseAction> database = As<SetTextDatabaseAction>(ReadBack(
            SetTextDatabaseAction::kTypeCode, Build([&](ChunkBuilder& b) {
                // The same for a text in a child chunk: 6 bytes with nothing after them.
                b.Text(FourCC("DBTX"), b.Value(FourCC("ATDB"), -1, zero), "French", false);
            }),
            h.pool));
        EXPECT_EQ(database->databaseName, "French");
        Handle<SpawnSnippetAction> spawn = As<SpawnSnippetAction>(ReadBack(
            SpawnSnippetAction::kTypeCode, Build([&](ChunkBuilder& b) {
                b.Text(FourCC("SNPH"), b.Value(FourCC("ATSS"), -1, zero), "Crate.snip", false);
            }),
            h.pool));
        // A fatal check, because the next line goes through the handle.
        ASSERT_TRUE(spawn->snippet.IsValid());
        // The asset is found by name alone; the exact match shows that no byte beyond the chunk
        // was added to it.
        EXPECT_STREQ(spawn->snippet->GetName(), "Crate.snip");
    }
}

// The option lists and field conversions the inspector sees, refreshed from
// the running game when the descriptor is asked for.
TEST_F(SceneTextFormsTest, InspectorFieldsFollowTheGame) {
    // Copies the option texts into strings of its own, because asking for a descriptor again
    // refreshes the lists and the pointers may not last. `index` is the position of the field in
    // the descriptor.
    auto options = [](const Handle<Action>& action, int32_t index) {
        const FieldDescriptor& field = action->GetDescriptor()->fields[index];
        std::vector<std::string> out;
        for (uint32_t i = 0; i < field.optionCount; ++i) out.emplace_back(field.options[i]);
        return out;
    };
    // Added after SetUp, so it can only be listed if the options are read from the database at the
    // time of asking. The keys come in the order in which they were added.
    h.root->GetTextDatabase()->SetText("farewell", "Bye");
    const std::vector<std::string> keys = {"greeting", "farewell"};
    EXPECT_EQ(options(MakeAction(SetTextAction::kTypeCode, h.pool), 2), keys);
    EXPECT_EQ(options(MakeAction(PaginateTextAction::kTypeCode, h.pool), 3), keys);

    {
        SCOPED_TRACE("Set Text Database: names, an index for the name, a clamped choice");
        // Called for its effect: after asking for this name there are two databases to list, with
        // "French" at index 1.
        h.root->textDatabaseManager->GetDatabase("French");
        Handle<Action> a = MakeAction(SetTextDatabaseAction::kTypeCode, h.pool);
        const std::vector<std::string> names = options(a, 0);
        ASSERT_EQ(names.size(), 2u);
        EXPECT_EQ(names[1], "French");
        EXPECT_EQ(options(a, 1), (std::vector<std::string>{"Set database", "Push database on stack"}));
        As<SetTextDatabaseAction>(a)->databaseName = "French";
        // This pointer is read and not freed; only copies made with GetFields(true) belong to the
        // caller.
        FieldValue* fields = a->GetFields(false);
        // The action stores a name but shows the inspector its index in the list.
        EXPECT_EQ(fields[0].value.i, 1);
        // One index past the end and one below the start. Both must choose the first name, so bad
        // input neither fails SetFields nor reads outside the list.
        for (int32_t chosen : {99, -1}) {
            FieldValue* copy = a->GetFields(true);
            copy[0].value.i = chosen;
            ASSERT_TRUE(a->SetFields(copy));
            FreeFieldValues(copy, a->GetDescriptor());
            EXPECT_EQ(As<SetTextDatabaseAction>(a)->databaseName, names[0]);
            // A name that is not on the list shows as -1. The second pass starts from this state,
            // so writing back such a field also ends at the first name.
            As<SetTextDatabaseAction>(a)->databaseName = "Nowhere";
            EXPECT_EQ(a->GetFields(false)[0].value.i, -1);
        }
    }
    {
        SCOPED_TRACE("Control Animation: the target's clips by name");
        // The clip list comes from the component on the target, so the component, its clips and
        // the target must be in place before the options are asked for.
        Handle<FrameAnimationComponent> clips = crate->AddComponent<FrameAnimationComponent>();
        clips->CreateSequence("walk");
        clips->CreateSequence("jump");
        Handle<Action> a = MakeAction(SetAnimationFrameAction::kTypeCode, h.pool);
        As<SetAnimationFrameAction>(a)->target->SetValue(crate->GetUniqueId());
        EXPECT_EQ(options(a, 3), (std::vector<std::string>{"walk", "jump"}));
        // The clip is still -1 from creation, and the field shows the first clip's name for it.
        EXPECT_STREQ(FieldText(a->GetFields(false)[3]), "walk");
        const struct {
            const char* typed;
            int32_t clip;
        } picks[] = {{"jump", 1}, {"JUMP", 0}, {"walk", 0}};
        for (const auto& pick : picks) {
            FieldValue* copy = a->GetFields(true);
            SetFieldText(copy[3], pick.typed);
            // SetFields takes the typed name and stores the clip's index. The copy stays with the
            // caller and is freed after the call.
            ASSERT_TRUE(a->SetFields(copy));
            FreeFieldValues(copy, a->GetDescriptor());
            EXPECT_EQ(As<SetAnimationFrameAction>(a)->clip, pick.clip) << pick.typed;
        }
        // The target has clips 0 and 1. An index beyond them shows as an empty text, unlike -1,
        // which showed the first clip.
        As<SetAnimationFrameAction>(a)->clip = 5;
        EXPECT_STREQ(FieldText(a->GetFields(false)[3]), "");
    }
    {
        SCOPED_TRACE("Change Scene: no name shows (none); a path becomes the registry key");
        // The folder need not exist, because nothing is loaded from it here; it serves as the
        // prefix to cut from the path below.
        h.root->assetDatabase->SetBaseFolder("/project/");
        Handle<Action> a = MakeAction(ChangeSceneAction::kTypeCode, h.pool);
        // This is a text for display: the action itself has no name at this point.
        EXPECT_STREQ(FieldText(a->GetFields(false)[1]), "(none)");
        FieldValue* copy = a->GetFields(true);
        SetFieldText(copy[1], "/project/Levels/Hall.pls");
        ASSERT_TRUE(a->SetFields(copy));
        FreeFieldValues(copy, a->GetDescriptor());
        // "/project/Levels/Hall.pls" loses the base folder "/project/", and the subfolder stays
        // part of the key.
        EXPECT_STREQ(As<ChangeSceneAction>(a)->sceneName->CStr(), "Levels/Hall.pls");
        ASSERT_TRUE(As<ChangeSceneAction>(a)->sceneAsset.IsValid());
        // Choosing a scene in the inspector registers the asset but does not load it.
        EXPECT_FALSE(As<ChangeSceneAction>(a)->sceneAsset->IsLoaded());
    }
}

} // namespace
} // namespace PL
