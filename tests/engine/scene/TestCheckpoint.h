#pragma once
#include <string>
#include <vector>

#include "engine/scene/UndoManager.h"

namespace PL {

// A checkpoint that only logs its calls ("U:label", "R:label") into a
// shared list, for tests of the undo list itself.
class TestCheckpoint : public UndoManager::Checkpoint {
public:
    void Undo() override {
        if (log) log->push_back("U:" + std::string(GetLabel() ? GetLabel() : ""));
    }
    void Redo() override {
        if (log) log->push_back("R:" + std::string(GetLabel() ? GetLabel() : ""));
    }
    std::vector<std::string>* log = nullptr;
};

inline Handle<TestCheckpoint> MakeTestCheckpoint(int32_t pool, const char* label,
                                                 std::vector<std::string>* log = nullptr) {
    Handle<TestCheckpoint> checkpoint = CreateCheckpoint<TestCheckpoint>(pool, label);
    checkpoint->log = log;
    return checkpoint;
}

} // namespace PL
