#pragma once
// The undo step of a text-database edit: keys, texts, comments, folders and
// the entry order. It holds names and copies, not the databases, and finds
// each database again by name in the editor root (re-creating one deleted
// since). Every step ends by saving the databases it changed into their
// text assets.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/StringObject.h"
#include "engine/scene/UndoManager.h"

namespace PL {

class UndoChangeTextDB : public UndoManager::Checkpoint {
public:
    enum Kind : int32_t {
        kKeyAdded = 0,
        kValueRemoved = 1,
        kKeyRenamed = 2,
        kValueChanged = 3,
        kTranslations = 4,
        kCommentChanged = 5,
        kFolderChanged = 6,
        kKeyRemovedFromAll = 7,
        kOrders = 8,
    };
    // Which setter made a new key: redo must run that one again, or a new
    // key's comment or folder would come back empty.
    enum Field : int32_t { kFieldText = 0, kFieldComment = 1, kFieldFolder = 2 };

    struct RemovedKey {
        Handle<StringObject> database, key, value, comment, folder;
        int32_t position = -1;
    };
    // A whole translated table records thousands of these, so their texts
    // share one buffer (translationTexts, each ended by a NUL) and a record
    // holds offsets into it.
    struct Translation {
        uint32_t database = 0, key = 0, valueBefore = 0, valueAfter = 0, commentBefore = 0, commentAfter = 0;
        bool hasCommentBefore = false, hasCommentAfter = false; // none is not an empty comment
        bool keyExisted = true; // undo takes a key the translation added out again
    };
    const char* TranslationText(uint32_t offset) const { return translationTexts.c_str() + offset; }

    void Undo() override;
    void Redo() override;

    // Kind 0. The text is what the setter named by the field was given.
    void SetKeyAdded(const char* database, const char* key, const char* text, Field field = kFieldText);
    void SetValueRemoved(const char* database, const char* key, const char* value, const char* comment,
                         const char* folder, int32_t position);
    void SetKeyRenamed(const char* database, const char* keyBefore, const char* keyAfter);
    // A database whose key the rename renamed (kind 2).
    void AddRenamedIn(const char* database);
    void SetValueChanged(const char* database, const char* key, const char* before, const char* after);
    void AddTranslation(const char* database, const char* key, const char* valueBefore, const char* valueAfter,
                        const char* commentBefore, const char* commentAfter, bool keyExisted = true);
    bool HasTranslations() const { return !translations.empty(); }
    void SetCommentChanged(const char* database, const char* key, const char* before, const char* after);
    void SetFolderChanged(const char* database, const char* key, const char* before, const char* after);
    void AddRemovedKey(const char* database, const char* key, const char* value, const char* comment,
                       const char* folder, int32_t position);
    // Both orders over one count: entry indexes and the folder of each.
    void SetOrders(const char* database, const int32_t* orderBefore, const char* const* foldersBefore,
                   const int32_t* orderAfter, const char* const* foldersAfter, int32_t count);

    int32_t kind = kValueChanged;
    uint8_t keyWasInDefault = 0; // kind 0
    Field field = kFieldText;    // kind 0
    std::vector<RemovedKey> removedKeys;
    std::vector<Handle<StringObject>> renamedIn; // kind 2
    std::vector<Translation> translations;
    std::string translationTexts;
    Handle<StringObject> databaseName;
    Handle<StringObject> key;
    Handle<StringObject> newKey;
    Handle<StringObject> textBefore, textAfter;
    Handle<StringObject> value, comment, folder;
    int32_t entryPosition = -1;
    std::vector<int32_t> orderBefore, orderAfter;
    std::vector<Handle<StringObject>> folderNamesBefore, folderNamesAfter;

private:
    Handle<StringObject> Text(const char* text) const;
    uint32_t KeepText(const char* text);
    // Each database's translations in one batch of edits, to the values
    // and comments before (undo) or after (redo).
    void ApplyTranslations(bool after);
    void SetTexts(const char* database, const char* key, const char* before, const char* after, int32_t kind);
};

Handle<UndoChangeTextDB> CreateUndoChangeTextDB(const char* label, int32_t pool);

} // namespace PL
