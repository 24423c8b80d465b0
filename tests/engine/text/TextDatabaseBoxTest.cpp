// Text boxes reading their texts through the current text database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TextTestSupport.h"
#include "engine/core/EventManager.h"
#include "engine/core/StringObject.h"
#include "engine/media/RenderContext.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/text/TextProcessor.h"

using namespace PL;
using namespace PLTest;

namespace {

// Starts each test with a default database that holds intro and other, and a French one that holds
// intro alone, so a switch to French changes one text and leaves the other to the fallback.
class TextDatabaseBoxTest : public TextPlayTest {
protected:
    void SetUp() override {
        TextPlayTest::SetUp();
        // A fatal assertion leaves just the function it stands in, so a failed base set-up has to
        // be asked for here before its members are used.
        if (HasFatalFailure()) return;
        db->SetBaseFolder(folder.Base().c_str());
        WriteText(folder.File("Text Database.txt"), "intro=Hello\nother=World\n");
        WriteText(folder.File("Text Database (French).txt"), "intro=Bonjour\n");
        texts = root->GetTextDatabase();
        ASSERT_TRUE(texts.IsValid());
    }
    void TearDown() override {
        // Members live until the fixture object goes, which is after TearDown, so without this the
        // handle would outlive what the base takes down.
        texts = {};
        TextPlayTest::TearDown();
    }
    Handle<TextComponent> Keyed(const char* key) {
        Handle<TextComponent> box = Box(mono, 20, 400, 200);
        box->SetTextKey(key);
        return box;
    }
    // Queues the event and delivers it at once, so a test can look at the boxes on its next line.
    // A null key leaves event->key unset, which makes boxes of every key read again.
    void Post(const char* key) {
        Handle<TextKeyChangedEvent> event = NewObject<TextKeyChangedEvent>(pool);
        if (key) event->key = StringObject::Create(pool, key);
        root->eventManager->QueueEvent(Handle<Event>(event));
        root->eventManager->ProcessEvents();
    }
    TextProcessor& Processor() const {
        // The cast rests on the name alone, so the name compared here must belong to this type.
        for (const Handle<ComponentProcessor>& p : *scene->GetPhaseProcessors(4))
            if (std::string(p->GetName()) == "TextProcessor") return static_cast<TextProcessor&>(*p.Get());
        throw std::runtime_error("no text processor");
    }

    TempDir folder;
    Handle<TextDatabase> texts;
};

} // namespace

TEST_F(TextDatabaseBoxTest, AKeyEventReReadsTheBoxesOfThatKey) {
    Handle<TextComponent> intro = Keyed("intro");
    Handle<TextComponent> other = Keyed("other");
    EXPECT_EQ(intro->text, "Hello");
    EXPECT_EQ(other->text, "World");
    // Writing the field goes round the database, so a text that is still stale later shows a box
    // that was not read again.
    intro->text = "stale";
    other->text = "stale";
    Post("intro");
    EXPECT_EQ(intro->text, "Hello");
    EXPECT_EQ(other->text, "stale");
    intro->text = "stale";
    Post(nullptr);
    EXPECT_EQ(intro->text, "Hello");
    EXPECT_EQ(other->text, "World");
    // A key no database has reads as the empty text.
    Handle<TextComponent> missing = Keyed("missing");
    EXPECT_EQ(missing->text, "");
}

TEST_F(TextDatabaseBoxTest, EditingTheTextWritesItIntoTheCurrentDatabase) {
    Handle<TextComponent> box = Keyed("intro");
    FieldValue* values = box->GetFields(true);
    // Value 24 is the key as an index into the key choices, value 25 the text; a field added
    // before them in the descriptor would move both numbers.
    const int32_t key = values[24].value.i;
    EXPECT_EQ(key, texts->IndexOfKeyChoice("intro"));
    const ClassDescriptor* descriptor = box->GetDescriptor();
    ASSERT_EQ(descriptor->fields[24].optionCount, 2u);
    EXPECT_STREQ(descriptor->fields[24].options[key], "intro");
    SetFieldText(values[25], "Salut");
    values[25].changed = 1; // as the Inspector marks the field it edited
    EXPECT_TRUE(box->SetFields(values));
    EXPECT_STREQ(texts->GetText("intro"), "Salut");
    EXPECT_EQ(box->text, "Salut");
    // Another key selected: the edited text is dropped and that key's read.
    values[24].value.i = texts->IndexOfKeyChoice("other");
    SetFieldText(values[25], "Ignored");
    EXPECT_TRUE(box->SetFields(values));
    EXPECT_STREQ(texts->GetText("other"), "World");
    EXPECT_EQ(box->textKey, "other");
    EXPECT_EQ(box->text, "World");
    FreeFieldValues(values, descriptor);
}

TEST_F(TextDatabaseBoxTest, SwitchingTheDatabaseRebuildsEveryMeshAndEachAtlasOnce) {
    Handle<TextComponent> a = Keyed("intro");
    Handle<TextComponent> b = Keyed("other");
    Handle<TextComponent> c = Box(sans, 20, 400, 200);
    c->SetTextKey("intro");
    Frames(2);
    const int32_t before = a->processedFrame;
    root->textDatabaseManager->SetCurrent("French");
    root->eventManager->ProcessEvents();
    Frame();
    const int32_t frame = static_cast<int32_t>(play->FrameCount());
    for (const Handle<TextComponent>& box : {a, b, c}) EXPECT_EQ(box->processedFrame, frame);
    EXPECT_GT(frame, before);
    // a and b share the mono font and c has the sans one, so three rebuilt boxes need two atlases;
    // a larger count would mean one was built twice.
    EXPECT_EQ(Processor().builtAtlases.size(), 2u);
    EXPECT_EQ(a->text, "Bonjour");
    EXPECT_EQ(b->text, "World");
    // Editing one text of the current database does the same.
    Frame();
    EXPECT_TRUE(Processor().builtAtlases.empty());
    root->GetTextDatabase()->SetText("intro", "Quoi?");
    Frame();
    // The text of b did not change, yet its mesh is rebuilt with the others.
    EXPECT_EQ(b->processedFrame, static_cast<int32_t>(play->FrameCount()));
    EXPECT_EQ(Processor().builtAtlases.size(), 2u);
}

