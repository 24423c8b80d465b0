/*
 * Tests the expression language from text to value: operators, functions, error positions, name
 * bindings, constant folding, limits and number parsing. Text takes one of two routes. The
 * fixture's Compile goes through CompileExpression, which normalises the text first, while Eval
 * and the direct calls to Expression::Compile pass it on as written. A compiled expression can be
 * evaluated repeatedly and reads bound variables through their pointers each time, so these must
 * outlive it. An error of 0 means success; otherwise it is a position counted from 1.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/actions/ExpressionBinding.h"
#include "engine/core/Expression.h"

using namespace PL;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// The nine program functions plus the plain variables a, b and score.
struct ExpressionFixture : ::testing::Test {
    // The bindings keep the addresses of these members, so a change to one shows in the next
    // evaluation.
    double a = 1, b = 2, score = 3;
    ExpressionBindings bindings;

    void SetUp() override {
        bindings.push_back(ExpressionBinding::Variable("a", &a));
        bindings.push_back(ExpressionBinding::Variable("b", &b));
        bindings.push_back(ExpressionBinding::Variable("score", &score));
        // Appended after the variables. As the list is searched from the front, a variable would
        // win over a function of the same name.
        AddExpressionFunctions(bindings);
    }

    // Compiles as typed, through the same normalisation the actions use.
    std::unique_ptr<Expression> Compile(const char* text, int32_t* error) {
        // Stays empty when compilation fails, so the caller gets null together with the error
        // position.
        std::unique_ptr<Expression> slot;
        *error = CompileExpression(StringObject::Create(0, text), &slot, bindings);
        return slot;
    }
};

// Null (a compile error) evaluates as NaN.
double Eval(std::string_view text, std::span<const ExpressionBinding> bindings, int32_t* error = nullptr) {
    // The temporary expression lives until the end of the full statement, so the raw pointer is
    // valid throughout the evaluation.
    return EvaluateExpression(Expression::Compile(text, bindings, error).get());
}

std::string Repeat(const std::string& piece, int count) {
    std::string out;
    for (int i = 0; i < count; ++i) out += piece;
    return out;
}

} // namespace

// The less usual operator rules are these. Unary minus binds tighter than a power, so -2^2 is
// (-2)^2 = 4. Powers group from the left, so 2^3^2 is 8^2 = 64. A comma yields its right side, so
// (1,2)*3 is 6. Blanks go before parsing, so "1 2" is 12. A one-argument function without brackets
// takes just the next signed operand: abs-5*2 is abs(-5)*2 = 10.
TEST_F(ExpressionFixture, ValuesTable) {
    enum Kind { Exact, Near, NaN };
    // Among the functions, fac drops the fraction, so 5.9 counts as 5, and fac(21) gives infinity.
    // With crossed bounds the upper one wins: clamp(2,3,0) is 0. Approach stops at its target, so
    // 9 plus a step of 3 gives 10. Loop wraps into a range whose upper end is excluded, so 360
    // becomes 0, and an empty range gives NaN.
    struct Case {
        const char* text;
        double expected;
        Kind kind = Exact;
        double tolerance = 1e-12;
    } cases[] = {
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"-2^2", 4},
        {"2^3^2", 64},
        {"2^-1", 0.5},
        {"--2", 2},
        {"7%3", 1},
        {"-7%3", -1},
        {"5.5%2", 1.5},
        {"1,2", 2},
        {"(1,2)*3", 6},
        {"1/0", kInf},
        {"0/0", 0, NaN},
        {".5+1e3", 1000.5},
        {"0x10", 16},
        {"1 2", 12},
        {"pi", 3.14159265358979, Near},
        {"pi()", 3.14159265358979, Near},
        {"e", 2.71828182845905, Near},
        {"log(1000)", 3, Near},
        {"log10(100)", 2, Near},
        {"ln(e)", 1, Near},
        {"abs-5*2", 10},
        {"Sign -1", -1},
        {"sqrt(4)^2", 4},
        {"sign(1,-5)", -1},
        {"fac(5)", 120},
        {"fac(5.9)", 120},
        {"fac(-1)", 0, NaN},
        {"fac(21)", kInf},
        {"ncr(5,2)", 10},
        {"npr(5,2)", 20},
        {"ncr(2,5)", 0, NaN},
        {"pow(2,10)", 1024},
        {"atan2(1,1)", 0.785398, Near, 1e-6},
        {"clamp(5,0,3)", 3},
        {"clamp(-1,0,3)", 0},
        {"clamp(2,3,0)", 0},
        {"approach(0,10,3)", 3},
        {"approach(9,10,3)", 10},
        {"approach(10,0,4)", 6},
        {"loop(370,0,360)", 10},
        {"loop(-10,0,360)", 350},
        {"loop(5,360,0)", 5},
        {"loop(360,0,360)", 0},
        {"loop(5,3,3)", 0, NaN},
        {"sign(0)", 1},
        {"sign(-0.5)", -1},
        {"Max(1, 2)", 2},
        {"90*deg2rad", 90 * 0.01745329238474369},
        {"rad2deg", 57.2957763671875},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int32_t error = -1;
        std::unique_ptr<Expression> e = Compile(c.text, &error);
        ASSERT_EQ(error, 0);
        ASSERT_TRUE(e);
        const double v = e->Evaluate();
        switch (c.kind) {
        case Exact: EXPECT_EQ(v, c.expected); break;
        case Near: EXPECT_NEAR(v, c.expected, c.tolerance); break;
        // NaN needs a kind of its own because it compares unequal even to itself.
        case NaN: EXPECT_TRUE(std::isnan(v)) << v; break;
        }
    }
}

TEST_F(ExpressionFixture, RandomIsNewAtEveryEvaluation) {
    int32_t error = -1;
    std::unique_ptr<Expression> e = Compile("random", &error);
    ASSERT_EQ(error, 0);
    std::vector<double> seen;
    for (int i = 0; i < 100; ++i) {
        const double v = e->Evaluate();
        EXPECT_GE(v, 0.0);
        EXPECT_LT(v, 1.0);
        seen.push_back(v);
    }
    // Single repeats are allowed; the check fails only if the hundred values are all the same, as
    // they would be if random were folded into a constant.
    EXPECT_NE(std::count(seen.begin(), seen.end(), seen[0]), 100);
}

TEST_F(ExpressionFixture, ErrorPositionsTable) {
    // Positions count in the normalised text: "sqrt 4" becomes "sqrt4", an unknown name that ends
    // at 5. An unknown name is reported at its last character, so foo gives 3. In max(1,2,3) the
    // second comma, at 8, stands where the bracket should close. A variable rejects the bracket
    // itself, so a(1) gives 2, while pi accepts empty brackets and pi(1) fails at the 1, position
    // 4.
    struct Case {
        const char* text;
        int32_t position;
    } cases[] = {
        {"", 1},
        {"1+", 2},
        {"(1", 2},
        {"2x", 2},
        {"foo", 3},
        {"a>b", 2},
        {"score=5", 6},
        {"deg2rad(90)", 10},
        {"max(1,2,3)", 8},
        {"sqrt 4", 5},
        {"\xC3\xA9", 1},
        // Further cases of the same rule.
        {"max(1)", 6},
        {"clamp 1", 6},
        {"pi(1)", 4},
        {"a(1)", 2},
        {"1)", 2},
        {".", 1},
        {"   ", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The slot starts with a working expression, so that a failed compile can be seen to clear
        // it.
        std::unique_ptr<Expression> slot = Expression::Compile("1", bindings);
        ASSERT_TRUE(slot);
        const int32_t error = CompileExpression(StringObject::Create(0, c.text), &slot, bindings);
        EXPECT_EQ(error, c.position);
        EXPECT_FALSE(slot); // the previous expression is freed, nothing replaces it
    }
    // A null string handle is reported like empty text, at position 1.
    std::unique_ptr<Expression> slot;
    EXPECT_EQ(CompileExpression(Handle<StringObject>(), &slot, bindings), 1);
}

TEST(ExpressionTest, NormalisationRemovesBlanksAndLowersAsciiOnly) {
    EXPECT_EQ(NormalizeExpressionText(" Max(1,\t2)\r\n"), "max(1,2)");
    EXPECT_EQ(NormalizeExpressionText("\xC3\x89T\xC3\xA9"), "\xC3\x89t\xC3\xA9"); // "ÉTé": É kept
    EXPECT_EQ(NormalizeExpressionText(""), "");
}

TEST(ExpressionTest, BindingsAreSearchedFrontToBackBeforeBuiltins) {
    double first = 1, second = 2, sine = 5;
    ExpressionBindings bindings = {
        ExpressionBinding::Variable("x", &first),
        ExpressionBinding::Variable("x", &second),
        ExpressionBinding::Variable("sin", &sine),
        ExpressionBinding::Variable("pi", nullptr), // a record without its target is skipped
    };
    int32_t error = -1;
    EXPECT_EQ(Eval("x", bindings, &error), 1);
    EXPECT_EQ(Eval("sin", bindings), 5);
    // The bound variable hides the built-in function completely, so sin can no longer be called
    // and the error falls on the bracket at 4.
    EXPECT_FALSE(Expression::Compile("sin(0)", bindings, &error));
    EXPECT_EQ(error, 4);
    EXPECT_NEAR(Eval("pi", bindings), M_PI, 1e-15);
    // Names are case-sensitive; only the normalisation lowers them.
    EXPECT_FALSE(Expression::Compile("X", bindings, &error));
    EXPECT_EQ(error, 1);
}

TEST(ExpressionTest, VariablesAndGettersAreReadAtEveryEvaluation) {
    double x = 2;
    struct Counter {
        int calls = 0;
        double value = 10;
    } counter;
    // The lambda captures nothing, so that it can be passed as a plain function; its state arrives
    // through the context pointer.
    auto getter = [](void* context) {
        auto* c = static_cast<Counter*>(context);
        ++c->calls;
        return c->value;
    };
    ExpressionBindings bindings = {
        ExpressionBinding::Variable("x", &x),
        ExpressionBinding::Getter("g", getter, &counter),
    };
    std::unique_ptr<Expression> e = Expression::Compile("x*g+g()", bindings);
    ASSERT_TRUE(e);
    // The first evaluation gives 2 * 10 + 10 = 30, the second 3 * 1 + 1 = 4. Both g and g() call
    // the getter, which makes two calls per evaluation and four in total.
    EXPECT_EQ(e->Evaluate(), 30);
    x = 3;
    counter.value = 1;
    EXPECT_EQ(e->Evaluate(), 4);
    EXPECT_EQ(counter.calls, 4);
}

TEST(ExpressionTest, FunctionsAndClosuresOfZeroToThreeArguments) {
    // Static, so the lambdas below can count without capturing it.
    static int calls = 0;
    struct Ctx {
        double base;
    } ctx{100};
    // The leading plus turns each lambda into a plain function pointer. Closures get their context
    // as a void pointer and cast it back, so the pointer passed here must really be a Ctx.
    ExpressionBindings bindings = {
        ExpressionBinding::Function("f0", +[]() { return ++calls, 1.0; }),
        ExpressionBinding::Function("f1", +[](double a) { return ++calls, a * 2; }),
        ExpressionBinding::Function("f2", +[](double a, double b) { return ++calls, a - b; }),
        ExpressionBinding::Function("f3", +[](double a, double b, double c) { return ++calls, a * 100 + b * 10 + c; }),
        ExpressionBinding::Closure("c0", +[](void* p) { return static_cast<Ctx*>(p)->base; }, &ctx),
        ExpressionBinding::Closure("c1", +[](void* p, double a) { return static_cast<Ctx*>(p)->base + a; }, &ctx),
        ExpressionBinding::Closure(
            "c2", +[](void* p, double a, double b) { return static_cast<Ctx*>(p)->base + a - b; }, &ctx),
        ExpressionBinding::Closure(
            "c3", +[](void* p, double a, double b, double c) { return static_cast<Ctx*>(p)->base + a * b * c; },
            &ctx),
    };
    // In f1-3^2 the call binds first: f1(-3) is -6, and its square 36. The last row is f3(1, 2,
    // 2), because c2(0,98) is 100 + 0 - 98 = 2, and so 100 + 20 + 2 = 122. The blank in "f1 3"
    // still ends the name here, since this route does not normalise the text.
    struct Case {
        const char* text;
        double expected;
    } cases[] = {
        {"f0", 1},          {"f0()", 1},          {"f1 3", 6},           {"f1-3^2", 36},
        {"f2(5,1)", 4},     {"f3(1,2,3)", 123},   {"c0", 100},           {"c1(1)", 101},
        {"c1 -1", 99},      {"c2(5,1)", 104},     {"c3(1,2,3)", 106},    {"f3(f0,f1(1),c2(0,98))", 122},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::unique_ptr<Expression> e = Expression::Compile(c.text, bindings);
        ASSERT_TRUE(e);
        EXPECT_EQ(e->Evaluate(), c.expected);
    }
    // Program functions are never folded, even over constant arguments.
    std::unique_ptr<Expression> e = Expression::Compile("f2(3,1)+f0", bindings);
    ASSERT_TRUE(e);
    // Reset after compiling, so that only evaluations count: two functions called in each of two
    // evaluations make four.
    calls = 0;
    e->Evaluate();
    e->Evaluate();
    EXPECT_EQ(calls, 4);
    // Constant built-in subtrees are.
    std::unique_ptr<Expression> folded = Expression::Compile("sqrt(4)*pi-fac(3)+-(2^2)", bindings);
    ASSERT_TRUE(folded);
    // The whole expression has shrunk to a single constant.
    EXPECT_EQ(folded->GetInstructionCount(), 1u);
}

TEST(ExpressionTest, DepthAndLengthLimits) {
    double x = 1.5;
    ExpressionBindings bindings = {ExpressionBinding::Variable("x", &x)};
    AddExpressionFunctions(bindings);
    int32_t error = -1;
    const int limit = Expression::kMaxDepth;
    EXPECT_TRUE(Expression::Compile(Repeat("(", limit) + "1" + Repeat(")", limit), bindings));
    const std::string tooDeep = Repeat("(", limit + 1) + "1" + Repeat(")", limit + 1);
    EXPECT_FALSE(Expression::Compile(tooDeep, bindings, &error));
    // There are limit + 1 opening brackets in front, which puts the "1" at limit + 2.
    EXPECT_EQ(error, limit + 2); // at the innermost "1"
    // Calls written without brackets count towards the same depth. Each "sign-" flips the sign of
    // the value to its right, so the result 1 also relies on kMaxDepth being even.
    EXPECT_EQ(Eval(Repeat("sign-", limit) + "1", bindings), 1);
    EXPECT_FALSE(Expression::Compile(Repeat("sign-", limit + 1) + "1", bindings, &error));
    // Each "sign-" is five characters long, and the "1" comes right after them.
    EXPECT_EQ(error, (limit + 1) * 5 + 1);

    // Deep but legal nesting of calls needs more than the small stack.
    std::unique_ptr<Expression> nested =
        Expression::Compile(Repeat("max(x,", 200) + "x" + Repeat(")", 200), bindings);
    ASSERT_TRUE(nested);
    EXPECT_EQ(nested->Evaluate(), 1.5);

    // One character over the limit, and the error points at that character. The last check uses
    // kMaxLength - 2 digits plus "+x", which is exactly the limit and must still compile.
    const std::string tooLong(Expression::kMaxLength + 1, '1');
    EXPECT_FALSE(Expression::Compile(tooLong, bindings, &error));
    EXPECT_EQ(error, static_cast<int32_t>(Expression::kMaxLength + 1));
    EXPECT_TRUE(Expression::Compile(std::string(Expression::kMaxLength - 2, '1') + "+x", bindings));
}

TEST(ExpressionTest, LongFlatChainsEvaluateWithoutRecursion) {
    double x = 1;
    ExpressionBindings bindings = {ExpressionBinding::Variable("x", &x)};
    // 30,000 terms over a variable: nothing folds, and the text stays under the length limit.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict" // libstdc++ string concatenation: a known false positive
    std::unique_ptr<Expression> sum = Expression::Compile("x" + Repeat("+x", 29999), bindings);
#pragma GCC diagnostic pop
    ASSERT_TRUE(sum);
    EXPECT_EQ(sum->Evaluate(), 30000);
    x = 2;
    EXPECT_EQ(sum->Evaluate(), 60000);
    std::unique_ptr<Expression> signs = Expression::Compile(Repeat("-", 30001) + "x", bindings);
    ASSERT_TRUE(signs);
    // An odd number of minus signs negates once, so x = 2 gives -2.
    EXPECT_EQ(signs->Evaluate(), -2);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wrestrict" // libstdc++ string concatenation: a known false positive
    // This chain holds constants only, so folding has to cope with its length as well.
    EXPECT_EQ(Eval("1" + Repeat("+1", 30000), bindings), 30001);
#pragma GCC diagnostic pop
}

// Numbers read the same under a locale whose decimal mark is a comma.
TEST(ExpressionTest, NumbersIgnoreTheProcessLocale) {
    // An installed locale is tried first. If it is absent, the test builds one in the temporary
    // directory and loads that.
    bool switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    if (!switched) {
        // Build a locale of our own whose only change is the decimal comma.
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / "pl_expression_locale";
        std::filesystem::create_directories(dir / "out");
        std::ofstream(dir / "comma") << "LC_CTYPE\ncopy \"POSIX\"\nEND LC_CTYPE\n"
                                        "LC_NUMERIC\ndecimal_point \",\"\nthousands_sep \".\"\ngrouping 3;3\n"
                                        "END LC_NUMERIC\n";
        // The result of the command is ignored, because the setlocale call further down shows
        // whether there is a usable locale.
        const std::string command = "localedef -c -i '" + (dir / "comma").string() + "' -f ANSI_X3.4-1968 '" +
                                    (dir / "out" / "comma_PL").string() + "' >/dev/null 2>&1";
        (void)std::system(command.c_str());
        // Tells the C library where to look for locales, so it has to be set before the next
        // setlocale call.
        setenv("LOCPATH", (dir / "out").c_str(), 1);
        switched = std::setlocale(LC_NUMERIC, "comma_PL") != nullptr;
    }
    if (!switched) GTEST_SKIP() << "no locale with a decimal comma";
    // With a decimal comma, strtod stops at the point and returns 1. Otherwise the checks below
    // would pass without proving anything.
    ASSERT_EQ(std::strtod("1.5", nullptr), 1.0); // the locale is in effect
    ExpressionBindings none;
    // The point is still read as the decimal mark, 1.5 + 2.5 = 4, and in the next line the comma
    // is still the operator that yields its right side, 5.
    EXPECT_EQ(Eval("1.5+.25e1", none), 4.0);
    EXPECT_EQ(Eval("1,5", none), 5.0);
    // The locale belongs to the whole process, so it is put back for the tests that follow.
    std::setlocale(LC_NUMERIC, "C");
}
