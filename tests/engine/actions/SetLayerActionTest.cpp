// Set Layer and Set Position, Rotation, Scale in a play root: the resulting
// layer order and transforms, the edges, and the stored forms.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/actions/SetLayerAction.h"
#include "engine/core/Archive.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/GameObject.h"
#include "support/ActionHarness.h"
#include "tests/engine/scene/SceneFileSupport.h"

namespace PL {
namespace {

using test::Add;
using test::PlayHarness;

// Objects named by one letter each, on layers 0.. in the order given; runs
// Set Layer (target, reference, change) and returns "name+layer" sorted by
// layer, e.g. "B0 R1 C2 A3 D4".
std::string Reorder(const std::string& order, char target, char reference, int32_t change) {
    PlayHarness h;
    std::map<char, Handle<GameObject>> objects;
    for (size_t i = 0; i < order.size(); ++i) {
        Handle<GameObject> object = h.AddObject();
        object->SetName(std::string(1, order[i]).c_str());
        // Layers start as 0, 1, 2 and so on without gaps, so a position in the order string is
        // also the layer.
        object->layer = static_cast<int32_t>(i);
        objects[order[i]] = object;
    }
    Handle<ActionSequence> s = h.NewSequence();
    Handle<SetLayerAction> action = Add<SetLayerAction>(s);
    // Both letters must occur in the order string: for a missing one the map would add an empty
    // handle, which is then dereferenced.
    action->target->SetValue(objects[target]->GetUniqueId());
    action->reference->SetValue(objects[reference]->GetUniqueId());
    action->layerChange = change;
    h.Monitor().Run(s, objects[target]);
    h.Frame();
    std::map<int32_t, std::string> byLayer;
    // Names are appended, not assigned, so two objects that land on the same layer show up as one
    // entry such as "AB1" instead of one hiding the other.
    for (const auto& [name, object] : objects) byLayer[object->layer] += name;
    std::string out;
    for (const auto& [layer, names] : byLayer) out += (out.empty() ? "" : " ") + names + std::to_string(layer);
    return out;
}

TEST(SetLayerActionTest, MovesTheTargetAgainstTheReference) {
    const struct {
        const char* order;
        char target, reference;
        // 0 means in front, that is a higher layer, and 1 means behind; 7 is neither and must
        // leave the order alone.
        int32_t change;
        // In the first row A leaves layer 0, so R drops from 2 to 1, and A lands on 3, not on 2.
        // In the second row A comes from above, R stays on 2 and A lands on 3, directly in front.
        // In "ABR" the same two steps above R would give 3, which is clamped to 2.
        const char* expected;
    } cases[] = {
        // A target below the reference ends two above its new layer: stored
        // projects rely on that.
        {"ABRCD", 'A', 'R', 0, "B0 R1 C2 A3 D4"},
        {"BCRDA", 'A', 'R', 0, "B0 C1 R2 A3 D4"},
        {"BCRDA", 'A', 'R', 1, "B0 A1 C2 R3 D4"},
        // Past the last layer or below 0: clamped into range.
        {"ABR", 'A', 'R', 0, "B0 R1 A2"},
        {"RAB", 'B', 'R', 1, "B0 R1 A2"},
        // Target equal to the reference, or a damaged change value: nothing.
        {"ABR", 'A', 'A', 0, "A0 B1 R2"},
        {"ABR", 'A', 'R', 7, "A0 B1 R2"},
    };
    for (const auto& c : cases) {
        // Any change other than 0 is labelled "behind", so the row with 7 carries that word in its
        // trace too.
        SCOPED_TRACE(std::string(c.order) + " " + c.target + (c.change ? " behind " : " in front of ") + c.reference);
        EXPECT_EQ(Reorder(c.order, c.target, c.reference, c.change), c.expected);
    }
}

TEST(SetLayerActionTest, DescribesAndStoresBothReferencesAndTheChange) {
    PlayHarness h;
    Handle<GameObject> a = h.AddObject();
    a->SetName("Lamp");
    Handle<SetLayerAction> action = Add<SetLayerAction>(h.NewSequence());
    // References that are not set are shown as question marks, so describing an unfinished action
    // must work without a target.
    EXPECT_STREQ(action->Describe()->CStr(), "Move ??? in front of ???");
    action->target->SetValue(a->GetUniqueId());
    action->reference->SetValue(GameObjectReference::kParent);
    action->layerChange = 1;
    // The target is found by its id and shown by name, while the parent reference has no name to
    // show here.
    EXPECT_STREQ(action->Describe()->CStr(), "Move Lamp behind ???");

    Handle<Archive> archive = NewObject<Archive>(h.pool);
    action->Write(archive, -1, false);
    Handle<Archive> fixture = NewObject<Archive>(h.pool);
    const uint8_t zero = 0;
    const uint64_t targetValue = a->GetUniqueId(), referenceValue = GameObjectReference::kParent;
    const int32_t change = 1;
    const int32_t chunk = fixture->AddChunk(FourCC("ATSL"), -1, &zero, 1, true);
    fixture->AddChunk(FourCC("TARG"), chunk, &targetValue, 8, true);
    fixture->AddChunk(FourCC("LREF"), chunk, &referenceValue, 8, true);
    fixture->AddChunk(FourCC("LYTP"), chunk, &change, 4, true);
    EXPECT_EQ(DumpArchive(*archive), DumpArchive(*fixture));

    Handle<SetLayerAction> back = NewObject<SetLayerAction>(h.pool);
    // Reads the archive built by hand, not the written one, so the reader is checked against the
    // layout on its own and not merely against the writer.
    back->Read(fixture, chunk);
    EXPECT_EQ(back->target->GetValue(), targetValue);
    EXPECT_EQ(back->reference->GetValue(), referenceValue);
    EXPECT_EQ(back->layerChange, 1);
    Handle<Archive> again = NewObject<Archive>(h.pool);
    back->Write(again, -1, false);
    EXPECT_EQ(ImageOf(*again), ImageOf(*archive));

    // References cut by one byte read as none.
    Handle<Archive> cut = NewObject<Archive>(h.pool);
    const int32_t shortChunk = cut->AddChunk(FourCC("ATSL"), -1, &zero, 1, true);
    cut->AddChunk(FourCC("TARG"), shortChunk, &targetValue, 7, true);
    cut->AddChunk(FourCC("LREF"), shortChunk, &referenceValue, 7, true);
    cut->AddChunk(FourCC("LYTP"), shortChunk, &change, 3, true);
    // Reads into the object that still holds the values of the earlier read. Short chunks must
    // therefore reset the fields to none and 0; leaving them untouched would fail here.
    back->Read(cut, shortChunk);
    EXPECT_EQ(back->target->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(back->reference->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(back->layerChange, 0);
}

// A parent of local (and world) scale (2, 0) and rotation 30 at (10, 0),
// its child, and one Set Position, Rotation, Scale on the child.
struct TransformWorld {
    TransformWorld() {
        parent = h.AddObject();
        // The y scale of 0 is deliberate: turning a world scale into the parent's terms would
        // divide by it.
        parent->SetLocalScale({2.0f, 0.0f});
        parent->SetLocalRotation(30.0f);
        child = h.AddObject(0, parent);
        child->SetName("Kid");
        s = h.NewSequence();
        action = Add<SetObjectTransformAction>(s);
        action->target->SetValue(child->GetUniqueId());
    }
    // Starts the list and steps one frame, after which the child's transform can be checked. The
    // action's fields must be set before this call.
    void Run() {
        h.Monitor().Run(s, child);
        h.Frame();
    }
    PlayHarness h;
    Handle<GameObject> parent, child;
    Handle<ActionSequence> s;
    Handle<SetObjectTransformAction> action;
};

TEST(SetObjectTransformActionTest, WorldValuesAreTurnedIntoTheParentsTerms) {
    const struct {
        uint8_t relative;
        // Local rotation is the world value less the parent's 30: 90 gives 60 and 30 gives 0. With
        // relative set, 90 is stored as it is.
        float rotation, localRotation;
        // Scale follows the same split: a world x of 4 becomes 4 / 2 = 2 under the parent, while
        // the relative row keeps 4.
        float sx, sy, localX, localY;
    } cases[] = {
        // x divided by the parent's 2; y kept since the parent's y is 0.
        {0, 90.0f, 60.0f, 4.0f, 3.0f, 2.0f, 3.0f},
        // A value of 0 is never divided.
        {0, 30.0f, 0.0f, 0.0f, 5.0f, 0.0f, 5.0f},
        {1, 90.0f, 90.0f, 4.0f, 3.0f, 4.0f, 3.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rotation);
        TransformWorld w;
        w.action->relativeToParent = c.relative;
        w.action->setRotation = 1;
        // With 0 as first argument no variable is bound, and the field evaluates to the number
        // given last.
        w.action->rotation.Set(0, 0, w.h.pool, c.rotation);
        w.action->setScale = 1;
        w.action->scaleX.Set(0, 0, w.h.pool, c.sx);
        w.action->scaleY.Set(0, 0, w.h.pool, c.sy);
        w.Run();
        EXPECT_NEAR(w.child->GetLocalRotation(), c.localRotation, 1e-4);
        EXPECT_FLOAT_EQ(w.child->GetLocalScale().x, c.localX);
        EXPECT_FLOAT_EQ(w.child->GetLocalScale().y, c.localY);
    }
}

TEST(SetObjectTransformActionTest, PositionsAndUnsetValues) {
    {
        // Ticking "Set scale" without values sets scale 0; position in world terms.
        TransformWorld w;
        w.parent->SetLocalScale({1.0f, 1.0f});
        w.parent->SetLocalRotation(0.0f);
        // Scale 1 and rotation 0 leave the offset as the only difference between world and local:
        // 15 - 10 = 5 for x and 2 - 0 = 2 for y.
        w.parent->SetLocalPosition({10.0f, 0.0f});
        w.action->setScale = 1;
        w.action->setPosition = 1;
        w.action->positionX.Set(0, 0, w.h.pool, 15.0);
        w.action->positionY.Set(0, 0, w.h.pool, 2.0);
        // Only the parts that are switched on are listed, so rotation is missing. The space after
        // the last part belongs to the expected text.
        EXPECT_STREQ(w.action->Describe()->CStr(), "Kid -> position: (15, 2) scale: 0 x 0 ");
        w.Run();
        EXPECT_FLOAT_EQ(w.child->GetLocalPosition().x, 5.0f);
        EXPECT_FLOAT_EQ(w.child->GetLocalPosition().y, 2.0f);
        EXPECT_FLOAT_EQ(w.child->GetLocalScale().x, 0.0f);
        EXPECT_FLOAT_EQ(w.child->GetLocalScale().y, 0.0f);
    }
    PlayHarness h;
    // With no target and no part switched on, only the question marks and the arrow remain.
    EXPECT_STREQ(Add<SetObjectTransformAction>(h.NewSequence())->Describe()->CStr(), "??? -> ");
}

TEST(SetObjectTransformActionTest, StoredFormsCurrentOlderAndShort) {
    PlayHarness h;
    Handle<SetObjectTransformAction> a = NewObject<SetObjectTransformAction>(h.pool);
    a->target->SetValue(GameObjectReference::kCurrent);
    a->setPosition = 1;
    a->setScale = 1;
    a->relativeToParent = 1;
    ValueField* values[] = {&a->positionX, &a->positionY, &a->rotation, &a->scaleX, &a->scaleY};
    // Gives each field its own number, 1.5 for positionX up to 5.5 for scaleY, so that swapped
    // fields cannot go unnoticed.
    for (int i = 0; i < 5; ++i) values[i]->Set(0, 0, h.pool, 1.5 + i);
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    a->Write(archive, -1, false);
    // Compares positions in the dump text: the target chunk has to come before the position flag.
    EXPECT_EQ(DumpArchive(*archive).find("TARG") < DumpArchive(*archive).find("STPS"), true);
    Handle<SetObjectTransformAction> b = NewObject<SetObjectTransformAction>(h.pool);
    b->Read(archive, archive->GetChild(-1, 0));
    Handle<Archive> again = NewObject<Archive>(h.pool);
    b->Write(again, -1, false);
    // A second write after reading must match the first byte for byte, which covers the fields not
    // checked one by one below.
    EXPECT_EQ(ImageOf(*again), ImageOf(*archive));
    EXPECT_EQ(b->relativeToParent, 1);
    EXPECT_DOUBLE_EQ(b->scaleY.Evaluate(h.pool), 5.5);

    // The older 96-byte record, and the same cut by one byte.
    uint8_t record[96] = {};
    const uint64_t targetValue = GameObjectReference::kThis;
    std::memcpy(record, &targetValue, 8);
    // The flags follow the 8-byte target: byte 8 switches position on and byte 10 scale. Byte 9
    // stays 0, which is why rotation is expected to be off.
    record[8] = 1;
    record[10] = 1;
    // Five packed values of 16 bytes each start at offset 16, so the last one covers bytes 80 to
    // 95 and fills the 96-byte record exactly.
    for (int i = 0; i < 5; ++i) values[i]->Pack(record + 16 + 16 * i);
    Handle<Archive> old = NewObject<Archive>(h.pool);
    const int32_t full = old->AddChunk(FourCC("ATOT"), -1, record, 96, true);
    // Only the last byte of scaleY is missing, yet the record must be ignored as a whole: the
    // target and the position flag, though complete, are expected to stay at their defaults.
    const int32_t cut = old->AddChunk(FourCC("ATOT"), -1, record, 95, true);
    Handle<SetObjectTransformAction> c = NewObject<SetObjectTransformAction>(h.pool);
    c->Read(old, full);
    EXPECT_EQ(c->target->GetValue(), GameObjectReference::kThis);
    EXPECT_EQ(c->setPosition, 1);
    EXPECT_EQ(c->setRotation, 0);
    EXPECT_EQ(c->setScale, 1);
    EXPECT_EQ(c->relativeToParent, 0);
    EXPECT_DOUBLE_EQ(c->positionX.Evaluate(h.pool), 1.5);
    EXPECT_DOUBLE_EQ(c->scaleY.Evaluate(h.pool), 5.5);
    // A fresh object, so the values checked below are defaults and not left over from the full
    // record.
    Handle<SetObjectTransformAction> d = NewObject<SetObjectTransformAction>(h.pool);
    d->Read(old, cut);
    EXPECT_EQ(d->target->GetValue(), GameObjectReference::kNone);
    EXPECT_EQ(d->setPosition, 0);
}

} // namespace
} // namespace PL
