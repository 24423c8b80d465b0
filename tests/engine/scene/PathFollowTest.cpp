// Paths (spline points, evaluation, editing) and objects following them.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "support/ComponentFixtures.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/PathComponent.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

// Compares each axis on its own, so the tolerance is not a distance. A tolerance of 0 asks for
// exact equality.
void ExpectAt(Vec2 actual, Vec2 expected, float tolerance, const std::string& what = "") {
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
}

// Builds paths in a play scene and reads the ids of children and of points separately, so that
// tests can check that both lists hold the same objects in the same order.
class PathTest : public ::testing::Test {
protected:
    PlayHarness h;
    test::LogCapture logs;

    // A path object whose children sit at the given world points.
    Handle<GameObject> MakePath(const std::vector<Vec2>& at, Vec2 origin = {}) {
        Handle<GameObject> object = h.AddObject();
        // The origin is set before there are children, because moving the object later would shift
        // its points away from the world positions asked for.
        object->SetWorldPosition(origin);
        Handle<PathComponent> path = object->AddComponent<PathComponent>();
        for (const Vec2& p : at) path->InsertPoint(object, path->GetPointCount(), p);
        return object;
    }
    static Handle<PathComponent> PathOf(const Handle<GameObject>& object) {
        return object->GetComponent<PathComponent>();
    }
    std::vector<uint64_t> ChildIds(const Handle<GameObject>& object) const {
        std::vector<uint64_t> ids;
        for (const Handle<GameObject>& child : object->GetChildren()) ids.push_back(child->GetUniqueId());
        return ids;
    }
    // These are the ids the points store, which remain readable when the object behind a point is
    // gone.
    static std::vector<uint64_t> PointIds(const Handle<PathComponent>& path) {
        std::vector<uint64_t> ids;
        for (const Handle<SplinePoint>& point : path->points) ids.push_back(point->GetTargetId());
        return ids;
    }
};

TEST_F(PathTest, EvaluateWalksTheSplineAndStaysInsideThePointList) {
    // Fewer than two points give the origin, even for the lone point at (10, 20). With three
    // points t runs over two segments, so 0.5 lands on the second point. NaN is treated like the
    // start.
    struct Row {
        std::vector<Vec2> points;
        float t;
        Vec2 expected;
    } rows[] = {
        {{}, 0.5f, {0, 0}},
        {{{10, 20}}, 0.5f, {0, 0}},
        {{{0, 0}, {100, 50}}, 0.0f, {0, 0}},
        {{{0, 0}, {100, 50}}, 0.5f, {50, 25}},
        {{{0, 0}, {100, 50}}, 1.0f, {100, 50}},
        {{{0, 0}, {100, 0}, {200, 0}}, 0.5f, {100, 0}},
        {{{0, 0}, {100, 0}, {200, 0}}, 0.0f, {0, 0}},
        {{{0, 0}, {100, 0}, {200, 0}}, 1.0f, {200, 0}},
        // Outside [0, 1] the end points, never a read before or past the list.
        {{{0, 0}, {100, 0}, {200, 0}}, -0.5f, {0, 0}},
        {{{0, 0}, {100, 0}, {200, 0}}, 1.5f, {200, 0}},
        {{{0, 0}, {100, 0}, {200, 0}}, NAN, {0, 0}},
    };
    for (const Row& row : rows) {
        Handle<GameObject> object = MakePath(row.points);
        ExpectAt(PathOf(object)->Evaluate(row.t), row.expected, 1e-3f,
                 std::to_string(row.points.size()) + " points at " + std::to_string(row.t));
    }
    // Two points: on the straight segment all along, moving forward.
    Handle<PathComponent> segment = PathOf(MakePath({{0, 0}, {100, 50}}));
    // Starts at the first point's x, so the first sample at 0.1 must already have moved forward.
    float lastX = 0.0f;
    for (float t : {0.1f, 0.3f, 0.7f, 0.9f}) {
        const Vec2 p = segment->Evaluate(t);
        // The segment rises 50 over 100, so y is half of x wherever the point is on it. The checks
        // ask for steady progress, not for even spacing along t.
        EXPECT_NEAR(p.y, p.x / 2, 1e-3f) << t;
        EXPECT_GT(p.x, lastX) << t;
        EXPECT_LT(p.x, 100.0f) << t;
        lastX = p.x;
    }
}

TEST_F(PathTest, EditingOperations) {
    // AddPoint: at the path object, then 100 to the right of the last.
    Handle<GameObject> object = MakePath({}, {30, 40});
    Handle<PathComponent> path = PathOf(object);
    path->AddPoint(object);
    path->AddPoint(object);
    ASSERT_EQ(path->GetPointCount(), 2);
    ExpectAt(path->GetPoint(0)->GetWorldPosition(), {30, 40}, 1e-4f);
    ExpectAt(path->GetPoint(1)->GetWorldPosition(), {130, 40}, 1e-4f);
    // Point list and child list must agree after an edit, since SyncPoints takes the children as
    // the model for the points.
    EXPECT_EQ(PointIds(path), ChildIds(object));
    EXPECT_STREQ(object->GetChildren()[0]->GetName()->CStr(), "Spline Point");
    EXPECT_FALSE(path->GetPoint(2).IsValid());
    EXPECT_FALSE(path->GetPoint(-1).IsValid());

    // InsertPoint clamps into the children and the point list.
    path->pointsChanged = 0;
    // With x values 30 and 130 to start from, index 1 gives 30, 80, 130. Index 99 is clamped to
    // the end and adds 500, and -3 is clamped to 0 and puts -50 in front. The result is -50, 30,
    // 80, 130, 500, hence the checks at 0, 2 and 4.
    path->InsertPoint(object, 1, {80, 0});
    path->InsertPoint(object, 99, {500, 0});
    path->InsertPoint(object, -3, {-50, 0});
    EXPECT_EQ(PointIds(path), ChildIds(object));
    ExpectAt(path->GetPoint(0)->GetWorldPosition(), {-50, 0}, 1e-4f);
    ExpectAt(path->GetPoint(2)->GetWorldPosition(), {80, 0}, 1e-4f);
    ExpectAt(path->GetPoint(4)->GetWorldPosition(), {500, 0}, 1e-4f);
    EXPECT_EQ(path->pointsChanged, 1);
    // A child that is no point yet: the point list index stays inside the list.
    Handle<GameObject> stray = h.AddObject(0, object);
    // There are now six children but five points. Index 6 is valid among the children and one too
    // far for the points, so the new point goes in at index 5.
    path->InsertPoint(object, 6, {900, 0});
    EXPECT_EQ(path->GetPointCount(), 6);
    ExpectAt(path->GetPoint(5)->GetWorldPosition(), {900, 0}, 1e-4f);

    // RemovePoint: three or more points lose the point and its object.
    Handle<GameObject> small = MakePath({{0, 0}, {1, 0}, {2, 0}});
    Handle<PathComponent> three = PathOf(small);
    // Holding a handle keeps the removed object at hand, so the test can ask the scene whether it
    // is still listed.
    const Handle<GameObject> middle = small->GetChildren()[1];
    three->RemovePoint(1);
    EXPECT_EQ(three->GetPointCount(), 2);
    EXPECT_EQ(h.scene->objects.count(middle), 0u);
    EXPECT_EQ(small->GetChildren().size(), 2u);
    // Two points are left, so neither the valid index 0 nor the index 5 past the end may remove
    // one.
    three->RemovePoint(0);
    three->RemovePoint(5);
    EXPECT_EQ(three->GetPointCount(), 2) << "a path keeps two points";
}

TEST_F(PathTest, SyncPointsFollowsTheChildren) {
    struct Row {
        const char* name;
        std::vector<int> order; // indexes into the original points; -1: a new id
        std::vector<int> expected;
    } rows[] = {
        {"same", {0, 1, 2, 3}, {0, 1, 2, 3}},
        {"reversed", {3, 2, 1, 0}, {3, 2, 1, 0}},
        {"one missing", {0, 2, 3}, {0, 2, 3}},
        {"one new", {0, 1, -1, 2, 3}, {0, 1, -1, 2, 3}},
        {"none", {}, {}},
    };
    for (const Row& row : rows) {
        Handle<PathComponent> path = PathOf(MakePath({{0, 0}, {1, 0}, {2, 0}, {3, 0}}));
        const std::vector<uint64_t> original = PointIds(path);
        std::vector<uint64_t> ids, expected;
        // 0xFEED stands for a child whose id is not among the four original points, so it has to
        // be added as a new point.
        for (int i : row.order) ids.push_back(i < 0 ? 0xFEED : original[static_cast<size_t>(i)]);
        for (int i : row.expected) expected.push_back(i < 0 ? 0xFEED : original[static_cast<size_t>(i)]);
        // Building the path has raised the flag already, so it is cleared to see what SyncPoints
        // alone does.
        path->pointsChanged = 0;
        path->SyncPoints(ids);
        EXPECT_EQ(PointIds(path), expected) << row.name;
        // The flag may be raised only by a real change: the row with the same order expects 0,
        // while reordering, adding, removing or emptying expects 1.
        EXPECT_EQ(path->pointsChanged, row.order == row.expected && ids == original ? 0 : 1) << row.name;
    }
}

TEST_F(PathTest, ChunksAndFields) {
    Handle<PathComponent> path = test::ReadComponentFixture<PathComponent>("pthc.bin", h.pool);
    EXPECT_EQ(PointIds(path), (std::vector<uint64_t>{0x501, 0x502, 0x503, 0x504}));
    // Reading counts as a change of points, as an insertion does.
    EXPECT_EQ(path->pointsChanged, 1);
    test::ExpectFixtureRoundTrip<PathComponent>("pthc.bin", h.pool);

    // Only 'SPVI' children are points.
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    const int32_t chunk = archive->AddChunk(PathComponent::kTypeCode, -1, "", 1, true);
    const uint64_t id = 0x77;
    // An id below a parent with another tag must be skipped; otherwise the list read back would
    // have three entries instead of two.
    archive->AddChunk(SplinePoint::kChunkTag, archive->AddChunk(FourCC("XXXX"), chunk, "", 1, true), &id, 8, true);
    archive->AddChunk(SplinePoint::kChunkTag, archive->AddChunk(PathComponent::kPointTag, chunk, "", 1, true), &id, 8,
                      true);
    archive->AddChunk(PathComponent::kPointTag, chunk, "", 1, true); // no 'SPGO': id 0
    Handle<PathComponent> read = test::ReadComponentFrom<PathComponent>(test::ArchiveBytes(archive), h.pool);
    EXPECT_EQ(PointIds(read), (std::vector<uint64_t>{0x77, 0}));

    // Labels: the point objects' names; a gone object has none.
    Handle<GameObject> object = MakePath({{0, 0}, {5, 0}});
    object->GetChildren()[1]->SetName("Far End");
    FieldValue* f = PathOf(object)->GetFields(false);
    ASSERT_EQ(f[0].elementCount, 2);
    EXPECT_STREQ(f[0].value.elements[0].value.text, "Spline Point");
    EXPECT_STREQ(f[0].value.elements[1].value.text, "Far End");
    // The handle is taken before the removal, because the child list it comes from changes with
    // it.
    const Handle<GameObject> farEnd = object->GetChildren()[1];
    h.scene->RemoveObject(farEnd);
    f = PathOf(object)->GetFields(false);
    // The point stays in the list with its stored id, so its label becomes null and the element is
    // not dropped.
    EXPECT_EQ(f[0].value.elements[1].value.text, nullptr);
    EXPECT_FALSE(PathOf(object)->SetFields(f));
}

// Adds a straight path 200 units long with three points, and an object that follows it at speed
// 0.5. The harness advances 0.1 seconds a frame, so progress grows by 0.05 a frame and a full run
// takes about twenty frames.
class FollowPathTest : public PathTest {
protected:
    void SetUp() override {
        path = MakePath({{0, 0}, {100, 0}, {200, 0}});
        mover = h.AddObject();
        follower = mover->AddComponent<FollowPathComponent>();
        // The path is named by its unique id and looked up through the pool, so the follower does
        // not hold the object itself.
        follower->SetTargetPath(GameObjectReference::Create(path->GetUniqueId(), h.pool));
        follower->speed = ValueField::Constant(0.5);
    }
    Handle<GameObject> path;
    Handle<GameObject> mover;
    Handle<FollowPathComponent> follower;
};

TEST_F(FollowPathTest, OnceRunsToTheLastPointAndStops) {
    follower->Start();
    h.Frames(10);
    // Ten frames of 0.1 seconds at speed 0.5 give 0.5, which is the middle point at x 100.
    EXPECT_NEAR(follower->progress, 0.5f, 1e-4f);
    ExpectAt(mover->GetWorldPosition(), {100, 0}, 1e-3f);
    h.Frames(10);
    ExpectAt(mover->GetWorldPosition(), {200, 0}, 1e-3f);
    // Twenty additions of 0.05 may end just short of 1 or just past it, so both a running and a
    // finished follower are accepted here. A finished one shows a negative progress.
    EXPECT_TRUE(follower->IsRunning() || follower->progress < 0.0f);
    h.Frames(1);
    EXPECT_FALSE(follower->IsRunning()) << "stopped the frame it passes 1";
    ExpectAt(mover->GetWorldPosition(), {200, 0}, 1e-3f);
    // The object is put off the path so that a late write by the follower would show.
    mover->SetWorldPosition({5, 5});
    h.Frames(3);
    ExpectAt(mover->GetWorldPosition(), {5, 5}, 0, "a stopped follower moves nothing");
}

TEST_F(FollowPathTest, PathParameterByLoopType) {
    // Once holds at the end: 1.7 gives 1. Loop keeps the fraction: 1.25 gives 0.25 and 2.0 gives
    // 0. Ping-pong runs back on odd laps, so 1.25 gives 1 - 0.25 = 0.75, and 2.25 is forward again
    // at 0.25. The unknown type 7 is held at the end like once.
    struct Row {
        int32_t loop;
        float progress;
        float t;
    } rows[] = {
        {FollowPathComponent::kOnce, 0.5f, 0.5f},          {FollowPathComponent::kOnce, 0.999995f, 1.0f},
        {FollowPathComponent::kOnce, 1.7f, 1.0f},          {FollowPathComponent::kLoop, 2.0f, 0.0f},
        {FollowPathComponent::kLoop, 0.999995f, 0.999995f}, {FollowPathComponent::kLoop, 1.25f, 0.25f},
        {FollowPathComponent::kPingPong, 1.25f, 0.75f},    {FollowPathComponent::kPingPong, 2.25f, 0.25f},
        {FollowPathComponent::kPingPong, 0.4f, 0.4f},      {7, 3.5f, 1.0f},
    };
    for (const Row& row : rows) {
        follower->loopType = row.loop;
        follower->progress = row.progress;
        EXPECT_NEAR(follower->GetPathParameter(), row.t, 1e-5f) << row.loop << " at " << row.progress;
    }
    follower->loopType = 7;
    follower->progress = 3.5f;
    ExpectAt(follower->GetPathPosition(), {200, 0}, 1e-3f, "never past the last point");
}

TEST_F(FollowPathTest, PauseRewindAndNegativeSpeed) {
    follower->Start();
    // Four frames bring progress to 0.2, well inside the run, so the pause does not meet the end.
    h.Frames(4);
    const Vec2 held = mover->GetWorldPosition();
    follower->Pause();
    h.Frames(5);
    ExpectAt(mover->GetWorldPosition(), held, 0);
    // Pause keeps the run alive; IsRunning says that a run exists, not that it is advancing.
    EXPECT_TRUE(follower->IsRunning());
    // Start on a paused run goes on from the held place. A restart would put the object at x 10,
    // behind the held position.
    follower->Start();
    h.Frames(1);
    EXPECT_GT(mover->GetWorldPosition().x, held.x);

    // Disabled without rewind: resumes where it was.
    mover->enabled = 0;
    // Progress is 0.25 here, and the frames spent disabled must not add to it.
    const float kept = follower->progress;
    h.Frames(3);
    EXPECT_FLOAT_EQ(follower->progress, kept);
    mover->enabled = 1;
    // With rewind: waits at 0 and starts again, also after it had finished.
    follower->rewindWhenDisabled = 1;
    // Thirty frames add 1.5 to the progress of 0.25, which is far enough past 1 to finish the run.
    h.Frames(30);
    EXPECT_FALSE(follower->IsRunning());
    mover->enabled = 0;
    // The rewind takes place in a frame that sees the object disabled, so one has to run before it
    // is enabled again.
    h.Frames(1);
    EXPECT_FLOAT_EQ(follower->progress, 0.0f);
    mover->enabled = 1;
    h.Frames(2);
    // Two frames of 0.05 counted from 0 give 0.1.
    EXPECT_NEAR(follower->progress, 0.1f, 1e-5f) << "from the start again";
    ExpectAt(mover->GetWorldPosition(), PathOf(path)->Evaluate(0.1f), 1e-3f);

    // A negative speed stops in its first frame without moving.
    follower->Stop();
    follower->speed = ValueField::Constant(-1.0);
    mover->SetWorldPosition({7, 7});
    // One frame at speed -1 would take progress from 0 to -0.1. The run ends there, before a
    // position is written, so the object stays exactly where it was put.
    follower->Start();
    h.Frames(1);
    EXPECT_FALSE(follower->IsRunning());
    ExpectAt(mover->GetWorldPosition(), {7, 7}, 0);
}

TEST_F(FollowPathTest, SpeedBoundToAVariableFollowsIt) {
    const uint64_t id = h.scene->variables->SetValue("Pace", 1.0);
    // The speed is bound to the variable through the id that SetValue returned, not through its
    // name.
    follower->speed.Set(id, 0, h.pool, 0.0);
    follower->Start();
    h.Frames(2);
    // Two frames of 0.1 seconds at a pace of 1 give 0.2.
    EXPECT_NEAR(follower->progress, 0.2f, 1e-4f);
    // With the pace at 0 progress stands still, which shows that the speed is evaluated as the run
    // goes on and not fixed by Start.
    h.scene->variables->SetValue("Pace", 0.0);
    h.Frames(3);
    EXPECT_NEAR(follower->progress, 0.2f, 1e-4f);
}

TEST_F(FollowPathTest, ChunksAndStartOnRead) {
    Handle<FollowPathComponent> read = test::ReadComponentFixture<FollowPathComponent>("fopa.bin", h.pool);
    EXPECT_EQ(read->loopType, FollowPathComponent::kPingPong);
    EXPECT_EQ(read->rewindWhenDisabled, 1);
    EXPECT_DOUBLE_EQ(read->speed.Evaluate(h.pool), 0.5);
    EXPECT_EQ(read->targetPath->GetValue(), 0xABCDEF01u);
    EXPECT_TRUE(read->IsRunning()) << "a play root starts every run it reads";
    EXPECT_FLOAT_EQ(read->progress, 0.0f);
    test::ExpectFixtureRoundTrip<FollowPathComponent>("fopa.bin", h.pool);

    // The editor root reads it stopped.
    Handle<AppRoot> editor = GetEditorAppRoot(true);
    Handle<FollowPathComponent> inEditor =
        test::ReadComponentFixture<FollowPathComponent>("fopa.bin", editor->GetPool());
    EXPECT_FALSE(inEditor->IsRunning());

    // Short or missing children: 0, and the constant 0 for the speed.
    Handle<Archive> archive = NewObject<Archive>(h.pool);
    const int32_t chunk = archive->AddChunk(FollowPathComponent::kTypeCode, -1, "", 1, true);
    // Three bytes cannot fill a 64-bit id, so the target stays 0. The eight bytes of the next
    // chunk do not make a speed value either, and the loop type has no chunk at all.
    archive->AddChunk(FourCC("FPTG"), chunk, "\x01\x02\x03", 3, true);
    archive->AddChunk(FourCC("FPSP"), chunk, "\x01\x02\x03\x04\x05\x06\x07\x08", 8, true);
    Handle<FollowPathComponent> sparse =
        test::ReadComponentFrom<FollowPathComponent>(test::ArchiveBytes(archive), h.pool);
    EXPECT_EQ(sparse->targetPath->GetValue(), 0u);
    EXPECT_EQ(sparse->loopType, 0);
    EXPECT_FALSE(sparse->speed.IsBound());
    EXPECT_DOUBLE_EQ(sparse->speed.Evaluate(h.pool), 0.0);

    // Fields: target as an object id, speed through the value field.
    follower->loopType = FollowPathComponent::kLoop;
    // The array obtained with true is edited in place, handed to SetFields and released with
    // FreeFieldValues at the end.
    FieldValue* f = follower->GetFields(true);
    EXPECT_EQ(f[0].value.id, path.GetId());
    EXPECT_EQ(f[0].objectReferenceMode, 2);
    EXPECT_EQ(f[1].value.i, FollowPathComponent::kLoop);
    // The field carries the object's runtime id, while the component stores the unique id.
    // SetFields has to translate between them, as the check on targetPath shows.
    f[0].value.id = mover.GetId();
    f[3].value.b = 1;
    EXPECT_TRUE(follower->SetFields(f));
    EXPECT_EQ(follower->targetPath->GetValue(), mover->GetUniqueId());
    EXPECT_EQ(follower->rewindWhenDisabled, 1);
    FreeFieldValues(f, follower->GetDescriptor());
}

TEST_F(FollowPathTest, WithoutAResolvableTargetTheFollowerGoesToTheOrigin) {
    // No object made in this test is given this id, so the lookup finds no path. The object starts
    // at (40, 40) to make the move to the origin visible.
    follower->SetTargetPath(GameObjectReference::Create(0x5151, h.pool));
    mover->SetWorldPosition({40, 40});
    follower->Start();
    h.Frames(1);
    ExpectAt(mover->GetWorldPosition(), {0, 0}, 0);
}

// Followers of one path share its looked-up points within a frame; a
// follower that moves one of those points (or the path object) must not
// leave the followers after it on the old curve.
TEST_F(FollowPathTest, FollowersAfterAMovedPointSeeTheMove) {
    // This second path lies level at y 50, so an object that follows it is lifted clear of the
    // first path at y 0.
    Handle<GameObject> other = MakePath({{0, 50}, {200, 50}});
    Handle<GameObject> point = path->GetChildren()[1];
    // At speed 0.25 a frame adds 0.025. The order of the calls matters below, because the test
    // relies on followers being updated in the order they were added.
    auto follow = [&](const Handle<GameObject>& object, const Handle<GameObject>& target) {
        Handle<FollowPathComponent> f = object->AddComponent<FollowPathComponent>();
        f->SetTargetPath(GameObjectReference::Create(target->GetUniqueId(), h.pool));
        f->speed = ValueField::Constant(0.25);
        f->Start();
        return f;
    };
    follower->Start(); // before: reads the path as it stands
    follow(point, other); // moves the middle point up to y 50
    Handle<GameObject> after = h.AddObject();
    Handle<FollowPathComponent> afterFollower = follow(after, path);
    h.Frame();
    // Makes sure that the point really moved; without that the comparisons after it would prove
    // nothing.
    ASSERT_GT(point->GetWorldPosition().y, 40.0f);
    // Evaluated after the frame, so this uses the moved point. The follower's own position matches
    // it only if it looked at the points again after the move.
    const Vec2 now = PathOf(path)->Evaluate(afterFollower->GetPathParameter());
    ExpectAt(after->GetWorldPosition(), now, 1e-4f, "the follower after the move");
    // The first follower was placed before the point moved and is still on the line at y 0, so the
    // later one has to be clearly above it.
    EXPECT_GT(after->GetWorldPosition().y, mover->GetWorldPosition().y + 0.5f) << "off the old straight line";
    // The path object itself moving shifts every point.
    Handle<GameObject> last = h.AddObject();
    // The path now follows the other one while it is itself being followed. Its new follower is
    // added afterwards so that it is updated once the path has moved.
    follow(path, other);
    Handle<FollowPathComponent> lastFollower = follow(last, path);
    h.Frame();
    ASSERT_GT(path->GetWorldPosition().y, 40.0f);
    ExpectAt(last->GetWorldPosition(), PathOf(path)->Evaluate(lastFollower->GetPathParameter()), 1e-4f,
             "after the path object moved");
}

// A looked-up path or point object holds only while it keeps its unique id
// and stays in the scene: its replacement is followed at once.
TEST_F(FollowPathTest, AReplacedPathObjectIsFollowedAtOnce) {
    // Looping keeps the follower running, so it cannot finish while the objects are being
    // exchanged.
    follower->loopType = FollowPathComponent::kLoop;
    follower->Start();
    h.Frame();
    ExpectAt(mover->GetWorldPosition(), PathOf(path)->Evaluate(0.05f), 1e-4f);
    const uint64_t id = path->GetUniqueId();
    Handle<GameObject> replacement = MakePath({{0, 300}, {100, 300}, {200, 300}});
    // The old path leaves the scene before its id is passed on, so the scene does not hold two
    // objects with the same id.
    h.scene->RemoveObject(path);
    replacement->SetUniqueId(id);
    h.Frame();
    // The replacement lies at y 300 along its whole length, so y alone tells which path was
    // followed, whatever the progress.
    EXPECT_NEAR(mover->GetWorldPosition().y, 300.0f, 1e-3f);
    ExpectAt(mover->GetWorldPosition(), PathOf(replacement)->Evaluate(follower->GetPathParameter()), 1e-4f);
    // A point object replaced the same way.
    Handle<GameObject> point = replacement->GetChildren()[0];
    // This object is not a child of the path. It can become the first point solely by taking over
    // the id that the point stores.
    Handle<GameObject> stand = h.AddObject();
    stand->SetWorldPosition({0, 400});
    const uint64_t pointId = point->GetUniqueId();
    // The old point gives up its id first, again so that one object answers to it. It stays in the
    // scene under a new id, which covers the case of a changed id as opposed to a removed object.
    point->SetUniqueId(NewUniqueId());
    stand->SetUniqueId(pointId);
    h.Frame();
    // GetPoint now returns the new object at y 400, and the follower must be on the curve that
    // this point bends.
    ExpectAt(PathOf(replacement)->GetPoint(0)->GetWorldPosition(), {0, 400}, 0);
    ExpectAt(mover->GetWorldPosition(), PathOf(replacement)->Evaluate(follower->GetPathParameter()), 1e-4f);
}

} // namespace
} // namespace PL
