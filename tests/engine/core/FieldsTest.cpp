/*
 * Builds arrays of field values from class descriptors and checks how they are filled, compared,
 * shown, clamped, cloned and freed. A descriptor is a table of field rows, and CreateFieldValues
 * makes an array with one entry per row, so a row's position is also its index in the values.
 * Sample fills such an array in WriteFields and takes one back in ReadField, which GetFields and
 * SetFields rely on. Arrays the caller must free are wrapped in Values together with their
 * descriptor, while the array from GetFields(false) stays with the object. Tests on visibility,
 * clamping and non-finite numbers set up small descriptors of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/core/Fields.h"
#include "engine/core/FourCC.h"
#include "engine/core/Handle.h"

using namespace PL;

namespace {

// The array reference takes only literals of four characters plus the terminator, so a code of
// another length does not compile.
constexpr uint32_t Code(const char (&s)[5]) { return FourCC(s); }

// Accepted values for the controlled rows below: they show while their controller reads as the
// integer 1.
const int32_t kShowWhenOne[] = {1};

// One field of each kind, a field controlled by another, one controlled by a
// code no field has, and an array field.
const FieldDescriptor kFields[] = {
    {Code("INTG"), "Integer", FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, 0, 10, 1},
    {Code("FLOT"), "Float", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("LABL"), "Label", FieldKind::LABEL, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("STRG"), "Name", FieldKind::STRING, nullptr, 0, Code("FLOT"), kShowWhenOne, 1, 0, 0, 0, 0},
    {Code("COLR"), "Color", FieldKind::COLOR, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("CHSV"), "Hsv", FieldKind::COLOR_HSV, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("LIST"), "Choice", FieldKind::STRINGLIST, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("BOOL"), "Flag", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("OREF"), "Target", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("AOBJ"), "Actions", FieldKind::ACTION_OBJECT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("ASST"), "Image", FieldKind::ASSET_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("AUTO"), "Key", FieldKind::AUTOCOMPLETE_STRING, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("NOTE"), "Note", FieldKind::NOTE_TEXT, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("SEPR"), nullptr, FieldKind::SEPARATOR, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("LREF"), "List", FieldKind::LIST_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
    {Code("ARRY"), "Items", FieldKind::STRING, nullptr, 0, Code("FLOT"), kShowWhenOne, 1, 256, 0, 0, 0},
    {Code("ORPH"), "Orphan", FieldKind::INTEGER, nullptr, 0, Code("NONE"), kShowWhenOne, 1, 0, 0, 0, 0},
};
// Row positions in kFields, counted from 0. Inserting or moving a row means changing these and the
// bare indices in the tests, such as 1 for FLOT, 11 for AUTO and the 4 and 9 used for changed
// flags.
constexpr int kString = 3, kObjRef = 8, kAsset = 10, kNote = 12, kArray = 15, kOrphan = 16;
const ClassDescriptor kClass = {Code("TEST"), "Test", nullptr, sizeof(kFields) / sizeof(kFields[0]), kFields};
// The field pointer is null as well as the count 0, so code given this class has to go by the
// count before it touches the table.
const ClassDescriptor kEmptyClass = {Code("EMPT"), "Empty", nullptr, 0, nullptr};
// Its one row is an INTEGER like row 0 of kClass but has another code, so only the code tells the
// two arrays apart at index 0.
const FieldDescriptor kOtherFields[] = {
    {Code("OTHR"), "Other", FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0},
};
const ClassDescriptor kOtherClass = {Code("OCLS"), "Other", nullptr, 1, kOtherFields};

// Keeps its texts in its own storage, as real components do.
class Sample : public DescribableObject {
public:
    const ClassDescriptor* GetDescriptor() const override { return &kClass; }

    int32_t number = 0;
    std::string name, note, image, targetName;
    std::vector<std::string> items;

protected:
    // Stores pointers into the object's own strings, not copies. They hold only until a string is
    // changed or destroyed, which is why an array meant to outlive the object has to be a clone.
    void WriteFields(FieldValue* v) override {
        v[0].value.i = number;
        v[kString].value.text = name.c_str();
        v[kNote].value.text = note.c_str();
        // No image is written as null instead of an empty text; a null asset is what
        // ReadControllingValue reads as 0, unset.
        v[kAsset].value.text = image.empty() ? nullptr : image.c_str();
        // An object reference can hold an id or a name. The flag has to go with the text, or the
        // slot would be taken for an id.
        v[kObjRef].valueIsText = 1;
        v[kObjRef].value.text = targetName.c_str();
        FieldValue& arr = v[kArray];
        // The count covers only the slots in use; the later ones keep the null text they were
        // created with.
        arr.elementCount = static_cast<int32_t>(items.size());
        for (size_t k = 0; k < items.size(); ++k) arr.value.elements[k].value.text = items[k].c_str();
    }
    // Takes back only the number, the name and the items. The note, the image and the target name
    // are written out but ignored here, so SetFields leaves them as they were. Texts are copied
    // into std::string, so the array may be freed afterwards.
    void ReadField(int32_t index, const FieldValue& value) override {
        if (index == 0) number = value.value.i;
        if (index == kString) name = FieldText(value);
        if (index == kArray) {
            // Clearing first makes the incoming array replace the list; without it each SetFields
            // would add to the old items.
            items.clear();
            for (int32_t k = 0; k < value.elementCount; ++k) items.emplace_back(FieldText(value.value.elements[k]));
        }
    }
};

// Freeing an array takes the descriptor it was made from, so the deleter carries that pointer
// along. The descriptor must outlive the Values.
struct ValuesDeleter {
    const ClassDescriptor* descriptor;
    void operator()(FieldValue* v) const { FreeFieldValues(v, descriptor); }
};
using Values = std::unique_ptr<FieldValue[], ValuesDeleter>;
// Takes over an array the caller has to free. The default suits kClass only: an array made from
// another descriptor must name that one, or it would be freed by the wrong table.
Values Own(FieldValue* v, const ClassDescriptor* d = &kClass) { return Values(v, ValuesDeleter{d}); }

} // namespace

TEST(FieldsTest, CreateFieldValuesLinksControllersAndAllocatesElements) {
    Values v = Own(CreateFieldValues(&kClass));
    ASSERT_NE(v, nullptr);
    for (int i = 0; i < kClass.Count(); ++i) {
        EXPECT_EQ(v[i].code, kFields[i].code) << i;
        EXPECT_EQ(v[i].constantOnly, 1) << i;
        EXPECT_EQ(v[i].changed, 0) << i;
        EXPECT_EQ(v[i].valueIsText, 0) << i;
    }
    // STRG names FLOT, row 1, as its controller. The address is compared, so the link has to lead
    // into this very array and not to an equal entry elsewhere.
    EXPECT_EQ(v[kString].controllingEntry, &v[1]);
    EXPECT_EQ(v[kString].controllingDescriptor, &kFields[1]);
    // ORPH names a code that no row has. The link stays null and creation still succeeds; a field
    // without a controlling entry is then shown.
    EXPECT_EQ(v[kOrphan].controllingEntry, nullptr);
    EXPECT_EQ(v[kOrphan].controllingDescriptor, nullptr);
    EXPECT_EQ(v[0].controllingEntry, nullptr);

    const FieldValue& arr = v[kArray];
    // The capacity comes from the 256 in the ARRY row, while the count in use starts at 0.
    EXPECT_EQ(arr.capacity, 256);
    EXPECT_EQ(arr.elementCount, 0);
    ASSERT_NE(arr.value.elements, nullptr);
    // All 256 slots are set up at creation, not just used ones, so WriteFields can put a text
    // straight into a slot. Elements carry the code of their field, and their capacity of 0 marks
    // them as single values.
    for (int k = 0; k < 256; ++k) {
        EXPECT_EQ(arr.value.elements[k].code, Code("ARRY"));
        EXPECT_EQ(arr.value.elements[k].constantOnly, 1);
        EXPECT_EQ(arr.value.elements[k].capacity, 0);
        EXPECT_EQ(arr.value.elements[k].value.text, nullptr);
    }
    EXPECT_EQ(v[0].capacity, 0);

    // No fields: an empty array, never a failure.
    FieldValue* empty = CreateFieldValues(&kEmptyClass);
    // Even with no fields the result is not null, and it still has to be given back to
    // FreeFieldValues.
    EXPECT_NE(empty, nullptr);
    FreeFieldValues(empty, &kEmptyClass);
    // A damaged count (negative as 32 bits) reads as no fields.
    const ClassDescriptor damaged = {Code("DMGD"), "Damaged", nullptr, -3, kFields};
    // The stored count of -3 is read as 0, so the field table is not walked although its pointer
    // is valid, and a null array matches just as it does for the empty class.
    EXPECT_EQ(damaged.Count(), 0);
    EXPECT_TRUE(FieldValuesMatch(&damaged, nullptr));
    FreeFieldValues(CreateFieldValues(&damaged), &damaged);
    EXPECT_EQ(CloneFieldValues(nullptr, &kClass), nullptr);
}

TEST(FieldsTest, MatchChangedAndTypeNames) {
    // With no fields there is nothing to compare, so a null array matches; a single field is
    // enough to make null a mismatch.
    EXPECT_TRUE(FieldValuesMatch(&kEmptyClass, nullptr));
    EXPECT_FALSE(FieldValuesMatch(&kOtherClass, nullptr));
    Values v = Own(CreateFieldValues(&kClass));
    EXPECT_TRUE(FieldValuesMatch(&kClass, v.get()));
    // Swapping two codes leaves the length and the set of codes as they were, so the mismatch
    // proves that codes are compared position by position. The second swap puts the order back.
    std::swap(v[0].code, v[1].code);
    EXPECT_FALSE(FieldValuesMatch(&kClass, v.get()));
    std::swap(v[0].code, v[1].code);

    EXPECT_EQ(FindFieldIndex(&kClass, Code("AUTO")), 11);
    EXPECT_EQ(FindFieldIndex(&kClass, Code("NONE")), -1);

    const int32_t n = kClass.Count();
    ChangedField c = FindChangedField(v.get(), n);
    EXPECT_EQ(c.index, -1);
    EXPECT_FALSE(c.several);
    v[4].changed = 1;
    c = FindChangedField(v.get(), n);
    EXPECT_EQ(c.index, 4);
    EXPECT_FALSE(c.several);
    // With entries 4 and 9 both flagged, the index stays at the first one, 4, and only the several
    // flag tells that there are more.
    v[9].changed = 1;
    c = FindChangedField(v.get(), n);
    EXPECT_EQ(c.index, 4);
    EXPECT_TRUE(c.several);
    ClearChangedFlags(v.get(), n);
    EXPECT_EQ(FindChangedField(v.get(), n).index, -1);

    // Each of these numbers, a negative one included, gives the name INTEGER, so callers get a
    // printable text instead of null.
    for (int32_t kind : {0, 12, 13, 15, -1}) EXPECT_STREQ(GetFieldTypeName(kind), "INTEGER") << kind;
    EXPECT_STREQ(GetFieldTypeName(5), "COLOR (HSV)");
    EXPECT_STREQ(GetFieldTypeName(14), "LIST_REFERENCE");
    EXPECT_STREQ(GetFieldTypeName(FieldKind::AUTOCOMPLETE_STRING), "AUTOCOMPLETE_STRING");
}

// Checks two steps together: ReadControllingValue turns the controller's value into an integer,
// with -1 for what cannot be read as one, and IsFieldVisible looks that integer up among the
// accepted values.
TEST(FieldsTest, VisibilityFollowsControllingValue) {
    // One controller setup per row. The setter is a plain function pointer, so the lambdas below
    // cannot capture; read is the integer expected from the controller.
    struct Case {
        const char* name;
        FieldKind kind;
        void (*set)(FieldValue&);
        int32_t read;
    };
    // Static, so that the lambdas can use it without a capture.
    static const char kPath[] = "a.png";
    // Floats lose their fraction towards zero: 1.9 reads as 1 and -0.5 as 0, not -1. 1e30 does not
    // fit 32 bits and reads as -1, as do strings and object references.
    const Case cases[] = {
        {"integer 1", FieldKind::INTEGER, [](FieldValue& e) { e.value.i = 1; }, 1},
        {"integer 7", FieldKind::INTEGER, [](FieldValue& e) { e.value.i = 7; }, 7},
        {"stringlist 1", FieldKind::STRINGLIST, [](FieldValue& e) { e.value.i = 1; }, 1},
        {"float 1.9", FieldKind::FLOAT, [](FieldValue& e) { e.value.f = 1.9f; }, 1},
        {"float -0.5", FieldKind::FLOAT, [](FieldValue& e) { e.value.f = -0.5f; }, 0},
        {"float huge", FieldKind::FLOAT, [](FieldValue& e) { e.value.f = 1e30f; }, -1},
        {"boolean 0", FieldKind::BOOLEAN, [](FieldValue& e) { e.value.b = 0; }, 0},
        {"boolean 1", FieldKind::BOOLEAN, [](FieldValue& e) { e.value.b = 1; }, 1},
        {"asset set", FieldKind::ASSET_REFERENCE, [](FieldValue& e) { e.value.text = kPath; }, 1},
        {"asset unset", FieldKind::ASSET_REFERENCE, [](FieldValue& e) { e.value.text = nullptr; }, 0},
        {"string", FieldKind::STRING, [](FieldValue& e) { e.value.text = kPath; }, -1},
        {"object reference", FieldKind::OBJECT_REFERENCE, [](FieldValue& e) { e.value.id = 1; }, -1},
    };
    const int32_t acceptOne[] = {1};
    const int32_t acceptMinusOne[] = {-1};
    for (const Case& c : cases) {
        FieldDescriptor controller{Code("CTRL"), "c", c.kind, nullptr, 0, 0, nullptr, 0, 0, 0, 0, 0};
        FieldValue ctrl{};
        c.set(ctrl);
        EXPECT_EQ(ReadControllingValue(ctrl, controller), c.read) << c.name;

        FieldDescriptor shown{Code("SHWN"), "s", FieldKind::INTEGER, nullptr, 0, Code("CTRL"), acceptOne, 1, 0, 0, 0, 0};
        FieldValue entry{};
        // The links CreateFieldValues would make are set by hand here. Both are needed: the entry
        // holds the value and the descriptor tells its kind.
        entry.controllingEntry = &ctrl;
        entry.controllingDescriptor = &controller;
        // With 1 accepted, "float 1.9" shows the field and "integer 7" hides it.
        EXPECT_EQ(IsFieldVisible(shown, entry), c.read == 1) << c.name;
        // -1 is matched like any other number, so a list holding it shows the field exactly when
        // the controller cannot be read, as with "float huge".
        shown.acceptedValues = acceptMinusOne;
        EXPECT_EQ(IsFieldVisible(shown, entry), c.read == -1) << c.name;
        // No accepted values, or no controlling entry: always shown.
        shown.acceptedCount = 0;
        EXPECT_TRUE(IsFieldVisible(shown, entry)) << c.name;
        // The count is put back first, so that the missing entry alone explains why the field is
        // shown.
        shown.acceptedCount = 1;
        entry.controllingEntry = nullptr;
        EXPECT_TRUE(IsFieldVisible(shown, entry)) << c.name;
    }
}

TEST(FieldsTest, GetAndSetFieldsOnADescribableObject) {
    Handle<Sample> s = NewObject<Sample>(0);
    s->number = 5;
    s->name = "first";
    EXPECT_EQ(s->GetTypeCode(), Code("TEST"));

    // Each GetFields(true) makes a new array that the caller frees, elements included, so the 9
    // put into one must not turn up in the other.
    Values a = Own(s->GetFields(true));
    Values b = Own(s->GetFields(true));
    ASSERT_NE(a.get(), b.get());
    ASSERT_NE(a[kArray].value.elements, b[kArray].value.elements);
    a[0].value.i = 9;
    EXPECT_EQ(b[0].value.i, 5);
    // Not wrapped in Own: the object frees this array itself, and Values would free it a second
    // time.
    EXPECT_EQ(s->GetFields(false)[0].value.i, 5); // the object's own array

    // Another class's array: refused, nothing taken.
    Values other = Own(CreateFieldValues(&kOtherClass), &kOtherClass);
    other[0].value.i = 77;
    // Index 0 is an integer in both classes, so without the check on codes the 77 would land in
    // number.
    EXPECT_FALSE(s->SetFields(other.get()));
    EXPECT_FALSE(s->SetFields(nullptr));
    EXPECT_EQ(s->number, 5);

    // A matching array is taken, texts copied into the object.
    EXPECT_EQ(a[kString].ownsText, 1);
    // The clone owns its texts, so a new one goes in through SetFieldText, which stores a copy the
    // clone can free later.
    SetFieldText(a[kString], "second");
    // The object had no items, so the count was 0. ReadField stops at the count, and without the 1
    // the text in slot 0 would be passed over.
    a[kArray].elementCount = 1;
    SetFieldText(a[kArray].value.elements[0], "item");
    EXPECT_TRUE(s->SetFields(a.get()));
    // Freed before the checks, so that an object still pointing into the array would be found out.
    a.reset();
    EXPECT_EQ(s->number, 9);
    EXPECT_EQ(s->name, "second");
    ASSERT_EQ(s->items.size(), 1u);
    EXPECT_EQ(s->items[0], "item");
}

TEST(FieldsTest, ValuesMadeWhenAskedMatchThoseMadeAtInit) {
    class AskedSample : public Sample {
    public:
        // Chosen in the constructor, before anyone can ask the object for its fields.
        AskedSample() { MakeFieldsWhenAsked(); }
    };
    Handle<Sample> eager = NewObject<Sample>(0);
    Handle<AskedSample> asked = NewObject<AskedSample>(0);
    // The cast gives both pointers the type Sample*, which the initializer list needs.
    for (Sample* s : {eager.Get(), static_cast<Sample*>(asked.Get())}) {
        s->number = 3;
        s->name = "n";
        s->items = {"x", "y"};
    }
    // A failed ASSERT leaves only this lambda, not the test. It has to return void for ASSERT to
    // compile.
    auto expectSame = [&](const char* when) {
        const FieldValue* e = eager->GetFields(false);
        const FieldValue* a = asked->GetFields(false);
        ASSERT_NE(a, nullptr) << when;
        for (int i = 0; i < kClass.Count(); ++i) {
            EXPECT_EQ(a[i].code, e[i].code) << when << " " << i;
            EXPECT_EQ(a[i].constantOnly, e[i].constantOnly) << when << " " << i;
            // Links lead into two different arrays, so the addresses always differ. Each is turned
            // into an index first: for STRG both sides give 1, and a missing link gives -1.
            EXPECT_EQ(a[i].controllingEntry ? a[i].controllingEntry - a : -1,
                      e[i].controllingEntry ? e[i].controllingEntry - e : -1) << when << " " << i;
            EXPECT_EQ(a[i].capacity, e[i].capacity) << when << " " << i;
        }
        EXPECT_EQ(a[0].value.i, 3) << when;
        EXPECT_STREQ(FieldText(a[kString]), "n") << when;
        ASSERT_EQ(a[kArray].elementCount, 2) << when;
        EXPECT_STREQ(FieldText(a[kArray].value.elements[1]), "y") << when;
        EXPECT_EQ(asked->GetFields(false), a) << when << ": made once";
    };
    expectSame("first asked");
    // Shut down frees the array; asking again makes a new one.
    eager->Shutdown();
    // Both objects keep their number, name and items through Shutdown, so the second comparison
    // expects the same values in newly made arrays.
    asked->Shutdown();
    expectSame("after shutdown");
}

TEST(FieldsTest, CloneOutlivesTheObjectsTexts) {
    Handle<Sample> s = NewObject<Sample>(0);
    s->name = "old name";
    s->note = "old note";
    s->image = "old.png";
    s->targetName = "Old Target";
    s->items = {"one", "two"};
    Values clone = Own(s->GetFields(true));

    // The object rewrites and frees every text it owns, then goes.
    s->name.assign(200, 'x');
    s->items.clear();
    // Short texts can live inside the string objects themselves, so the vector's buffer is asked
    // to go as well as its strings.
    s->items.shrink_to_fit();
    // Runs WriteFields again over the changed texts, which moves the object's own array on while
    // the clone has to stay as it was.
    s->GetFields(false);
    s.Reset();

    EXPECT_STREQ(FieldText(clone[kString]), "old name");
    EXPECT_STREQ(FieldText(clone[kNote]), "old note");
    EXPECT_STREQ(FieldText(clone[kAsset]), "old.png");
    EXPECT_STREQ(FieldText(clone[kObjRef]), "Old Target");
    EXPECT_EQ(clone[kArray].elementCount, 2);
    EXPECT_STREQ(FieldText(clone[kArray].value.elements[0]), "one");
    EXPECT_STREQ(FieldText(clone[kArray].value.elements[1]), "two");
    // Two of the 256 slots are in use; those past the count hold no text in the clone either.
    EXPECT_EQ(clone[kArray].value.elements[2].value.text, nullptr);

    // Links point inside the clone, elements included.
    EXPECT_EQ(clone[kString].controllingEntry, &clone[1]);
    EXPECT_EQ(clone[kArray].controllingEntry, &clone[1]);
    // Elements are linked to the controller of their field. Links copied as they stood would still
    // lead into the object's array, which is gone by now.
    EXPECT_EQ(clone[kArray].value.elements[0].controllingEntry, &clone[1]);
    EXPECT_EQ(clone[kOrphan].controllingEntry, nullptr);

    // A clone of the clone is as independent.
    Values again = Own(CloneFieldValues(clone.get(), &kClass));
    // The first clone goes before the second is read, so shared texts or elements would show up
    // here.
    clone.reset();
    EXPECT_STREQ(FieldText(again[kString]), "old name");
    EXPECT_STREQ(FieldText(again[kArray].value.elements[1]), "two");
}

TEST(FieldsTest, DestroyFieldValuesFreesOnlyWhatItOwns) {
    // A single value in an object's own array: nothing to free.
    static const char kText[] = "static";
    // Zeroed, so it owns no text and has no elements; the pointer to static text must be neither
    // freed nor cleared.
    FieldValue single{};
    single.value.text = kText;
    DestroyFieldValues(single);
    EXPECT_EQ(single.value.text, kText);

    // An array entry: elements and the element array freed once.
    Values v = Own(CreateFieldValues(&kClass));
    v[kArray].elementCount = 3;
    DestroyFieldValues(v[kArray]);
    // The null pointer and zero capacity are what make the second call harmless, and also the
    // final free when v goes out of scope.
    EXPECT_EQ(v[kArray].value.elements, nullptr);
    EXPECT_EQ(v[kArray].capacity, 0);
    DestroyFieldValues(v[kArray]); // a second time is harmless
}

// An entry that owns its text (typed into) takes a copy of every text an
// object writes into it, never the object's own storage; set to null it owns
// nothing, so an object id may take the slot (an object dropped on a field
// that showed a name).
TEST(FieldsTest, AnOwningEntryCopiesWhatItIsGivenUntilItHoldsNoText) {
    Values v = Own(CreateFieldValues(&kClass));
    FieldValue& entry = v[kObjRef];
    // Marked as owning by hand. The text is null at this point, so the first SetFieldText has no
    // old text to deal with.
    entry.ownsText = 1;
    entry.value.text = nullptr;
    SetFieldText(entry, "typed");
    std::string storage = "the object's own";
    SetFieldText(entry, storage.c_str());
    // The addresses must differ while the contents agree: a copy was taken and the caller's
    // storage is left alone.
    EXPECT_NE(entry.value.text, storage.c_str());
    EXPECT_STREQ(entry.value.text, "the object's own");
    EXPECT_EQ(entry.ownsText, 1);
    SetFieldText(entry, nullptr);
    EXPECT_EQ(entry.ownsText, 0);
    // Ownership has to end before the id goes in, because text and id share the slot and an owning
    // entry would have the number freed as a pointer when v goes.
    entry.valueIsText = 0;
    entry.value.id = 12345; // freed as a text, this would crash
    // A fresh entry owns nothing and keeps the pointer it is given, so the caller's storage has to
    // last as long as the text is read.
    SetFieldText(v[kNote], storage.c_str());
    EXPECT_EQ(v[kNote].value.text, storage.c_str()) << "an entry not owning keeps the pointer";
}

// A number past a field's range is brought to its end; values of fields
// without a range, bound to a variable, or of other kinds stay as typed.
TEST(FieldsTest, ClampKeepsNumbersInsideTheirFieldsRange) {
    const FieldDescriptor fields[] = {
        {Code("OPAC"), "Opacity", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 1.0f, 0.01f},
        {Code("CNTI"), "Count", FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, -0.5f, 10.5f, 1},
        {Code("FREE"), "Free", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0},
        {Code("LIST"), "Choice", FieldKind::STRINGLIST, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 1.0f, 0},
        {Code("ARRY"), "Steps", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 4, -1.0f, 1.0f, 0},
    };
    // The 5 is written by hand and must follow the number of rows above.
    const ClassDescriptor descriptor = {Code("CLMP"), "Clamp", nullptr, 5, fields};
    struct Case {
        const char* what;
        int32_t field;
        float typed;        // FLOAT fields
        int32_t typedInt;   // INTEGER and STRINGLIST fields
        uint64_t bound;
        float expected;
        int32_t expectedInt;
        bool changed;
    };
    const float nan = std::nanf("");
    // The range of Count is -0.5 to 10.5, so the whole numbers inside are 0 to 10: -3 becomes 0,
    // the minimum rounded up, and 99 becomes 10, the maximum rounded down. NaN goes to the
    // minimum. With variable 42 bound, -7 stays although it is out of range.
    const Case cases[] = {
        {"opacity -7", 0, -7.0f, 0, 0, 0.0f, 0, true},
        {"opacity 3", 0, 3.0f, 0, 0, 1.0f, 0, true},
        {"opacity inside", 0, 0.25f, 0, 0, 0.25f, 0, false},
        {"opacity NaN", 0, nan, 0, 0, 0.0f, 0, true},
        {"opacity bound to a variable", 0, -7.0f, 0, 42, -7.0f, 0, false},
        {"count below: the first whole number inside", 1, 0, -3, 0, 0, 0, true},
        {"count above", 1, 0, 99, 0, 0, 10, true},
        {"count inside", 1, 0, 4, 0, 0, 4, false},
        {"no range", 2, -1e9f, 0, 0, -1e9f, 0, false},
        {"another kind", 3, 0, 7, 0, 0, 7, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // New values for each case, so no clamped number or binding carries over.
        Values v = Own(CreateFieldValues(&descriptor), &descriptor);
        FieldValue& entry = v[c.field];
        entry.boundVariable = c.bound;
        if (fields[c.field].kind == FieldKind::FLOAT) entry.value.f = c.typed;
        else entry.value.i = c.typedInt;
        // The result tells whether any number was altered, so it is false for one already inside
        // the range.
        EXPECT_EQ(ClampFieldValues(&descriptor, v.get()), c.changed);
        if (fields[c.field].kind == FieldKind::FLOAT) {
            EXPECT_EQ(entry.value.f, c.expected);
        } else {
            EXPECT_EQ(entry.value.i, c.expectedInt);
        }
    }

    // The used elements of an array field, each on its own.
    Values v = Own(CreateFieldValues(&descriptor), &descriptor);
    FieldValue& steps = v[4];
    steps.elementCount = 3;
    const float typed[] = {-2.0f, 0.5f, 9.0f, -5.0f};
    // Fills all four slots of the capacity although only three are in use. By the range -1 to 1,
    // -2 becomes -1, 0.5 stays and 9 becomes 1, while the -5 in the unused slot is left alone.
    for (int32_t k = 0; k < 4; ++k) steps.value.elements[k].value.f = typed[k];
    EXPECT_TRUE(ClampFieldValues(&descriptor, v.get()));
    EXPECT_EQ(steps.value.elements[0].value.f, -1.0f);
    EXPECT_EQ(steps.value.elements[1].value.f, 0.5f);
    EXPECT_EQ(steps.value.elements[2].value.f, 1.0f);
    EXPECT_EQ(steps.value.elements[3].value.f, -5.0f) << "an unused slot";
    EXPECT_FALSE(ClampFieldValues(nullptr, v.get()));
    EXPECT_FALSE(ClampFieldValues(&descriptor, nullptr));
}

// A number that is not a number (a typed 1e999, inf or nan) is put back from
// the values before the edit, wherever it stands: a float, a colour channel,
// an array element, bound to a variable or not; without values before, or
// where they are no numbers either, it becomes 0. The rest stays as edited.
TEST(FieldsTest, KeepFiniteRefusesNumbersThatAreNotNumbers) {
    const FieldDescriptor fields[] = {
        {Code("SPED"), "Speed", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0},
        {Code("TINT"), "Tint", FieldKind::COLOR, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0},
        {Code("STEP"), "Steps", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 3, 0.0f, 0.0f, 0},
        {Code("CNTI"), "Count", FieldKind::INTEGER, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0},
        {Code("OPAC"), "Opacity", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 1.0f, 0},
    };
    const ClassDescriptor descriptor = {Code("FINI"), "Finite", nullptr, 5, fields};
    const float inf = INFINITY, nan = std::nanf("");
    Values before = Own(CreateFieldValues(&descriptor), &descriptor);
    before[0].value.f = 2.5f;
    const float tint[4] = {0.1f, 0.2f, 0.3f, 1.0f};
    std::memcpy(before[1].value.color, tint, sizeof tint);
    before[2].elementCount = 3;
    for (int32_t k = 0; k < 3; ++k) before[2].value.elements[k].value.f = float(k + 1);
    before[3].value.i = 7;
    before[4].value.f = 0.75f;

    // Edits go into a clone, so before stays as the record that refused numbers are taken from.
    Values edited = Own(CloneFieldValues(before.get(), &descriptor), &descriptor);
    edited[0].value.f = inf;
    edited[1].value.color[2] = nan;
    // A finite edit next to a refused one in the same array: the 9 must stay while the
    // neighbouring element goes back to 2.
    edited[2].value.elements[0].value.f = 9.0f;
    edited[2].value.elements[1].value.f = -inf;
    edited[3].value.i = 8;
    edited[4].value.f = nan; // a range does not make it its minimum
    edited[4].boundVariable = 42;
    EXPECT_TRUE(KeepFiniteFieldValues(&descriptor, edited.get(), before.get()));
    EXPECT_EQ(edited[0].value.f, 2.5f);
    // Only channel 2 was NaN and returns to 0.3; the other three were never edited.
    for (int c = 0; c < 4; ++c) EXPECT_EQ(edited[1].value.color[c], tint[c]) << "channel " << c;
    EXPECT_EQ(edited[2].value.elements[0].value.f, 9.0f) << "a finite edit stays";
    EXPECT_EQ(edited[2].value.elements[1].value.f, 2.0f);
    EXPECT_EQ(edited[2].value.elements[2].value.f, 3.0f);
    EXPECT_EQ(edited[3].value.i, 8);
    // Put back to 0.75, not to the range's minimum of 0, and although the entry is bound, which
    // would have kept it out of clamping.
    EXPECT_EQ(edited[4].value.f, 0.75f);
    EXPECT_FALSE(KeepFiniteFieldValues(&descriptor, edited.get(), before.get())) << "nothing left to refuse";

    before[0].value.f = -inf; // stored by an older version
    // Neither the edit nor the value before is finite, so there is nothing to go back to and the
    // result is 0.
    edited[0].value.f = nan;
    // The product, 1e60, is beyond the largest float of about 3.4e38 and becomes infinity. Its
    // value before is still the finite 3.
    edited[2].value.elements[2].value.f = 1e30f * 1e30f;
    EXPECT_TRUE(KeepFiniteFieldValues(&descriptor, edited.get(), before.get()));
    EXPECT_EQ(edited[0].value.f, 0.0f);
    EXPECT_EQ(edited[2].value.elements[2].value.f, 3.0f);
    edited[0].value.f = inf;
    EXPECT_TRUE(KeepFiniteFieldValues(&descriptor, edited.get(), nullptr));
    EXPECT_EQ(edited[0].value.f, 0.0f);
    EXPECT_FALSE(KeepFiniteFieldValues(nullptr, edited.get(), before.get()));
    EXPECT_FALSE(KeepFiniteFieldValues(&descriptor, nullptr, before.get()));
}
