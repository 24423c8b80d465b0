/*
 * Keeps the settings and text of a text box and moves them between the running component, an
 * inspector's field array and saved scenes. SetTextKey and SetText assign the text and meet in
 * ReadFromText, which rebuilds the layout, restarts page and reveal, and stamps the change. Frame
 * stamps tell whether text or box size changed after the last processing. Two event receivers
 * refresh the box when a database text or its font changes; they know the box only by id. The
 * field table and its key choices are shared by all boxes, so GetDescriptor brings them up to date
 * before they are used.
 */
#include "engine/text/TextComponent.h"

#include <cmath>
#include <cstring>
#include <iterator>

#include "engine/actions/Action.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Log.h"
#include "engine/core/Utf8.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/RenderContext.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/text/TextDatabaseAccess.h"

namespace PL {

namespace {

// A name's position is the number kept in justification or alignment and written to scenes, so
// reordering these lists changes what saved scenes mean.
const char* const kJustificationNames[] = {"Left", "Center", "Right"};
const char* const kAlignmentNames[] = {"Top", "Middle", "Bottom"};
// The single toggle value for which a dependent field is shown.
const int32_t kWhenOn[] = {1};

// These must equal the codes of the four BOOLEAN fields in kFields that other fields depend on; a
// dependent field finds its toggle by this code.
constexpr uint32_t kTypeOutCode = FourCC("TCAN");
constexpr uint32_t kFadeCode = FourCC("TFAD");
constexpr uint32_t kShadowCode = FourCC("TSHD");
constexpr uint32_t kOutlineCode = FourCC("TOUT");

// The array reference accepts only literals of exactly four characters plus the terminator, so a
// mistyped code length fails to compile. A shownWhenOn of 0 means the field has no condition.
constexpr FieldDescriptor Field(const char (&code)[5], const char* label, FieldKind kind, uint32_t shownWhenOn = 0) {
    return shownWhenOn ? ShownWhen(MakeField(FourCC(code), label, kind), shownWhenOn, kWhenOn, 1)
                       : MakeField(FourCC(code), label, kind);
}

// Positions in kFields and in each FieldValue array. WriteFields and SetFields index by these
// names, so a new field has to be inserted at the same place here and in the table.
enum FieldIndex : int32_t {
    kFieldFont, kFieldSize, kFieldBoxWidth, kFieldBoxHeight, kFieldJustification, kFieldAlignment,
    kFieldPadding, kFieldColor, kFieldTypeOut, kFieldDelay, kFieldCursor, kFieldBlink, kFieldInput,
    kFieldFade, kFieldFadeSpeed, kFieldShadow, kFieldShadowColor, kFieldShadowAngle, kFieldShadowOffset,
    kFieldOutline, kFieldOutlineColor, kFieldThickness, kFieldKeySound, kFieldKeySoundLevel, kFieldKey,
    kFieldText, kFieldCount
};

// Not const: the "Text Name" choices follow the current database.
FieldDescriptor kFields[] = {
    Field("TCFT", "Font", FieldKind::ASSET_REFERENCE),
    Field("TCSZ", "Size", FieldKind::INTEGER),
    Field("BOXX", "Text Box Width", FieldKind::FLOAT),
    Field("BOXY", "Text Box Height", FieldKind::FLOAT),
    WithOptions(Field("TJST", "Justification", FieldKind::STRINGLIST), kJustificationNames, 3),
    WithOptions(Field("TALG", "Vertical Alignment", FieldKind::STRINGLIST), kAlignmentNames, 3),
    Field("PADD", "Padding", FieldKind::FLOAT),
    Field("TCCL", "Text Color", FieldKind::COLOR),
    Field("TCAN", "Type Out Text", FieldKind::BOOLEAN),
    Field("TCTS", "Keystroke Delay", FieldKind::FLOAT, kTypeOutCode),
    Field("TCCO", "Cursor Object", FieldKind::OBJECT_REFERENCE, kTypeOutCode),
    Field("TCCD", "Cursor Blink Delay", FieldKind::FLOAT, kTypeOutCode),
    Field("TXED", "Allow Text Input", FieldKind::BOOLEAN),
    Field("TFAD", "Fade In Text", FieldKind::BOOLEAN),
    Field("TFSD", "Speed", FieldKind::FLOAT, kFadeCode),
    Field("TSHD", "Drop Shadow", FieldKind::BOOLEAN),
    Field("TSHC", "Color", FieldKind::COLOR, kShadowCode),
    Field("TSHA", "Angle", FieldKind::FLOAT, kShadowCode),
    Field("TSHO", "Offset", FieldKind::FLOAT, kShadowCode),
    Field("TOUT", "Outline", FieldKind::BOOLEAN),
    Field("TOUC", "Color", FieldKind::COLOR, kOutlineCode),
    Field("TTHK", "Thickness", FieldKind::FLOAT, kOutlineCode),
    Field("TCKS", "Key Sound", FieldKind::ASSET_REFERENCE),
    Field("KSND", "Key Sound Level", FieldKind::FLOAT),
    Field("TKEY", "Text Name", FieldKind::STRINGLIST),
    Field("TCTX", "Text", FieldKind::STRING),
};
// Catches a field added on one side only. Two entries in a different order still pass, so the
// order has to be checked by eye.
static_assert(std::size(kFields) == kFieldCount);

const ClassDescriptor kDescriptor = {TextComponent::kTypeCode, "Text Box", nullptr, kFieldCount, kFields};

// The shared descriptor's key choices are copies: a database's strings may
// go away while the descriptor is still shown.
ActionOptionList& KeyChoiceCopies() {
    // Made on the first call and kept until the program ends, so the pointers that ApplyTo puts
    // into kFields stay backed by living strings between calls.
    static ActionOptionList copies;
    return copies;
}

constexpr int32_t kConcreteObjectsOnly = 2;
// Also the smallest padding difference that SetFields counts as a change.
constexpr float kColorEpsilon = 1e-5f;
// The last item of the older record is the packed fade speed at offset 72; with its 16 bytes the
// record ends at 88.
constexpr size_t kOlderRecordSize = 88;

const Color kBlack{0.0f, 0.0f, 0.0f, 1.0f};
const Color kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Gives an empty handle when the pool has no application root, so callers test the result before
// using it.
Handle<EventManager> EventsOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->eventManager : Handle<EventManager>();
}

Handle<AssetDatabase> AssetsOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
}

// Id 0 stands for no component. A missing object and an object of another class both give null.
// The handle is local, so the pointer returned does not keep the component alive and is meant for
// immediate use.
TextComponent* FindTextComponent(int64_t id) {
    if (id == 0) return nullptr;
    Handle<Object> object(ObjectTable::Instance().GetObject(id));
    return dynamic_cast<TextComponent*>(object.Get());
}

void PutColor(FieldValue& entry, const Color& c) {
    entry.value.color[0] = c.r;
    entry.value.color[1] = c.g;
    entry.value.color[2] = c.b;
    entry.value.color[3] = c.a;
}

Color TakeColor(const FieldValue& entry) {
    const float* c = entry.value.color;
    return {c[0], c[1], c[2], c[3]};
}

// Stores red, green, blue and alpha as four floats, 16 bytes, in the order ReadColorChild expects.
void WriteColor(const Handle<Archive>& archive, int32_t parent, const char (&tag)[5], const Color& c) {
    const float data[4] = {c.r, c.g, c.b, c.a};
    archive->AddChunk(FourCC(tag), parent, data, sizeof data, true);
}

// The bytes of T go out as they are, so a member's type is part of the saved format: changing it
// here also means changing the type that Read passes to ReadChild.
template <class T>
void WriteValue(const Handle<Archive>& archive, int32_t parent, const char (&tag)[5], const T& value) {
    archive->AddChunk(FourCC(tag), parent, &value, sizeof value, true);
}

// The fallback covers a tag that was not found as well as a chunk that cannot be read as T. The
// local value is left uninitialized and is returned only after a successful read.
template <class T>
T ReadChild(const Archive& archive, int32_t child, T fallback) {
    T value;
    return archive.ReadChunkValue(child, &value) ? value : fallback;
}

// Falls back to opaque black, also for the text color, although Init starts that one as white.
Color ReadColorChild(const Archive& archive, int32_t child) {
    float c[4];
    return archive.ReadChunkFixed(child, c, sizeof c) ? Color{c[0], c[1], c[2], c[3]} : kBlack;
}

// A packed field shorter than its 16 bytes counts as missing.
void ReadPackedChild(const Archive& archive, int32_t child, ValueField& field, double fallback, int32_t pool) {
    uint8_t packed[ValueField::kPackedSize];
    if (archive.ReadChunkFixed(child, packed, sizeof packed)) {
        field.Unpack(packed, sizeof packed, pool);
    } else {
        field = ValueField::Constant(fallback);
    }
}

// Copies the bytes instead of casting the pointer, because nothing guarantees that the record is
// aligned for T. The caller has to make sure that offset plus the size of T lies inside the data.
template <class T>
T ReadAt(const uint8_t* data, size_t offset) {
    T value;
    std::memcpy(&value, data + offset, sizeof value);
    return value;
}

// Slots of the array that FindChildren fills in Read. Each one must stand at the same position as
// its tag in kChildTags.
enum ChildIndex : int32_t {
    kChildSize, kChildBox, kChildJust, kChildAlign, kChildPage, kChildPadding, kChildTypeOut, kChildReveal,
    kChildStyle, kChildGlyphs, kChildBold, kChildDelay, kChildColor, kChildFade, kChildFadeSpeed, kChildShadow,
    kChildShadowColor, kChildAngle, kChildOffset, kChildOutline, kChildOutlineColor, kChildThickness,
    kChildCursor, kChildBlink, kChildKeySoundLevel, kChildInput, kChildFont, kChildKey, kChildKeySound,
    kChildCount
};

// The fixed size rejects a surplus tag at compile time, but a missing one would silently become 0
// at the end. Tags must match those in Write, since they are the only link between a saved value
// and its member.
constexpr uint32_t kChildTags[kChildCount] = {
    FourCC("SIZE"), FourCC("TBOX"), FourCC("JUST"), FourCC("ALGN"), FourCC("PAGE"), FourCC("PADD"),
    FourCC("ANIM"), FourCC("CHAR"), FourCC("STYL"), FourCC("CONT"), FourCC("BOLD"), FourCC("SPED"),
    FourCC("COLR"), FourCC("FADE"), FourCC("FSPD"), FourCC("SHDW"), FourCC("SCLR"), FourCC("SANG"),
    FourCC("DIST"), FourCC("OUTL"), FourCC("OUTC"), FourCC("OUTT"), FourCC("TCCO"), FourCC("TCCD"),
    FourCC("KSND"), FourCC("TXED"), FourCC("TXFP"), FourCC("TXST"), FourCC("TXKS"),
};

// Replaces the whole tint, alpha included, so it also overrides an opacity set earlier by
// FadeTextBox. Objects without a text box are ignored.
void TintTextBox(GameObject& object, const Color& tint) {
    Handle<TextComponent> box = object.GetComponent<TextComponent>();
    if (box.IsValid()) box->tint = tint;
}

// Touches alpha only, so a color given by TintTextBox survives a fade.
void FadeTextBox(GameObject& object, float opacity) {
    Handle<TextComponent> box = object.GetComponent<TextComponent>();
    if (box.IsValid()) box->tint.a = opacity;
}

} // namespace

int64_t TextComponent::TextKeyChangedEventReceiver::GetEventType() const { return EventTypeOf(FourCC("TKCE")); }

void TextComponent::TextKeyChangedEventReceiver::OnEvent(const Handle<Event>& event) {
    // Looked up by id: the component must not be kept alive by its receiver.
    TextComponent* box = FindTextComponent(componentId);
    // A text of its own (a dialogue's line, typed text) has no key to read again.
    if (!box || box->textKey.empty()) return;
    // A named key refreshes only the boxes showing it: a change of "intro" leaves a box with
    // "outro" alone. A null or empty key refreshes every box that has a key.
    const char* key = GetChangedTextKey(event);
    if (key && key[0] != '\0' && box->textKey != key) return;
    // Setting the same key again looks the text up anew, and also restarts the page and the
    // reveal.
    box->SetTextKey(box->textKey);
}

// The font's id serves as the event type, so the type changes with watchedFont. The receiver must
// therefore be out of the event manager whenever watchedFont is replaced.
int64_t TextComponent::FontChangedEventReceiver::GetEventType() const {
    return watchedFont.IsValid() ? watchedFont.GetId() : 0;
}

void TextComponent::FontChangedEventReceiver::OnEvent(const Handle<Event>& event) {
    (void)event;
    // Null once Shutdown has set componentId to 0, so a late event does nothing.
    TextComponent* box = FindTextComponent(componentId);
    if (box) box->OnFontChanged();
}

// Returns the shared table as it stands, without refreshing the key choices as GetDescriptor does.
const ClassDescriptor* TextComponent::GetClassDescriptor() { return &kDescriptor; }

// Const for the component, yet it updates the shared table: after the call the "Text Name" choices
// are those of this box's pool, for every holder of the descriptor.
const ClassDescriptor* TextComponent::GetDescriptor() const {
    const std::vector<std::string_view> choices = GetTextKeyChoices(GetPool());
    ActionOptionList& copies = KeyChoiceCopies();
    // Copied again only when they differ: scene writes ask once per box.
    bool same = copies.Count() == choices.size();
    // The count is compared first, so i stays inside both lists; the loop stops at the first
    // difference.
    for (size_t i = 0; same && i < choices.size(); ++i) same = choices[i] == copies.Names()[i];
    if (!same) copies.Assign(choices);
    copies.ApplyTo(kFields[kFieldKey]);
    return &kDescriptor;
}

void TextComponent::InstallTintHooks() { SetTextTintHooks(&TintTextBox, &FadeTextBox); }

Object* TextComponent::Factory(int32_t pool) { return CreateByIdiom<TextComponent>(pool); }

// These values only make the members defined; Init sets the working defaults, which differ in
// places, such as typeOut 1 instead of 0 and a black shadow instead of a white one.
TextComponent::TextComponent()
    : size(0), textColor(kWhite), boxWidth(0), boxHeight(0), justification(0), alignment(0), currentPage(0),
      textChangedFrame(0), processedFrame(-1), boxSizeChangedFrame(-1), typeOut(0), revealPosition(0),
      revealedGlyphs(0), revealedBoldGlyphs(0), revealTimer(0), revealTimerStart(0), currentStyleCode(0),
      fadeIn(0), dropShadow(0), shadowColor(kWhite), shadowOffset(0), shadowAngle(0), outline(0),
      outlineColor(kWhite), outlineThickness(0), padding(0), cursorBlinkDelay(0), allowTextInput(0), tint(kWhite) {
    // The array is made when the inspector first asks: a scene holds many
    // text boxes and the key choices are copied for each array.
    MakeFieldsWhenAsked();
}

TextComponent::~TextComponent() = default;

void TextComponent::Init() {
    GameComponent::Init();
    const int32_t pool = GetPool();
    size = 0;
    textColor = kWhite;
    boxWidth = boxHeight = 0.0f;
    justification = alignment = 0;
    currentPage = 0;
    // Frame 0 lies after processedFrame's -1, so a new box starts out as changed and not yet
    // processed.
    textChangedFrame = 0;
    processedFrame = -1;
    boxSizeChangedFrame = -1;
    typeOut = 1;
    keystrokeDelay = ValueField::Constant(0.1);
    fadeIn = 0;
    fadeSpeed = ValueField::Constant(0.1);
    keySoundLevel = ValueField::Constant(1.0);
    dropShadow = 0;
    shadowColor = kBlack;
    shadowOffset = 2.0f;
    shadowAngle = 135.0f;
    outline = 0;
    outlineColor = kBlack;
    outlineThickness = 1.0f;
    padding = 0.0f;
    // Made once with no target. SetFields and Read later change the target inside this object and
    // do not create another.
    cursorObject = GameObjectReference::Create(0, pool);
    cursorBlinkDelay = 0.4f;
    allowTextInput = 0;
    tint = kWhite;
    // Not registered yet: without a font it would report type 0. SetFont registers it once there
    // is a font to watch.
    fontReceiver = NewObject<FontChangedEventReceiver>(pool);
    fontReceiver->componentId = GetId();
    textKeyReceiver = NewObject<TextKeyChangedEventReceiver>(pool);
    textKeyReceiver->componentId = GetId();
    Handle<EventManager> events = EventsOf(pool);
    // The key receiver's type is constant, so it can listen from the start.
    if (events.IsValid()) events->AddReceiver(Handle<EventManager::EventReceiver>(textKeyReceiver));
}

void TextComponent::Shutdown() {
    const int32_t pool = GetPool();
    // Without an application root there is no render context or event manager to clean up in, so
    // only the base class shuts down.
    if (HasAppRoot(pool)) {
        // The glyph mesh kept under this box's id goes back to the free list.
        Handle<AppRoot> root = GetAppRoot(pool);
        if (root->renderContext.IsValid()) root->renderContext->FreeMesh(GetId());
        Handle<EventManager> events = EventsOf(pool);
        if (textKeyReceiver.IsValid()) {
            // With the id at 0, FindTextComponent returns null even if an event still reaches the
            // receiver. Clearing it before removal does no harm here, since this receiver's type
            // does not depend on its members.
            textKeyReceiver->componentId = 0;
            if (events.IsValid()) events->RemoveReceiver(Handle<EventManager::EventReceiver>(textKeyReceiver));
        }
        if (fontReceiver.IsValid()) {
            // Removed while it still reports the font's id as its type.
            if (events.IsValid()) events->RemoveReceiver(Handle<EventManager::EventReceiver>(fontReceiver));
            fontReceiver->componentId = 0;
            fontReceiver->watchedFont.Reset();
        }
    }
    GameComponent::Shutdown();
}

// Puts the stamp after the last processing even within one frame. If frame 10 was already
// processed, a change in frame 10 is stamped 11; if the last processing was in frame 8, it is
// stamped 10.
void TextComponent::StampTextChanged() {
    const int32_t frame = GetFrameNumber(GetPool());
    textChangedFrame = std::max(frame, processedFrame + 1);
}

// Records that the box is up to date as of this frame. A change stamped 11 during frame 10 is
// caught up with when this runs in frame 11.
void TextComponent::StampProcessed() { processedFrame = GetFrameNumber(GetPool()); }

// All of these count positions in the current text, so they mean nothing once it is replaced.
// Style code 0 makes GetStyle return the box's own color and delay.
void TextComponent::ResetPageAndReveal() {
    currentPage = 0;
    revealPosition = 0;
    revealedGlyphs = 0;
    revealedBoldGlyphs = 0;
    revealTimer = 0.0f;
    revealTimerStart = 0.0f;
    currentStyleCode = 0;
}

// The common end of each text change. The caller must have assigned text beforehand, because the
// layout is rebuilt from it first.
void TextComponent::ReadFromText() {
    RebuildLayout();
    ResetPageAndReveal();
    StampTextChanged();
}

// Does its full work even for an unchanged key, which is what the key receiver and SetFields rely
// on to fetch a changed database entry.
void TextComponent::SetTextKey(const std::string& key) {
    // The key may be our own member, which the lookup must not see changing.
    std::string newKey = key;
    text = LookUpText(GetPool(), newKey);
    // Moved only after the lookup has finished with newKey.
    textKey = std::move(newKey);
    ReadFromText();
}

// Clearing the key detaches the box from the database, so key change events pass it by. Write
// saves the key and not the text, so text set here is not part of a saved scene. The argument must
// not refer to textKey, which is emptied before the copy.
void TextComponent::SetText(const std::string& newText) {
    textKey.clear();
    text = newText;
    ReadFromText();
}

void TextComponent::SetFont(const Handle<FontAsset>& newFont) {
    // Validity is compared along with the id, so an empty handle is not taken for a font whose id
    // happens to match.
    if (newFont.GetId() == font.GetId() && newFont.IsValid() == font.IsValid()) return;
    font = newFont;
    if (fontReceiver.IsValid() && fontReceiver->watchedFont.GetId() != newFont.GetId()) {
        Handle<EventManager> events = EventsOf(GetPool());
        Handle<EventManager::EventReceiver> receiver(fontReceiver);
        // Remove, switch, add, in this order. Going from a font with id 5 to one with id 9, the
        // receiver is removed under type 5 and added under type 9; switching first would make it
        // report 9 while still registered under 5.
        if (events.IsValid()) events->RemoveReceiver(receiver);
        fontReceiver->watchedFont = newFont;
        if (events.IsValid() && newFont.IsValid()) events->AddReceiver(receiver);
    }
    // Taking the font away triggers no rebuild.
    if (font.IsValid()) RebuildLayout();
}

void TextComponent::OnFontChanged() { RebuildLayout(); }

void TextComponent::SetSize(int32_t newSize) {
    // SetFields calls this for each edit of the box, so an equal size must not cost a new layout.
    if (newSize == size) return;
    size = newSize;
    RebuildLayout();
}

bool TextComponent::SetBoxSize(float width, float height) {
    // Measured against the stored size before it is overwritten below.
    const float dx = width - boxWidth;
    const float dy = height - boxHeight;
    boxWidth = std::floor(width);
    boxHeight = std::floor(height);
    // The squared distance must exceed 0.1, a move of about 0.32 units. From a width of 200,
    // asking for 200.2 gives 0.04 and no rebuild, while 201 gives 1 and rebuilds.
    if (!(dx * dx + dy * dy > 0.1f)) return false;
    RebuildLayout();
    // Later than the last build even when that was in this very frame.
    boxSizeChangedFrame = std::max(GetFrameNumber(GetPool()), processedFrame + 1);
    return true;
}

// Negative codes name parsed styles counted from -1: code -1 is styles[0] and -3 is styles[2].
// Zero, positive codes and negative ones past the end get the box's default style.
TextStyle TextComponent::GetStyle(int32_t code) const {
    if (code < 0) {
        // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
        // bits.
        const int64_t index = -static_cast<int64_t>(code) - 1;
        if (index < static_cast<int64_t>(styles.size())) return styles[static_cast<size_t>(index)];
    }
    TextStyle style;
    style.color = textColor;
    // Evaluated on each call, so a delay bound to a variable follows its current value.
    style.delay = static_cast<float>(keystrokeDelay.Evaluate(GetPool()));
    return style;
}

// The array must hold kFieldCount entries in FieldIndex order. SetFields reads the same entries
// back, so both have to change together.
void TextComponent::WriteFields(FieldValue* values) {
    const int32_t pool = GetPool();
    SetFieldText(values[kFieldFont], font.IsValid() ? font->GetName() : "");
    values[kFieldSize].value.i = size;
    values[kFieldBoxWidth].value.f = boxWidth;
    values[kFieldBoxHeight].value.f = boxHeight;
    values[kFieldJustification].value.i = justification;
    values[kFieldAlignment].value.i = alignment;
    values[kFieldPadding].value.f = padding;
    PutColor(values[kFieldColor], textColor);
    values[kFieldTypeOut].value.b = typeOut;
    keystrokeDelay.ExportField(values[kFieldDelay], kFields[kFieldDelay]);
    // The field carries the id of the target object, whereas Write saves the reference's raw
    // value.
    values[kFieldCursor].value.id = GameObjectReference::GetTargetId(cursorObject, pool);
    values[kFieldCursor].objectReferenceMode = kConcreteObjectsOnly;
    values[kFieldBlink].value.f = cursorBlinkDelay;
    values[kFieldInput].value.b = allowTextInput;
    values[kFieldFade].value.b = fadeIn;
    fadeSpeed.ExportField(values[kFieldFadeSpeed], kFields[kFieldFadeSpeed]);
    values[kFieldShadow].value.b = dropShadow;
    PutColor(values[kFieldShadowColor], shadowColor);
    values[kFieldShadowAngle].value.f = shadowAngle;
    values[kFieldShadowOffset].value.f = shadowOffset;
    values[kFieldOutline].value.b = outline;
    PutColor(values[kFieldOutlineColor], outlineColor);
    values[kFieldThickness].value.f = outlineThickness;
    SetFieldText(values[kFieldKeySound], keySound.IsValid() ? keySound->GetName() : "");
    keySoundLevel.ExportField(values[kFieldKeySoundLevel], kFields[kFieldKeySoundLevel]);
    // Negative when the key is not among the choices, which SetFields then treats as no selection.
    values[kFieldKey].value.i = IndexOfTextKeyChoice(pool, textKey);
    SetFieldText(values[kFieldText], text.c_str());
}

bool TextComponent::SetFields(const FieldValue* values) {
    // Asking GetDescriptor, not the static table, refreshes the key choices before the array is
    // checked against them. On a mismatch nothing has been changed yet.
    if (!values || !FieldValuesMatch(GetDescriptor(), values)) return false;
    const int32_t pool = GetPool();
    Handle<AssetDatabase> assets = AssetsOf(pool);
    const char* fontName = values[kFieldFont].value.text;
    // An empty name keeps the current font, unlike the key sound further down, where an empty name
    // removes the sound.
    if (fontName && fontName[0] != '\0' && assets.IsValid()) {
        Handle<FontAsset> found = assets->FindOrCreate<FontAsset>(fontName, true);
        if (found.IsValid()) SetFont(found);
    }
    SetSize(values[kFieldSize].value.i);
    justification = values[kFieldJustification].value.i;
    alignment = values[kFieldAlignment].value.i;
    SetBoxSize(values[kFieldBoxWidth].value.f, values[kFieldBoxHeight].value.f);
    const float newPadding = values[kFieldPadding].value.f;
    // Stamped only for a real difference, because this method assigns every field even if the user
    // edited just one.
    if (std::fabs(newPadding - padding) >= kColorEpsilon) StampTextChanged();
    padding = newPadding;
    const Color newColor = TakeColor(values[kFieldColor]);
    if (!ColorsEqual(newColor, textColor)) {
        textColor = newColor;
        StampTextChanged();
    }
    typeOut = values[kFieldTypeOut].value.b ? 1 : 0;
    cursorBlinkDelay = values[kFieldBlink].value.f;
    fadeIn = values[kFieldFade].value.b ? 1 : 0;
    dropShadow = values[kFieldShadow].value.b ? 1 : 0;
    shadowColor = TakeColor(values[kFieldShadowColor]);
    shadowAngle = values[kFieldShadowAngle].value.f;
    shadowOffset = values[kFieldShadowOffset].value.f;
    outline = values[kFieldOutline].value.b ? 1 : 0;
    outlineColor = TakeColor(values[kFieldOutlineColor]);
    outlineThickness = values[kFieldThickness].value.f;
    allowTextInput = values[kFieldInput].value.b ? 1 : 0;
    keystrokeDelay.ImportField(values[kFieldDelay], kFields[kFieldDelay], pool);
    fadeSpeed.ImportField(values[kFieldFadeSpeed], kFields[kFieldFadeSpeed], pool);
    keySoundLevel.ImportField(values[kFieldKeySoundLevel], kFields[kFieldKeySoundLevel], pool);
    // Retargets the existing reference object, so other holders of the handle see the new target
    // too.
    if (cursorObject.IsValid()) GameObjectReference::SetTargetId(cursorObject, values[kFieldCursor].value.id);

    const char* soundName = FieldText(values[kFieldKeySound]);
    if (soundName[0] == '\0') {
        keySound.Reset();
    } else if (assets.IsValid()) {
        // An unknown sound leaves the previous one in place.
        Handle<SoundAsset> found = assets->FindOrCreate<SoundAsset>(soundName, false);
        if (found.IsValid()) keySound = found;
    }

    const std::vector<std::string_view> choices = GetTextKeyChoices(pool);
    const int32_t index = values[kFieldKey].value.i;
    // Copied into a string of its own, because the choices are views into the database and
    // StoreText below may change it. An index outside the list, such as -1, selects no key.
    const std::string selected =
        index >= 0 && index < static_cast<int32_t>(choices.size()) ? std::string(choices[static_cast<size_t>(index)])
                                                                   : std::string();
    const std::string edited = FieldText(values[kFieldText]);
    // An emptied Text is not stored; SetTextKey at the end brings the database's text back. If
    // another key was picked, the edited text still belongs to the old key and is not stored under
    // the new one.
    if (!selected.empty() && !edited.empty()) {
        // Only a Text edited in this change goes into the database: the
        // array's text is a copy, which the entry may have left behind
        // since (another program's change read again, say).
        if (selected == textKey) {
            if (values[kFieldText].changed && StoreText(pool, selected, edited) && font.IsValid()) StampTextChanged();
        } else if (IndexOfTextKeyChoice(pool, selected) < 0) {
            StoreText(pool, selected, std::string());
        }
    }
    // Comes after the store, so the lookup returns the text just written, and after the setters,
    // so this layout uses all the new values. It restarts page and reveal on each successful call.
    SetTextKey(selected);
    return true;
}

// Returns the index of the new group chunk, or -1 without an archive. Each value has a tagged
// chunk of its own, so Read can fill in a fallback for a single missing one.
int32_t TextComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return -1;
    const int32_t chunk = WriteGroupChunk(archive, kTypeCode, parentChunk);
    WriteValue(archive, chunk, "SIZE", size);
    const float box[2] = {boxWidth, boxHeight};
    archive->AddChunk(FourCC("TBOX"), chunk, box, sizeof box, true);
    WriteValue(archive, chunk, "JUST", justification);
    WriteValue(archive, chunk, "ALGN", alignment);
    WriteValue(archive, chunk, "PAGE", currentPage);
    WriteValue(archive, chunk, "PADD", padding);
    WriteValue(archive, chunk, "ANIM", typeOut);
    WriteValue(archive, chunk, "CHAR", revealPosition);
    WriteValue(archive, chunk, "STYL", currentStyleCode);
    WriteValue(archive, chunk, "CONT", revealedGlyphs);
    WriteValue(archive, chunk, "BOLD", revealedBoldGlyphs);
    WriteValueChunk(archive, FourCC("SPED"), keystrokeDelay, chunk);
    WriteColor(archive, chunk, "COLR", textColor);
    WriteValue(archive, chunk, "FADE", fadeIn);
    WriteValueChunk(archive, FourCC("FSPD"), fadeSpeed, chunk);
    WriteValue(archive, chunk, "SHDW", dropShadow);
    WriteColor(archive, chunk, "SCLR", shadowColor);
    WriteValue(archive, chunk, "SANG", shadowAngle);
    WriteValue(archive, chunk, "DIST", shadowOffset);
    WriteValue(archive, chunk, "OUTL", outline);
    WriteColor(archive, chunk, "OUTC", outlineColor);
    WriteValue(archive, chunk, "OUTT", outlineThickness);
    // The raw value, not the target id, to match SetValue in Read; 0 stands for no reference.
    const uint64_t cursorValue = cursorObject.IsValid() ? cursorObject->GetValue() : 0;
    WriteValue(archive, chunk, "TCCO", cursorValue);
    WriteValue(archive, chunk, "TCCD", cursorBlinkDelay);
    WriteValueChunk(archive, FourCC("KSND"), keySoundLevel, chunk);
    WriteValue(archive, chunk, "TXED", allowTextInput);
    // "none" marks an absent font or sound, and Read skips that word instead of looking it up as
    // an asset.
    WriteCStringChunk(archive, FourCC("TXFP"), font.IsValid() ? font->GetName() : "none", chunk);
    // Always there, even empty: reading a key is what restarts the page.
    archive->AddChunk(FourCC("TXST"), chunk, textKey.c_str(), textKey.size() + 1, true);
    WriteCStringChunk(archive, FourCC("TXKS"), keySound.IsValid() ? keySound->GetName() : "none", chunk);
    return chunk;
}

void TextComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    // An invalid archive or chunk index leaves the box exactly as it was.
    if (!archive.IsValid() || chunk < 0 || chunk >= archive->GetChunkCount()) return;
    const Archive& file = *archive;
    const int32_t pool = GetPool();
    int32_t child[kChildCount];
    file.FindChildren(chunk, kChildTags, child);
    // The size chunk decides the format: when present, the values are in tagged children;
    // otherwise the chunk's own data is taken as the older fixed record.
    if (child[kChildSize] >= 0) {
        size = ReadChild<int32_t>(file, child[kChildSize], 36);
        float box[2] = {0.0f, 0.0f};
        // The result can be ignored, as the zeros above remain when the chunk is missing.
        file.ReadChunkFixed(child[kChildBox], box, sizeof box);
        // Members are assigned directly and not through the setters, which avoids a layout for
        // each value; the end of the method builds it from the complete state.
        boxWidth = box[0];
        boxHeight = box[1];
        justification = ReadChild<int32_t>(file, child[kChildJust], 0);
        alignment = ReadChild<int32_t>(file, child[kChildAlign], 0);
        currentPage = ReadChild<int32_t>(file, child[kChildPage], 0);
        padding = ReadChild<float>(file, child[kChildPadding], 0.0f);
        typeOut = ReadChild<uint8_t>(file, child[kChildTypeOut], 0);
        revealPosition = ReadChild<int32_t>(file, child[kChildReveal], 0);
        currentStyleCode = ReadChild<int32_t>(file, child[kChildStyle], 0);
        revealedGlyphs = ReadChild<int32_t>(file, child[kChildGlyphs], 0);
        revealedBoldGlyphs = ReadChild<int32_t>(file, child[kChildBold], 0);
        ReadPackedChild(file, child[kChildDelay], keystrokeDelay, 0.0, pool);
        textColor = ReadColorChild(file, child[kChildColor]);
        fadeIn = ReadChild<uint8_t>(file, child[kChildFade], 0);
        ReadPackedChild(file, child[kChildFadeSpeed], fadeSpeed, 0.0, pool);
        dropShadow = ReadChild<uint8_t>(file, child[kChildShadow], 0);
        shadowColor = ReadColorChild(file, child[kChildShadowColor]);
        shadowAngle = ReadChild<float>(file, child[kChildAngle], 135.0f);
        shadowOffset = ReadChild<float>(file, child[kChildOffset], 2.0f);
        outline = ReadChild<uint8_t>(file, child[kChildOutline], 0);
        outlineColor = ReadColorChild(file, child[kChildOutlineColor]);
        outlineThickness = ReadChild<float>(file, child[kChildThickness], 1.0f);
        if (cursorObject.IsValid()) cursorObject->SetValue(ReadChild<uint64_t>(file, child[kChildCursor], 0));
        cursorBlinkDelay = ReadChild<float>(file, child[kChildBlink], 0.4f);
        ReadPackedChild(file, child[kChildKeySoundLevel], keySoundLevel, 1.0, pool);
        allowTextInput = ReadChild<uint8_t>(file, child[kChildInput], 0);
    } else {
        // A chunk without data gives a size of 0, so neither branch below runs and the settings
        // stay unchanged.
        const uint8_t* data = file.GetChunkData(chunk);
        const uint64_t n = data ? file.GetChunkSize(chunk) : 0;
        // A record this short would be read past its end, so it is only logged and no value is
        // taken from it.
        if (n > 0 && n < kOlderRecordSize) {
            PL_LOG("Text box record of %llu bytes is shorter than %zu; read as empty",
                   static_cast<unsigned long long>(n), kOlderRecordSize);
        } else if (n >= kOlderRecordSize) {
            // The offsets are fixed by the saved layout. Single bytes are followed by unused
            // space: typeOut is at 16 and the next number at 20, fadeIn at 64 and the packed fade
            // speed at 72. The keystroke delay takes 32 to 47, directly before the color at 48.
            size = ReadAt<int32_t>(data, 0);
            boxWidth = ReadAt<float>(data, 4);
            boxHeight = ReadAt<float>(data, 8);
            currentPage = ReadAt<int32_t>(data, 12);
            typeOut = data[16];
            revealPosition = ReadAt<int32_t>(data, 20);
            revealedGlyphs = ReadAt<int32_t>(data, 24);
            currentStyleCode = ReadAt<int32_t>(data, 28);
            keystrokeDelay.Unpack(data + 32, ValueField::kPackedSize, pool);
            textColor = {ReadAt<float>(data, 48), ReadAt<float>(data, 52), ReadAt<float>(data, 56),
                         ReadAt<float>(data, 60)};
            fadeIn = data[64];
            fadeSpeed.Unpack(data + 72, ValueField::kPackedSize, pool);
            // The record has no place for these, so they get the same values as in Init.
            dropShadow = 0;
            shadowColor = kBlack;
            shadowOffset = 2.0f;
            shadowAngle = 135.0f;
            keySoundLevel = ValueField::Constant(1.0);
            outline = 0;
            outlineColor = kBlack;
            outlineThickness = 1.0f;
            revealedBoldGlyphs = 0;
            justification = 0;
            alignment = 0;
            if (cursorObject.IsValid()) cursorObject->SetValue(0);
        }
    }

    Handle<AssetDatabase> assets = AssetsOf(pool);
    const std::string fontName(file.GetChunkText(child[kChildFont]));
    // Applies to both formats. A missing, empty or "none" name, or a font that is not found, keeps
    // the current font. SetFont also moves the font receiver, which a plain assignment would not.
    if (child[kChildFont] >= 0 && !fontName.empty() && fontName != "none" && assets.IsValid()) {
        Handle<FontAsset> found = assets->FindOrCreate<FontAsset>(fontName.c_str(), false);
        if (found.IsValid()) SetFont(found);
    }
    const std::string soundName(file.GetChunkText(child[kChildKeySound]));
    if (child[kChildKeySound] >= 0 && !soundName.empty() && soundName != "none" && assets.IsValid()) {
        Handle<SoundAsset> found = assets->FindOrCreate<SoundAsset>(soundName.c_str(), false);
        if (found.IsValid()) keySound = found;
    }
    // Last, and through the key: the saved reveal state counted a text that
    // may differ now (another language), so the page and reveal start over.
    if (child[kChildKey] >= 0) {
        SetTextKey(std::string(file.GetChunkText(child[kChildKey])));
    } else {
        // With no key saved, the current text stays and so do the page and reveal position just
        // read; only the layout is rebuilt.
        RebuildLayout();
    }
}

// Replaces the contents of out with the voice-over sounds that the text's tags ask for, without
// needing a text box. A sound used by two parsed styles is listed twice.
void CollectVoiceOverSounds(const std::string& text, std::vector<Handle<Asset>>& out, int32_t pool) {
    out.clear();
    std::vector<uint32_t> decoded = DecodeUtf8(text);
    // Signed copies of the characters, since parsed text can also hold negative style codes, the
    // kind GetStyle resolves.
    std::vector<int32_t> codes(decoded.begin(), decoded.end());
    std::vector<TextStyle> styles;
    std::vector<ValueField> fields;
    ParseTextTags(codes, styles, fields, Handle<GameObject>(), TextStyle(), pool);
    for (const TextStyle& style : styles)
        if (style.voiceOver.IsValid()) out.push_back(Handle<Asset>(style.voiceOver));
}

} // namespace PL
