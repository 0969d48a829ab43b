#include "SessionState.h"

#include "NumberText.h"

#include <algorithm>

namespace vuruvidad
{
namespace
{
void removeTextElements (juce::XmlElement& element)
{
    element.deleteAllTextElements();
    for (auto* child : element.getChildIterator())
        removeTextElements (*child);
}

// The session's form, as an attribute of its root: 2 since it was written. Sessions without
// it come from earlier releases and are told apart by what they hold: those of the first
// release have no band types ("lowmode"), only the one "mode" of every band.
constexpr const char* versionAttribute = "version";
constexpr int kSessionVersion = 2;

// The loaded preset, as attributes of the session's root.
constexpr const char* presetAttribute = "preset";
constexpr const char* presetModifiedAttribute = "presetModified";
constexpr const char* presetOnlyAttribute = "presetOnly";

// The A/B slot that is not active, as a child of the root that earlier releases pass by.
constexpr const char* comparisonTag = "COMPARISON";
constexpr const char* activeAttribute = "active";
constexpr const char* slotValueTag = "VALUE";
} // namespace

void SessionState::save (juce::MemoryBlock& destData, const PresetNote& preset, const ComparisonNote& comparison) const
{
    auto state = parameters.copyState();
    // Earlier releases read the parameters only, so these attributes and the comparison's
    // element pass them by.
    state.setProperty (versionAttribute, kSessionVersion, nullptr);
    state.setProperty (presetAttribute, preset.name, nullptr);
    state.setProperty (presetModifiedAttribute, preset.modified ? 1 : 0, nullptr);
    auto xml = state.createXml();
    if (xml == nullptr)
        return;
    if (comparison.saved)
    {
        auto* slot = xml->createNewChildElement (comparisonTag);
        slot->setAttribute (activeAttribute, comparison.active == 1 ? "B" : "A");
        slot->setAttribute (presetAttribute, comparison.preset.name);
        slot->setAttribute (presetModifiedAttribute, comparison.preset.modified ? 1 : 0);
        for (size_t i = 0; i < comparison.values.size(); ++i)
        {
            auto* value = slot->createNewChildElement (slotValueTag);
            value->setAttribute ("id", ids::all[i]);
            value->setAttribute ("value", numberText (comparison.values[i])); // a "." in every locale
        }
    }
    juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

juce::MemoryBlock SessionState::presetState (const Preset& preset)
{
    // The parameter tree as a session holds it, every value the preset's.
    juce::XmlElement root (ids::tree);
    root.setAttribute (versionAttribute, kSessionVersion);
    root.setAttribute (presetAttribute, preset.name);
    root.setAttribute (presetModifiedAttribute, 0);
    root.setAttribute (presetOnlyAttribute, 1);
    for (size_t i = 0; i < preset.values.size(); ++i)
    {
        auto* param = root.createNewChildElement ("PARAM");
        param->setAttribute ("id", ids::all[i]);
        param->setAttribute ("value", numberText (preset.values[i]));
    }
    juce::MemoryBlock state;
    juce::AudioProcessor::copyXmlToBinary (root, state);
    return state;
}

bool SessionState::load (const void* data, int sizeInBytes, PresetNote& preset, ComparisonNote& comparison)
{
    // JUCE's binary XML form: "VC2!", the text length, the text, a zero byte.
    if (data == nullptr || sizeInBytes <= 8 || juce::ByteOrder::littleEndianInt (data) != 0x21324356)
        return false;
    const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));
    if (storedLength <= 0)
        return false;
    const auto* text = static_cast<const char*> (data) + 8;
    const int textLength = std::min (storedLength, sizeInBytes - 8); // a length beyond the data is cut to it
    if (! juce::CharPointer_UTF8::isValidString (text, textLength))
        return false; // no session this plug-in wrote; not worth guessing at

    auto xml = juce::parseXML (juce::String::fromUTF8 (text, textLength));
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (juce::String (ids::tree)))
        return false;

    // Saved as written, the tree keeps its own type even when a session spelled it differently.
    xml->setTagName (juce::String (ids::tree));
    removeTextElements (*xml); // stray text has no place in a parameter tree

    // The comparison's other slot; its values are read once the session's own are known.
    std::unique_ptr<juce::XmlElement> comparisonXml;
    if (auto* found = xml->getChildByName (comparisonTag))
    {
        comparisonXml = std::make_unique<juce::XmlElement> (*found);
        xml->deleteAllChildElementsWithTagName (comparisonTag);
    }

    // Every stored value becomes a finite number inside its parameter's range; a value that is
    // not a number keeps the parameter's current value.
    for (auto* child : xml->getChildIterator())
    {
        auto* param = parameters.getParameter (child->getStringAttribute ("id"));
        if (param == nullptr || ! child->hasAttribute ("value"))
            continue;

        const auto& range = param->getNormalisableRange();
        const auto parsed = parseFiniteNumber (child->getStringAttribute ("value"));
        const double value = parsed.has_value() ? std::clamp (*parsed, (double) range.start, (double) range.end)
                                                : (double) param->convertFrom0to1 (param->getValue());
        child->setAttribute ("value", value);
    }

    const bool versioned = xml->getIntAttribute (versionAttribute, 0) >= kSessionVersion;
    // Unversioned sessions are read exactly as the releases before this one read them.
    const bool predatesBandTypes = ! versioned && ! xml->toString().contains (ids::lowmode);

    PresetNote note;
    note.saved = xml->hasAttribute (presetAttribute) && xml->getStringAttribute (presetAttribute).trim().isNotEmpty();
    if (note.saved)
    {
        note.name = xml->getStringAttribute (presetAttribute).substring (0, 1024);
        note.modified = xml->getIntAttribute (presetModifiedAttribute) != 0;
        note.presetOnly = xml->getIntAttribute (presetOnlyAttribute) != 0;
    }

    parameters.replaceState (juce::ValueTree::fromXml (*xml));

    // The tree skips a parameter whose value it last read equals the session's: a value that
    // another thread was setting meanwhile would then survive the restore. Set each again.
    for (auto* child : xml->getChildIterator())
        if (auto* param = parameters.getParameter (child->getStringAttribute ("id")); param != nullptr && child->hasAttribute ("value"))
            if (const float target = param->convertTo0to1 ((float) child->getDoubleAttribute ("value")); param->getValue() != target)
                param->setValueNotifyingHost (target);

    if (predatesBandTypes)
    {
        const float legacyType = parameters.getRawParameterValue (ids::mode)->load (std::memory_order_relaxed);
        for (auto* id : ids::bandType)
        {
            auto& p = *parameters.getParameter (id);
            p.setValueNotifyingHost (p.convertTo0to1 (legacyType));
        }
    }
    preset = note;

    ComparisonNote slot;
    if (comparisonXml != nullptr)
    {
        // Unknown IDs are ignored; a missing or unreadable value is the session's own.
        slot.saved = true;
        slot.active = comparisonXml->getStringAttribute (activeAttribute) == "B" ? 1 : 0;
        slot.preset.saved = comparisonXml->getStringAttribute (presetAttribute).trim().isNotEmpty();
        if (slot.preset.saved)
        {
            slot.preset.name = comparisonXml->getStringAttribute (presetAttribute).substring (0, 1024);
            slot.preset.modified = comparisonXml->getIntAttribute (presetModifiedAttribute) != 0;
        }
        for (size_t i = 0; i < slot.values.size(); ++i)
        {
            const auto* param = parameters.getParameter (ids::all[i]);
            slot.values[i] = param->convertFrom0to1 (param->getValue());
        }
        for (const auto* child : comparisonXml->getChildWithTagNameIterator (slotValueTag))
        {
            const int index = parameterIndex (child->getStringAttribute ("id"));
            const auto parsed = parseFiniteNumber (child->getStringAttribute ("value"));
            if (index < 0 || ! parsed.has_value())
                continue;
            const auto& range = parameters.getParameter (ids::all[(size_t) index])->getNormalisableRange();
            slot.values[(size_t) index] = (float) std::clamp (*parsed, (double) range.start, (double) range.end);
        }
    }
    comparison = slot;
    return true;
}
} // namespace vuruvidad
