#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Expression.h"
#include "engine/core/StringObject.h"

// What author-written expressions can name beyond the evaluator's built-ins,
// and how their texts are prepared for compiling.

namespace PL {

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
