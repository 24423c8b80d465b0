#pragma once
#include <cstddef>
#include <cstdint>

#include "engine/core/FourCC.h"
#include "engine/core/Object.h"

namespace PL {

// Creates one object of a class in a pool by the creation idiom and returns
// the raw pointer; the caller wraps it in a handle.
using ObjectFactory = Object* (*)(int32_t pool);

template <class T>
Object* CreateByIdiom(int32_t pool) {
    T* object = new T();
    ObjectTable::Instance().Register(object, pool);
    object->Init();
    return object;
}

// Inserts the pair or replaces the factory already under the code.
void RegisterFactory(uint32_t code, ObjectFactory factory);
// Null for a code nothing is registered under; nothing is created or logged.
Object* CreateObject(uint32_t code, int32_t pool);

// One row of the type table: a class not built yet has no factory; an
// action row carries its menu name, other rows null.
struct ObjectTypeRow {
    uint32_t code;
    ObjectFactory factory;
    const char* menuName;
};

// The module that sees the component and action classes hands core the table.
void SetObjectTypeTable(const ObjectTypeRow* rows, size_t count);
// Number of times the type-registration body has run in this process (0 or 1).
int GetObjectTypeRegistrationRuns();

// The names offered by the editor's action menus; both arrays in one order,
// sorted by name (strcmp) when handed out.
struct ActionMenuList {
    const char** names;
    const uint32_t* codes;
    uint64_t count;
};
// The name must live for the process (a static string).
void AddActionMenuName(uint32_t code, const char* name);
ActionMenuList GetActionMenuList();

} // namespace PL
