#pragma once
#include <functional>
#include <string>

namespace PL {

// The first of "<stem><suffix>", "<stem> 2<suffix>", "<stem> 3<suffix>" ... that
// `taken` does not claim, so a new file never lands on an existing one.
// Empty when every number up to a large bound is taken.
std::string FirstFreeName(const std::string& stem, const std::string& suffix,
                          const std::function<bool(const std::string&)>& taken);

} // namespace PL
