#pragma once
// Times and speeds of the timed effects. A number bound to a variable can
// become NaN or infinite (a Set Variable computing 0/0); an effect run with
// it would never end, so it ends at once instead and says why.
#include <cmath>

namespace PL {

class GameObject;

// A time an effect can run for: finite and not negative (0 is at once).
inline bool IsUsableSeconds(double seconds) { return std::isfinite(seconds) && seconds >= 0.0; }

// Logs one line: Warning: <who> on "<object's name>": the <what> is <value>; <outcome>.
void WarnUnusableNumber(const char* who, const GameObject* object, const char* what, double value,
                        const char* outcome);

} // namespace PL
