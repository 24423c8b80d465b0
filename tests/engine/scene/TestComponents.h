/*
 * Gives scene tests two component types without descriptors, an object type that is not a
 * component, and a processor that records its runs. RegisterTestTypes has to be called before any
 * of these objects is created by type code. Processors that share one log show the order in which
 * they ran.
 */
#pragma once
#include <string>
#include <vector>

#include "engine/core/ClassFactory.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// Components registered under test type codes; written by the base writer.
template <uint32_t Code>
class TestComponent : public GameComponent {
public:
    static constexpr uint32_t kTypeCode = Code;
    uint32_t GetTypeCode() const override { return Code; }
    const ClassDescriptor* GetDescriptor() const override { return nullptr; }
    static Object* Factory(int32_t pool) { return CreateByIdiom<TestComponent>(pool); }
};

constexpr uint32_t kTestA = FourCC("TSTA");
constexpr uint32_t kTestB = FourCC("TSTB");
using TestComponentA = TestComponent<kTestA>;
using TestComponentB = TestComponent<kTestB>;

// Something the registry makes that is not a component (an action's place).
class NotAComponent : public Object {
public:
    static Object* Factory(int32_t pool) { return CreateByIdiom<NotAComponent>(pool); }
};

// Creation under the last code succeeds but yields an object that a cast to GameComponent turns
// into null, which lets tests cover that branch.
inline void RegisterTestTypes() {
    RegisterFactory(kTestA, &TestComponentA::Factory);
    RegisterFactory(kTestB, &TestComponentB::Factory);
    RegisterFactory(FourCC("ATWT"), &NotAComponent::Factory);
}

// Logs each Process call by name.
class TestProcessor : public ComponentProcessor {
public:
    // The log is borrowed, so it must outlive the processor; null turns logging off. Phase and
    // priority are free to choose, so tests can set up the ordering they need.
    TestProcessor(std::string name, int32_t type, int32_t phase, int32_t priority, std::vector<std::string>* log)
        : m_name(std::move(name)), m_type(type), m_phase(phase), m_priority(priority), m_log(log) {}
    void Process() override {
        if (m_log) m_log->push_back(m_name);
    }
    int32_t GetPhase() const override { return m_phase; }
    int32_t GetComponentType() const override { return m_type; }
    const char* GetName() const override { return m_name.c_str(); }
    int32_t GetPriority() const override { return m_priority; }

private:
    std::string m_name;
    int32_t m_type;
    int32_t m_phase;
    int32_t m_priority;
    std::vector<std::string>* m_log;
};

} // namespace PL
