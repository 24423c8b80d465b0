/*
 * Keeps named action sequences in two parallel vectors, where the same index in names and
 * sequences forms one entry; code that adds or drops an entry must change both. For editing,
 * WriteFields copies the entries into two array fields, and SetFields takes edited arrays back and
 * then refreshes the cached values. In an archive each entry is a chunk with the name as its data
 * and the sequence as its child. Look-ups go by name, ignoring case.
 */
#include "engine/actions/ActionLibraryComponent.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Log.h"
#include "engine/actions/ComponentSequences.h"

namespace PL {

namespace {

// These indices address the field values directly, so they must follow the order of kFields.
enum { kNameField = 0, kSequenceField = 1 };

const FieldDescriptor kFields[] = {
    {FourCC("NAME"), "Commands", FieldKind::STRING, nullptr, 0, 0, nullptr, 0, ActionLibraryComponent::kMaxEntries,
     0.0f, 0.0f, 0.0f},
    {FourCC("ACTN"), "Actions", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0,
     ActionLibraryComponent::kMaxEntries, 0.0f, 0.0f, 0.0f},
};

const ClassDescriptor kDescriptor = {ActionLibraryComponent::kTypeCode, "Action Library", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

int32_t UsedElements(const FieldValue& entry) {
    if (!entry.value.elements || entry.elementCount < 0) return 0;
    // A count beyond the storage is cut: a count of 5 with a capacity of 3 gives 3. Missing
    // storage or a negative count gives 0, so loops over the result stay inside the array.
    return entry.elementCount < entry.capacity ? entry.elementCount : entry.capacity;
}

// The live sequence with that object id. Anything else (a released
// sequence, an object of another class) is refused, so no entry ever holds
// a dead or foreign object.
Handle<ActionSequence> LiveSequence(int64_t id) {
    Object* object = ObjectTable::Instance().GetObject(id);
    auto* sequence = dynamic_cast<ActionSequence*>(object);
    return sequence ? Handle<ActionSequence>(sequence) : Handle<ActionSequence>();
}

} // namespace

const ClassDescriptor* ActionLibraryComponent::GetClassDescriptor() { return &kDescriptor; }

ActionLibraryComponent* ActionLibraryComponent::Factory(int32_t pool) {
    return static_cast<ActionLibraryComponent*>(CreateByIdiom<ActionLibraryComponent>(pool));
}

void ActionLibraryComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    FieldValue& nameArray = values[kNameField];
    FieldValue& sequenceArray = values[kSequenceField];
    if (!nameArray.value.elements || !sequenceArray.value.elements) return;
    // The smallest of the three limits applies: 10 entries with capacities 8 and 12 write 8 rows,
    // so both arrays always show the same entries.
    const int32_t count = std::min(GetEntryCount(), std::min(nameArray.capacity, sequenceArray.capacity));
    for (int32_t i = 0; i < count; ++i) {
        const size_t k = static_cast<size_t>(i);
        SetFieldText(nameArray.value.elements[i], names[k].IsValid() ? names[k]->CStr() : "");
        sequenceArray.value.elements[i].value.id = sequences[k].GetId();
    }
    // Slots past the entries must not point at released names.
    for (int32_t i = count; i < nameArray.capacity; ++i) SetFieldText(nameArray.value.elements[i], nullptr);
    // Ids past the entries are cleared as well, so a row that was dropped does not keep naming its
    // old sequence.
    for (int32_t i = count; i < sequenceArray.capacity; ++i) sequenceArray.value.elements[i].value.id = 0;
    nameArray.elementCount = count;
    sequenceArray.elementCount = count;
}

bool ActionLibraryComponent::SetFields(const FieldValue* values) {
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    const FieldValue& nameArray = values[kNameField];
    const FieldValue& sequenceArray = values[kSequenceField];
    // False means that nothing was touched, either because the values do not fit the descriptor or
    // because neither array is marked as changed.
    if (!nameArray.changed && !sequenceArray.changed) return false;
    // The name array alone decides how many entries remain; ids beyond it are ignored. With 3
    // names and 2 ids, an existing third entry gets a new sequence.
    const int32_t n = UsedElements(nameArray);
    const int32_t idCount = UsedElements(sequenceArray);
    const int32_t pool = GetPool();
    for (int32_t i = 0; i < n; ++i) {
        const char* element = nameArray.value.elements[i].value.text;
        // A copy: the text may be this entry's own.
        const std::string text = element ? element : "";
        if (i < GetEntryCount()) {
            const size_t k = static_cast<size_t>(i);
            if (names[k].IsValid())
                names[k]->Set(text.c_str());
            else
                names[k] = StringObject::Create(pool, text.c_str());
            Handle<ActionSequence> sequence =
                i < idCount ? LiveSequence(sequenceArray.value.elements[i].value.id) : Handle<ActionSequence>();
            // Ids are taken even when only the names changed, so the caller must send the current
            // ones along. An id that names no live sequence replaces the entry's list with a new
            // one instead of keeping the old.
            sequences[k] = sequence.IsValid() ? sequence : CreateComponentSequence(pool);
        } else {
            // Each added entry raises the count by one, so the next row is appended in turn. At
            // kMaxEntries AddEntry refuses and the remaining rows are dropped.
            AddEntry(text.c_str());
        }
    }
    if (n < GetEntryCount()) {
        names.resize(static_cast<size_t>(n));
        sequences.resize(static_cast<size_t>(n));
    }
    // The refresh comes after the trimming, so the cached values lose the names of dropped entries
    // and show the ids of sequences created above.
    if (m_fields) WriteFields(m_fields);
    return true;
}

Handle<ActionSequence> ActionLibraryComponent::AddEntry(const char* name) {
    // A full library returns an empty handle, which callers must check before using the sequence.
    if (GetEntryCount() >= kMaxEntries) return {};
    const int32_t pool = GetPool();
    Handle<ActionSequence> sequence = CreateComponentSequence(pool);
    names.push_back(StringObject::Create(pool, name ? name : ""));
    sequences.push_back(sequence);
    return sequence;
}

int32_t ActionLibraryComponent::Write(const Handle<Archive>& archive, int32_t parentChunk,
                                      uint8_t exportFlag) const {
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    for (size_t k = 0; k < names.size(); ++k) {
        const char* text = names[k].IsValid() ? names[k]->CStr() : "";
        // The NUL is written too, so even an unnamed entry has one byte of data. Read skips chunks
        // of size 0 and would otherwise lose it.
        const int32_t entry = archive->AddChunk(kEntryTag, chunk, text, std::strlen(text) + 1, true);
        // An entry without a valid sequence gets no child chunk, and Read will then leave that
        // entry out.
        if (entry >= 0 && sequences[k].IsValid()) sequences[k]->Write(archive, entry, exportFlag != 0);
    }
    return chunk;
}

void ActionLibraryComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    // Reading replaces the library: the old entries go even when the chunk is missing.
    names.clear();
    sequences.clear();
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    int32_t skipped = 0;
    const int32_t children = archive->GetChildCount(chunk);
    for (int32_t i = 0; i < children; ++i) {
        const int32_t child = archive->GetChild(chunk, i);
        // An entry needs its tag, some name data and at least one child; other chunks are passed
        // over without being counted as skipped.
        if (archive->GetChunkTag(child) != kEntryTag || archive->GetChunkSize(child) == 0 ||
            archive->GetChildCount(child) < 1)
            continue;
        if (GetEntryCount() >= kMaxEntries) {
            // The loop goes on past the limit only to count, so one log line can report the total:
            // 5 entries too many are reported as 5 skipped.
            ++skipped;
            continue;
        }
        Handle<ActionSequence> sequence = CreateComponentSequence(pool);
        // Only the first child is read as the sequence; further children are ignored.
        sequence->Read(archive, archive->GetChild(child, 0));
        names.push_back(StringObject::CreateFromString(pool, std::string(archive->GetChunkText(child))));
        sequences.push_back(sequence);
    }
    if (m_fields) WriteFields(m_fields);
    if (skipped > 0) PL_LOG("Action library holds at most %d entries; %d skipped", kMaxEntries, skipped);
}

int32_t ActionLibraryComponent::FindSequenceIndex(const char* name) const {
    if (!name) return -1;
    // Duplicate names are allowed, and the lowest index wins, so a later entry with the same name
    // cannot be reached by name.
    for (size_t k = 0; k < names.size(); ++k) {
        if (names[k].IsValid() && names[k]->EqualsIgnoreCase(name)) return static_cast<int32_t>(k);
    }
    return -1;
}

Handle<ActionSequence> ActionLibraryComponent::FindSequence(const char* name) const {
    const int32_t index = FindSequenceIndex(name);
    // This is the entry's own sequence, not a copy. If SetFields later gives the entry another
    // one, a handle kept from here still refers to the old.
    return index < 0 ? Handle<ActionSequence>() : sequences[static_cast<size_t>(index)];
}

} // namespace PL
