// Object archives (copied objects, snippets' contents): the objects read out
// of an archive, with and without new ids, then let go as a caller that does
// not keep them does.
#include <vector>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/scene/GameObject.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Handle<AppRoot> root = FuzzEditorRoot();
    if (size == 0) return 0;
    Handle<Archive> archive = NewObject<Archive>(root->GetPool());
    if (!archive->Read(FuzzCopy(data, size), size)) return 0;
    std::vector<Handle<GameObject>> objects;
    ReadObjectsFromArchive(archive, objects, data[0] & 1, root->GetPool());
    ReleaseObjects(objects);
    return 0;
}
