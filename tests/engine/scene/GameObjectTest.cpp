/*
 * Tests the behaviour of live game objects: world transforms through parents, setters and change
 * stamps, the order of children, ids, built-in variables, pivots, bounds and leaving a scene. The
 * transform tests run the same chain of local values through the engine and through Reference, a
 * separate calculation, and compare the two. Objects come from Make, already linked to their
 * parent, but they join the scene only where a test adds them, which the built-in variables need
 * in order to work. Change stamps are compared with Frame() + 1, as a change made between two
 * updates counts for the coming frame.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "SceneTestSupport.h"
#include "engine/core/GameObjectReference.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {
namespace {

// Has the same fields as World but is a type of its own, so a local transform cannot be passed by
// mistake where a world transform is expected.
struct Local {
    Vec2 position;
    float rotation;
    Vec2 scale;
};

struct World {
    Vec2 position;
    float rotation;
    Vec2 scale;
};

// The world transform written out from the formulas, independently of the
// engine: turning measured from +y towards +x with atan2.
World Reference(const std::vector<Local>& chain, const std::vector<bool>& inherit) {
    World w{};
    for (size_t i = 0; i < chain.size(); ++i) {
        const Local& l = chain[i];
        if (i == 0) {
            // The first entry is the top object, whose local values already are its world values.
            // Its inherit flag is not looked at.
            w = {l.position, l.rotation, l.scale};
            continue;
        }
        // Scaling comes before turning, because the parent's scale acts along the parent's own
        // axes. With an uneven scale such as (-1, 0.5) the other order gives a different point.
        Vec2 v{l.position.x * w.scale.x, l.position.y * w.scale.y};
        if (w.rotation != 0.0f) {
            const double theta = std::atan2(v.x, v.y);
            const double length = std::sqrt(double(v.x) * v.x + double(v.y) * v.y);
            const double r = w.rotation * 3.14159265358979323846 / 180.0;
            // The angle is measured from +y, so x takes the sine and y the cosine, the reverse of
            // the usual form.
            v = {float(length * std::sin(theta + r)), float(length * std::cos(theta + r))};
        }
        World next;
        next.position = w.position + v;
        // The flag only decides whether the parent's rotation is added to the child's own. The
        // position above has been turned either way.
        next.rotation = l.rotation + (inherit[i] ? w.rotation : 0.0f);
        next.scale = {l.scale.x * w.scale.x, l.scale.y * w.scale.y};
        w = next;
    }
    return w;
}

struct ParentRow {
    const char* label;
    std::vector<Local> chain; // top first; empty: no parent
};

const std::vector<ParentRow>& ParentRows() {
    static const std::vector<ParentRow> rows = {
        {"no parent", {}},
        {"scale (2, 2)", {{{100, 0}, 0, {2, 2}}}},
        {"rotation 90", {{{100, 0}, 90, {2, 2}}}},
        {"rotation 33.3, scale (-1, 0.5)", {{{-20, 7}, 33.3f, {-1, 0.5f}}}},
        {"two levels", {{{10, 20}, 30, {1.5f, 2}}, {{5, -3}, 15, {2, 0.5f}}}},
    };
    return rows;
}

// The rotation is not 0 and the two scales differ, so swapped axes or a lost rotation change the
// result.
const Local kChild{{5, 0}, 10, {1.5f, 3}};

class TransformTest : public SceneTest {
protected:
    // Builds the row's parents and returns the innermost (empty for none).
    Handle<GameObject> BuildParents(const ParentRow& row) {
        Handle<GameObject> parent;
        // Each new object gets the one before it as parent, so the first entry ends up on top and
        // the last is returned. For an empty chain the handle stays empty, which Make takes as no
        // parent.
        for (const Local& l : row.chain) parent = Make(l.position, l.rotation, l.scale, parent);
        return parent;
    }
    World WorldOf(const Handle<GameObject>& o) {
        return {o->GetWorldPosition(), o->GetWorldRotation(), o->GetWorldScale()};
    }
    void ExpectWorld(const World& actual, const World& expected, float tolerance, const std::string& what) {
        ExpectNear(actual.position, expected.position, tolerance, (what + " position").c_str());
        EXPECT_NEAR(actual.rotation, expected.rotation, tolerance) << what << " rotation";
        ExpectNear(actual.scale, expected.scale, tolerance, (what + " scale").c_str());
    }
};

TEST_F(TransformTest, ParentsCrossedWithInheritRotation) {
    const std::vector<ParentRow>& rows = ParentRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        for (bool inherit : {true, false}) {
            const std::string what = std::string(rows[r].label) + (inherit ? ", inherits" : ", keeps its rotation");
            Handle<GameObject> parent = BuildParents(rows[r]);
            Handle<GameObject> child = Make(kChild.position, kChild.rotation, kChild.scale, parent, inherit);

            std::vector<Local> chain = rows[r].chain;
            chain.push_back(kChild);
            // There is one flag for each entry of the chain. The parents always inherit, and only
            // the child at the end switches, so a difference between the two runs comes from the
            // child's flag alone.
            std::vector<bool> flags(chain.size(), true);
            flags.back() = inherit;
            const World expected = Reference(chain, flags);
            ExpectWorld(WorldOf(child), expected, 1e-3f, what);

            // The world setter is the exact inverse of the getter.
            const Vec2 target{37.5f, -12.25f};
            child->SetWorldPosition(target);
            ExpectNear(child->GetWorldPosition(), target, 1e-4f, what.c_str());
            child->SetWorldRotation(-70.0f);
            EXPECT_NEAR(child->GetWorldRotation(), -70.0f, 1e-4f) << what;

            // Re-parenting under the next row's parent keeps the world transform.
            const World before = WorldOf(child);
            // The next row supplies the new parent, and the last row wraps around to the first,
            // which has none. So the loop covers gaining a parent, changing it and losing it.
            Handle<GameObject> other = BuildParents(rows[(r + 1) % rows.size()]);
            ASSERT_TRUE(child->SetParent(other, -1)) << what;
            ExpectWorld(WorldOf(child), before, 1e-3f, what + " after SetParent");
            EXPECT_EQ(child->parentId, other.IsValid() ? other->uniqueId : 0u) << what;
            if (other.IsValid()) {
                // The new parent had no children, so appending with -1 has to give place 0.
                EXPECT_EQ(other->GetChildIndex(child), 0) << what;
            }
        }
    }
}

TEST_F(TransformTest, ChildUnderTurnedScaledParent) {
    Handle<GameObject> parent = Make({100, 0}, 90, {2, 2});
    Handle<GameObject> child = Make({5, 0}, 0, {1, 1}, parent, false);
    // The local (5, 0) is scaled to (10, 0). At 90 degrees from +y it lies on +x, and another 90
    // degrees takes it to (0, -10), which added to (100, 0) gives (100, -10).
    ExpectNear(child->GetWorldPosition(), {100, -10}, 1e-4f);
    // Not inheriting rotation keeps its own rotation but still follows the turn.
    EXPECT_FLOAT_EQ(child->GetWorldRotation(), 0.0f);
}

TEST_F(TransformTest, ZeroScaleAxisIsLeftUndivided) {
    Handle<GameObject> parent = Make({10, 10}, 0, {0, 2});
    Handle<GameObject> child = Make({1, 1}, 0, {1, 1}, parent);
    // The step from the parent is (20, 10). Halved by the y scale, 10 becomes 5, but 20 cannot be
    // divided by the x scale of 0 and is kept as it is. World x stays at 10 whatever is stored, so
    // the test looks at the local values.
    child->SetWorldPosition({30, 20});
    const Vec2 local = child->GetLocalPosition();
    EXPECT_TRUE(std::isfinite(local.x) && std::isfinite(local.y));
    EXPECT_FLOAT_EQ(local.x, 20.0f); // undivided
    EXPECT_FLOAT_EQ(local.y, 5.0f);
    // The same rule holds for scale: 4 / 2 gives 2 for y, while the 3 for x is stored undivided.
    child->SetWorldScale({3, 4});
    EXPECT_FLOAT_EQ(child->GetLocalScale().x, 3.0f);
    EXPECT_FLOAT_EQ(child->GetLocalScale().y, 2.0f);
}

// A transform value that is not finite would draw the object nowhere and be
// saved so: every setter keeps the object's own value for such an axis.
TEST_F(SceneTest, TransformSettersKeepTheirOwnValueForOneThatIsNotFinite) {
    const float kInf = std::numeric_limits<float>::infinity(), kNaN = std::numeric_limits<float>::quiet_NaN();
    Handle<GameObject> parent = Make({5.0f, 5.0f}, 30.0f, {2.0f, 2.0f});
    // Both cases are needed because the world setters of a child have to convert through the
    // parent, and those of a top object do not.
    for (const bool child : {false, true}) {
        SCOPED_TRACE(child ? "a child" : "a top object");
        Handle<GameObject> o = Make({1.0f, 2.0f}, 10.0f, {3.0f, 4.0f}, child ? parent : Handle<GameObject>());
        const GameObject::WorldTransform before = o->ComputeWorld();
        // Each axis is judged on its own: the bad x leaves the old 1, while the valid y of 7 is
        // taken.
        o->SetLocalPosition({kNaN, 7.0f});
        EXPECT_EQ(o->GetLocalPosition().x, 1.0f);
        EXPECT_EQ(o->GetLocalPosition().y, 7.0f);
        // Puts y back to 2 so that the object can be compared with the state saved in before.
        o->SetLocalPosition({1.0f, 2.0f});
        o->SetWorldPosition({kInf, -kInf});
        o->SetLocalScale({3.0f, kInf});
        o->SetWorldScale({kNaN, kNaN});
        o->SetLocalRotation(kNaN);
        o->SetWorldRotation(-kInf);
        const GameObject::WorldTransform after = o->ComputeWorld();
        ExpectNear(after.position, before.position, 1e-4f);
        // Scale and rotation must be exactly what they were. Position gets a little room for
        // rounding, as a kept world value may have to be converted back to a local one.
        ExpectNear(after.scale, before.scale, 0.0f);
        EXPECT_EQ(after.rotation, before.rotation);

        GameObjectInfo info{};
        o->GetInfo(info);
        // SetInfo has to follow the same rule as the setters, here with one bad value each for
        // position, scale and rotation.
        info.x = kInf;
        info.scaleY = kNaN;
        info.rotation = -kInf;
        o->SetInfo(info);
        ExpectNear(o->GetLocalPosition(), {1.0f, 2.0f}, 0.0f);
        EXPECT_EQ(o->GetLocalScale().y, 4.0f);
        EXPECT_EQ(o->GetLocalRotation(), 10.0f);
    }
}

TEST_F(SceneTest, ChangeStampsUseThresholdsAndAlwaysWrite) {
    NextFrame();
    Handle<GameObject> o = Make();
    // Cleared because making the object may already have stamped it.
    o->positionChanged = 0;
    o->SetLocalPosition({1, 0});
    // Made between two updates, the change belongs to the coming frame.
    EXPECT_EQ(o->positionChanged, Frame() + 1);
    const int32_t stamped = Frame() + 1;
    NextFrame();
    o->SetLocalPosition({1, 0}); // the same position again
    // A step of 0.00001 is too small to count as a change, so the stamp stays at the earlier
    // frame, but the value is stored all the same. Many tiny steps therefore add up and are not
    // lost.
    o->SetLocalPosition({1.00001f, 0});
    EXPECT_EQ(o->positionChanged, stamped);
    EXPECT_FLOAT_EQ(o->GetLocalPosition().x, 1.00001f);

    o->SetLocalScale({1, 1.00001f});
    EXPECT_EQ(o->scaleChanged, 0);
    EXPECT_FLOAT_EQ(o->GetLocalScale().y, 1.00001f);

    // Rotation reacts to far smaller steps than position and scale do. Both signs are tried,
    // because a check that forgot the absolute value would miss the turn by -2e-8.
    for (float change : {2e-8f, -2e-8f}) {
        Handle<GameObject> turned = Make();
        turned->rotationChanged = 0;
        turned->SetLocalRotation(change);
        EXPECT_EQ(turned->rotationChanged, Frame() + 1) << change;
        EXPECT_FLOAT_EQ(turned->GetLocalRotation(), change);
    }
}

TEST_F(SceneTest, InsertAndMoveChildIndexCases) {
    auto names = [](const Handle<GameObject>& parent) {
        std::string out;
        // An empty place is printed as an underscore, so gaps show up in the compared text.
        for (const Handle<GameObject>& c : parent->GetChildren()) out += c.IsValid() ? c->GetName()->Str() : "_";
        return out;
    };
    auto named = [&](const char* n) {
        Handle<GameObject> o = Make();
        o->SetName(n);
        return o;
    };
    Handle<GameObject> parent = Make();
    Handle<GameObject> a = named("A"), b = named("B"), c = named("C"), d = named("D");

    parent->InsertChild(a, -1);
    // With one child in the list, index 2 is past the end. The child goes to place 1 and no gap is
    // made, unlike when an archive is read.
    parent->InsertChild(b, 2); // past the end: appended
    EXPECT_EQ(names(parent), "AB");
    // Inserting a child again does not move it, even though another place is asked for. Changing
    // the order is MoveChild's work.
    parent->InsertChild(b, 0); // already a child: nothing
    EXPECT_EQ(names(parent), "AB");
    parent->InsertChild(c, 0); // before a live child
    EXPECT_EQ(names(parent), "CAB");

    Handle<GameObject> gappy = Make();
    // The list is resized directly, because inserting past the end leaves no empty places.
    gappy->children.resize(3);
    gappy->children[0] = a;
    gappy->InsertChild(d, 1); // fills the empty place
    EXPECT_EQ(names(gappy), "AD_");
    // The list still has an empty place, yet looking for an empty handle must not find it.
    EXPECT_EQ(gappy->GetChildIndex(Handle<GameObject>()), -1);

    struct Move {
        int from;
        int to;
        const char* expected;
    };
    // The target counts places as they were before the child is taken out. Moving A from 0 to 2
    // puts it in front of C, which gives BAC and not BCA. Both -1 and an index past the end, such
    // as 7, move the child to the end.
    for (Move m : {Move{2, 0, "CAB"}, Move{0, 2, "BAC"}, Move{1, -1, "ACB"}, Move{1, 7, "ACB"}}) {
        Handle<GameObject> p = Make();
        for (const Handle<GameObject>& child : {a, b, c}) p->InsertChild(child, -1);
        p->MoveChild(p->children[static_cast<size_t>(m.from)], m.to);
        EXPECT_EQ(names(p), m.expected) << m.from << " -> " << m.to;
    }
}

TEST_F(SceneTest, SetParentWithCurrentParentOnlyReorders) {
    Handle<GameObject> parent = Make({5, 5}, 20, {2, 2});
    Handle<GameObject> a = Make({1, 0}, 0, {1, 1}, parent);
    Handle<GameObject> b = Make({2, 0}, 0, {1, 1}, parent);
    a->SetLocalRotation(7);
    // Naming the current parent again must not convert the transform to world values and back. The
    // local x of 2 stays as it was, and the sibling keeps its rotation.
    ASSERT_TRUE(b->SetParent(parent, 0));
    EXPECT_EQ(parent->GetChildIndex(b), 0);
    EXPECT_FLOAT_EQ(b->GetLocalPosition().x, 2.0f);
    EXPECT_FLOAT_EQ(a->GetLocalRotation(), 7.0f);
}

TEST_F(SceneTest, SetParentRefusesCycles) {
    Handle<GameObject> top = Make({10, 0});
    Handle<GameObject> child = Make({5, 5}, 30, {2, 2}, top);
    Handle<GameObject> grandchild = Make({1, 1}, 0, {1, 1}, child);
    const Vec2 topBefore = top->GetWorldPosition();
    const Vec2 grandBefore = grandchild->GetWorldPosition();

    // Linking top below its own grandchild would close a loop, and any walk up the parents would
    // then run forever. Making an object its own parent is the shortest such loop. After a refusal
    // neither side may have changed, so the checks look at the handle, the parentId and the child
    // list.
    EXPECT_FALSE(top->SetParent(grandchild, -1));
    EXPECT_FALSE(top->SetParent(top, -1));
    EXPECT_FALSE(top->GetParent().IsValid());
    EXPECT_EQ(top->parentId, 0u);
    EXPECT_EQ(grandchild->GetParent().GetId(), child.GetId());
    EXPECT_TRUE(grandchild->GetChildren().empty());
    ExpectNear(top->GetWorldPosition(), topBefore, 1e-6f);
    ExpectNear(grandchild->GetWorldPosition(), grandBefore, 1e-6f);
}

TEST_F(SceneTest, EnabledInHierarchyFollowsAncestors) {
    Handle<GameObject> grandparent = Make();
    Handle<GameObject> parent = Make({}, 0, {1, 1}, grandparent);
    Handle<GameObject> child = Make({}, 0, {1, 1}, parent);
    EXPECT_TRUE(child->IsEnabledInHierarchy());
    grandparent->enabled = 0;
    // The field is the object's own switch and stays on. Only IsEnabledInHierarchy takes the
    // ancestors into account.
    EXPECT_TRUE(child->enabled);
    EXPECT_FALSE(child->IsEnabledInHierarchy());
    EXPECT_TRUE(child->IsDescendantOf(grandparent));
    EXPECT_FALSE(grandparent->IsDescendantOf(child));
    // An object does not count as its own descendant.
    EXPECT_FALSE(child->IsDescendantOf(child));
}

TEST_F(SceneTest, RegenerateIdsRewritesParentIdsAndRecordsMappings) {
    Handle<GameObject> parent = Make();
    Handle<GameObject> child = Make({}, 0, {1, 1}, parent);
    Handle<GameObject> grandchild = Make({}, 0, {1, 1}, child);
    const uint64_t old[3] = {parent->uniqueId, child->uniqueId, grandchild->uniqueId};
    // One call on the top object renews the ids of the whole subtree. The map from old to new ids
    // allows a reference that still holds an old id to be led to the right object.
    parent->RegenerateIds();
    const Handle<GameObject> objects[3] = {parent, child, grandchild};
    const FlatIdMap& map = root->sceneManager->GetReferenceMonitor()->GetIdMap();
    for (int i = 0; i < 3; ++i) {
        EXPECT_NE(objects[i]->uniqueId, old[i]);
        // Ends the test if the entry is missing, since the next line follows the pointer returned
        // by Find.
        ASSERT_TRUE(map.Contains(old[i]));
        EXPECT_EQ(*map.Find(old[i]), objects[i]->uniqueId);
    }
    EXPECT_EQ(child->parentId, parent->uniqueId);
    EXPECT_EQ(grandchild->parentId, child->uniqueId);
}

TEST_F(SceneTest, NewObjectDefaults) {
    // Made without Make, so that no values from the test support hide the real defaults.
    Handle<GameObject> o = NewObject<GameObject>(0);
    ExpectNear(o->GetLocalScale(), {1, 1}, 0);
    EXPECT_EQ(o->layer, -1);
    EXPECT_STREQ(o->GetName()->CStr(), "Untitled Game Object");
    EXPECT_STREQ(o->GetLayerPath()->CStr(), "");
    EXPECT_TRUE(o->enabled && o->saved && o->inheritRotation);
    EXPECT_FALSE(o->locked);
    EXPECT_EQ(o->childIndex, -1);
    EXPECT_EQ(o->GetSceneObjectId(), -1);
    // An id of 0 stands for no parent in parentId, so no object may have it.
    EXPECT_NE(o->uniqueId, 0u);
    EXPECT_EQ(o->GetVariables()->GetScope(), VariableDatabase::kScopeObject);
    EXPECT_EQ(o->GetVariables()->GetOwner()->GetValue(), o->uniqueId);
}

class BuiltInVariableTest : public SceneTest {
protected:
    // Read and Write go through the variable database by id and not through the transform setters,
    // so the tests cover the link between the two.
    double Read(const Handle<GameObject>& o, uint64_t id) { return o->GetVariables()->GetValue(id); }
    void Write(const Handle<GameObject>& o, uint64_t id, double v) { o->GetVariables()->SetValueById(id, v); }
};

TEST_F(BuiltInVariableTest, ReadAndWriteTheTransform) {
    Handle<GameObject> parent = Make({100, 0}, 0, {2, 2});
    Handle<GameObject> child = Make({5, 0}, 0, {1, 1}, parent);
    scene->AddObject(parent);
    scene->AddObject(child);

    EXPECT_DOUBLE_EQ(Read(child, GameObject::kVarXPosition), 110.0);
    EXPECT_DOUBLE_EQ(Read(child, GameObject::kVarLocalXPosition), 5.0);
    // The world x of 110 came from 100 + 5 * 2. Writing 120 runs that backwards: (120 - 100) / 2
    // gives a local x of 10.
    Write(child, GameObject::kVarXPosition, 120.0);
    EXPECT_FLOAT_EQ(child->GetLocalPosition().x, 10.0f);

    Handle<GameObject> top = Make({10, 20}, 0, {2, 3});
    scene->AddObject(top);
    // Indexed by id - 1. A top object has equal world and local values, which is why the first
    // four numbers come again after the rotation.
    const double expected[9] = {10, 20, 2, 3, 0, 10, 20, 2, 3};
    for (uint64_t id = 1; id <= 9; ++id) EXPECT_DOUBLE_EQ(Read(top, id), expected[id - 1]) << id;
    Write(top, GameObject::kVarYScale, 5.0);
    EXPECT_DOUBLE_EQ(Read(top, GameObject::kVarYScale), 5.0);
    EXPECT_DOUBLE_EQ(Read(top, GameObject::kVarXScale), 2.0);

    // Under a turned parent, writing x leaves y where it was.
    Handle<GameObject> turned = Make({50, 50}, 33, {1.5f, 1.5f});
    Handle<GameObject> inner = Make({4, 2}, 0, {1, 1}, turned);
    scene->AddObject(turned);
    scene->AddObject(inner);
    const double y = Read(inner, GameObject::kVarYPosition);
    // At 33 degrees each local axis affects both world axes. Changing world x alone therefore
    // means changing both local values, and storing only local x would shift world y too.
    Write(inner, GameObject::kVarXPosition, 61.0);
    EXPECT_NEAR(Read(inner, GameObject::kVarXPosition), 61.0, 1e-4);
    EXPECT_NEAR(Read(inner, GameObject::kVarYPosition), y, 1e-4);

    // Once out of the current scene the variables read 0 and ignore writes.
    scene->RemoveObject(child);
    const float localX = child->GetLocalPosition().x;
    EXPECT_DOUBLE_EQ(Read(child, GameObject::kVarXPosition), 0.0);
    Write(child, GameObject::kVarLocalXPosition, 99.0);
    EXPECT_FLOAT_EQ(child->GetLocalPosition().x, localX);
}

TEST_F(BuiltInVariableTest, FieldBoundToItsOwnTransformDoesNotRecurse) {
    Handle<GameObject> o = Make({3, 4});
    scene->AddObject(o);
    // Closes a circle: the position needs x, x reads the variable, and the variable is worked out
    // from the position. The engine has to break it, and the test only asks for a finite number.
    o->x.Set(GameObject::kVarXPosition, o->uniqueId, 0, 0.0);
    const Vec2 p = o->GetWorldPosition(); // must return, whatever it reads
    EXPECT_TRUE(std::isfinite(p.x));
}

TEST_F(SceneTest, TreeIteratorWalksDepthFirstSkippingEmptyPlaces) {
    auto named = [&](const char* n, const Handle<GameObject>& parent) {
        Handle<GameObject> o = Make({}, 0, {1, 1}, parent);
        o->SetName(n);
        scene->AddObject(o);
        return o;
    };
    Handle<GameObject> a = named("A", {});
    Handle<GameObject> a1 = named("A1", a);
    named("A11", a1);
    a->children.emplace_back(); // an empty place, as a read can leave
    named("A2", a);
    Handle<GameObject> b = named("B", {});
    named("B1", b);

    // The set holds the children as well as the top objects, yet each name may appear only once:
    // children are to be reached through their parent and not started from again.
    GameObjectTreeIterator it = GameObjectTreeIterator::FromSet(scene->GetObjects());
    std::string order;
    for (Handle<GameObject> o = it.Next(); o.IsValid(); o = it.Next()) order += o->GetName()->Str() + " ";
    EXPECT_EQ(order, "A A1 A11 A2 B B1 ");
    // Asking again after the end has to keep giving an empty handle.
    EXPECT_FALSE(it.Next().IsValid());
}

TEST_F(SceneTest, PivotMoves) {
    Handle<GameObject> o = Make({10, 10}, 30, {2, 1});
    Handle<GameObject> child = Make({3, 4}, 0, {1, 1}, o);
    const Vec2 anchor = o->GetAnchor();
    const Vec2 childBefore = child->GetWorldPosition();
    // Changing the offset keeps the origin at (10, 10) and shifts the drawing. Children have to
    // shift by the same amount, or they would come apart from it.
    o->SetPivotOffset({3, 1});
    const Vec2 moved = o->GetAnchor() - anchor;
    ExpectNear(child->GetWorldPosition() - childBefore, moved, 1e-4f, "children follow the drawing");
    ExpectNear(o->GetWorldPosition(), {10, 10}, 1e-5f, "the origin stays");

    const Vec2 anchorNow = o->GetAnchor();
    const Vec2 childNow = child->GetWorldPosition();
    // This works the other way round: the origin moves to the given point, while the drawing and
    // the children stay in place. Their positions are taken again first, because the offset set
    // above has moved them.
    o->MovePivotTo({4, -6});
    ExpectNear(o->GetWorldPosition(), {4, -6}, 1e-4f, "origin at the point");
    ExpectNear(o->GetAnchor(), anchorNow, 1e-4f, "drawing stays");
    ExpectNear(child->GetWorldPosition(), childNow, 1e-4f, "children stay");

    Handle<GameObject> flat = Make({0, 0}, 0, {0, 1});
    flat->pivotOffset = {7, 7};
    flat->MovePivotTo({1, 1});
    EXPECT_FLOAT_EQ(flat->pivotOffset.x, 7.0f); // zero scale keeps the old component
    EXPECT_TRUE(std::isfinite(flat->pivotOffset.y));
}

} // namespace
} // namespace PL

namespace PL {
namespace {

TEST_F(SceneTest, TransformFieldsReadAndWriteTheirVariables) {
    Handle<VariableDatabase> vars = NewObject<VariableDatabase>(0);
    scene->variables = vars;
    const uint64_t id = vars->SetValue("Door X", 7.0);
    Handle<GameObject> o = Make({1, 2});
    scene->AddObject(o);
    // The owner 0 names no object, so the id is looked up in the variables of the scene.
    o->x.Set(id, 0, 0, 0.0);
    EXPECT_FLOAT_EQ(o->GetWorldPosition().x, 7.0f);
    // Writing to a bound field goes through to the variable instead of replacing the binding, so
    // anything else that reads the variable sees 12 as well.
    o->SetWorldPosition({12, 2});
    EXPECT_DOUBLE_EQ(vars->GetValue(id), 12.0);
    // No setter of the object is called here: the field is evaluated when it is read, so the new
    // value shows at once.
    vars->SetValueById(id, -3.0);
    EXPECT_FLOAT_EQ(o->GetLocalPosition().x, -3.0f);
}

TEST_F(SceneTest, InfoRecordRoundTrip) {
    NextFrame();
    Handle<GameObject> o = Make({3, 4}, 15, {2, 5});
    o->SetName("Lamp");
    o->layer = 4;
    o->AddComponent<RenderImageComponent>();
    GameObjectInfo info{};
    o->GetInfo(info);
    EXPECT_STREQ(info.name, "Lamp");
    EXPECT_FLOAT_EQ(info.x, 3.0f);
    EXPECT_FLOAT_EQ(info.scaleY, 5.0f);
    EXPECT_FLOAT_EQ(info.rotation, 15.0f);
    EXPECT_EQ(info.layer, 4);
    EXPECT_EQ(info.componentCount, 1);

    // Moves to a new frame so that the stamps checked at the end cannot be left over from making
    // the object.
    NextFrame();
    info.name = "Lantern";
    info.layerPath = nullptr; // kept
    info.x = 9;
    // Index 1 belongs to y, as the checks on the y field below show.
    info.variableIds[1] = 77;
    info.variableOwners[1] = 0x55;
    info.layer = 99; // not applied
    info.locked = 1;
    o->SetInfo(info);
    EXPECT_STREQ(o->GetName()->CStr(), "Lantern");
    EXPECT_FLOAT_EQ(o->GetLocalPosition().x, 9.0f);
    EXPECT_EQ(o->y.variableId, 77u);
    EXPECT_EQ(o->y.GetOwnerId(), 0x55u);
    EXPECT_EQ(o->layer, 4);
    EXPECT_EQ(o->locked, 1);
    // Only x was given a new value, but SetInfo stamps position, rotation and scale alike.
    EXPECT_EQ(o->positionChanged, Frame() + 1);
    EXPECT_EQ(o->rotationChanged, Frame() + 1);
    EXPECT_EQ(o->scaleChanged, Frame() + 1);
}

TEST_F(SceneTest, ContainsPointUsesTheWorldBounds) {
    Handle<GameObject> o = Make({100, 100}, 90, {2, 1});
    o->SetBoundsPoints({{0, 0}, {10, 0}, {10, 4}, {0, 4}});
    // Scaled to 20 x 4 and turned a quarter about its centre (10, 2): it spans
    // x 8..12 and y -8..12 around the origin.
    EXPECT_TRUE(o->ContainsPoint({110, 110}));
    // The offset (18, 2) would lie inside the bounds if they were scaled but not turned, since
    // they would then span x 0..20 and y 0..4. It is outside once the turn is applied.
    EXPECT_FALSE(o->ContainsPoint({118, 102}));
    Handle<GameObject> line = Make();
    line->SetBoundsPoints({{0, 0}, {10, 10}});
    // Two points enclose no area. The point lies right on the line and inside the box around it,
    // and still does not count as contained.
    EXPECT_FALSE(line->ContainsPoint({5, 5}));
}

TEST_F(SceneTest, RemovingAParentTakesItsSubtree) {
    Handle<GameObject> top = Make({10, 0});
    Handle<GameObject> child = Make({1, 0}, 0, {1, 1}, top);
    Handle<GameObject> grandchild = Make({2, 0}, 0, {1, 1}, child);
    for (const Handle<GameObject>& o : {top, child, grandchild}) scene->AddObject(o);
    const Vec2 where = grandchild->GetWorldPosition();
    // Removing the top object takes all three out of the scene and also breaks the links between
    // them, so each ends up without a parent. The grandchild was at 10 + 1 + 2 = 13 and has to
    // stay there, which means that its local position must take over what its parents used to add.
    scene->RemoveObject(top);
    EXPECT_TRUE(scene->GetObjects().empty());
    for (const Handle<GameObject>& o : {top, child, grandchild}) {
        EXPECT_FALSE(o->GetParent().IsValid());
        EXPECT_EQ(o->GetSceneObjectId(), -1);
    }
    ExpectNear(grandchild->GetWorldPosition(), where, 1e-5f);
}

} // namespace
} // namespace PL
