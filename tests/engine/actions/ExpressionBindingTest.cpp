/*
 * Checks how names in an expression are tied to variables, clocks and functions, and how a
 * compiled expression can tell that those ties no longer hold. Binding collects the reachable
 * names and fills a stamp; compiling then turns the text into a tree that reads the bound values
 * live. A changed value therefore needs no new binding, while a removed variable, a destroyed
 * object, a new scene or reset clocks make the stamp stale, and binding and compiling must both
 * run again. The last test checks that Set Variable does so by itself.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>

#include "engine/actions/ExpressionBinding.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/core/Random.h"
#include "engine/scene/Project.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

using test::PlayHarness;

// Keeps an expression together with the bindings and the stamp it was compiled against, so that a
// test can change the world, ask whether the stamp still holds and bind again in place.
struct Compiled {
    ExpressionBindings bindings;
    ExpressionBindingStamp stamp;
    std::unique_ptr<Expression> expression;
    // Stays 0 when the text compiled and is greater than 0 when it did not.
    int32_t error = 0;

    Compiled(PlayHarness& h, const Handle<GameObject>& object, const char* text) { Bind(h, object, text); }
    void Bind(PlayHarness& h, const Handle<GameObject>& object, const char* text) {
        // Must come before compiling, which resolves the names in the text through this list.
        BindExpressionVariables(bindings, object, h.pool, &stamp);
        error = CompileExpression(StringObject::Create(h.pool, text), &expression, bindings);
    }
    double Value() const { return EvaluateExpression(expression.get()); }
    // Compares exactly, unlike the lookup of names in an expression, which ignores case.
    bool Has(const char* name) const {
        for (const ExpressionBinding& b : bindings)
            if (b.name == name) return true;
        return false;
    }
};

struct BindingCase {
    const char* name;
    std::function<void(PlayHarness&)> run;
};

TEST(ExpressionBindingTest, WhatExpressionsCanName) {
    const BindingCase cases[] = {
        {"object hides scene hides project",
         [](PlayHarness& h) {
             Handle<GameObject> a = h.AddObject();
             a->GetVariables()->SetValue("Score", 5.0);
             // The folder part and the case do not count, so this variable, the object's Score and
             // the project's SCORE all answer to "score". The object's value 5 wins over the
             // scene's 6, which wins over the project's 7.
             h.scene->variables->SetValue("Stats/score", 6.0);
             h.root->project->variables->SetValue("SCORE", 7.0);
             EXPECT_EQ(Compiled(h, a, "score").Value(), 5.0);
             EXPECT_EQ(Compiled(h, Handle<GameObject>(), "score").Value(), 6.0);
             h.scene->variables->Remove(h.scene->variables->GetId("Stats/score"));
             // With the scene's variable gone the object still sees its own 5, while a binding
             // without an object now falls through to the project's 7.
             EXPECT_EQ(Compiled(h, a, "score").Value(), 5.0);
             EXPECT_EQ(Compiled(h, Handle<GameObject>(), "score").Value(), 7.0);
         }},
        {"an object's clock, or the system variables",
         [](PlayHarness& h) {
             h.Time().SetClockScale(3, 2.0f);
             Handle<GameObject> parent = h.AddObject(3);
             // Has clock 0 itself and takes clock 3 from its parent, as the comparison with that
             // clock below shows.
             Handle<GameObject> child = h.AddObject(0, parent);
             h.Frames(2);
             VariableDatabase& system = *h.root->project->systemVariables;
             system.SetValue("time", 100.0);
             system.SetValue("deltaTime", 50.0);
             const TimeManager::ClockTime& clock = h.Time().GetClockTime(3);
             // Multiplying by 1000 lets one number show both names. Two frames of 0.1 s at scale 2
             // give time 0.4 and delta 0.2, so 400 + 0.2 = 400.2. Without an object the system
             // variables give 100 * 1000 + 50 = 100050.
             Compiled bound(h, child, "time*1000+deltatime");
             EXPECT_EQ(bound.Value(), clock.time * 1000 + clock.delta);
             EXPECT_NEAR(bound.Value(), 400.2, 1e-5);
             EXPECT_EQ(Compiled(h, Handle<GameObject>(), "time*1000+deltatime").Value(), 100050.0);
         }},
        {"a scene variable named max hides the function",
         [](PlayHarness& h) {
             EXPECT_EQ(Compiled(h, Handle<GameObject>(), "Max(1, 2)").Value(), 2.0);
             h.scene->variables->SetValue("max", 1.0);
             // The name now stands for a variable, and a variable followed by an argument list
             // does not compile.
             EXPECT_GT(Compiled(h, Handle<GameObject>(), "max(1,2)").error, 0);
         }},
        {"built-in object variables and folders",
         [](PlayHarness& h) {
             Handle<GameObject> a = h.AddObject();
             a->SetLocalPosition({3.0f, 0.0f});
             // Spaces are dropped along with the folder, so this is reached as keycount. With x at
             // 3 the sum is 3 * 10 + 4 = 34, and at 8 it is 84.
             h.scene->variables->SetValue("Level 2/Key Count", 4.0);
             Compiled c(h, a, "xposition*10 + keycount");
             EXPECT_EQ(c.error, 0);
             EXPECT_NEAR(c.Value(), 34.0, 1e-4);
             a->SetLocalPosition({8.0f, 0.0f});
             EXPECT_NEAR(c.Value(), 84.0, 1e-4); // read live, no rebind
         }},
        {"a value change is seen without a rebind",
         [](PlayHarness& h) {
             VariableDatabase& project = *h.root->project->variables;
             const uint64_t id = project.SetValue("coins", 1.0);
             Compiled c(h, Handle<GameObject>(), "coins*2");
             // Same variable, new value: the tree reads 21 and gives 42, and the stamp stays
             // current.
             project.SetValueById(id, 21.0);
             EXPECT_EQ(c.Value(), 42.0);
             EXPECT_TRUE(IsExpressionBindingCurrent(c.stamp, h.pool));
         }},
        {"names the parser cannot reach",
         [](PlayHarness& h) {
             for (const char* name : {"\xC3\xA9t\xC3\xA9", "a-b", "x.y", "2d"}) h.scene->variables->SetValue(name, 3.0);
             h.scene->variables->SetValue("a", 1.0);
             Compiled c(h, Handle<GameObject>(), "a");
             for (const char* name : {"\xC3\xA9t\xC3\xA9", "a-b", "x.y", "2d"}) {
                 // These variables do get into the bindings; it is the parser that cannot read
                 // their names as one word.
                 EXPECT_TRUE(c.Has(name)) << name;
                 Compiled other(h, Handle<GameObject>(), name);
                 // Either an error, or other names' arithmetic (a-b is a minus b), never the variable.
                 EXPECT_TRUE(other.error > 0 || other.Value() != 3.0) << name;
             }
         }},
    };
    for (const BindingCase& c : cases) {
        SCOPED_TRACE(c.name);
        PlayHarness h;
        c.run(h);
    }
}

// Compiled for object A, then one change at a time: each leaves the binding
// stale, and binding again gives the right value.
int32_t FixedDraw() { return 1073741823; }

TEST(ExpressionBindingTest, RandomDrawsThroughTheReplaceableGenerator) {
    PlayHarness h;
    SetRandomFunction(&FixedDraw);
    // The draw is divided by 2147483647, the largest int32, so this fixed one comes out just under
    // 0.5.
    EXPECT_DOUBLE_EQ(Compiled(h, Handle<GameObject>(), "random()").Value(), 1073741823.0 / 2147483647.0);
    // The generator is shared by the whole process, so the fixed draw must not outlive this test.
    SetRandomFunction(nullptr);
}

TEST(ExpressionBindingTest, BindingsKnowWhenTheyAreStale) {
    struct Change {
        const char* name;
        std::function<void(PlayHarness&, Handle<GameObject>&)> apply;
        double expected; // of "clockvalue" after binding again
    };
    const Change changes[] = {
        {"a bound variable removed",
         [](PlayHarness& h, Handle<GameObject>&) { h.scene->variables->Remove(h.scene->variables->GetId("lives")); },
         7.0},
        {"the object destroyed",
         [](PlayHarness& h, Handle<GameObject>& a) {
             h.scene->RemoveObject(a);
             // The handle is emptied too, so the second binding runs without an object and finds
             // "base" in the project.
             a = Handle<GameObject>();
         },
         7.0},
        {"the scene changed",
         [](PlayHarness& h, Handle<GameObject>& a) {
             Handle<SceneAsset> asset = NewObject<SceneAsset>(h.pool);
             asset->Decode(nullptr, 0);
             h.root->sceneManager->SetScene(asset);
             h.scene = h.root->sceneManager->GetCurrentScene();
             a = Handle<GameObject>();
         },
         7.0},
        {"the clocks reset",
         [](PlayHarness& h, Handle<GameObject>&) { h.Time().ResetClocks(); }, 7.0},
        {"the variables re-created",
         [](PlayHarness&, Handle<GameObject>& a) { a->GetVariables()->Clear(); }, 7.0},
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        PlayHarness h;
        h.Time().SetClockScale(3, 1.0f);
        h.root->project->variables->SetValue("base", 7.0);
        h.scene->variables->SetValue("lives", 2.0);
        Handle<GameObject> a = h.AddObject(3);
        a->GetVariables()->SetValue("hp", 10.0);
        h.Frames(2);
        // Uses an object variable, a scene variable and the clock at once: 10 + 2 + 0 = 12. The
        // factor 0 ties the expression to the clock without letting the time alter the result.
        Compiled c(h, a, "hp + lives + time*0");
        ASSERT_EQ(c.error, 0);
        EXPECT_EQ(c.Value(), 12.0);
        EXPECT_TRUE(IsExpressionBindingCurrent(c.stamp, h.pool));
        change.apply(h, a);
        EXPECT_FALSE(IsExpressionBindingCurrent(c.stamp, h.pool));
        // Names just the project's variable and the time, because hp or lives may be gone after
        // the change. In each row the result is 7.
        c.Bind(h, a, "base + time*0");
        ASSERT_EQ(c.error, 0);
        EXPECT_EQ(c.Value(), change.expected);
        EXPECT_TRUE(IsExpressionBindingCurrent(c.stamp, h.pool));
    }
}

TEST(ExpressionBindingTest, SetVariableCompilesAgainWhenItsBindingIsStale) {
    PlayHarness h;
    h.Time().SetClockScale(3, 1.0f);
    Handle<GameObject> a = h.AddObject(3);
    a->GetVariables()->SetValue("hp", 10.0);
    const uint64_t out = h.root->project->variables->SetValue("out", 0.0);
    Handle<ActionSequence> s = h.NewSequence();
    Handle<SetVariableAction> set(s->AddAction(SetVariableAction::kTypeCode));
    set->target.Set(out, 0, h.pool, 0.0);
    set->expression->Set("hp + time");
    h.Frames(3);
    h.Monitor().Run(s, a);
    // Run carries out Set Variable before it returns. Three frames of 0.1 s on clock 3 give 10 +
    // 0.3.
    EXPECT_NEAR(h.root->project->variables->GetValue(out), 10.3, 1e-5);
    // The clock record the tree pointed at is gone; the next run must not read it.
    h.Time().ResetClocks();
    a->GetVariables()->SetValue("hp", 20.0);
    a->GetVariables()->Remove(a->GetVariables()->GetId("hp"));
    a->GetVariables()->SetValue("hp", 30.0);
    h.Monitor().Run(s, a);
    // The same action now reads the new hp, and the time is back at 0 after the reset, so the
    // result is exactly 30.
    EXPECT_DOUBLE_EQ(h.root->project->variables->GetValue(out), 30.0);
}

} // namespace
} // namespace PL
