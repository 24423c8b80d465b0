#pragma once
// Component chunk fixtures: each holds one component's chunk tree at the top
// level of an archive, built by fixtures/make_component_fixtures.py.
#include "TestPaths.h"
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/StorageInterface.h"
#include "engine/scene/GameComponent.h"

namespace PL::test {

inline std::vector<uint8_t> ComponentFixtureBytes(const std::string& name) {
    const std::string path = std::string(PL_SOURCE_DIR) + "/tests/engine/scene/fixtures/" + name;
    std::ifstream file(path, std::ios::binary);
    EXPECT_TRUE(file.good()) << path;
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A read archive over a copy of the bytes (the archive takes the buffer).
inline Handle<Archive> ArchiveFromBytes(const std::vector<uint8_t>& bytes, int32_t pool) {
    uint8_t* buffer = new uint8_t[bytes.size()];
    if (!bytes.empty()) std::memcpy(buffer, bytes.data(), bytes.size());
    Handle<Archive> archive = NewObject<Archive>(pool);
    EXPECT_TRUE(archive->Read(buffer, bytes.size()));
    return archive;
}

inline std::vector<uint8_t> ArchiveBytes(const Handle<Archive>& archive) {
    uint64_t length = 0;
    uint8_t* image = archive->Write(&length);
    std::vector<uint8_t> out(image, image + length);
    FreeStorageBuffer(image);
    return out;
}

// The component's chunks at the top level of a fresh archive, as bytes.
inline std::vector<uint8_t> WrittenBytes(const Handle<GameComponent>& component, uint8_t exportFlag = 0) {
    Handle<Archive> archive = NewObject<Archive>(component->GetPool());
    component->Write(archive, -1, exportFlag);
    return ArchiveBytes(archive);
}

// A component made by its type code and read from the first top-level chunk.
template <class T>
Handle<T> ReadComponentFrom(const std::vector<uint8_t>& bytes, int32_t pool) {
    Handle<Archive> archive = ArchiveFromBytes(bytes, pool);
    Handle<T> component(dynamic_cast<T*>(CreateObject(T::kTypeCode, pool)));
    EXPECT_TRUE(component.IsValid());
    if (component.IsValid()) component->Read(archive, archive->GetChild(-1, 0));
    return component;
}

template <class T>
Handle<T> ReadComponentFixture(const std::string& name, int32_t pool) {
    return ReadComponentFrom<T>(ComponentFixtureBytes(name), pool);
}

// Read then written again gives the fixture's bytes.
template <class T>
void ExpectFixtureRoundTrip(const std::string& name, int32_t pool) {
    Handle<T> component = ReadComponentFixture<T>(name, pool);
    ASSERT_TRUE(component.IsValid()) << name;
    EXPECT_EQ(WrittenBytes(Handle<GameComponent>(component)), ComponentFixtureBytes(name)) << name;
}

} // namespace PL::test
