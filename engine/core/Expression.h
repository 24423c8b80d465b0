#pragma once
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Arithmetic expressions over bound variables and functions. Knows no engine
// types, so every module that evaluates author-written arithmetic can use it.
//
// Grammar (lowest precedence first):
//   list   = expr {"," expr}                 the comma yields its right value
//   expr   = term {("+" | "-") term}
//   term   = factor {("*" | "/" | "%") factor}   % is fmod
//   factor = power {"^" power}               left-associative
//   power  = {("+" | "-")} base              signs bind tighter than ^
//   base   = number | variable | function0 ["(" ")"] | function1 power
//          | functionN "(" expr {"," expr} ")" | "(" list ")"
// Names are looked up in the bindings front to back before the built-ins:
// abs acos asin atan atan2 ceil cos cosh e exp fac floor ln log (base 10)
// log10 ncr npr pi pow sin sinh sqrt tan tanh.

namespace PL {

using ExpressionFunction0 = double (*)();
using ExpressionFunction1 = double (*)(double);
using ExpressionFunction2 = double (*)(double, double);
using ExpressionFunction3 = double (*)(double, double, double);
using ExpressionClosure0 = double (*)(void* context);
using ExpressionClosure1 = double (*)(void* context, double);
using ExpressionClosure2 = double (*)(void* context, double, double);
using ExpressionClosure3 = double (*)(void* context, double, double, double);

enum class ExpressionBindingType : uint8_t {
    Variable,
    Function0,
    Function1,
    Function2,
    Function3,
    Closure0,
    Closure1,
    Closure2,
    Closure3,
};

// One name an expression can reach: the address of a double, read at every
// evaluation, or a function of 0 to 3 arguments, optionally with a context
// (a closure). A variable with a getter is a zero-argument closure.
struct ExpressionBinding {
    using AnyFunction = void (*)();

    std::string name;
    ExpressionBindingType type = ExpressionBindingType::Variable;
    const double* address = nullptr; // Variable
    AnyFunction function = nullptr;  // functions and closures, cast back by type
    void* context = nullptr;         // closures

    static ExpressionBinding Variable(std::string name, const double* address);
    static ExpressionBinding Getter(std::string name, ExpressionClosure0 getter, void* context) {
        return Closure(std::move(name), getter, context);
    }
    static ExpressionBinding Function(std::string name, ExpressionFunction0 f);
    static ExpressionBinding Function(std::string name, ExpressionFunction1 f);
    static ExpressionBinding Function(std::string name, ExpressionFunction2 f);
    static ExpressionBinding Function(std::string name, ExpressionFunction3 f);
    static ExpressionBinding Closure(std::string name, ExpressionClosure0 f, void* context);
    static ExpressionBinding Closure(std::string name, ExpressionClosure1 f, void* context);
    static ExpressionBinding Closure(std::string name, ExpressionClosure2 f, void* context);
    static ExpressionBinding Closure(std::string name, ExpressionClosure3 f, void* context);

    // Number of arguments; 0 for a variable.
    int Arity() const;
};

using ExpressionBindings = std::vector<ExpressionBinding>;

// A compiled expression. It keeps the bound addresses, functions and
// contexts, never the names: whatever they point at must outlive it.
class Expression {
public:
    // Deeper nesting (parentheses, function arguments) and longer texts are
    // compile errors, so hostile input cannot exhaust the stack.
    static constexpr int kMaxDepth = 256;
    static constexpr size_t kMaxLength = 64 * 1024;

    // Returns null on error and sets *errorPosition to the number of
    // characters consumed when the error was found (at least 1); 0 on success.
    static std::unique_ptr<Expression> Compile(std::string_view text, std::span<const ExpressionBinding> bindings,
                                               int32_t* errorPosition = nullptr);

    // Never recurses: a flat chain of any length evaluates in constant stack.
    double Evaluate() const;

    // Number of instructions left after folding constant built-in subtrees.
    size_t GetInstructionCount() const { return m_code.size(); }

    enum class Op : uint8_t;
    struct Instruction {
        Op op;
        union {
            double constant;
            const double* address;
            ExpressionBinding::AnyFunction function;
        };
        void* context;
    };

private:
    friend class ExpressionParser;
    std::vector<Instruction> m_code;
    size_t m_maxStack = 0;
};

// Evaluates a possibly null expression; null gives NaN.
inline double EvaluateExpression(const Expression* expression) {
    return expression ? expression->Evaluate() : std::numeric_limits<double>::quiet_NaN();
}

} // namespace PL
