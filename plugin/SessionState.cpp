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

// The loaded preset, as attributes of the session's root.
constexpr const char* presetAttribute = "preset";
constexpr const char* presetModifiedAttribute = "presetModified";
} // namespace

void SessionState::save (juce::MemoryBlock& destData, const PresetNote& preset) const
{
    auto state = parameters.copyState();
    // Earlier releases read the parameters only, so these two attributes pass them by.
    state.setProperty (presetAttribute, preset.name, nullptr);
    state.setProperty (presetModifiedAttribute, preset.modified ? 1 : 0, nullptr);
    if (auto xml = state.createXml())
        juce::AudioProcessor::copyXmlToBinary (*xml, destData);
}

bool SessionState::load (const void* data, int sizeInBytes, PresetNote& preset)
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

    const bool predatesBandTypes = ! xml->toString().contains (ids::lowmode);

    PresetNote note;
    note.saved = xml->hasAttribute (presetAttribute) && xml->getStringAttribute (presetAttribute).trim().isNotEmpty();
    if (note.saved)
    {
        note.name = xml->getStringAttribute (presetAttribute).substring (0, 1024);
        note.modified = xml->getIntAttribute (presetModifiedAttribute) != 0;
    }

    parameters.replaceState (juce::ValueTree::fromXml (*xml));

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
    return true;
}
} // namespace vuruvidad
