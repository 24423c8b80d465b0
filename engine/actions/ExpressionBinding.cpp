/*
 * Builds the list of names an author's expression may use, and compiles expression texts against
 * it. Binding collects addresses of variable records and clock values and notes in a stamp what
 * they depend on; the check later compares that stamp with the live objects. Callers bind,
 * compile, and then test the stamp before evaluating, starting over when it no longer holds.
 */
#include "engine/actions/ExpressionBinding.h"

#include <cmath>
#include <cstdlib>

#include "engine/actions/ActionMonitor.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Random.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// Through the one replaceable draw, so tests can fix the sequence.
double Random() { return static_cast<double>(RandomInt() % 2147483647) / 2147483647.0; }
// When either argument is NaN the comparison fails and b is returned; Min behaves the same way.
double Max(double a, double b) { return a > b ? a : b; }
double Min(double a, double b) { return a < b ? a : b; }

// The upper bound is tested first, so clamp(2, 3, 0) gives 0.
double Clamp(double x, double lo, double hi) {
    if (x > hi) return hi;
    if (lo > x) return lo;
    return x;
}

// Moves a towards b by step and stops at b instead of passing it: approach(0, 10, 4) gives 4, and
// approach(5, 3, 4) reaches 1, which is below 3, so it gives 3.
double Approach(double a, double b, double step) {
    if (a > b) {
        const double r = a - step;
        return r < b ? b : r;
    }
    if (a < b) {
        const double r = a + step;
        return r > b ? b : r;
    }
    return a;
}

// Wraps x into the range between a and b, which may come in either order. fmod keeps the sign of
// its first argument, so a value under the range needs the correction below: loop(-1, 0, 10) has r
// = -1 and gives 10 - 1 = 9, while loop(12, 0, 10) gives 2.
double Loop(double x, double a, double b) {
    const double lo = Min(a, b);
    const double hi = Max(a, b);
    const double r = std::fmod(x - lo, hi - lo) + lo;
    if (r < lo) return hi - (lo - r);
    if (r > hi) return lo + (r - hi);
    return r;
}

// Single-precision values of pi/180 and 180/pi.
double DegreesToRadians() { return 0.01745329238474369; }
double RadiansToDegrees() { return 57.2957763671875; }
// Zero counts as positive, so sign(0) is 1.
double Sign(double x) { return x < 0 ? -1.0 : 1.0; }

// Notes the structure stamp together with the addresses, so a later change of the records can be
// noticed. A missing database adds neither bindings nor a stamp entry.
void BindDatabase(ExpressionBindings& bindings, const Handle<VariableDatabase>& database,
                  ExpressionBindingStamp* stamp) {
    if (!database.IsValid()) return;
    database->AppendBindings(bindings);
    if (stamp) stamp->databases.push_back({database.GetId(), database->GetStructureStamp()});
}

Handle<Scene> CurrentScene(const Handle<AppRoot>& root) {
    return root.IsValid() && root->sceneManager.IsValid() ? root->sceneManager->GetCurrentScene() : Handle<Scene>();
}

} // namespace

void BindExpressionVariables(ExpressionBindings& bindings, const Handle<GameObject>& object, int32_t pool,
                             ExpressionBindingStamp* stamp) {
    bindings.clear();
    // A stamp that is used again must lose its old entries, or databases of an earlier binding
    // would still be checked.
    if (stamp) *stamp = ExpressionBindingStamp();
    Handle<AppRoot> root = GetAppRoot(pool);
    Handle<Scene> scene = CurrentScene(root);
    if (stamp) {
        stamp->bound = true;
        stamp->sceneId = scene.GetId();
    }
    if (object.IsValid()) {
        BindDatabase(bindings, object->GetVariables(), stamp);
        const uint64_t clockId = FindObjectClockId(object);
        if (stamp) {
            stamp->ownerUniqueId = object->GetUniqueId();
            stamp->ownerObjectId = object.GetId();
            stamp->clockId = clockId;
        }
        if (root.IsValid() && root->timeManager.IsValid()) {
            // The addresses of the clock's fields are bound, not their present values, so a
            // compiled expression follows the time without being bound again.
            const TimeManager::ClockTime& clock = root->timeManager->GetClockTime(clockId);
            bindings.push_back(ExpressionBinding::Variable("deltatime", &clock.delta));
            bindings.push_back(ExpressionBinding::Variable("time", &clock.time));
            if (stamp) {
                // Without a time manager the id stays kEmptyId, which tells the check that no
                // clock address was bound.
                stamp->timeManagerId = root->timeManager.GetId();
                stamp->clockSet = root->timeManager->GetClockSetStamp();
            }
        }
    }
    if (scene.IsValid()) BindDatabase(bindings, scene->GetVariables(), stamp);
    if (root.IsValid() && root->project.IsValid()) {
        BindDatabase(bindings, root->project->variables, stamp);
        BindDatabase(bindings, root->project->systemVariables, stamp);
    }
    AddExpressionFunctions(bindings);
}

// Compares each recorded dependency with its present state and stops at the first difference. A
// stamp that was never filled is not current.
bool IsExpressionBindingCurrent(const ExpressionBindingStamp& stamp, int32_t pool) {
    if (!stamp.bound) return false;
    Handle<AppRoot> root = GetAppRoot(pool);
    Handle<Scene> scene = CurrentScene(root);
    if (scene.GetId() != stamp.sceneId) return false;
    for (const ExpressionBindingStamp::Database& entry : stamp.databases) {
        // Looked up by id, not through a kept pointer, so a database that has gone is found
        // missing and is not dereferenced.
        auto* database = dynamic_cast<VariableDatabase*>(ObjectTable::Instance().GetObject(entry.objectId));
        if (!database || database->GetStructureStamp() != entry.structure) return false;
    }
    // Bound without an object, so no object variables or clock are involved and the checks above
    // are enough.
    if (stamp.ownerUniqueId == 0) return true;
    Handle<GameObject> owner = scene.IsValid() ? scene->FindObjectById(stamp.ownerUniqueId) : Handle<GameObject>();
    // The unique id finds the object in the scene, and the object id tells whether it is the same
    // instance. Another instance with the same unique id has its variables elsewhere.
    if (!owner.IsValid() || owner.GetId() != stamp.ownerObjectId) return false;
    if (FindObjectClockId(owner) != stamp.clockId) return false;
    if (stamp.timeManagerId == kEmptyId) return true;
    if (!root.IsValid() || root->timeManager.GetId() != stamp.timeManagerId || !root->timeManager.IsValid()) return false;
    return root->timeManager->GetClockSetStamp() == stamp.clockSet;
}

void AddExpressionFunctions(ExpressionBindings& bindings) {
    bindings.push_back(ExpressionBinding::Function("random", Random));
    bindings.push_back(ExpressionBinding::Function("max", Max));
    bindings.push_back(ExpressionBinding::Function("min", Min));
    bindings.push_back(ExpressionBinding::Function("clamp", Clamp));
    bindings.push_back(ExpressionBinding::Function("approach", Approach));
    bindings.push_back(ExpressionBinding::Function("loop", Loop));
    bindings.push_back(ExpressionBinding::Function("deg2rad", DegreesToRadians));
    bindings.push_back(ExpressionBinding::Function("rad2deg", RadiansToDegrees));
    bindings.push_back(ExpressionBinding::Function("sign", Sign));
}

// Spaces go everywhere, not just at the ends: "Max( A, 2 )" becomes "max(a,2)", and "a b" becomes
// "ab".
std::string NormalizeExpressionText(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        if (IsSpaceChar(c)) continue;
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

int32_t CompileExpression(const Handle<StringObject>& text, std::unique_ptr<Expression>* slot,
                          const ExpressionBindings& bindings) {
    const std::string normalized = NormalizeExpressionText(text.IsValid() ? std::string_view(text->Str()) : "");
    int32_t error = 0;
    std::unique_ptr<Expression> compiled = Expression::Compile(normalized, bindings, &error);
    // The slot is replaced even when compiling fails, so an expression of an earlier text is not
    // left in use. Without a slot, the call just reports the error position.
    if (slot) *slot = std::move(compiled);
    return error;
}

} // namespace PL
