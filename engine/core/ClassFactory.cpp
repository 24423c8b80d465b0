/*
 * Creates objects from 32-bit type codes and keeps the list of action names for menus.
 * SetObjectTypeTable hands over a table, RegisterObjectTypes feeds its rows once into the factory
 * registry and the menu list, and from then on CreateObject looks codes up. The table must
 * therefore be set before the registration that is meant to use it.
 */
#include "engine/core/ClassFactory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <numeric>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"

namespace PL {

namespace {

// Created on the first registration; codes compare as signed 32-bit numbers.
std::map<int32_t, ObjectFactory>*& Registry() {
    // The map is never deleted, so it outlasts static objects destroyed at exit.
    static std::map<int32_t, ObjectFactory>* registry = nullptr;
    return registry;
}

struct TypeTable {
    const ObjectTypeRow* rows = nullptr;
    size_t count = 0;
};
TypeTable& Table() {
    static TypeTable table;
    return table;
}

struct MenuList {
    std::vector<const char*> names;
    std::vector<uint32_t> codes;
    bool sorted = true;
};
MenuList& Menu() {
    static MenuList menu;
    return menu;
}

int g_registrationRuns = 0;

} // namespace

void RegisterFactory(uint32_t code, ObjectFactory factory) {
    if (!Registry()) Registry() = new std::map<int32_t, ObjectFactory>();
    (*Registry())[static_cast<int32_t>(code)] = factory;
}

Object* CreateObject(uint32_t code, int32_t pool) {
    if (!Registry()) return nullptr;
    auto it = Registry()->find(static_cast<int32_t>(code));
    // A code registered with a null factory gives null, just like an unknown one.
    if (it == Registry()->end() || !it->second) return nullptr;
    return it->second(pool);
}

void SetObjectTypeTable(const ObjectTypeRow* rows, size_t count) {
    // Only the pointer is kept, so the rows must stay alive until RegisterObjectTypes has read
    // them.
    Table().rows = rows;
    Table().count = rows ? count : 0;
}

void RegisterObjectTypes() {
    static bool done = false;
    if (done) return;
    const TypeTable& table = Table();
    // The table comes from above; registering before it is there would leave
    // an empty registry for good. A later call registers it.
    if (!table.rows) {
        PL_LOG("RegisterObjectTypes: no object-type table installed; nothing registered");
        return;
    }
    done = true;
    ++g_registrationRuns;
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].factory) RegisterFactory(table.rows[i].code, table.rows[i].factory);
    // Every action gets its menu entry, built or not.
    for (size_t i = 0; i < table.count; ++i)
        if (table.rows[i].menuName) AddActionMenuName(table.rows[i].code, table.rows[i].menuName);
}

int GetObjectTypeRegistrationRuns() { return g_registrationRuns; }

void AddActionMenuName(uint32_t code, const char* name) {
    if (!name) return;
    MenuList& menu = Menu();
    // The name's characters are not copied; the string must live as long as the menu list.
    menu.names.push_back(name);
    menu.codes.push_back(code);
    menu.sorted = false;
}

ActionMenuList GetActionMenuList() {
    MenuList& menu = Menu();
    if (!menu.sorted) {
        // Sorting indexes keeps each code with its name: names {"Move", "Fade"} with codes {7, 9}
        // give order {1, 0}, hence {"Fade", "Move"} and {9, 7}. Equal names may land in either
        // order.
        std::vector<size_t> order(menu.names.size());
        std::iota(order.begin(), order.end(), size_t{0});
        std::sort(order.begin(), order.end(),
                  [&](size_t a, size_t b) { return std::strcmp(menu.names[a], menu.names[b]) < 0; });
        std::vector<const char*> names;
        std::vector<uint32_t> codes;
        names.reserve(order.size());
        codes.reserve(order.size());
        for (size_t i : order) {
            names.push_back(menu.names[i]);
            codes.push_back(menu.codes[i]);
        }
        menu.names.swap(names);
        menu.codes.swap(codes);
        menu.sorted = true;
    }
    // These pointers lead into the vectors, so adding a name and sorting again can invalidate
    // them.
    return ActionMenuList{menu.names.data(), menu.codes.data(), menu.names.size()};
}

} // namespace PL
