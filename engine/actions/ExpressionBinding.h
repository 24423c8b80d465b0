#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include <vector>

#include "engine/core/Expression.h"
#include "engine/core/StringObject.h"

// What author-written expressions can name beyond the evaluator's built-ins,
// and how their texts are prepared for compiling.

namespace PL {

class GameObject;

// What a binding made by BindExpressionVariables points into. Compiled
// expressions keep raw addresses of variable records and clocks, so they may
// be evaluated only while IsExpressionBindingCurrent holds.
struct ExpressionBindingStamp {
    struct Database {
        int64_t objectId;
        uint64_t structure;
    };
    uint64_t ownerUniqueId = 0;     // 0: bound without an object
    int64_t ownerObjectId = kEmptyId;
    uint64_t clockId = 0;
    int64_t sceneId = kEmptyId;     // the current scene when bound
    int64_t timeManagerId = kEmptyId;
    uint64_t clockSet = 0;
    std::vector<Database> databases;
    bool bound = false;
};

// Empties the bindings and fills them for the object (empty: none) in the
// root of the pool, in this order: the object's own variables, "deltatime"
// and "time" of the object's clock, the current scene's, the project's and
// the system variables, then the program's functions. The first binding of a
// name wins. With a stamp, records what the bindings depend on.
void BindExpressionVariables(ExpressionBindings& bindings, const Handle<GameObject>& object, int32_t pool,
                             ExpressionBindingStamp* stamp = nullptr);

// False once anything the bindings point into may have moved or gone: a
// bound database changed its records or went, the owner object went, the
// object's clock or the scene changed, or a clock was removed. Bind and
// compile again then.
bool IsExpressionBindingCurrent(const ExpressionBindingStamp& stamp, int32_t pool);

// Appends, in this order: random max min clamp approach loop deg2rad rad2deg sign.
// None is folded into a constant, so "random" gives a new value at every evaluation.
void AddExpressionFunctions(ExpressionBindings& bindings);

// Removes spaces, tabs, newlines and carriage returns, and lower-cases ASCII
// A to Z; every other byte is kept.
std::string NormalizeExpressionText(std::string_view text);

// Normalises the text and compiles it into *slot (freeing what the slot
// held; null on error). Returns 0, or the 1-based error position in the
// normalised text. An empty handle compiles as the empty text.
int32_t CompileExpression(const Handle<StringObject>& text, std::unique_ptr<Expression>* slot,
                          const ExpressionBindings& bindings);

} // namespace PL
