/*
 * Compiles arithmetic text into a postfix program and runs it on a stack of doubles. Compile
 * copies the text and gives it to ExpressionParser, a recursive-descent parser with one token of
 * lookahead that appends instructions to the new Expression, operands before their operator. Pure
 * operations on constants are folded while emitting. The parser also records how deep the stack
 * can get, and Evaluate sizes its stack from that once and then runs without bounds checks. Names
 * are resolved while compiling, but variables are read through their addresses at each evaluation.
 */
#include "engine/core/Expression.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace PL {

// The compiled form is a postfix program run on a value stack: evaluation
// is a loop, never a recursion over the tree.
enum class Expression::Op : uint8_t {
    // Const and Load push one value, Neg rewrites the top one, and Add through Comma take two and
    // leave one. The parser's stack count and the loop in Evaluate must agree on these effects.
    Const,
    Load,
    Neg,
    Add,
    Sub,
    Mul,
    Div,
    Mod,
    Pow,
    Comma,
    // Built-ins: pure, so constant arguments fold.
    Pure1,
    Pure2,
    // Program functions and closures: never folded.
    Call0,
    // The calls must stay consecutive by argument count, as must the closures: the parser adds the
    // arity to Call0 or Closure0, so Closure0 + 2 has to be Closure2.
    Call1,
    Call2,
    Call3,
    Closure0,
    Closure1,
    Closure2,
    Closure3,
};

ExpressionBinding ExpressionBinding::Variable(std::string name, const double* address) {
    ExpressionBinding b;
    b.name = std::move(name);
    b.type = ExpressionBindingType::Variable;
    b.address = address;
    return b;
}

namespace {
template <class F>
ExpressionBinding MakeFunction(std::string name, ExpressionBindingType type, F f, void* context) {
    ExpressionBinding b;
    b.name = std::move(name);
    b.type = type;
    // One pointer type holds all the signatures. The type tag tells which one to cast back to
    // before calling; a call through a different signature is undefined.
    b.function = reinterpret_cast<ExpressionBinding::AnyFunction>(f);
    b.context = context;
    return b;
}
} // namespace

ExpressionBinding ExpressionBinding::Function(std::string name, ExpressionFunction0 f) {
    return MakeFunction(std::move(name), ExpressionBindingType::Function0, f, nullptr);
}
ExpressionBinding ExpressionBinding::Function(std::string name, ExpressionFunction1 f) {
    return MakeFunction(std::move(name), ExpressionBindingType::Function1, f, nullptr);
}
ExpressionBinding ExpressionBinding::Function(std::string name, ExpressionFunction2 f) {
    return MakeFunction(std::move(name), ExpressionBindingType::Function2, f, nullptr);
}
ExpressionBinding ExpressionBinding::Function(std::string name, ExpressionFunction3 f) {
    return MakeFunction(std::move(name), ExpressionBindingType::Function3, f, nullptr);
}
ExpressionBinding ExpressionBinding::Closure(std::string name, ExpressionClosure0 f, void* context) {
    return MakeFunction(std::move(name), ExpressionBindingType::Closure0, f, context);
}
ExpressionBinding ExpressionBinding::Closure(std::string name, ExpressionClosure1 f, void* context) {
    return MakeFunction(std::move(name), ExpressionBindingType::Closure1, f, context);
}
ExpressionBinding ExpressionBinding::Closure(std::string name, ExpressionClosure2 f, void* context) {
    return MakeFunction(std::move(name), ExpressionBindingType::Closure2, f, context);
}
ExpressionBinding ExpressionBinding::Closure(std::string name, ExpressionClosure3 f, void* context) {
    return MakeFunction(std::move(name), ExpressionBindingType::Closure3, f, context);
}

int ExpressionBinding::Arity() const {
    // Relies on the enumerators running upward by argument count from Function0 and from Closure0,
    // with closures last. Closure2 gives 2, as the context pointer is not counted; a variable
    // gives 0.
    const int t = static_cast<int>(type);
    if (type >= ExpressionBindingType::Closure0) return t - static_cast<int>(ExpressionBindingType::Closure0);
    if (type >= ExpressionBindingType::Function0) return t - static_cast<int>(ExpressionBindingType::Function0);
    return 0;
}

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Drops the fraction, so 3.7 gives 3! = 6. The division test catches overflow before multiplying
// and also ends the loop early for huge inputs: with a 64-bit unsigned long, 20! fits and 21
// returns infinity.
double Factorial(double a) {
    if (std::isnan(a) || a < 0.0) return kNaN;
    if (a > UINT_MAX) return kInf;
    const unsigned long n = static_cast<unsigned int>(a);
    unsigned long result = 1;
    for (unsigned long i = 1; i <= n; ++i) {
        if (i > ULONG_MAX / result) return kInf;
        result *= i;
    }
    return static_cast<double>(result);
}

double Combinations(double n, double r) {
    if (std::isnan(n) || std::isnan(r) || n < 0.0 || r < 0.0 || n < r) return kNaN;
    if (n > UINT_MAX || r > UINT_MAX) return kInf;
    const unsigned long un = static_cast<unsigned int>(n);
    unsigned long ur = static_cast<unsigned int>(r);
    // C(n, r) equals C(n, n - r), so the shorter loop is taken. For ncr(5, 3) ur becomes 2, and
    // the result goes 1 * 4 / 1 = 4, then 4 * 5 / 2 = 10.
    if (ur > un / 2) ur = un - ur;
    unsigned long result = 1;
    for (unsigned long i = 1; i <= ur; ++i) {
        if (result > ULONG_MAX / (un - ur + i)) return kInf;
        result *= un - ur + i;
        // Exact at each step, since the result after step i is itself the binomial C(un - ur + i,
        // i). Dividing before multiplying would lose remainders.
        result /= i;
    }
    return static_cast<double>(result);
}

// Unordered picks times their orderings: npr(5, 2) = 10 * 2 = 20.
double Permutations(double n, double r) { return Combinations(n, r) * Factorial(r); }

// The arity selects the field in use: constant for 0, f1 for 1, f2 for 2.
struct Builtin {
    const char* name;
    int arity;
    double constant; // arity 0
    ExpressionFunction1 f1;
    ExpressionFunction2 f2;
};

// Sorted by name for the binary search.
const Builtin kBuiltins[] = {
    {"abs", 1, 0, [](double a) { return std::fabs(a); }, nullptr},
    {"acos", 1, 0, [](double a) { return std::acos(a); }, nullptr},
    {"asin", 1, 0, [](double a) { return std::asin(a); }, nullptr},
    {"atan", 1, 0, [](double a) { return std::atan(a); }, nullptr},
    {"atan2", 2, 0, nullptr, [](double a, double b) { return std::atan2(a, b); }},
    {"ceil", 1, 0, [](double a) { return std::ceil(a); }, nullptr},
    {"cos", 1, 0, [](double a) { return std::cos(a); }, nullptr},
    {"cosh", 1, 0, [](double a) { return std::cosh(a); }, nullptr},
    {"e", 0, 2.71828182845904523536, nullptr, nullptr},
    {"exp", 1, 0, [](double a) { return std::exp(a); }, nullptr},
    {"fac", 1, 0, Factorial, nullptr},
    {"floor", 1, 0, [](double a) { return std::floor(a); }, nullptr},
    {"ln", 1, 0, [](double a) { return std::log(a); }, nullptr},
    {"log", 1, 0, [](double a) { return std::log10(a); }, nullptr},
    {"log10", 1, 0, [](double a) { return std::log10(a); }, nullptr},
    {"ncr", 2, 0, nullptr, Combinations},
    {"npr", 2, 0, nullptr, Permutations},
    {"pi", 0, 3.14159265358979323846, nullptr, nullptr},
    {"pow", 2, 0, nullptr, [](double a, double b) { return std::pow(a, b); }},
    {"sin", 1, 0, [](double a) { return std::sin(a); }, nullptr},
    {"sinh", 1, 0, [](double a) { return std::sinh(a); }, nullptr},
    {"sqrt", 1, 0, [](double a) { return std::sqrt(a); }, nullptr},
    {"tan", 1, 0, [](double a) { return std::tan(a); }, nullptr},
    {"tanh", 1, 0, [](double a) { return std::tanh(a); }, nullptr},
};

const Builtin* FindBuiltin(std::string_view name) {
    auto it = std::lower_bound(std::begin(kBuiltins), std::end(kBuiltins), name,
                               [](const Builtin& b, std::string_view n) { return std::string_view(b.name) < n; });
    // The search yields the first name not below the wanted one, so equality must still be
    // checked: "si" lands on "sin" and returns null.
    return it != std::end(kBuiltins) && name == it->name ? it : nullptr;
}

// strtod in the C locale, whatever the process locale says.
locale_t CLocale() {
    // Created on first use and kept for the process. newlocale can return null, in which case the
    // number reader falls back to plain strtod.
    static locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return locale;
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Folds constants while compiling. Each case has to match what Evaluate does for the same
// operation, or a value would depend on whether its operands were literals. Mod follows fmod and
// takes the left operand's sign: -7 % 4 is -3.
double Apply(Expression::Op op, double a, double b) {
    using Op = Expression::Op;
    switch (op) {
    case Op::Add: return a + b;
    case Op::Sub: return a - b;
    case Op::Mul: return a * b;
    case Op::Div: return a / b;
    case Op::Mod: return std::fmod(a, b);
    case Op::Pow: return std::pow(a, b);
    case Op::Comma: return b;
    default: return kNaN;
    }
}

} // namespace

// One object serves one parse. A grammar method starts with its first token already in m_token
// and, on success, leaves there the first token it did not use. False means the whole parse has
// failed; it is passed straight up, with no backtracking.
class ExpressionParser {
public:
    using Op = Expression::Op;
    using Instruction = Expression::Instruction;

    ExpressionParser(std::string_view text, std::span<const ExpressionBinding> bindings, Expression& out)
        : m_text(text), m_bindings(bindings), m_code(out.m_code), m_out(out) {}

    // 0 on success, else the error position.
    int32_t Run() {
        Next();
        // Leftover text is an error too: in "1 2" List stops at the second number, which is not
        // End.
        if (List() && m_token == Token::End) {
            m_out.m_maxStack = m_maxStack;
            return 0;
        }
        // m_next already stands past the last token read, so "1 $" reports 3. The floor of 1 keeps
        // a failure on empty text apart from 0, which means success.
        return std::max<int32_t>(1, static_cast<int32_t>(m_next));
    }

private:
    enum class Token { End, Error, Number, Infix, Open, Close, Separator, Binding, Builtin };

    // Sets m_token and, for a number, operator or name, the field that goes with it. The next call
    // may overwrite that field, so callers copy what they still need before advancing.
    void Next() {
        while (m_next < m_text.size() &&
               (m_text[m_next] == ' ' || m_text[m_next] == '\t' || m_text[m_next] == '\n' || m_text[m_next] == '\r'))
            ++m_next;
        if (m_next >= m_text.size()) {
            m_token = Token::End;
            return;
        }
        const char c = m_text[m_next];
        if (IsDigit(c) || c == '.') {
            // The text is NUL-terminated (std::string), so strtod stops in it.
            const char* start = m_text.data() + m_next;
            char* end = nullptr;
            const locale_t c = CLocale();
            // strtod decides where the number ends, so "1e3" is a single token. A sign is never
            // part of the literal; Power handles it.
            m_value = c ? strtod_l(start, &end, c) : strtod(start, &end);
            // A lone "." starts like a number but converts to nothing. Stepping over it puts it
            // inside the reported position.
            if (end == start) {
                ++m_next;
                m_token = Token::Error;
                return;
            }
            m_next += static_cast<size_t>(end - start);
            m_token = Token::Number;
            return;
        }
        if (IsLetter(c)) {
            const size_t start = m_next;
            while (m_next < m_text.size() &&
                   (IsLetter(m_text[m_next]) || IsDigit(m_text[m_next]) || m_text[m_next] == '_'))
                ++m_next;
            Lookup(m_text.substr(start, m_next - start));
            return;
        }
        ++m_next;
        switch (c) {
        case '+': SetInfix(Op::Add); break;
        case '-': SetInfix(Op::Sub); break;
        case '*': SetInfix(Op::Mul); break;
        case '/': SetInfix(Op::Div); break;
        case '%': SetInfix(Op::Mod); break;
        case '^': SetInfix(Op::Pow); break;
        case '(': m_token = Token::Open; break;
        case ')': m_token = Token::Close; break;
        case ',': m_token = Token::Separator; break;
        default: m_token = Token::Error; break;
        }
    }

    void SetInfix(Op op) {
        m_token = Token::Infix;
        m_infix = op;
    }

    void Lookup(std::string_view name) {
        // Bindings are searched before the built-ins, so a program can hide a name such as e. Of
        // two usable bindings with one name, the earlier wins.
        for (const ExpressionBinding& b : m_bindings) {
            // A record without its target is treated as absent.
            const bool usable = b.type == ExpressionBindingType::Variable ? b.address != nullptr : b.function != nullptr;
            if (usable && b.name == name) {
                m_token = Token::Binding;
                m_binding = &b;
                return;
            }
        }
        m_builtin = FindBuiltin(name);
        m_token = m_builtin ? Token::Builtin : Token::Error;
    }

    // list = expr {"," expr}
    bool List() {
        if (!Expr()) return false;
        while (m_token == Token::Separator) {
            Next();
            if (!Expr()) return false;
            // Comma drops the left value, so "1, 2" yields 2, but program functions on the left
            // are still called.
            EmitBinary(Op::Comma);
        }
        return true;
    }

    // expr = term {("+" | "-") term}
    bool Expr() { return Chain(&ExpressionParser::Term, {Op::Add, Op::Sub}); }
    // term = factor {("*" | "/" | "%") factor}
    bool Term() { return Chain(&ExpressionParser::Factor, {Op::Mul, Op::Div, Op::Mod}); }
    // factor = power {"^" power}, left-associative
    bool Factor() { return Chain(&ExpressionParser::Power, {Op::Pow}); }

    // A left-associative chain of operands joined by any of the operators.
    bool Chain(bool (ExpressionParser::*operand)(), std::initializer_list<Op> ops) {
        if (!(this->*operand)()) return false;
        while (m_token == Token::Infix && std::find(ops.begin(), ops.end(), m_infix) != ops.end()) {
            const Op op = m_infix;
            Next();
            if (!(this->*operand)()) return false;
            // Emitting after the right operand gives postfix order and left grouping: 8 - 3 - 2
            // runs as 8 3 - 2 -, which is 3. In the same way 2^3^2 is (2^3)^2 = 64.
            EmitBinary(op);
        }
        return true;
    }

    // power = {("+" | "-")} base
    bool Power() {
        // Signs bind tighter than ^, so -2^2 is (-2)^2 = 4. Minus signs cancel in pairs, and "--x"
        // emits no Neg.
        bool negate = false;
        while (m_token == Token::Infix && (m_infix == Op::Add || m_infix == Op::Sub)) {
            if (m_infix == Op::Sub) negate = !negate;
            Next();
        }
        if (!Base()) return false;
        if (negate) EmitUnary(Op::Neg, nullptr);
        return true;
    }

    bool Base() {
        // Nested parentheses and function arguments come back through here, so this bounds the
        // recursion. The outermost base is itself a level, hence the + 1. A failure here leaves
        // the count raised, which has no effect because the parse ends.
        if (++m_depth > Expression::kMaxDepth + 1) return false;
        const bool ok = BaseInner();
        --m_depth;
        return ok;
    }

    bool BaseInner() {
        switch (m_token) {
        case Token::Number:
            EmitConstant(m_value);
            Next();
            return true;
        case Token::Open:
            Next();
            if (!List() || m_token != Token::Close) return false;
            Next();
            return true;
        case Token::Builtin: {
            // Copied first, because Next may look up another built-in, as in "sin cos x", and
            // overwrite m_builtin.
            const Builtin* b = m_builtin;
            Next();
            if (b->arity == 0) {
                EmitConstant(b->constant);
                return OptionalEmptyParentheses();
            }
            if (b->arity == 1) {
                // The argument is a power, so parentheses are optional and the call binds tighter
                // than ^: sin x^2 is (sin x)^2. In sin(1, 2) the parentheses hold a list, which
                // makes it sin(2).
                if (!Power()) return false;
                EmitUnary(Op::Pure1, reinterpret_cast<ExpressionBinding::AnyFunction>(b->f1));
                return true;
            }
            if (!Arguments(2)) return false;
            EmitCall(Op::Pure2, 2, reinterpret_cast<ExpressionBinding::AnyFunction>(b->f2), nullptr);
            return true;
        }
        case Token::Binding: {
            const ExpressionBinding* b = m_binding;
            Next();
            if (b->type == ExpressionBindingType::Variable) {
                Instruction in{};
                in.op = Op::Load;
                // Only the address is kept, so the variable must outlive the Expression. The
                // binding record is not needed once compiling ends.
                in.address = b->address;
                Push(in);
                return true;
            }
            const bool closure = b->type >= ExpressionBindingType::Closure0;
            const int arity = b->Arity();
            const Op op = static_cast<Op>(static_cast<int>(closure ? Op::Closure0 : Op::Call0) + arity);
            if (arity == 0) {
                EmitCall(op, 0, b->function, b->context);
                return OptionalEmptyParentheses();
            }
            if (arity == 1) {
                if (!Power()) return false;
            } else if (!Arguments(arity)) {
                return false;
            }
            EmitCall(op, arity, b->function, b->context);
            return true;
        }
        default:
            return false;
        }
    }

    // After a zero-argument function: nothing, or "()".
    bool OptionalEmptyParentheses() {
        if (m_token != Token::Open) return true;
        Next();
        if (m_token != Token::Close) return false;
        Next();
        return true;
    }

    // "(" expr {"," expr} ")" with exactly `arity` expressions.
    bool Arguments(int arity) {
        if (m_token != Token::Open) return false;
        for (int i = 0; i < arity; ++i) {
            // Steps over the opening parenthesis on the first round and over a separator on later
            // ones. Arguments are read with Expr because List would take the separators for comma
            // operators.
            Next();
            if (!Expr()) return false;
            const bool last = i == arity - 1;
            if (m_token != (last ? Token::Close : Token::Separator)) return false;
        }
        Next();
        return true;
    }

    void Push(const Instruction& in) {
        m_code.push_back(in);
        // m_stack is the number of values the program holds at this point. Pushing is the only
        // step that raises it, so the maximum is taken here.
        m_maxStack = std::max(m_maxStack, ++m_stack);
    }

    void EmitConstant(double value) {
        Instruction in{};
        in.op = Op::Const;
        in.constant = value;
        Push(in);
    }

    bool LastAreConstants(size_t count) const {
        // A Const pushes exactly one value, so when the last count instructions are all Const,
        // they are the top count operands in order.
        if (m_code.size() < count) return false;
        for (size_t i = m_code.size() - count; i < m_code.size(); ++i)
            if (m_code[i].op != Op::Const) return false;
        return true;
    }

    // Operands of a pure operation that are all constants are the last
    // instructions of the program, so they fold in place.
    void EmitUnary(Op op, ExpressionBinding::AnyFunction f) {
        if (LastAreConstants(1)) {
            double& v = m_code.back().constant;
            // f is null for Neg, so the operation is tested before the pointer is used.
            v = op == Op::Neg ? -v : reinterpret_cast<ExpressionFunction1>(f)(v);
            return;
        }
        Instruction in{};
        in.op = op;
        in.function = f;
        m_code.push_back(in);
    }

    void EmitBinary(Op op) {
        // Two values become one whether the operation folds or is emitted. In "2 * 3 + x" the
        // product folds to 6 before Load and Add; "x + 2 + 3" keeps both additions, because the
        // first Add stands between the constants.
        --m_stack;
        if (LastAreConstants(2)) {
            const double b = m_code.back().constant;
            m_code.pop_back();
            m_code.back().constant = Apply(op, m_code.back().constant, b);
            return;
        }
        Instruction in{};
        in.op = op;
        m_code.push_back(in);
    }

    void EmitCall(Op op, int arity, ExpressionBinding::AnyFunction f, void* context) {
        // Only the built-in operation folds; program functions and closures run at each evaluation
        // even when their arguments are constant.
        if (op == Op::Pure2 && LastAreConstants(2)) {
            const double b = m_code.back().constant;
            m_code.pop_back();
            m_code.back().constant = reinterpret_cast<ExpressionFunction2>(f)(m_code.back().constant, b);
            --m_stack;
            return;
        }
        Instruction in{};
        in.op = op;
        in.function = f;
        in.context = context;
        if (arity == 0) {
            Push(in);
            return;
        }
        // A call takes arity values and leaves one, so three arguments lower the count by 2. With
        // no arguments the count rises instead, which Push handles above.
        m_stack -= static_cast<size_t>(arity - 1);
        m_code.push_back(in);
    }

    const std::string_view m_text;
    const std::span<const ExpressionBinding> m_bindings;
    std::vector<Instruction>& m_code;
    Expression& m_out;

    size_t m_next = 0;
    Token m_token = Token::End;
    double m_value = 0;
    Op m_infix = Op::Add;
    const ExpressionBinding* m_binding = nullptr;
    const Builtin* m_builtin = nullptr;
    int m_depth = 0;
    size_t m_stack = 0;
    // An upper bound: constants are counted before they fold, so "1 + 2" records 2 although the
    // program left needs one slot.
    size_t m_maxStack = 0;
};

std::unique_ptr<Expression> Expression::Compile(std::string_view text, std::span<const ExpressionBinding> bindings,
                                                int32_t* errorPosition) {
    int32_t error = 0;
    std::unique_ptr<Expression> result;
    // Turned away before copying or parsing; the position reported is the first character over the
    // limit.
    if (text.size() > kMaxLength) {
        error = static_cast<int32_t>(kMaxLength + 1);
    } else {
        const std::string copy(text); // NUL-terminated for strtod
        result.reset(new Expression());
        error = ExpressionParser(copy, bindings, *result).Run();
        // A failed parse can leave half a program behind, so the object is dropped and the caller
        // gets null.
        if (error != 0) result.reset();
    }
    if (errorPosition) *errorPosition = error;
    return result;
}

double Expression::Evaluate() const {
    if (m_code.empty()) return kNaN;
    double local[32];
    std::vector<double> heap;
    double* stack = local;
    // Programs of up to 32 slots run in the local array without an allocation. There are no jumps,
    // so the depth recorded while parsing covers the whole run.
    if (m_maxStack > std::size(local)) {
        heap.resize(m_maxStack);
        stack = heap.data();
    }
    double* sp = stack; // next free slot
    for (const Instruction& in : m_code) {
        switch (in.op) {
        case Op::Const: *sp++ = in.constant; break;
        case Op::Load: *sp++ = *in.address; break;
        case Op::Neg: sp[-1] = -sp[-1]; break;
        // sp[-1] is the left operand and sp[0], the slot just given up, the right one. For x - 3
        // with x = 10, the values 10 and 3 become 7.
        case Op::Add: --sp; sp[-1] += sp[0]; break;
        case Op::Sub: --sp; sp[-1] -= sp[0]; break;
        case Op::Mul: --sp; sp[-1] *= sp[0]; break;
        case Op::Div: --sp; sp[-1] /= sp[0]; break;
        case Op::Mod: --sp; sp[-1] = std::fmod(sp[-1], sp[0]); break;
        case Op::Pow: --sp; sp[-1] = std::pow(sp[-1], sp[0]); break;
        case Op::Comma: --sp; sp[-1] = sp[0]; break;
        case Op::Pure1:
        case Op::Call1: sp[-1] = reinterpret_cast<ExpressionFunction1>(in.function)(sp[-1]); break;
        case Op::Pure2:
        case Op::Call2:
            --sp;
            sp[-1] = reinterpret_cast<ExpressionFunction2>(in.function)(sp[-1], sp[0]);
            break;
        case Op::Call0: *sp++ = reinterpret_cast<ExpressionFunction0>(in.function)(); break;
        case Op::Call3:
            // With two slots given up, the arguments lie in order at sp[-1], sp[0] and sp[1], and
            // the result replaces the first.
            sp -= 2;
            sp[-1] = reinterpret_cast<ExpressionFunction3>(in.function)(sp[-1], sp[0], sp[1]);
            break;
        case Op::Closure0: *sp++ = reinterpret_cast<ExpressionClosure0>(in.function)(in.context); break;
        case Op::Closure1: sp[-1] = reinterpret_cast<ExpressionClosure1>(in.function)(in.context, sp[-1]); break;
        case Op::Closure2:
            --sp;
            sp[-1] = reinterpret_cast<ExpressionClosure2>(in.function)(in.context, sp[-1], sp[0]);
            break;
        case Op::Closure3:
            sp -= 2;
            sp[-1] = reinterpret_cast<ExpressionClosure3>(in.function)(in.context, sp[-1], sp[0], sp[1]);
            break;
        }
    }
    // A successful parse leaves exactly one value, however many commas it had, and that value is
    // in the bottom slot.
    return stack[0];
}

} // namespace PL
